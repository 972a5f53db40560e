// The confirm replacement dialog on its own: texts, answers, keys, and what
// carries over from one question to the next.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/dialog_script.h"
#include "ui/confirm_replace_dlg.h"

namespace kav::ui {
namespace {

using testing::Click;
using testing::CloseBox;
using testing::DialogAction;
using testing::PressKey;
using testing::ShowingScript;

// One dialog lives through a whole test, so asking several times shows what it keeps between
// questions, such as focus and position. Actions are queued in `script_` before the question, one
// for each showing.
class UiConfirmDialog : public ::testing::Test {
 protected:
  // The script takes the dialog's address, so `dialog_` has to stay declared before `script_`.
  UiConfirmDialog() : dialog_(std::make_unique<TConfirmReplaceDlg>()), script_(dialog_.get()) {}

  ModalResult AskSample() { return dialog_->Ask("/data/notes.txt", 12, "a cat", "a dog"); }

  std::unique_ptr<TConfirmReplaceDlg> dialog_;
  ShowingScript script_;
};

TEST_F(UiConfirmDialog, ShowsTheOccurrenceAndItsTexts) {
  std::map<std::string, QString> seen;
  // The texts are copied while the dialog is up and compared after it closes, so a mismatch cannot
  // leave the modal loop waiting.
  script_.Then([&](QWidget* dialog) {
    seen["caption"] = dialog->windowTitle();
    for (const char* name : {"Label5", "LFilename", "Label6", "LLineNumber", "Label1", "Label2",
                             "Label3", "Label4"})
      seen[name] = dialog->findChild<QLabel*>(name)->text();
    // The ampersands are part of the text Qt returns. They mark the access key, so "&Yes" answers
    // to Alt+Y, while "Yes always" and "Abort" carry none.
    for (const char* name : {"BitBtn1", "YToAllButton", "BitBtn2", "BitBtn3"})
      seen[name] = dialog->findChild<QPushButton*>(name)->text();
    dialog->close();
  });
  AskSample();

  const std::map<std::string, QString> expected = {
      {"caption", "Confirm replacement"},
      {"Label5", "Filename :"},
      {"LFilename", "/data/notes.txt"},
      {"Label6", "Line number :"},
      {"LLineNumber", "12"},
      {"Label1", "Replace this string :"},
      {"Label2", "a cat"},
      {"Label3", "With this string :"},
      {"Label4", "a dog"},
      {"BitBtn1", "&Yes"},
      {"YToAllButton", "Yes always"},
      {"BitBtn2", "&No"},
      {"BitBtn3", "Abort"},
  };
  // Comparing whole maps reports all wrong texts at once.
  EXPECT_EQ(seen, expected);
}

struct AnswerCase {
  const char* name;
  DialogAction action;
  ModalResult result;
};

// Lets GoogleTest print the case's name instead of the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UiConfirmDialogAnswer : public UiConfirmDialog,
                              public ::testing::WithParamInterface<AnswerCase> {};

// The run acts on the answer: "Abort" stops it, "Yes always" (mrAll) ends
// the confirmations, the close box (mrCancel) replaces this one.
TEST_P(UiConfirmDialogAnswer, ClosesWithItsResult) {
  const AnswerCase& c = GetParam();
  script_.Then(c.action);
  EXPECT_EQ(AskSample(), c.result);
  // An answer must also hide the dialog, not just return a value.
  EXPECT_FALSE(dialog_->isVisible());
}

// The instantiation's name leads the test names: it starts with "Ui" too.
INSTANTIATE_TEST_SUITE_P(
    UiActions, UiConfirmDialogAnswer,
    ::testing::Values(
        AnswerCase{"ClickYes", Click("BitBtn1"), mrYes},
        AnswerCase{"KeyY", PressKey(Qt::Key_Y), mrYes},
        AnswerCase{"AltY", PressKey(Qt::Key_Y, Qt::AltModifier), mrYes},
        AnswerCase{"EnterAtFirstShowing", PressKey(Qt::Key_Return), mrYes},
        AnswerCase{"ClickNo", Click("BitBtn2"), mrNo},
        AnswerCase{"KeyN", PressKey(Qt::Key_N), mrNo},
        AnswerCase{"AltN", PressKey(Qt::Key_N, Qt::AltModifier), mrNo},
        AnswerCase{"EscWhileYesHasFocus", PressKey(Qt::Key_Escape), mrNo},
        AnswerCase{"ClickAbort", Click("BitBtn3"), mrAbort},
        AnswerCase{"ClickYesAlways", Click("YToAllButton"), mrAll},
        AnswerCase{"CloseBox", CloseBox(), mrCancel},
        // "Yes always" and "Abort" have no access key.
        AnswerCase{"KeyAThenEsc",
                   [](QWidget* dialog) {
                     // If A were taken for "Abort" or "Yes always", the dialog would close with
                     // mrAbort or mrAll. Getting mrNo shows that A did nothing and Esc gave the
                     // answer.
                     testing::Press(dialog, Qt::Key_A);
                     testing::Press(dialog, Qt::Key_Escape);
                   },
                   mrNo}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiConfirmDialog, FocusStaysOnTheButtonLastUsedSoEnterRepeatsTheAnswer) {
  // Three questions, three actions. The click leaves the focus on "No", so Enter gives mrNo twice,
  // although on a fresh dialog it gives mrYes.
  script_.Then(Click("BitBtn2")).Then(PressKey(Qt::Key_Return)).Then(PressKey(Qt::Key_Return));
  EXPECT_EQ(AskSample(), mrNo);
  EXPECT_EQ(AskSample(), mrNo);
  EXPECT_EQ(AskSample(), mrNo);

  // Clicking "Yes" moves the focus back, and the next Enter follows it.
  script_.Then(Click("BitBtn1")).Then(PressKey(Qt::Key_Return));
  EXPECT_EQ(AskSample(), mrYes);
  EXPECT_EQ(AskSample(), mrYes);
}

TEST_F(UiConfirmDialog, EscAnswersNoWhereverTheFocusIs) {
  // After the click the focus is on "Abort", where Enter would stop the run. Esc must still mean
  // "No" to this one question.
  script_.Then(Click("BitBtn3")).Then(PressKey(Qt::Key_Escape));
  EXPECT_EQ(AskSample(), mrAbort);
  EXPECT_EQ(AskSample(), mrNo);
}

TEST_F(UiConfirmDialog, ReappearsWhereTheUserLeftIt) {
  QPoint first, moved_to, second;
  script_
      .Then([&](QWidget* dialog) {
        first = dialog->pos();
        // Any visible offset would do; it has to differ from the centred position so that a dialog
        // centred afresh would be noticed.
        moved_to = first + QPoint(37, 23);
        dialog->move(moved_to);
        dialog->close();
      })
      .Then([&](QWidget* dialog) {
        // Read at the second showing, before anything moves the dialog, so it is the position it
        // chose for itself.
        second = dialog->pos();
        dialog->close();
      });
  AskSample();
  AskSample();
  // Centred at first.
  const QRect screen = dialog_->screen()->availableGeometry();
  // One pixel is allowed for whole-number halving: a screen 1920 wide starting at 0 has its centre
  // at 959 by QRect's reckoning, while half its width is 960.
  EXPECT_LE(std::abs(first.x() + dialog_->width() / 2 - screen.center().x()), 1);
  EXPECT_LE(std::abs(first.y() + dialog_->height() / 2 - screen.center().y()), 1);
  EXPECT_EQ(second, moved_to);
}

TEST_F(UiConfirmDialog, AHugeLineIsCutAtTheLabelsEdgeAndTheDialogKeepsItsSize) {
  // 16 MiB without a line break: far more than any label can show.
  const std::string before(16 << 20, 'x');
  // Same length as `before` but with a different first character, so the start of each label tells
  // which string it was given.
  const std::string after = "y" + before.substr(1);
  // Taken before the question, since a QLabel's size hint grows with its text and could stretch
  // the window.
  const QSize size = dialog_->size();
  QString shown_before, shown_after;
  int label_width = 0;
  script_.Then([&](QWidget* dialog) {
    auto* label2 = dialog->findChild<QLabel*>("Label2");
    shown_before = label2->text();
    shown_after = dialog->findChild<QLabel*>("Label4")->text();
    label_width = label2->width();
    dialog->close();
  });
  dialog_->Ask("/data/big.txt", 1, before, after);

  EXPECT_EQ(dialog_->size(), size);
  EXPECT_EQ(label_width, 565);
  // The label holds the line's beginning, at least as much as its width can
  // show, and not the whole line.
  const QFontMetrics metrics(dialog_->findChild<QLabel*>("Label2")->font());
  // Text wider than the label fills it to the edge, so cutting the string early is not visible to
  // the user.
  EXPECT_GT(metrics.horizontalAdvance(shown_before), 565);
  // The upper bound shows that a cut took place: the line has 16,777,216 characters.
  EXPECT_LT(shown_before.size(), 100000);
  // A true prefix, so no ellipsis or other mark may be added at the cut.
  EXPECT_TRUE(QString::fromStdString(before).startsWith(shown_before));
  EXPECT_TRUE(shown_after.startsWith("yxxx"));
}

TEST_F(UiConfirmDialog, BytesThatAreNotUtf8AreShownWithoutHarm) {
  QString shown;
  script_.Then([&](QWidget* dialog) {
    shown = dialog->findChild<QLabel*>("Label2")->text();
    dialog->close();
  });
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // Byte E9 opens a three-byte sequence in UTF-8, and the space after it makes that invalid.
  dialog_->Ask("/data/latin1.txt", 3, std::string("caf\xE9 \0 end", 10), "x");
  EXPECT_TRUE(shown.startsWith("caf"));
  // The end must still be there: neither the bad byte nor the zero may cut off the rest.
  EXPECT_TRUE(shown.endsWith(" end"));
}

TEST_F(UiConfirmDialog, TheProgramWideInstanceAnswersTheLineRewritersQuestion) {
  TConfirmReplaceDlg* previous = ConfirmReplaceDlg;
  // ConfirmReplacement is given no dialog, so the fixture's scripted one is installed as the
  // global for the length of the call.
  ConfirmReplaceDlg = dialog_.get();
  QString path;
  script_.Then([&](QWidget* dialog) {
    path = dialog->findChild<QLabel*>("LFilename")->text();
    testing::Press(dialog, Qt::Key_N);
  });
  EXPECT_EQ(ConfirmReplacement("/w/a.txt", 7, "b", "c"), mrNo);
  // Restored before the fixture deletes its dialog, so the global is not left pointing at freed
  // memory.
  ConfirmReplaceDlg = previous;
  EXPECT_EQ(path, "/w/a.txt");
}

}  // namespace
}  // namespace kav::ui
