// The Yes/No/Abort prompt: its texts, answers and keys, and the reuse box
// that makes later asks return the remembered answer without showing.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/dialog_script.h"
#include "ui/yes_no_abort.h"

namespace kav::ui {
namespace {

using testing::Click;
using testing::CloseBox;
using testing::DialogAction;
using testing::PressKey;
using testing::ShowingScript;

constexpr char kCaption[] = "File is ReadOnly or System";
constexpr char kLine2[] = "The attribute is ReadOnly or System for this file";
constexpr char kLine3[] =
    "Click Yes to process it, No to skip it, or Abort to cancel the scanning process.";

// The fixture points the global frmYesNoAbort at a form of its own for one test. The destructor
// puts the previous pointer back before the members are destroyed, so the global never points to a
// deleted form between tests.
class UiYesNoAbortPrompt : public ::testing::Test {
 protected:
  UiYesNoAbortPrompt()
      : previous_(frmYesNoAbort), form_(std::make_unique<TfrmYesNoAbort>()), script_(form_.get()) {
    frmYesNoAbort = form_.get();
  }
  ~UiYesNoAbortPrompt() override { frmYesNoAbort = previous_; }

  ModalResult Ask(const char* path = "/data/locked.txt") {
    return AskYesNoAbort(kCaption, path, kLine2, kLine3);
  }

  // Ticks the reuse box, then answers with `answer`.
  static DialogAction TickAndThen(DialogAction answer) {
    // The answer is captured by value, because the action runs later, inside Ask(). The box is
    // clicked first: the answer ends the showing, and a tick after that would come too late for
    // it.
    return [answer](QWidget* dialog) {
      QTest::mouseClick(dialog->findChild<QCheckBox*>("cbNotAgain"), Qt::LeftButton);
      answer(dialog);
    };
  }

