// Answers a modal dialog the way a user would: one scripted action per
// showing, run from the dialog's own event loop once it is on screen.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kav::ui::testing {

using DialogAction = std::function<void(QWidget*)>;

class ShowingScript : public QObject {
 public:
  explicit ShowingScript(QWidget* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
  ~ShowingScript() override {
    if (dialog_) dialog_->removeEventFilter(this);
  }

  // The action for the next showing.
  ShowingScript& Then(DialogAction action) {
    actions_.push_back(std::move(action));
    return *this;
  }
  int Showings() const { return showings_; }
  bool Done() const { return actions_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_ || event->type() != QEvent::Show) return false;
    const int showing = ++showings_;
    DialogAction action;
    if (!actions_.empty()) {
      action = std::move(actions_.front());
      actions_.pop_front();
    } else {
      action = [](QWidget* dialog) {
        ADD_FAILURE() << "the dialog was shown once more than expected";
        dialog->close();
      };
    }
    QPointer<QWidget> dialog = dialog_;
    QTimer::singleShot(0, dialog_, [dialog, action] { action(dialog); });
    // A script that leaves the dialog open must not hang the test run.
    QTimer::singleShot(10000, dialog_, [this, dialog, showing] {
      if (dialog && dialog->isVisible() && showings_ == showing) {
        ADD_FAILURE() << "the dialog is still open";
        dialog->close();
      }
    });
    return false;
  }

 private:
  QPointer<QWidget> dialog_;
  std::deque<DialogAction> actions_;
  int showings_ = 0;
};

// A key typed while `dialog` is shown goes to its focused control.
inline void Press(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QTest::keyClick(target, key, modifiers);
}

inline DialogAction PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [key, modifiers](QWidget* dialog) { Press(dialog, key, modifiers); };
}

// Clicks the dialog's control of that object name.
inline DialogAction Click(const char* name) {
  return [name](QWidget* dialog) {
    auto* control = dialog->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    QTest::mouseClick(control, Qt::LeftButton);
  };
}

inline DialogAction CloseBox() {
  return [](QWidget* dialog) { dialog->close(); };
}

// Waits for the next message box, notes its text and closes it with OK.
inline void AnswerNextMessageBox(QString* text) {
  auto* timer = new QTimer(qApp);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, ticks, text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box && box->isVisible()) {
      timer->stop();
      timer->deleteLater();
      *text = box->text();
      box->button(QMessageBox::Ok)->click();
    } else if (++*ticks > 2000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no message box was shown";
    }
  });
  timer->start(5);
}

}  // namespace kav::ui::testing
