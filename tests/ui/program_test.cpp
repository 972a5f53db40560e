// The program's windows together: the main window reaches the about box, the
// directory picker, the read-only prompt and the confirm replacement dialog.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/ui/ui_helpers.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace kav::ui {
namespace {

using testing::ModalScript;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Presses the button `name` of the dialog that must be `dialog`.
ModalScript::Action Press(const char* dialog, const char* name, QString* title = nullptr) {
  return [=](QWidget* window) {
    ASSERT_EQ(window->objectName(), QString::fromLatin1(dialog));
    if (title) *title = window->windowTitle();
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  };
}

TEST(UiProgram, HelpAndSelectReachTheirDialogs) {
  Program program(*Env::Default());
  TForm1& form = program.MainWindow();
  ModalScript script;
  script.Then(Press("fmAbout", "bnOk"));
  form.bnHelp->click();

  QString title;
  script.Then(Press("OpenDirectoryDlg", "OKBtn", &title));
  form.LDirectory->setText(QStringLiteral("typed"));
  form.DirButton->click();
  EXPECT_EQ(title, QStringLiteral("Select directory"));
  EXPECT_EQ(form.LDirectory->text(), QString::fromStdString(std::filesystem::current_path().string()));

  form.LDirectory->setText(QStringLiteral("typed"));
  script.Then(Press("OpenDirectoryDlg", "CancelBtn"));
  form.DirButton->click();
  EXPECT_EQ(form.LDirectory->text(), QStringLiteral("typed"));
}

TEST(UiProgram, RunAsksAboutReadOnlyFilesAndEachReplacement) {
  ScratchDir dir;
  WriteBytes(dir / "ro.txt", "hello hello\n");
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  Program program(*Env::Default());
  TForm1& form = program.MainWindow();
  form.LDirectory->setText(QString::fromStdString(dir.path()));
  form.LWildCard->setText(QStringLiteral("*.txt"));
  ASSERT_TRUE(form.LConfirm->isChecked());
  form.Memo1->setPlainText(QStringLiteral("hello\nbye\n"));

  ModalScript script;
  script.Then(Press("frmYesNoAbort", "BitBtn1"))       // Yes: process the read-only file
      .Then(Press("ConfirmReplaceDlg", "BitBtn1"))     // Yes: the first occurrence
      .Then(Press("ConfirmReplaceDlg", "BitBtn2"));    // No: the second
  form.bnStart->click();
  EXPECT_EQ(ReadBytes(dir / "ro.txt"), "bye hello\n");
  EXPECT_EQ(form.LTotalFound->text(), QStringLiteral("2"));
  EXPECT_EQ(form.LTotalReplaced->text(), QStringLiteral("1"));
  EXPECT_EQ(form.LRunning->text(), QStringLiteral("Done"));

  // The next run asks about the read-only file again, although the reuse
  // box was ticked: every run starts with it unticked.
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  script.Then([](QWidget* prompt) {
    prompt->findChild<QCheckBox*>(QStringLiteral("cbNotAgain"))->setChecked(true);
    Press("frmYesNoAbort", "BitBtn2")(prompt);  // No: skip it
  });
  form.bnStart->click();
  script.Then(Press("frmYesNoAbort", "BitBtn2"));
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  form.bnStart->click();
  EXPECT_EQ(ReadBytes(dir / "ro.txt"), "bye hello\n");
}

}  // namespace
}  // namespace kav::ui