  // The order of these members matters. script_ is built from form_.get(), so form_ must be
  // declared before it; on destruction script_ then goes first, while its form still exists.
  TfrmYesNoAbort* previous_;
  std::unique_ptr<TfrmYesNoAbort> form_;
  ShowingScript script_;
};

TEST_F(UiYesNoAbortPrompt, CreatedWithAbortRememberedAndTheBoxUnticked) {
  // A value other than mrAbort is set first, so that the mrAbort seen below must come from
  // constructing `fresh` and not from the fixture's own form.
  RememberedAnswer = mrYes;
  TfrmYesNoAbort fresh;
  EXPECT_EQ(RememberedAnswer, mrAbort);
  EXPECT_FALSE(fresh.cbNotAgain->isChecked());
  EXPECT_EQ(fresh.cbNotAgain->text(),
            "Do not show this message again - use current choice as default");
}

TEST_F(UiYesNoAbortPrompt, ShowsTheCallersCaptionAndLines) {
  std::map<std::string, QString> seen;
  // Ask() returns only after the showing has ended, so the texts and the focus are read inside the
  // action. The close() at its end lets Ask() return.
  script_.Then([&](QWidget* dialog) {
    seen["caption"] = dialog->windowTitle();
    for (const char* name : {"Label1", "Label2", "Label3"})
      seen[name] = dialog->findChild<QLabel*>(name)->text();
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3"})
      seen[name] = dialog->findChild<QPushButton*>(name)->text();
    seen["focus"] = dialog->focusWidget()->objectName();
    dialog->close();
  });
  Ask();
  const std::map<std::string, QString> expected = {
      {"caption", kCaption},   {"Label1", "/data/locked.txt"}, {"Label2", kLine2},
      {"Label3", kLine3},      {"BitBtn1", "&Yes"},            {"BitBtn2", "&No"},
      {"BitBtn3", "Abort"},    {"focus", "cbNotAgain"},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(UiYesNoAbortPrompt, FirstShownAtItsDesignedPlace) {
  QPoint where;
  script_.Then([&](QWidget* dialog) {
    where = dialog->pos();
    dialog->close();
  });
  // The fixture makes a new form for each test, so this is the form's first showing and no earlier
  // move can affect the position.
  Ask();
  EXPECT_EQ(where, QPoint(235, 268));
}

struct PromptCase {
  const char* name;
  DialogAction action;
  ModalResult result;
};

// GoogleTest finds this by its name and argument type. Without it a failed case would be printed
// as the raw bytes of the struct, pointers included.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class UiYesNoAbortAnswer : public UiYesNoAbortPrompt,
                           public ::testing::WithParamInterface<PromptCase> {};

TEST_P(UiYesNoAbortAnswer, ReturnsAndRemembersTheAnswer) {
  // No case expects mrNone, so the last check passes only if the prompt stored its answer. Without
  // this line the ClickAbort case would prove nothing, as creating the form already leaves mrAbort
  // there.
  RememberedAnswer = mrNone;
  script_.Then(GetParam().action);
  EXPECT_EQ(Ask(), GetParam().result);
  EXPECT_EQ(RememberedAnswer, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    UiActions, UiYesNoAbortAnswer,
    ::testing::Values(PromptCase{"ClickYes", Click("BitBtn1"), mrYes},
                      PromptCase{"KeyY", PressKey(Qt::Key_Y), mrYes},
                      PromptCase{"AltY", PressKey(Qt::Key_Y, Qt::AltModifier), mrYes},
                      // The focus starts on the box, which does not take Enter.
                      PromptCase{"Enter", PressKey(Qt::Key_Return), mrYes},
                      PromptCase{"ClickNo", Click("BitBtn2"), mrNo},
                      PromptCase{"KeyN", PressKey(Qt::Key_N), mrNo},
                      PromptCase{"Esc", PressKey(Qt::Key_Escape), mrNo},
                      PromptCase{"ClickAbort", Click("BitBtn3"), mrAbort},
                      PromptCase{"CloseBox", CloseBox(), mrCancel}),
    [](const auto& info) { return std::string(info.param.name); });

class UiYesNoAbortReuse : public UiYesNoAbortPrompt,
                          public ::testing::WithParamInterface<PromptCase> {};

TEST_P(UiYesNoAbortReuse, TickedBoxReturnsTheAnswerGivenWithItUntilUnticked) {
  script_.Then(TickAndThen(GetParam().action));
  EXPECT_EQ(Ask("/data/first.txt"), GetParam().result);

  // Not shown again: no script action is left, a showing would fail the test.
  EXPECT_EQ(Ask("/data/second.txt"), GetParam().result);
  EXPECT_EQ(Ask("/data/third.txt"), GetParam().result);
  // Three asks but one showing: the second and third were answered from memory. The label checked
  // next still holds the first path, so those asks did not touch the form's texts either.
  EXPECT_EQ(script_.Showings(), 1);
  EXPECT_EQ(form_->Label1->text(), "/data/first.txt");

  // A new run unticks the box: the prompt is shown again.
  UncheckReuseBox();
  // The showing expected now needs its own action. It answers No, which differs from the
  // remembered answer in all cases but "No"; there the count of showings tells the two apart.
  script_.Then(Click("BitBtn2"));
  EXPECT_EQ(Ask("/data/fourth.txt"), mrNo);
  EXPECT_EQ(script_.Showings(), 2);
  EXPECT_EQ(form_->Label1->text(), "/data/fourth.txt");
}

INSTANTIATE_TEST_SUITE_P(UiActions, UiYesNoAbortReuse,
                         ::testing::Values(PromptCase{"Yes", Click("BitBtn1"), mrYes},
                                           PromptCase{"No", Click("BitBtn2"), mrNo},
                                           PromptCase{"Abort", Click("BitBtn3"), mrAbort},
                                           PromptCase{"CloseBox", CloseBox(), mrCancel}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiYesNoAbortPrompt, TickingTheBoxThenUntickingItKeepsAsking) {
  script_
      .Then([](QWidget* dialog) {
        // Two clicks leave the box unticked, so the Yes that follows must not be reused. If it
        // were, the second Ask() would return mrYes instead of the mrNo that the second action
        // gives.
        auto* box = dialog->findChild<QCheckBox*>("cbNotAgain");
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton);
        testing::Press(dialog, Qt::Key_Y);
      })
      .Then(PressKey(Qt::Key_N));
  EXPECT_EQ(Ask(), mrYes);
  EXPECT_EQ(Ask(), mrNo);
}

TEST_F(UiYesNoAbortPrompt, ALongPathShowsItsBeginning) {
  // The path has 6 + 100000 + 11 = 100017 characters, far more than a label can usefully show.
  const std::string path = "/data/" + std::string(100000, 'd') + "/locked.txt";
  QString shown;
  script_.Then([&](QWidget* dialog) {
    shown = dialog->findChild<QLabel*>("Label1")->text();
    dialog->close();
  });
  Ask(path.c_str());
  EXPECT_TRUE(shown.startsWith("/data/ddd"));
  // The bound only requires that the text was cut well below the path's length, not an exact place
  // of the cut. The size check after it makes sure the long text did not stretch the form.
  EXPECT_LT(shown.size(), 10000);
  EXPECT_EQ(form_->size(), QSize(399, 142));
}

}  // namespace
}  // namespace kav::ui
