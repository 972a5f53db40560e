// The run's dialogs inside whole runs: the program's own windows, wired as at
// program start, over the real engine and files on disk.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/ui/dialog_script.h"
#include "ui/confirm_replace_dlg.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/yes_no_abort.h"

namespace kav::ui {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::CloseBox;
using testing::DialogAction;
using testing::PressKey;
using testing::ShowingScript;

// The stream is a temporary, so it is flushed and closed by the end of the statement, and a run
// started next sees all the bytes. Binary mode keeps CR LF as given.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, so an expectation of "" would not tell a
// missing file from an empty one.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a question of the confirm dialog showed.
struct Question {
  // The line is the number as shown, such as "2"; before and after are the text of that line
  // without and with the replacement.
  std::string file, line, before, after;
  // Lets whole lists of questions be compared in a single expectation.
  bool operator==(const Question&) const = default;
};

// Each test runs the whole program on its own directory. Answers are queued on the two scripts
// first, then Start performs the run, and TearDown fails the test if an answer was left over.
class UiRunDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "kav-run-XXXXXX").string();
    // mkdtemp writes the generated name over the X's in place, so it needs the string's own
    // buffer.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    saved_cwd_ = fs::current_path();
    program_ = std::make_unique<Program>(*Env::Default());
    // The scripts are attached to the program's dialogs, so the program has to exist first.
    confirm_ = std::make_unique<ShowingScript>(ConfirmReplaceDlg);
    prompt_ = std::make_unique<ShowingScript>(frmYesNoAbort);
    Form1->LDirectory->setText(QString::fromStdString(dir_));
    Form1->LWildCard->setText("*.txt");
    Form1->Memo1->setPlainText("cat\ndog");
  }
  void TearDown() override {
    EXPECT_TRUE(confirm_->Done()) << "a scripted confirmation was never asked";
    EXPECT_TRUE(prompt_->Done()) << "a scripted prompt was never shown";
    // The scripts go before the program whose dialogs they are attached to.
    confirm_.reset();
    prompt_.reset();
    program_.reset();
    fs::current_path(saved_cwd_);
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot break the test.
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The click returns when the run is over, with all its dialogs answered, so results can be
  // checked right after it.
  void Start() {
    ASSERT_TRUE(Form1->bnStart->isEnabled());
    Form1->bnStart->click();
  }

  QString Status() const { return Form1->LRunning->text(); }

  // Notes what the dialog shows, then answers with `answer`.
  DialogAction Note(DialogAction answer) {
    // The answer is captured by value, because the action is called long after Note has returned.
    return [this, answer](QWidget* dialog) {
      auto text = [dialog](const char* name) {
        return dialog->findChild<QLabel*>(name)->text().toStdString();
      };
      // The texts are taken before answering, since the answer closes the dialog.
      questions_.push_back({text("LFilename"), text("LLineNumber"), text("Label2"), text("Label4")});
      answer(dialog);
    };
  }

  std::string dir_;
  fs::path saved_cwd_;
  std::unique_ptr<Program> program_;
  std::unique_ptr<ShowingScript> confirm_, prompt_;
  std::vector<Question> questions_;
};

TEST_F(UiRunDialogs, NoThenYesReplacesOnlyTheAcceptedOccurrences) {
  Write(Path("a.txt"), "cat cat\r\ncat\r\n");
  confirm_->Then(Note(PressKey(Qt::Key_N))).Then(Note(PressKey(Qt::Key_Y))).Then(Note(Click("BitBtn1")));
  Start();
  EXPECT_EQ(Read(Path("a.txt")), "cat dog\r\ndog\r\n");
  const std::string file = Path("a.txt");
  EXPECT_EQ(questions_, (std::vector<Question>{{file, "1", "cat cat", "dog cat"},
                                               {file, "1", "cat cat", "cat dog"},
                                               {file, "2", "cat", "dog"}}));
  EXPECT_EQ(Status(), "Done");
  EXPECT_EQ(Form1->LTotalFound->text(), "3");
  EXPECT_EQ(Form1->LTotalReplaced->text(), "2");
}

TEST_F(UiRunDialogs, AbortStopsTheRunAndLeavesTheFileAsItWas) {
  Write(Path("a.txt"), "cat cat\ncat\n");
  confirm_->Then(Note(Click("BitBtn3")));
  Start();
  EXPECT_EQ(Read(Path("a.txt")), "cat cat\ncat\n");
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(Status(), "Stopped");
  EXPECT_FALSE(program_->State().StopRequested);  // cleared when the run ended
  // An aborted run must not leave its temporary file behind.
  EXPECT_FALSE(fs::exists(Path("_KAVTMP_.$$$")));
}

TEST_F(UiRunDialogs, YesAlwaysReplacesEverythingWithoutAskingUntilTheNextRun) {
  Write(Path("a.txt"), "cat cat\ncat\n");
  Write(Path("b.txt"), "cat\n");
  confirm_->Then(Note(Click("YToAllButton")));
  Start();
  EXPECT_EQ(Read(Path("a.txt")), "dog dog\ndog\n");
  EXPECT_EQ(Read(Path("b.txt")), "dog\n");
  // One answer covers the rest of a.txt and all of b.txt.
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(Status(), "Done");
  // The answer lives in the run only and does not untick the box in the window.
  EXPECT_TRUE(Form1->LConfirm->isChecked());

  // The next run takes "Confirmation" from the window again and asks.
  Write(Path("b.txt"), "cat\n");
  // With a.txt gone there is one occurrence left, so exactly one more question is due.
  fs::remove(Path("a.txt"));
  confirm_->Then(Note(PressKey(Qt::Key_Escape)));
  Start();
  EXPECT_EQ(Read(Path("b.txt")), "cat\n");
  // The list is not cleared between runs: one question from the first and one from the second.
  EXPECT_EQ(questions_.size(), 2u);
}

