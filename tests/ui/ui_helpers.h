// Helpers of the main window tests: the engine tests' scratch directory and
// whole-file reads and writes, and answers to the modal windows that a handler opens.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/scratch_dir.h"

namespace kav::ui::testing {

using ::kav::testing::ReadBytes;
using ::kav::testing::ScratchDir;
using ::kav::testing::WriteBytes;

// What a message box showed.
struct BoxSeen {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Answers the modal windows that appear, one action per window, in order: a
// timer looks at the topmost modal window and acts on each new one once.
// Timers also fire inside the nested loops of modal windows and of a run's
// message pump, so a script can answer a dialog opened deep inside a run.
class ModalScript : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;

  ModalScript() {
    qApp->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(2);
  }
  ~ModalScript() override {
    qApp->removeEventFilter(this);
    if (!actions_.empty()) ADD_FAILURE() << actions_.size() << " expected modal window(s) never shown";
  }

  ModalScript& Then(Action action) {
    actions_.push_back(std::move(action));
    return *this;
  }

  // Notes a message box and presses its OK.
  static Action Ok(BoxSeen* seen = nullptr) {
    return [seen](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      ASSERT_NE(box, nullptr) << "expected a message box, got " << window->metaObject()->className();
      if (seen) *seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size())};
      box->button(QMessageBox::Ok)->click();
    };
  }

  // Presses `button` of a message box (Yes or No of a question).
  static Action Press(QMessageBox::StandardButton button) {
    return [button](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      ASSERT_NE(box, nullptr) << "expected a message box, got " << window->metaObject()->className();
      ASSERT_NE(box->button(button), nullptr);
      box->button(button)->click();
    };
  }

  // Types `path` into a file dialog and confirms it, or cancels it.
  static Action ChooseFile(const QString& path, QString* title = nullptr) {
    return [path, title](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_NE(dialog, nullptr) << "expected a file dialog";
      if (title) *title = dialog->windowTitle();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(path);
      QTest::keyClick(name, Qt::Key_Return);  // as a user confirms a typed name
    };
  }
  static Action Cancel() {
    return [](QWidget* window) { window->close(); };
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window shown again is a new showing to answer.
    if (event->type() == QEvent::Hide && watched == handled_) handled_ = nullptr;
    return false;
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == handled_) return;
    handled_ = modal;
    if (actions_.empty()) {
      ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className() << " \""
                    << modal->windowTitle().toStdString() << "\"";
      modal->close();
      return;
    }
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(modal);
  }

  QTimer timer_;
  std::deque<Action> actions_;
  QPointer<QWidget> handled_;
};

}  // namespace kav::ui::testing
