// Pairs files through the main window: Load and Save with their dialogs, the
// read adjustments, bytes that are not UTF-8, the failures, and the default
// pairs file "KAV.TXT" at the first activation.
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/ui/ui_helpers.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace kav::ui {
namespace {

using testing::BoxSeen;
using testing::ModalScript;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Every test gets a fresh fixture, so the editor, the counters and the scratch directory start
// anew. Tests act on the window itself and compare what it shows with the bytes on disk.
class UiPairsFile : public ::testing::Test {
 protected:
  // The constructor body runs once all members are built, so the address handed over is that of a
  // finished control.
  UiPairsFile() { form.SetRunControl(&control); }
  // The name must be the object name of an existing label, because the result of the lookup is
  // used without a check.
  QString Label(const char* name) { return form.findChild<QLabel*>(name)->text(); }
  void Click(const char* name) { form.findChild<QPushButton*>(name)->click(); }

  // Members are built in this order: the form needs the state, and the control needs both the
  // state and the form.
  RunState state;
  TForm1 form{state};
  RunControl control{state, form, *Env::Default()};
  ScratchDir dir;
};

// The byte fields are std::string rather than const char*, because a case may hold a NUL in the
// middle of its file.
struct LoadCase {
  const char* name;
  std::string file;   // bytes of the pairs file
  std::string text;   // the editor's text after loading, as bytes
  const char* pairs;  // shown pair count
  std::string saved;  // bytes written when saved again
};

class UiPairsFileLoad : public UiPairsFile, public ::testing::WithParamInterface<LoadCase> {};

// One case makes the whole round trip: raw bytes to disk, through Load into the editor, then
// through Save into a second file. The editor holds LF breaks whatever the file used, and Save
// writes each of them as CR LF.
TEST_P(UiPairsFileLoad, ReadAdjustmentsThenSaveWithCrLf) {
  const LoadCase& c = GetParam();
  WriteBytes(dir / "in.TXT", c.file);
  form.LoadPairsFile(dir / "in.TXT");
  EXPECT_EQ(form.PairText(), c.text);
  EXPECT_EQ(Label("LNbPairs"), QString::fromLatin1(c.pairs));
  // Saving under another name means the bytes compared below can come from this save only.
  form.SavePairsFile(dir / "out.TXT");
  EXPECT_EQ(ReadBytes(dir / "out.TXT"), c.saved);
}

// The shown count is the number of lines halved and rounded down: "cat\n\ndog" has three lines and
// gives 1, while "a\nb\nc\n\n" has four, the last one empty, and gives 2. A lone CR or LF is a
// break of its own, so LF CR makes two. Text ends before the first NUL, and that case passes its
// length explicitly because a plain literal would be cut there. In "NotUtf8" the byte E9 becomes
// é, C3 A9 in UTF-8, and is one byte again when saved.
INSTANTIATE_TEST_SUITE_P(UiFiles, UiPairsFileLoad,
    ::testing::Values(
        LoadCase{"CrLf", "cat\r\ndog\r\n", "cat\ndog\n", "1", "cat\r\ndog\r\n"},
        LoadCase{"Lf", "cat\ndog\n", "cat\ndog\n", "1", "cat\r\ndog\r\n"},
        LoadCase{"Cr", "cat\rdog\r", "cat\ndog\n", "1", "cat\r\ndog\r\n"},
        LoadCase{"LfCrIsTwoBreaks", "cat\n\rdog", "cat\n\ndog", "1", "cat\r\n\r\ndog"},
        LoadCase{"NoFinalBreak", "cat\r\ndog", "cat\ndog", "1", "cat\r\ndog"},
        LoadCase{"EmptyLastReplacement", "a\r\nb\r\nc\r\n\r\n", "a\nb\nc\n\n", "2",
                 "a\r\nb\r\nc\r\n\r\n"},
        LoadCase{"EndsBeforeNul", std::string("cat\r\ndo\0g\r\nx\r\ny", 14), "cat\ndo", "1",
                 "cat\r\ndo"},
        LoadCase{"CtrlZIsACharacter", "a\x1A\r\nb", "a\x1A\nb", "1", "a\x1A\r\nb"},
        // Bytes that are no UTF-8 are read as Windows-1252 and saved so again.
        LoadCase{"NotUtf8", "caf\xE9\r\n\xFF\xFE\x80\r\n", "caf\xC3\xA9\n\xC3\xBF\xC3\xBE\xE2\x82\xAC\n", "1",
                 "caf\xE9\r\n\xFF\xFE\x80\r\n"},
        LoadCase{"Utf8", "\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC\xC2\xA0!\r\n", "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC\xC2\xA0!\n",
                 "1", "\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC\xC2\xA0!\r\n"},
        LoadCase{"Empty", "", "", "0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiPairsFile, SameTextChangesNothingOtherTextChangesOnce) {
  form.findChild<QPlainTextEdit*>("Memo1")->setPlainText(QStringLiteral("cat\ndog\n"));
  // Read after the editor is filled, so the comparisons below count only what the two loads do.
  const std::uint64_t before = form.PairTextVersion();
  // With its breaks adjusted this file equals the editor's text, so loading it must leave the
  // version alone.
  WriteBytes(dir / "same.TXT", "cat\r\ndog\r\n");
  form.LoadPairsFile(dir / "same.TXT");
  EXPECT_EQ(form.PairTextVersion(), before);  // no change event
  WriteBytes(dir / "other.TXT", "cat\r\nmouse\r\nx\r\ny\r\n");
  form.LoadPairsFile(dir / "other.TXT");
  // Clearing the editor and then filling it would count as two changes; the text has to be
  // replaced in one step.
  EXPECT_EQ(form.PairTextVersion(), before + 1);  // exactly one change event
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("2"));
}

// A Windows-1252 list shows its letters, and they replace as such.
TEST_F(UiPairsFile, NotUtf8PairsSurviveARunAndASave) {
  // E9 is é in Windows-1252 but not valid UTF-8 here, while the file to be searched holds the same
  // letter as C3 A9. The run finds it only if the pairs are searched as letters and not as their
  // raw bytes.
  const std::string pairs = "caf\xE9\r\nth\xE9\r\n";
  WriteBytes(dir / "pairs.TXT", pairs);
  WriteBytes(dir / "menu.txt", "un caf\xC3\xA9 noir\r\n");
  form.LoadPairsFile(dir / "pairs.TXT");
  form.LDirectory->setText(QString::fromStdString(dir.path()));
  form.LWildCard->setText(QStringLiteral("menu.txt"));
  // With confirmation on, the run would stop to ask about the occurrence, and nothing here is
  // scripted to answer.
  form.LConfirm->setChecked(false);
  form.bnStart->click();
  EXPECT_EQ(ReadBytes(dir / "menu.txt"), "un th\xC3\xA9 noir\r\n");
  // The run must not alter how the list is saved: é goes back to the single byte E9.
  form.SavePairsFile(dir / "again.TXT");
  EXPECT_EQ(ReadBytes(dir / "again.TXT"), pairs);
}

TEST_F(UiPairsFile, DialogsSaveWithDefaultExtensionAndLoadBack) {
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  memo->setPlainText(QStringLiteral("old\nnew"));
  ModalScript script;
  QString save_title, open_title;
  const QString typed = QString::fromStdString(dir / "mypairs");
  // The answer is queued before the click, because the click opens a modal dialog and comes back
  // only when that is closed.
  script.Then(ModalScript::ChooseFile(typed, &save_title));
  Click("SaveButton");
  EXPECT_EQ(save_title, QStringLiteral("Save Search/Replace pairs"));
  // The name was typed without an extension, so ".TXT" comes from the dialog. The text has no
  // final break and gets none in the file.
  EXPECT_EQ(ReadBytes(dir / "mypairs.TXT"), "old\r\nnew");

  // Emptied first, so that the text seen after Load can only have come from the file.
  memo->setPlainText(QString());
  script.Then(ModalScript::ChooseFile(typed + QStringLiteral(".TXT"), &open_title));
  Click("LoadButton");
  EXPECT_EQ(open_title, QStringLiteral("Open Search/Replace pairs"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("old\nnew"));

  // The next showing offers the file chosen last; cancelling changes nothing.
  QString offered;
  // The selection is read before the window is closed, and closing it without accepting counts as
  // cancelling. For an empty selection value(0) gives an empty string, which fails the comparison
  // below instead of crashing.
  script.Then([&](QWidget* window) {
    offered = qobject_cast<QFileDialog*>(window)->selectedFiles().value(0);
    window->close();
  });
  Click("SaveButton");
  // The name offered carries the extension, although it was typed without one when saving.
  EXPECT_EQ(offered, typed + QStringLiteral(".TXT"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("old\nnew"));
}

TEST_F(UiPairsFile, DialogsStartWithTheTextFilter) {
  for (QFileDialog* dialog : {form.OpenDialog1, form.SaveDialog1}) {
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Text files (*.TXT *.txt)")});
    // Only the end is compared, since the dialog reports its selection as a full path that starts
    // with its directory.
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("*.TXT")));
  }
}

TEST_F(UiPairsFile, LoadOfAMissingFileIsReportedAndKeepsTheEditor) {
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  memo->setPlainText(QStringLiteral("keep\nme"));
  const QString missing = QString::fromStdString(dir / "nothing.TXT");
  ModalScript script;
  BoxSeen seen;
  // One click leads to two modal windows in a row, the file dialog and then the error box, so both
  // answers are queued beforehand.
  script.Then(ModalScript::ChooseFile(missing)).Then(ModalScript::Ok(&seen));
  Click("LoadButton");
  // The box adds the final period; the message of the exception itself has none, as the failure
  // cases below show.
  EXPECT_EQ(seen.text, QStringLiteral("Cannot open file ") + missing + QStringLiteral("."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("keep\nme"));
}

// Load reads through the window's platform layer, so its faults reach it.
TEST_F(UiPairsFile, LoadReadsThroughThePlatformLayer) {
  FaultInjectingEnv env;
  form.SetEnv(env);
  WriteBytes(dir / "in.TXT", "cat\r\ndog\r\n");
  form.findChild<QPlainTextEdit*>("Memo1")->setPlainText(QStringLiteral("keep\nme"));
  // Only the first read fails, so the second load of the same file can succeed.
  env.FailNth(FaultOp::kRead, 1, EIO);
  try {
    form.LoadPairsFile(dir / "in.TXT");
    ADD_FAILURE() << "the failed read went unnoticed";
  } catch (const EFOpenError& error) {
    // A read that fails after a successful open is reported with the same message as a failed
    // open.
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + (dir / "in.TXT"));
  }
  // The old text survives because the editor is not changed until the file has been read.
  EXPECT_EQ(form.PairText(), "keep\nme");
  form.LoadPairsFile(dir / "in.TXT");
  EXPECT_EQ(form.PairText(), "cat\ndog\n");
  // Each load opens the file once, and the failed one counts too, since it got as far as reading.
  EXPECT_EQ(env.Calls(FaultOp::kOpenForRead), 2);
}

struct FailureCase {
  const char* name;
  bool save;            // else load
  const char* target;   // relative to the scratch directory, or absolute
  const char* message;  // %s is the target's path
};

class UiPairsFileFailure : public UiPairsFile, public ::testing::WithParamInterface<FailureCase> {};

// Load and Save share this body: each must throw a KavError with the exact message and leave the
// editor as it was.
TEST_P(UiPairsFileFailure, RaisesItsKindAndKeepsTheEditor) {
  const FailureCase& c = GetParam();
  // The directory and the oversized file are made for every case, though a case names at most one
  // of them.
  std::filesystem::create_directory(dir / "folder.TXT");
  // Above the editor's capacity: the file is refused whole.
  WriteBytes(dir / "huge.TXT", std::string(kMemoCapacity + 1, 'x'));
  form.findChild<QPlainTextEdit*>("Memo1")->setPlainText(QStringLiteral("keep\nme"));
  // A target that starts with a slash, such as /dev/full, is used as it stands; the others are
  // placed under the scratch directory.
  const std::string path = c.target[0] == '/' ? std::string(c.target) : dir / c.target;
  std::string message = c.message;
  // Messages without the placeholder, such as the one about the memo capacity, stay unchanged.
  if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
  try {
    if (c.save) {
      form.SavePairsFile(path);
    } else {
      form.LoadPairsFile(path);
    }
    ADD_FAILURE() << "no failure";
  } catch (const KavError& error) {
    // Catching the common base lets one body serve all the cases; the message tells the failures
    // apart.
    EXPECT_EQ(std::string(error.what()), message);
  }
  EXPECT_EQ(form.PairText(), "keep\nme");
}

// Save creates no directories on the way, so a path through a missing folder fails like one that
// names a directory.
INSTANTIATE_TEST_SUITE_P(UiFailures, UiPairsFileFailure,
    ::testing::Values(
        FailureCase{"LoadMissing", false, "missing.TXT", "Cannot open file %s"},
        FailureCase{"LoadDirectory", false, "folder.TXT", "Cannot open file %s"},
        FailureCase{"LoadTooLarge", false, "huge.TXT", "Text exceeds memo capacity"},
        FailureCase{"SaveIntoMissingFolder", true, "no/such/pairs.TXT", "Cannot create file %s"},
        FailureCase{"SaveOntoDirectory", true, "folder.TXT", "Cannot create file %s"},
        // A device is not a pairs file: nothing takes its name (a full disk
        // is the sweep's, in the window's own tests).
        FailureCase{"SaveOntoDevice", true, "/dev/full", "Cannot create file %s"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The default pairs file ------------------------------------------------------

class UiDefaultPairsFile : public UiPairsFile {
 protected:
  // The default file is looked up by its bare name in the current directory, so the process moves
  // into the scratch directory before the window is first activated. The base class has already
  // created that directory.
  UiDefaultPairsFile() : start_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
  }
  // This runs before the base's members are destroyed, so the process has left the scratch
  // directory by the time its object goes away.
  ~UiDefaultPairsFile() override { std::filesystem::current_path(start_directory_); }

  // Loading hangs on activation, so this waits until the window really is active. The helper must
  // return void for ASSERT_TRUE, and a failure there leaves only the helper, not the calling test.
  void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

 private:
  std::filesystem::path start_directory_;
};

TEST_F(UiDefaultPairsFile, LoadedAtTheFirstActivationOnly) {
  WriteBytes("KAV.TXT", "cat\r\ndog\r\n");
  Activate(&form);
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("cat\ndog\n"));
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("1"));
  EXPECT_TRUE(form.bnStart->isEnabled());

  // The user's changes stay when the window is activated again.
  memo->setPlainText(QStringLiteral("mine"));
  // The file now differs from the editor, so a second load would show up as changed text.
  WriteBytes("KAV.TXT", "other\r\ntext\r\n");
  // Another window takes the activation away, so the form is truly activated a second time. The
  // message box below then does the same in another way.
  QWidget elsewhere;
  Activate(&elsewhere);
  Activate(&form);
  ModalScript script;
  script.Then(ModalScript::Ok());
  ShowInformation(QStringLiteral("back from a message box"));
  QTest::qWait(20);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("mine"));
}

TEST_F(UiDefaultPairsFile, DirectoryOfThatNameIsNotLoaded) {
  std::filesystem::create_directory("KAV.TXT");
  ModalScript script;  // any box would be a failure
  Activate(&form);
  // Gives work queued by the activation time to run before the editor is checked.
  QTest::qWait(20);
  EXPECT_EQ(form.PairText(), "");
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("0"));
}

TEST_F(UiDefaultPairsFile, UnopenableFileIsReportedWithTheBareName) {
  // A regular file that cannot be read (its first page is never mapped),
  // whatever our privileges: as for a file that another program locks.
  ASSERT_EQ(symlink("/proc/self/mem", "KAV.TXT"), 0);
  ModalScript script;
  BoxSeen seen;
  // Queued before the activation, since that is what brings up the error box.
  script.Then(ModalScript::Ok(&seen));
  Activate(&form);
  QTest::qWait(20);
  EXPECT_EQ(seen.text, QStringLiteral("Cannot open file KAV.TXT."));
  EXPECT_EQ(form.PairText(), "");
}

TEST_F(UiDefaultPairsFile, TooLargeFileIsReported) {
  WriteBytes("KAV.TXT", std::string(2 * kMemoCapacity + 1, 'x'));  // too large
  ModalScript script;
  BoxSeen seen;
  script.Then(ModalScript::Ok(&seen));
  Activate(&form);
  QTest::qWait(20);
  // The same message as for a load by hand, with the period that the error box adds.
  EXPECT_EQ(seen.text, QStringLiteral("Text exceeds memo capacity."));
  EXPECT_EQ(form.PairText(), "");
}

}  // namespace
}  // namespace kav::ui