// Here the close box accepts the replacement, whereas Esc refuses it. Close, No, Close therefore
// turns "cat cat cat" into "dog cat dog".
TEST_F(UiRunDialogs, TheCloseBoxReplacesThisOneAndAsksAboutTheNext) {
  Write(Path("a.txt"), "cat cat cat\n");
  confirm_->Then(Note(CloseBox())).Then(Note(Click("BitBtn2"))).Then(Note(CloseBox()));
  Start();
  EXPECT_EQ(Read(Path("a.txt")), "dog cat dog\n");
  EXPECT_EQ(questions_.size(), 3u);
  EXPECT_EQ(Status(), "Done");
}

class UiRunReadOnlyPrompt : public UiRunDialogs {
 protected:
  void WriteReadOnly(const std::string& name, const std::string& bytes) {
    // A second call finds the file read-only, so write permission is added before its contents are
    // replaced. The file must already exist, because this call throws otherwise; the tests create
    // it empty first.
    fs::permissions(Path(name), fs::perms::owner_write, fs::perm_options::add);
    Write(Path(name), bytes);
    fs::permissions(Path(name), fs::perms::owner_read | fs::perms::group_read);
  }

  // Ticks the reuse box, then answers with `answer`; notes the prompt's texts.
  DialogAction TickAnd(DialogAction answer) {
    return [this, answer](QWidget* dialog) {
      captions_.push_back(dialog->windowTitle().toStdString());
      lines_.push_back(dialog->findChild<QLabel*>("Label1")->text().toStdString());
      // A click toggles the box, so this ticks it only if it starts unticked. If a tick survived
      // from an earlier run, the click would clear it and the next file would bring up a prompt
      // without a scripted answer.
      QTest::mouseClick(dialog->findChild<QCheckBox*>("cbNotAgain"), Qt::LeftButton);
      answer(dialog);
    };
  }

  std::vector<std::string> captions_, lines_;
};

TEST_F(UiRunReadOnlyPrompt, TheReuseBoxHoldsForOneRunAndEachRunAsksAgain) {
  Form1->LConfirm->setChecked(false);
  Write(Path("r1.txt"), "");
  Write(Path("r2.txt"), "");
  WriteReadOnly("r1.txt", "cat\n");
  WriteReadOnly("r2.txt", "cat\n");

  // First run: Yes with the box ticked; the second file is not asked about.
  prompt_->Then(TickAnd(Click("BitBtn1")));
  Start();
  EXPECT_EQ(prompt_->Showings(), 1);
  EXPECT_EQ(Read(Path("r1.txt")), "dog\n");
  EXPECT_EQ(Read(Path("r2.txt")), "dog\n");
  EXPECT_EQ(Status(), "Done");

  // Second run: the box was unticked at the start, so the prompt shows
  // again; No with the box ticked skips both files silently.
  WriteReadOnly("r1.txt", "cat\n");
  WriteReadOnly("r2.txt", "cat\n");
  prompt_->Then(TickAnd(PressKey(Qt::Key_N)));
  Start();
  EXPECT_EQ(prompt_->Showings(), 2);
  EXPECT_EQ(Read(Path("r1.txt")), "cat\n");
  EXPECT_EQ(Read(Path("r2.txt")), "cat\n");
  // Skipped files are not searched at all, so their occurrences do not count as found.
  EXPECT_EQ(Form1->LTotalFound->text(), "0");

  EXPECT_EQ(captions_, std::vector<std::string>(2, "File is ReadOnly or System"));
  // Either file may come first, so each line has only to be one of the two paths.
  for (const std::string& line : lines_)
    EXPECT_TRUE(line == Path("r1.txt") || line == Path("r2.txt")) << line;
}

TEST_F(UiRunReadOnlyPrompt, AbortStopsTheRunAndTheNextRunAsksAgain) {
  Form1->LConfirm->setChecked(false);
  Write(Path("r1.txt"), "");
  Write(Path("r2.txt"), "");
  WriteReadOnly("r1.txt", "cat\n");
  WriteReadOnly("r2.txt", "cat\n");
  // Abort is given with the box ticked, to show that neither the answer nor the tick reaches the
  // next run.
  prompt_->Then(TickAnd(Click("BitBtn3")));
  Start();
  EXPECT_EQ(Status(), "Stopped");
  EXPECT_EQ(Read(Path("r1.txt")), "cat\n");
  EXPECT_EQ(Read(Path("r2.txt")), "cat\n");

  prompt_->Then(PressKey(Qt::Key_Escape)).Then(PressKey(Qt::Key_Y));
  Start();
  // The count runs over both runs: one prompt before the abort and two after it.
  EXPECT_EQ(prompt_->Showings(), 3);
  EXPECT_EQ(Status(), "Done");
  // One file skipped (Esc is No), the other rewritten.
  const std::multiset<std::string> contents{Read(Path("r1.txt")), Read(Path("r2.txt"))};
  EXPECT_EQ(contents, (std::multiset<std::string>{"cat\n", "dog\n"}));
}

}  // namespace
}  // namespace kav::ui
