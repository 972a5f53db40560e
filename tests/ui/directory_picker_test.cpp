// The directory picker: what it lists, how it navigates, what Select takes
// from it, the drive box, and a directory that vanished after listing.
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/ui/dialog_script.h"
#include "ui/open_directory_dlg.h"

namespace kav::ui {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::CloseBox;
using testing::DialogAction;
using testing::PressKey;
using testing::ShowingScript;

// Drives the directory picker with mouse and key events while it is shown modally, then checks the
// line edit, the picker's lists and the process's current directory. A test queues its actions in
// the fixture's script, then calls Select, which opens the picker and returns once it has closed.
// The current directory is shared by the whole process: the picker starts from it and moves it
// while navigating, so the fixture saves it, enters a scratch tree before building the dialog and
// goes back afterwards. The drive tests also replace the function that lists mounted volumes.
std::string CurrentDirectory() { return fs::current_path().string(); }

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// The directory list's entries: the path from the root down, then the
// subdirectories given.
QStringList PathEntries(const std::string& directory, const QStringList& subdirectories) {
  // The relative path leaves out the root, which is why "/" is put in by hand: "/tmp/x" with
  // {"alpha"} gives "/", "tmp", "x", "alpha".
  QStringList entries{"/"};
  for (const auto& part : fs::path(directory).relative_path()) entries << QString::fromStdString(part.string());
  return entries + subdirectories;
}

// Gives null when the list has no such entry; DoubleClick turns that into a test failure.
QListWidgetItem* EntryNamed(QListWidget* list, const QString& text) {
  // The last match: a subdirectory below the path entries.
  const auto found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.last();
}

// The item is scrolled into view first, because its rectangle is in viewport coordinates and a
// click outside the visible part would miss it. The events go to the viewport, the child widget
// that receives an item view's mouse input. A plain click precedes the double click, as with a
// real mouse.
void DoubleClick(QListWidget* list, QListWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The entry is looked up when the action runs, not when it is made, so a later step can name a
// directory that is listed only after an earlier step has opened its parent.
DialogAction DoubleClickEntry(const QString& text) {
  return [text](QWidget* dialog) {
    auto* list = dialog->findChild<QListWidget*>("DirectoryListBox1");
    DoubleClick(list, EntryNamed(list, text));
  };
}

// Runs the actions in turn inside one showing.
DialogAction Steps(std::vector<DialogAction> steps) {
  // A failed ASSERT returns from its own step only; the steps after it still run, so a later
  // Click("OKBtn") can still close the dialog.
  return [steps](QWidget* dialog) {
    for (const auto& step : steps) step(dialog);
  };
}

class UiDirectoryPicker : public ::testing::Test {
 protected:
  // The order matters: the tree must exist and be the current directory before the dialog is
  // built, because the dialog opens at the current directory. The script hooks in before any
  // showing, and the global OpenDirectoryDlg is pointed at this dialog so that the Select button's
  // handler uses it.
  void SetUp() override {
    saved_cwd_ = CurrentDirectory();
    // mkdtemp writes the generated name over the X's, so it needs a modifiable buffer rather than
    // a literal.
    std::string templ = (fs::temp_directory_path() / "kav-picker-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // The current directory is reported with symbolic links resolved; without the canonical form,
    // a temporary directory reached through a link would fail the path comparisons.
    root_ = fs::canonical(templ).string();
    for (const char* dir : {"alpha/inner", "Beta", "gamma", ".hidden"}) fs::create_directories(root_ + "/" + dir);
    for (const char* file : {"b.txt", "A.txt", ".secret"}) std::ofstream(root_ + "/" + file) << "x";
    // A link to a directory that is listed itself: if links were followed, "link" would turn up
    // next to "gamma".
    fs::create_directory_symlink(root_ + "/gamma", root_ + "/link");
    ASSERT_EQ(chdir(root_.c_str()), 0);
    dialog_ = std::make_unique<TOpenDirectoryDlg>();
    script_ = std::make_unique<ShowingScript>(dialog_.get());
    previous_ = OpenDirectoryDlg;
    OpenDirectoryDlg = dialog_.get();
  }
  // The global pointer is put back before its dialog is destroyed, and the process leaves the
  // scratch tree before that tree is deleted. Errors while deleting are dropped into `ec`, so
  // clean-up cannot fail a test.
  void TearDown() override {
    OpenDirectoryDlg = previous_;
    script_.reset();
    dialog_.reset();
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  // The main window's Select button, with `box` as its directory box.
  QString Select(QLineEdit& box) {
    // Returns when the dialog has closed. The box keeps its old text if the user did not press OK,
    // which is how the tests tell a cancelled choice from an accepted one.
    DirButtonClick(&box);
    return box.text();
  }

  QListWidget* List() { return dialog_->DirectoryListBox1; }

  std::string saved_cwd_, root_;
  std::unique_ptr<TOpenDirectoryDlg> dialog_;
  std::unique_ptr<ShowingScript> script_;
  TOpenDirectoryDlg* previous_ = nullptr;
};

// "Beta" between "alpha" and "gamma" proves the sort order: by character code 'B' (66) would come
// before 'a' (97).
TEST_F(UiDirectoryPicker, OpensAtTheCurrentDirectoryShowingItsPathSubdirectoriesAndFiles) {
  EXPECT_EQ(dialog_->Directory(), root_);
  // Sorted without regard to case; hidden directories and links left out.
  EXPECT_EQ(Texts(List()), PathEntries(root_, {"alpha", "Beta", "gamma"}));
  // The current entry is the last part of the path, the open directory itself, not its first
  // subdirectory.
  EXPECT_EQ(List()->currentItem()->text(), QString::fromStdString(fs::path(root_).filename()));
  EXPECT_EQ(Texts(dialog_->FileListBox1), QStringList({"A.txt", "b.txt"}));
  EXPECT_FALSE(dialog_->FileListBox1->isEnabled());
  EXPECT_EQ(dialog_->DirectoryName->text(), QString::fromStdString(root_));
  EXPECT_EQ(dialog_->windowTitle(), "Open Directory");
}

TEST_F(UiDirectoryPicker, OkAtTheFirstShowingGivesTheStartDirectoryUnderItsSelectCaption) {
  QString caption;
  // The caption has to be noted during the showing: a picker that was only built is titled "Open
  // Directory", while the Select button shows it as "Select directory".
  script_->Then([&](QWidget* dialog) {
    caption = dialog->windowTitle();
    testing::Press(dialog, Qt::Key_Return);
  });
  QLineEdit box("typed by hand");
  EXPECT_EQ(Select(box), QString::fromStdString(root_));
  EXPECT_EQ(caption, "Select directory");
}

// The two expectations are separate because navigation and acceptance are: after a double click on
// Beta and then Cancel, the line edit is unchanged (null) although the picker and the process stay
// in Beta.
struct NavigationCase {
  const char* name;
  DialogAction action;
  const char* line_edit;  // relative to the start directory, "" for itself; null: unchanged
  const char* now_open;   // the open and current directory afterwards
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class UiDirectoryPickerNavigation : public UiDirectoryPicker,
                                    public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(UiDirectoryPickerNavigation, SelectTakesTheOpenDirectoryOnOkOnly) {
  const NavigationCase& c = GetParam();
  script_->Then(c.action);
  QLineEdit box("typed by hand");
  Select(box);
  // Maps a case's relative path to a full one: "" gives the scratch root, "/" stays the file
  // system root, and "alpha" gives the root followed by "/alpha".
  auto under_root = [&](const std::string& relative) {
    return relative.empty() ? root_ : relative == "/" ? "/" : root_ + "/" + relative;
  };
  EXPECT_EQ(box.text().toStdString(), c.line_edit ? under_root(c.line_edit) : "typed by hand");
  // The picker's directory and the process's must agree after Cancel as well, since leaving
  // without OK does not undo the navigation.
  EXPECT_EQ(dialog_->Directory(), under_root(c.now_open));
  EXPECT_EQ(CurrentDirectory(), under_root(c.now_open));
}

INSTANTIATE_TEST_SUITE_P(
    UiActions, UiDirectoryPickerNavigation,
    ::testing::Values(
        NavigationCase{"Cancel", Click("CancelBtn"), nullptr, ""},
        NavigationCase{"Esc", PressKey(Qt::Key_Escape), nullptr, ""},
        NavigationCase{"CloseBox", CloseBox(), nullptr, ""},
        NavigationCase{"SingleClickThenOk",
                       Steps({[](QWidget* dialog) {
                                auto* list = dialog->findChild<QListWidget*>("DirectoryListBox1");
                                // One click highlights gamma without opening it, so OK still gives
                                // the start directory.
                                auto* item = EntryNamed(list, "gamma");
                                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                                  list->visualItemRect(item).center());
                              },
                              Click("OKBtn")}),
                       "", ""},
        NavigationCase{"ArrowKeysThenEnterInTheList",
                       [](QWidget* dialog) {
                         auto* list = dialog->findChild<QListWidget*>("DirectoryListBox1");
                         list->setFocus();
                         // The highlight starts on the open directory, the last path entry, so two
                         // steps down reach "Beta". Enter then accepts the dialog with the open
                         // directory, not the highlighted one.
                         QTest::keyClick(list, Qt::Key_Down);
                         QTest::keyClick(list, Qt::Key_Down);
                         QTest::keyClick(list, Qt::Key_Return);
                       },
                       "", ""},
        NavigationCase{"DoubleClickSubdirectoryThenOk",
                       Steps({DoubleClickEntry("alpha"), Click("OKBtn")}), "alpha", "alpha"},
        NavigationCase{"DoubleClickTwiceThenEnter",
                       Steps({DoubleClickEntry("alpha"), DoubleClickEntry("inner"),
                              PressKey(Qt::Key_Return)}),
                       "alpha/inner", "alpha/inner"},
        NavigationCase{"DoubleClickSubdirectoryThenCancel",
                       Steps({DoubleClickEntry("Beta"), Click("CancelBtn")}), nullptr, "Beta"},
        NavigationCase{"DoubleClickRootThenOk", Steps({DoubleClickEntry("/"), Click("OKBtn")}),
                       "/", "/"},
        NavigationCase{"HelpDoesNothing",
                       [](QWidget* dialog) {
                         QTest::mouseClick(dialog->findChild<QWidget*>("BitBtn1"), Qt::LeftButton);
                         // Lets anything the click may have queued happen before the dialog is
                         // checked to be still open and modal.
                         QApplication::processEvents();
                         EXPECT_TRUE(dialog->isVisible());
                         EXPECT_EQ(QApplication::activeModalWidget(), dialog);
                         QTest::mouseClick(dialog->findChild<QWidget*>("OKBtn"), Qt::LeftButton);
                       },
                       "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiDirectoryPicker, OpensWhereItWasLeftAndKeepsNamesAsTheyAre) {
  fs::create_directory(root_ + "/Ärger Mit Äpfeln");
  // Two showings are scripted for the two Select calls below: the first opens the subdirectory and
  // cancels, the second finds the picker still there and accepts it.
  script_->Then(Steps({DoubleClickEntry("Ärger Mit Äpfeln"), Click("CancelBtn")}))
      .Then([](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("DirectoryListBox1");
        EXPECT_EQ(list->currentItem()->text(), "Ärger Mit Äpfeln");
        // The focus is still on Cancel, clicked last time.
        EXPECT_EQ(dialog->focusWidget()->objectName(), "CancelBtn");
        QTest::mouseClick(dialog->findChild<QWidget*>("OKBtn"), Qt::LeftButton);
      });
  QLineEdit box("/somewhere/typed");
  EXPECT_EQ(Select(box), "/somewhere/typed");
  EXPECT_EQ(Select(box).toStdString(), root_ + "/Ärger Mit Äpfeln");
}

TEST_F(UiDirectoryPicker, ADirectoryRemovedAfterListingGivesTheErrorBoxAndChangesNothing) {
  QStringList entries_before, entries_after;
  QString label_before, label_after, error;
  // Runs inside the showing and compares the lists around the failed double click. "gamma" is gone
  // from the disk but must stay listed, because a failed opening leaves the picker as it was.
  script_->Then([&](QWidget* dialog) {
    auto* list = dialog->findChild<QListWidget*>("DirectoryListBox1");
    auto* label = dialog->findChild<QLabel*>("DirectoryName");
    entries_before = Texts(list);
    label_before = label->text();
    fs::remove(root_ + "/gamma");
    // Must be armed before the double click: the error box is modal, so DoubleClick does not
    // return until something has closed the box.
    testing::AnswerNextMessageBox(&error);
    DoubleClick(list, EntryNamed(list, "gamma"));
    entries_after = Texts(list);
    label_after = label->text();
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QWidget*>("OKBtn"), Qt::LeftButton);
  });
  QLineEdit box;
  EXPECT_EQ(Select(box).toStdString(), root_);
  EXPECT_EQ(error, "File not found.");
  EXPECT_EQ(entries_after, entries_before);
  EXPECT_EQ(label_after, label_before);
  EXPECT_EQ(CurrentDirectory(), root_);
}

TEST_F(UiDirectoryPicker, ADeepPathIsShortenedFromTheLeft) {
  std::string deep = root_;
  // Eight names of 30 characters plus their slashes add 248 characters, far more than the label
  // can show.
  for (int i = 0; i < 8; ++i) deep += "/a-rather-long-directory-name-" + std::to_string(i);
  fs::create_directories(deep);
  dialog_->OpenDirectory(deep);
  const QString shown = dialog_->DirectoryName->text();
  EXPECT_TRUE(shown.startsWith("/.../")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/a-rather-long-directory-name-7")) << shown.toStdString();
  // Dropping the four characters "/..." leaves the kept directories with their leading slash,
  // which must be a true ending of the full path.
  EXPECT_TRUE(QString::fromStdString(deep).endsWith(shown.mid(4)));
  EXPECT_LE(dialog_->DirectoryName->fontMetrics().horizontalAdvance(shown),
            dialog_->DirectoryName->width());
  EXPECT_EQ(CurrentDirectory(), deep);
}

TEST(UiDirectoryPickerPath, ShortenedPathKeepsAsManyTrailingDirectoriesAsFit) {
  const QFontMetrics metrics(QApplication::font());
  const QString path = "/home/user/projects/kav/src";
  EXPECT_EQ(TOpenDirectoryDlg::ShortenedPath(path, metrics, 1000), path);
  // The limit is inclusive: the exact width of "/.../kav/src" keeps two directories, and one pixel
  // less drops "kav" as a whole rather than cutting into it.
  const int width = metrics.horizontalAdvance("/.../kav/src");
  EXPECT_EQ(TOpenDirectoryDlg::ShortenedPath(path, metrics, width), "/.../kav/src");
  EXPECT_EQ(TOpenDirectoryDlg::ShortenedPath(path, metrics, width - 1), "/.../src");
}

class UiDirectoryPickerDrives : public UiDirectoryPicker {
 protected:
  void SetUp() override {
    saved_volumes_ = TOpenDirectoryDlg::MountedVolumes;
    // Stand-ins for mounted file systems, "/" listed last.
    TOpenDirectoryDlg::MountedVolumes = [this] {
      return std::vector<TOpenDirectoryDlg::Volume>{
          {volume_, "ext4"}, {gone_, "nfs"}, {"/", "ext4"}};
    };
    UiDirectoryPicker::SetUp();
    volume_ = root_ + "/Beta";
    gone_ = root_ + "/gone";
    fs::create_directories(volume_ + "/deeper");
  }
  // The dialog goes first, then the lambda that holds `this`, so nothing can call it once the
  // fixture is gone.
  void TearDown() override {
    UiDirectoryPicker::TearDown();
    TOpenDirectoryDlg::MountedVolumes = saved_volumes_;
  }

  static DialogAction ChooseDrive(const std::string& root) {
    return [root](QWidget* dialog) {
      auto* drives = dialog->findChild<QComboBox*>("DriveComboBox1");
      const int index = drives->findText(QString::fromStdString(root));
      ASSERT_GE(index, 0) << root;
      drives->setCurrentIndex(index);
      // Setting the index from code does not emit activated(), which a combo box keeps for the
      // user's own choices, so the choice is signalled by hand.
      emit drives->activated(index);
    };
  }

  std::function<std::vector<TOpenDirectoryDlg::Volume>()> saved_volumes_;
  std::string volume_ = "/nowhere", gone_ = "/nowhere";
};

// "deeper" lies below both "/" and volume_, yet is remembered for volume_ alone: choosing "/" goes
// back to root_, the directory open before the first change of drive, and choosing volume_ again
// returns to "deeper".
TEST_F(UiDirectoryPickerDrives, ListsTheRootFirstAndReturnsToTheDirectoryLastOpenedOnADrive) {
  std::vector<std::string> opened;
  QStringList drives;
  auto note = [&](QWidget*) { opened.push_back(dialog_->Directory()); };
  script_->Then(Steps({[&](QWidget* dialog) {
                         auto* box = dialog->findChild<QComboBox*>("DriveComboBox1");
                         for (int i = 0; i < box->count(); ++i) drives << box->itemText(i);
                       },
                       ChooseDrive(volume_), note, DoubleClickEntry("deeper"), note,
                       ChooseDrive("/"), note, ChooseDrive(volume_), note, Click("OKBtn")}));
  QLineEdit box;
  Select(box);
  // The root moves from last to first, and gone_ is listed although no such directory exists; that
  // shows only when it is chosen.
  EXPECT_EQ(drives, QStringList({"/", QString::fromStdString(volume_), QString::fromStdString(gone_)}));
  EXPECT_EQ(opened, (std::vector<std::string>{volume_, volume_ + "/deeper", root_, volume_ + "/deeper"}));
  EXPECT_EQ(box.text().toStdString(), volume_ + "/deeper");
}

TEST_F(UiDirectoryPickerDrives, ADriveThatCannotBeOpenedGivesTheErrorBoxAndChangesNothing) {
  QString error, drive_shown;
  script_->Then([&](QWidget* dialog) {
    testing::AnswerNextMessageBox(&error);
    ChooseDrive(gone_)(dialog);
    // Read after the error box has closed: the drive box must have gone back from gone_ to "/",
    // the drive of the directory still open.
    drive_shown = dialog->findChild<QComboBox*>("DriveComboBox1")->currentText();
    testing::Press(dialog, Qt::Key_Return);
  });
  QLineEdit box;
  EXPECT_EQ(Select(box).toStdString(), root_);
  EXPECT_EQ(error, "File not found.");
  EXPECT_EQ(drive_shown, "/");
  EXPECT_EQ(CurrentDirectory(), root_);
}

}  // namespace
}  // namespace kav::ui
