// The main window: its controls at start, the pair count and Start while the
// pairs are edited, whole runs through the window, Stop through the pump,
// the validation message and failures during a run.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "platform/forwarding_env.h"
#include "tests/engine/slow_refusal_env.h"
#include "tests/ui/ui_helpers.h"
#include "regex/regex_pairs.h"
#include "ui/about_box.h"
#include "ui/confirm_replace_dlg.h"
#include "ui/main_window.h"
#include "ui/preview_dlg.h"
#include "window/form_layout.h"
#include "window/preview_text.h"

namespace kav::ui {
namespace {

using cli::RegexPairs;

using testing::BoxSeen;
using testing::ModalScript;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Operates the main window as a user would and checks its labels, its buttons and the files on
// disk. Start does not return until the run has ended; meanwhile the run hands over to the event
// loop now and then, and a timer armed before Start fires there, which is how tests act in the
// middle of a run. Modal boxes are answered by scripts queued before the call that opens them.
// Window and run control refer to each other and share one RunState. The last tests cover the
// preview dialog and colours taken from the palette.
class UiMainWindow : public ::testing::Test {
 protected:
  // The control is built from the form, so the form can learn of it only here, once both exist.
  UiMainWindow() { form.SetRunControl(&control); }

  // A widget of that name but another class counts as not found. A missing widget is reported and
  // null returned, as ASSERT cannot be used in a function with a result; callers that go on to use
  // the pointer rely on the name being right.
  template <class W = QWidget>
  W* Find(const char* name) {
    W* widget = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString Label(const char* name) { return Find<QLabel>(name)->text(); }
  QToolButton* Tool(const char* name) { return Find<QToolButton>(name); }
  void SetPairs(const QString& text) { Find<QPlainTextEdit>("Memo1")->setPlainText(text); }
  // A run over the scratch directory without confirmation.
  void PrepareRun(const QString& pairs, const QString& wildcard = QStringLiteral("*.txt")) {
    Find<QLineEdit>("LDirectory")->setText(QString::fromStdString(dir.path()));
    Find<QLineEdit>("LWildCard")->setText(wildcard);
    // Confirmation is ticked in a new window and would ask about replacements during the run.
    Find<QCheckBox>("LConfirm")->setChecked(false);
    SetPairs(pairs);
  }
  // Blocks for the whole run, including any message box shown at its end, so the lines after it
  // see the finished state.
  void Start() { Tool("bnStart")->click(); }

  // Members are built in this order, and it matters: the form takes the state, and the control
  // takes both.
  RunState state;
  TForm1 form{state};
  RunControl control{state, form, *Env::Default()};
  ScratchDir dir;
};

// --- At start ---------------------------------------------------------------

struct ControlCase {
  // Serves as the object name to look up and as the name of the test instance, so it must be
  // unique and made of letters, digits and underscores.
  const char* name;
  QRect geometry;  // an empty size: sizes itself, only the place is fixed
  const char* text;
  int checked;  // -1: no check box
  bool enabled;
};

// The button branch covers push buttons, tool buttons and check boxes through their common base.
// Widgets without a text, such as the bevels and tool bars, give an empty string, which is what
// their table rows expect.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
  return QString();
}

class UiMainWindowAtStart : public UiMainWindow, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(UiMainWindowAtStart, ControlHasItsDesign) {
  const ControlCase& c = GetParam();
  QWidget* widget = Find(c.name);
  ASSERT_NE(widget, nullptr);
  // A size counts as empty when either side is zero or less; LRunning's {54, 292, 0, 0} therefore
  // has just its position checked.
  if (c.geometry.size().isEmpty()) {
    EXPECT_EQ(widget->pos(), c.geometry.topLeft());
  } else {
    // Geometry is relative to the parent, so the tool bar buttons are placed within their bar:
    // bnPreview's x of 2 is not measured from the window's edge.
    EXPECT_EQ(widget->geometry(), c.geometry);
  }
  EXPECT_EQ(TextOf(widget), QString::fromUtf8(c.text));
  if (c.checked >= 0) {
    EXPECT_EQ(qobject_cast<QCheckBox*>(widget)->isChecked(), c.checked == 1);
  }
  EXPECT_EQ(widget->isEnabled(), c.enabled);
}

// Start, Stop and Preview are the disabled ones: a new window has no pairs and no run.
INSTANTIATE_TEST_SUITE_P(UiControls, UiMainWindowAtStart,
    ::testing::Values(
        ControlCase{"LDirectory", {72, 60, 259, 21}, "/", -1, true},
        ControlCase{"Label1", {20, 64, 48, 13}, "Directory :", -1, true},
        ControlCase{"Label2", {20, 96, 48, 13}, "Wildcard :", -1, true},
        ControlCase{"LWildCard", {72, 92, 97, 21}, "*.TXT", -1, true},
        ControlCase{"cbRecurse", {312, 84, 97, 17}, "Subdirectories", 0, true},
        ControlCase{"DirButton", {342, 60, 67, 19}, "Select", -1, true},
        ControlCase{"Memo1", {12, 186, 415, 97}, "", -1, true},
        ControlCase{"SRText", {48, 168, 154, 13}, "Text pair(s) for search / replace :", -1, true},
        ControlCase{"LFileName", {24, 328, 397, 13}, "<none>", -1, true},
        ControlCase{"LNbReplacedInFile", {104, 376, 75, 13}, "0", -1, true},
        ControlCase{"LCurrentFile", {24, 316, 56, 13}, "Current file :", -1, true},
        ControlCase{"Label3", {25, 376, 74, 13}, "Replacements :", -1, true},
        ControlCase{"LRunning", {54, 292, 0, 0}, "Click Start !", -1, true},
        ControlCase{"Label4", {232, 376, 96, 13}, "Total replacements :", -1, true},
        ControlCase{"LTotalReplaced", {336, 376, 76, 13}, "0", -1, true},
        ControlCase{"LConfirm", {312, 104, 97, 17}, "Confirmation", 1, true},
        ControlCase{"LoadButton", {234, 162, 91, 19}, "Load from file", -1, true},
        ControlCase{"SaveButton", {336, 162, 91, 19}, "Save to file", -1, true},
        ControlCase{"Bevel2", {12, 48, 415, 101}, "", -1, true},
        ControlCase{"Bevel3", {12, 310, 415, 87}, "", -1, true},
        ControlCase{"cbCase", {192, 84, 97, 17}, "Case sensitive", 0, true},
        ControlCase{"LNbPairs", {12, 168, 31, 13}, "0", -1, true},
        ControlCase{"Label5", {12, 292, 36, 13}, "Status :", -1, true},
        ControlCase{"cbWholeWord", {192, 104, 105, 17}, "Whole word only", 0, true},
        ControlCase{"Label6", {36, 360, 63, 13}, "Found in file :", -1, true},
        ControlCase{"LNBFoundInFile", {104, 360, 73, 13}, "0", -1, true},
        ControlCase{"Label7", {268, 360, 60, 13}, "Total found :", -1, true},
        ControlCase{"LTotalFound", {336, 360, 73, 13}, "0", -1, true},
        ControlCase{"cbSimulate", {20, 124, 161, 17}, "Simulate only : don't replace", 0, true},
        ControlCase{"ToolBar1", {0, 0, 297, 41}, "", -1, true},
        ControlCase{"bnStart", {8, 2, 65, 36}, "Start", -1, false},
        ControlCase{"bnStop", {73, 2, 65, 36}, "Stop", -1, false},
        ControlCase{"ToolButton3", {138, 2, 15, 36}, "", -1, true},
        ControlCase{"bnHelp", {153, 2, 65, 36}, "Help", -1, true},
        ControlCase{"ToolButton1", {0, 2, 8, 36}, "", -1, true},
        ControlCase{"bnClose", {218, 2, 65, 36}, "Quit", -1, true},
        ControlCase{"ToolBar2", {297, 0, 138, 41}, "", -1, true},
        ControlCase{"bnPreview", {2, 2, 65, 36}, "Preview", -1, false},
        ControlCase{"cbAllOrNothing", {328, 124, 97, 17}, "All or nothing", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiMainWindow, EditsAndValuesAreNamedByTheirCaptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"LDirectory", "Directory"},      {"LWildCard", "Wildcard"},
      {"Memo1", "Text pair(s) for search / replace"},
      {"LRunning", "Status"},           {"LFileName", "Current file"},
      {"LTotalFound", "Total found"},   {"LTotalReplaced", "Total replacements"}};
  for (const auto& [object, name] : cases) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Find(object));
    ASSERT_NE(control, nullptr) << object;
    // The accessible name is the caption without its " :". For LRunning this keeps the name
    // "Status" apart from its text, "Click Start !".
    EXPECT_EQ(control->text(QAccessible::Name), QString::fromLatin1(name)) << object;
  }
}

// A dark palette: the status and the confirm dialog's captions take their
// colours from it and stay readable.
TEST(UiPalette, StatusAndCaptionsFollowADarkPalette) {
  // The palette belongs to the whole application, so it is put back at the end; otherwise later
  // tests would run in dark colours.
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(32, 32, 32), QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Link, QColor(120, 170, 255));
  QApplication::setPalette(dark);
  {
    RunState state;
    // Built after the palette change and destroyed before it is taken back, so these widgets know
    // the dark palette alone.
    TForm1 form{state};
    TConfirmReplaceDlg confirm;
    QLabel* status = form.findChild<QLabel*>("LRunning");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->palette().color(QPalette::Active, QPalette::WindowText), QColor(120, 170, 255));
    for (const char* caption : {"Label5", "Label6", "Label1", "Label3"}) {
      QLabel* label = confirm.findChild<QLabel*>(caption);
      ASSERT_NE(label, nullptr) << caption;
      EXPECT_TRUE(label->font().bold()) << caption;
      EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(230, 230, 230)) << caption;
    }
  }
  QApplication::setPalette(before);
}

TEST_F(UiMainWindow, WindowAndToolBarAtStart) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Kavo 1.0"));
  // Equal minimum and maximum sizes fix the window's size, which the pixel positions in the
  // control table depend on.
  EXPECT_EQ(form.minimumSize(), QSize(435, 409));
  EXPECT_EQ(form.maximumSize(), QSize(435, 409));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);

  QLabel* status = Find<QLabel>("LRunning");
  EXPECT_TRUE(status->font().bold());
  // Blue, as the palette's link colour.
  EXPECT_EQ(status->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(status->palette().color(QPalette::Active, QPalette::WindowText),
            form.palette().color(QPalette::Active, QPalette::Link));
  EXPECT_TRUE(Find<QLabel>("LNbPairs")->alignment() & Qt::AlignRight);

  auto* memo = Find<QPlainTextEdit>("Memo1");
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  EXPECT_EQ(Tool("bnStart")->toolTip(), QStringLiteral("Start Search/Replace process"));
  EXPECT_EQ(Tool("bnStop")->toolTip(), QStringLiteral("Stop current process"));
  EXPECT_EQ(Tool("bnHelp")->toolTip(), QStringLiteral("Help and program information"));
  // Without focus of their own, the buttons leave the keyboard where it was when clicked, and Tab
  // passes them by.
  for (const char* name : {"bnStart", "bnStop", "bnHelp", "bnClose"})
    EXPECT_EQ(Tool(name)->focusPolicy(), Qt::NoFocus) << name;
}

TEST_F(UiMainWindow, DesignTextsFitTheirBoxes) {
  // Fixed captions only; labels such as LFileName show values whose length is not known
  // beforehand.
  for (const char* name : {"Label1", "Label2", "SRText", "LCurrentFile", "Label3", "Label4", "Label5", "Label6",
                           "Label7", "cbRecurse", "LConfirm", "cbCase", "cbWholeWord", "cbSimulate",
                           "DirButton", "LoadButton", "SaveButton"}) {
    QWidget* widget = Find(name);
    EXPECT_LE(TForm1::NeededWidth(widget), widget->width()) << name << " is cut";
  }
  // Only as small as needed: the platform font here fits at 7 points.
  EXPECT_GE(form.font().pointSizeF(), 7.0);
  EXPECT_LE(form.font().pointSizeF(), 8.0);
}

// The most frequent opaque colour of a tool bar picture.
QColor MainColour(const QIcon& icon) {
  // ARGB32 is not premultiplied, so pixels compare as plain colours. Half-transparent edge pixels
  // are left out of the count. On a tie the numerically lower colour wins, because the map is
  // sorted and a later colour must have strictly more pixels. A picture with no opaque pixel gives
  // black.
  QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
  QRgb best = 0;
  int most = 0;
  for (auto [rgb, n] : counts)
    if (n > most) best = rgb, most = n;
  return QColor::fromRgb(best);
}

TEST_F(UiMainWindow, ToolBarPictures) {
  const QList<QIcon> images = TForm1::ToolBarImages();
  ASSERT_EQ(images.size(), 4);
  const QColor start = MainColour(images[0]), stop = MainColour(images[1]), help = MainColour(images[2]);
  // One channel must be more than twice the other, which tests the hue without fixing a shade:
  // green 160 passes with red 79 but not with red 80.
  EXPECT_GT(start.green(), 2 * start.red()) << "start is green";
  EXPECT_GT(stop.red(), 2 * stop.green()) << "stop is red";
  EXPECT_GT(help.blue(), 2 * help.red()) << "help is blue";
  EXPECT_TRUE(MainColour(images[3]).isValid());
  EXPECT_EQ(images[0].pixmap(16, 16).size(), QSize(16, 16));
}

TEST_F(UiMainWindow, TabOrder) {
  form.show();
  form.activateWindow();
  // Focus exists only in an active window; before that, QApplication::focusWidget() may be null
  // and the key clicks below would have no target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), Find("LDirectory"));
  QStringList visited;
  // The described order, then the added check boxes.
  const QString added = RegexPairs::Available() ? QStringLiteral(" cbRegex cbAllOrNothing")
                                                : QStringLiteral(" cbAllOrNothing");
  // Eleven stops are the ten described controls and the return to LDirectory. Each space in
  // `added` stands for one more control, so the count is 13 with cbRegex and 12 without.
  const int tabs = 11 + static_cast<int>(added.count(' '));
  for (int i = 0; i < tabs; ++i) {
    // The key goes to whichever control has the focus now, so each Tab continues from where the
    // last one led.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited.join(' '), QStringLiteral("DirButton LWildCard cbSimulate cbCase cbWholeWord "
                                              "cbRecurse LConfirm Memo1 LoadButton SaveButton") +
                                   added + QStringLiteral(" LDirectory"));
}

// --- Pair count and Start ---------------------------------------------------------

struct PairsCase {
  const char* name;
  const char* text;
  const char* pairs;
};

class UiMainWindowPairs : public UiMainWindow, public ::testing::WithParamInterface<PairsCase> {};

TEST_P(UiMainWindowPairs, CountAndStart) {
  // Pairs are lines divided by two, rounded down, and a closing line break does not begin another
  // line: "a\n" is one line and gives 0, "a\n\n" is two lines with an empty replacement and gives
  // 1, "a\nb\n\n" is three and still gives 1.
  SetPairs(QString::fromUtf8(GetParam().text));
  EXPECT_EQ(Label("LNbPairs"), QString::fromLatin1(GetParam().pairs));
  // One full pair is enough for Start, even with an odd line left over; the odd line is refused
  // later, when the run begins.
  EXPECT_EQ(Tool("bnStart")->isEnabled(), std::string(GetParam().pairs) != "0");
  // The text comes back byte for byte, closing line breaks included, since the pair count depends
  // on them.
  EXPECT_EQ(form.PairText(), std::string(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(UiTexts, UiMainWindowPairs,
                         ::testing::Values(PairsCase{"Nothing", "", "0"}, PairsCase{"OneLine", "a", "0"},
                                           PairsCase{"OneLineBreak", "a\n", "0"},
                                           PairsCase{"TwoLines", "a\nb", "1"},
                                           PairsCase{"TwoLinesBreak", "a\nb\n", "1"},
                                           PairsCase{"EmptyReplacement", "a\n\n", "1"},
                                           PairsCase{"ThreeWithEmptyLast", "a\nb\n\n", "1"},
                                           PairsCase{"Three", "a\nb\nc", "1"},
                                           PairsCase{"Four", "a\nb\nc\nd\n", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiMainWindow, TypingCountsPairs) {
  auto* memo = Find<QPlainTextEdit>("Memo1");
  const std::uint64_t version = form.PairTextVersion();
  QTest::keyClicks(memo, "cat");
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("0"));
  QTest::keyClick(memo, Qt::Key_Return);
  // After "cat" and Return the replacement line has only been opened, so there is still no pair.
  EXPECT_FALSE(Tool("bnStart")->isEnabled());
  QTest::keyClicks(memo, "dog");
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("1"));
  EXPECT_TRUE(Tool("bnStart")->isEnabled());
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);  // a line break too
  QTest::keyClicks(memo, "x");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "y");
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("2"));
  // Shift+Return puts a line separator into the document instead of a new paragraph; PairText must
  // give "\n" for both kinds. The four lines then make the two pairs counted above.
  EXPECT_EQ(form.PairText(), "cat\ndog\nx\ny");
  // Only growth is checked, so the version may rise by any step per edit.
  EXPECT_GT(form.PairTextVersion(), version);
  // Back to nothing: Start unavailable again.
  memo->selectAll();
  QTest::keyClick(memo, Qt::Key_Delete);
  EXPECT_EQ(Label("LNbPairs"), QStringLiteral("0"));
  EXPECT_FALSE(Tool("bnStart")->isEnabled());
}

TEST_F(UiMainWindow, NoBreakSpaceAndAstralCharactersReachTheEngineUnchanged) {
  // QTextDocument's plain text turns no-break spaces into ordinary ones, which would change what
  // is searched for. The second character lies outside the basic plane, two UTF-16 units that must
  // come back as four UTF-8 bytes. The literal is split because "b" right after \xA0 would be read
  // as another hex digit.
  SetPairs(QString::fromUtf8("a\xC2\xA0" "b\n\xF0\x9F\x98\x80"));
  EXPECT_EQ(form.PairText(), "a\xC2\xA0" "b\n\xF0\x9F\x98\x80");
}

// --- Runs ------------------------------------------------------------------------------

TEST_F(UiMainWindow, WholeRunShowsCountersAndRewritesFiles) {
  std::filesystem::create_directory(dir / "sub");
  WriteBytes(dir / "sub/three.txt", "hello hello hello\n");
  WriteBytes(dir / "one.txt", "hello world\r\nsay hello\r\n");
  // Holds the search text but does not match *.txt, so it must be neither counted nor rewritten.
  WriteBytes(dir / "skip.dat", "hello");
  PrepareRun(QStringLiteral("hello\nbye"));
  Find<QCheckBox>("cbRecurse")->setChecked(true);
  Start();
  // Subdirectories come first, so one.txt is the last file.
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Done"));
  EXPECT_EQ(Label("LFileName"), QString::fromStdString(dir / "one.txt"));
  // The per-file labels show the last file, with 2, while the totals add both files: 3 + 2 = 5.
  EXPECT_EQ(Label("LNBFoundInFile"), QStringLiteral("2"));
  EXPECT_EQ(Label("LNbReplacedInFile"), QStringLiteral("2"));
  EXPECT_EQ(Label("LTotalFound"), QStringLiteral("5"));
  EXPECT_EQ(Label("LTotalReplaced"), QStringLiteral("5"));
  // The "\r\n" line ends survive the rewriting.
  EXPECT_EQ(ReadBytes(dir / "one.txt"), "bye world\r\nsay bye\r\n");
  EXPECT_EQ(ReadBytes(dir / "sub/three.txt"), "bye bye bye\n");
  EXPECT_EQ(ReadBytes(dir / "skip.dat"), "hello");
  EXPECT_TRUE(Tool("bnStart")->isEnabled());
  EXPECT_FALSE(Tool("bnStop")->isEnabled());
  EXPECT_TRUE(Find<QLabel>("LRunning")->isEnabled());
  EXPECT_FALSE(state.RunInProgress);
}

// A file long enough for many hand-overs to the window: one per 101 lines.
std::string LongFile(int lines) {
  // 200000 lines give about 1980 hand-overs, 50000 lines about 495, which leaves ample room for a
  // timer to act before the run ends.
  std::string text;
  for (int i = 0; i < lines; ++i) text += "hello world\n";
  return text;
}

TEST_F(UiMainWindow, StopThroughThePumpLeavesTheFileUntouched) {
  const std::string original = LongFile(200000);
  WriteBytes(dir / "big.txt", original);
  PrepareRun(QStringLiteral("hello\nbye\n"));
  form.show();
  bool checked = false;
  QTimer::singleShot(0, [&] {  // runs at the run's first hand-over
    // Without this flag the test would pass unnoticed if the timer never fired during the run and
    // the checks in here were skipped.
    checked = true;
    EXPECT_TRUE(state.RunInProgress);
    EXPECT_FALSE(Tool("bnStart")->isEnabled());
    EXPECT_TRUE(Tool("bnStop")->isEnabled());
    EXPECT_EQ(Label("LRunning"), QStringLiteral("Running..."));
    // Quit during a run is dropped; the run is not pulled from under itself.
    Tool("bnClose")->click();
    EXPECT_TRUE(form.isVisible());
    Tool("bnStop")->click();
    // The status changes with the click itself, before the run has noticed the request and
    // returned.
    EXPECT_EQ(Label("LRunning"), QStringLiteral("Stopped"));
  });
  Start();
  EXPECT_TRUE(checked);
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Stopped"));
  // Stopping in the middle of a file must leave the original whole and no temporary file next to
  // it.
  EXPECT_EQ(ReadBytes(dir / "big.txt"), original);
  EXPECT_FALSE(std::filesystem::exists(dir / "_KAVTMP_.$$$"));
  EXPECT_TRUE(Tool("bnStart")->isEnabled());
  EXPECT_FALSE(Tool("bnStop")->isEnabled());
  EXPECT_TRUE(form.isVisible());
  // The next run is not stopped and ends with "Done".
  Start();
  // A stop request left over from the first run would end this one with "Stopped".
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Done"));
  // "bye world\n" is 10 bytes, so 20 bytes cover the first two lines.
  EXPECT_EQ(ReadBytes(dir / "big.txt").substr(0, 20), "bye world\nbye world\n");
  EXPECT_EQ(Label("LTotalReplaced"), QStringLiteral("200000"));
  EXPECT_TRUE(Find<QLabel>("LRunning")->isEnabled());  // blinking left it in its enabled look
  // Idle again: Quit closes the window.
  Tool("bnClose")->click();
  EXPECT_FALSE(form.isVisible());
}

// --- Keys for the tool bar --------------------------------------------------

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class UiMainWindowKeys : public UiMainWindow, public ::testing::WithParamInterface<KeyCase> {
 protected:
  // Keyboard shortcuts fire only in the active window, so the key tests wait for activation first.
  // A failure here returns from this helper, not from the test calling it.
  void Activate() {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
};

// The tool bar buttons take no focus; their keys work from the pair editor,
// which keeps its text (Ctrl+Return does not become a line break).
TEST_P(UiMainWindowKeys, StartARun) {
  WriteBytes(dir / "one.txt", "hello\n");
  PrepareRun(QStringLiteral("hello\nbye"));
  Activate();
  auto* memo = Find<QPlainTextEdit>("Memo1");
  memo->setFocus();
  // The key is sent to the editor, which must not consume it. With F5 or Ctrl+Enter the whole run
  // takes place inside this call.
  QTest::keyClick(memo, GetParam().key, GetParam().modifiers);
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Done"));
  EXPECT_EQ(ReadBytes(dir / "one.txt"), "bye\n");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("hello\nbye"));
}

INSTANTIATE_TEST_SUITE_P(
    UiKeys, UiMainWindowKeys,
    ::testing::Values(KeyCase{"F5", Qt::Key_F5, Qt::NoModifier},
                      KeyCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier},
                      KeyCase{"CtrlKeypadEnter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiMainWindowKeys, EscStopsARunAndNothingElse) {
  const std::string original = LongFile(200000);
  WriteBytes(dir / "big.txt", original);
  PrepareRun(QStringLiteral("hello\nbye\n"));
  Activate();
  auto* memo = Find<QPlainTextEdit>("Memo1");
  const QString idle = Label("LRunning");
  // Escape without a run must neither change the status nor disturb Start.
  QTest::keyClick(memo, Qt::Key_Escape);
  EXPECT_EQ(Label("LRunning"), idle);
  EXPECT_TRUE(Tool("bnStart")->isEnabled());

  bool pressed = false;
  QTimer::singleShot(0, [&] {  // runs at the run's first hand-over
    pressed = true;
    // Sent while the outer F5 is still being handled. If it were accepted, a second run would
    // begin inside the first one.
    QTest::keyClick(memo, Qt::Key_F5);  // Start is not available during a run
    QTest::keyClick(memo, Qt::Key_Escape);
  });
  // Returns only when the run has ended, so `pressed` tells whether the timer got its turn within
  // it.
  QTest::keyClick(memo, Qt::Key_F5);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Stopped"));
  EXPECT_EQ(ReadBytes(dir / "big.txt"), original);
  EXPECT_FALSE(state.RunInProgress);
}

TEST_F(UiMainWindow, CaseTickedOffDuringARunAppliesFromTheNextLine) {
  // Every other line holds a near miss of the search text (its first three
  // bytes and its last), so that the run lasts across several hand-overs;
  // the others match once case is ignored.
  constexpr int kLines = 1000000;
  std::string text;
  // Even lines are "Catalog" and odd lines "catting". With case respected, "catalog" matches
  // neither; with case ignored, it matches the even ones.
  for (int i = 0; i < kLines; ++i) text += i % 2 == 0 ? "Catalog\n" : "catting\n";
  WriteBytes(dir / "big.txt", text);
  PrepareRun(QStringLiteral("catalog\ndog\n"));
  Find<QCheckBox>("cbCase")->setChecked(true);
  // Case is ticked off at a hand-over after the first one, which may come
  // before the file's first line.
  int handovers = 0;
  QTimer timer;
  // The timer can fire only when the run hands over to the event loop, so counting its timeouts
  // counts the hand-overs it was served at. The second of them unticks the box, in the middle of
  // the file.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++handovers == 2) Find<QCheckBox>("cbCase")->setChecked(false);
  });
  timer.start(1);
  Start();
  ASSERT_GE(handovers, 2) << "the run ended before a second hand-over";
  const std::string after = ReadBytes(dir / "big.txt");
  // Lines before the change stay, every "Catalog" after it is replaced.
  std::size_t first_dog = after.find("dog");
  ASSERT_NE(first_dog, std::string::npos);
  // Everything before the first "dog" must be unchanged, so the offset found in the new file is
  // valid in the original text too.
  const std::string head = text.substr(0, first_dog);
  EXPECT_EQ(after.substr(0, first_dog), head);
  // The number of line breaks before the first replacement is also the index, from zero, of the
  // first changed line.
  const int changed_from = static_cast<int>(std::count(head.begin(), head.end(), '\n'));
  // Zero would mean that case was ignored from the very start, and the test would have shown no
  // change during the run.
  EXPECT_GT(changed_from, 0);
  // A hand-over comes after every 101st line (the walk itself counts no tick
  // here): the change applies from the next line, and the first "Catalog"
  // from there on is replaced.
  const int handover_at = changed_from / 101 * 101;
  EXPECT_EQ(changed_from, handover_at + handover_at % 2);
  std::string expected = head;
  for (int i = changed_from; i < kLines; ++i) expected += i % 2 == 0 ? "dog\n" : "catting\n";
  EXPECT_EQ(after, expected);
}

TEST_F(UiMainWindow, EditingPairsDuringARunKeepsStartUnavailable) {
  WriteBytes(dir / "big.txt", LongFile(50000));
  PrepareRun(QStringLiteral("hello\nbye\n"));
  QStringList seen;
  QTimer::singleShot(0, [&] {
    SetPairs(QString());
    seen << Label("LNbPairs") << (Tool("bnStart")->isEnabled() ? "on" : "off");
    SetPairs(QStringLiteral("x\ny\nz\nw"));
    // Two pairs would enable Start in an idle window; here the run in progress outweighs the
    // count.
    seen << Label("LNbPairs") << (Tool("bnStart")->isEnabled() ? "on" : "off");
  });
  // The editor is emptied and refilled during this call, and both results must read "off".
  Start();
  EXPECT_EQ(seen.join(' '), QStringLiteral("0 off 2 off"));
  // After the run Start is available whatever the pair count.
  EXPECT_TRUE(Tool("bnStart")->isEnabled());
  SetPairs(QString());
  EXPECT_FALSE(Tool("bnStart")->isEnabled());
}

TEST_F(UiMainWindow, OddPairListShowsTheValidationMessage) {
  PrepareRun(QStringLiteral("a\nb\nc"));
  // Three lines count as one pair, so Start can be clicked; the odd number is found only once it
  // is.
  ASSERT_TRUE(Tool("bnStart")->isEnabled());
  ModalScript script;
  BoxSeen seen;
  script.Then([&](QWidget* box) {
    // The message appears while the window is already in its running state, with Start off and
    // Stop on. Answering it must bring the buttons back.
    EXPECT_FALSE(Tool("bnStart")->isEnabled());
    EXPECT_TRUE(Tool("bnStop")->isEnabled());
    ModalScript::Ok(&seen)(box);
  });
  Start();
  EXPECT_EQ(seen.caption, QStringLiteral("KAV"));
  EXPECT_EQ(seen.text, QStringLiteral("You must specify 1 or more pairs of search/replace strings"));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  // Nothing was searched, so the status and the totals stay as in a new window.
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Click Start !"));
  EXPECT_EQ(Label("LTotalFound"), QStringLiteral("0"));
  EXPECT_TRUE(Tool("bnStart")->isEnabled());
  EXPECT_FALSE(Tool("bnStop")->isEnabled());
}

TEST_F(UiMainWindow, FailureEndsTheRunThenTheErrorBoxShows) {
  PrepareRun(QStringLiteral("a\nb\n"));
  const QString missing = QString::fromStdString(dir / "missing");
  // Replaces the existing directory that PrepareRun has just entered.
  Find<QLineEdit>("LDirectory")->setText(missing);
  ModalScript script;
  BoxSeen seen;
  script.Then([&](QWidget* box) {
    // The window is idle before the failure is reported.
    EXPECT_FALSE(state.RunInProgress);
    // The order is the point here: the run is over and the buttons are back before the box opens,
    // so while it is up the window does not look as if a run were still going.
    EXPECT_TRUE(Tool("bnStart")->isEnabled());
    EXPECT_FALSE(Tool("bnStop")->isEnabled());
    EXPECT_EQ(Label("LRunning"), QStringLiteral("Stopped"));
    ModalScript::Ok(&seen)(box);
  });
  Start();
  EXPECT_EQ(seen.text, QStringLiteral("Directory not found: ") + missing + QStringLiteral("."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.caption, QStringLiteral("KAV"));
  // A following run starts normally.
  Find<QLineEdit>("LDirectory")->setText(QString::fromStdString(dir.path()));
  Start();
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Done"));
}

TEST_F(UiMainWindow, FailingCommitShowsItsFileAndTheCountsUpToIt) {
  std::filesystem::create_directory(dir / "sub");
  WriteBytes(dir / "sub/u1.txt", "hello hello\n");
  WriteBytes(dir / "u2.txt", "hello\n");
  WriteBytes(dir / "u3.txt", "hello hello hello\n");
  // The commit is refused only after the files behind it were read.
  kav::testing::SlowRefusal env(dir / "sub", "u1.txt", std::chrono::milliseconds(300));
  // A second control over the same state and window, differing only in its environment.
  RunControl refusing{state, form, env};
  form.SetRunControl(&refusing);
  PrepareRun(QStringLiteral("hello\nbye"));
  Find<QCheckBox>("cbRecurse")->setChecked(true);
  ModalScript script;
  BoxSeen seen;
  QStringList shown;
  script.Then([&](QWidget* box) {
    // Noted while the box is open. The totals must read 2, those of u1.txt, and not the 6 that all
    // three files would add up to, although the later files were already read.
    shown << Label("LFileName") << Label("LNBFoundInFile") << Label("LNbReplacedInFile")
          << Label("LTotalFound") << Label("LTotalReplaced") << Label("LRunning");
    ModalScript::Ok(&seen)(box);
  });
  Start();
  // `refusing` and `env` are locals; the form must let go of them before they are destroyed at the
  // end of the test.
  form.SetRunControl(&control);

  EXPECT_EQ(seen.text, QStringLiteral("File access denied."));
  // Subdirectories come first: u1.txt is the first file, and what the
  // window shows is what it showed when u1.txt was done.
  EXPECT_EQ(shown.join('|').toStdString(), dir / "sub/u1.txt" + "|2|2|2|2|Stopped");
  EXPECT_EQ(ReadBytes(dir / "sub/u1.txt"), "hello hello\n");
  // The later files may have been committed meanwhile; the summary says so
  // truly, while the labels stay with the failure.
  const int rewritten = (ReadBytes(dir / "u2.txt") == "bye\n") + (ReadBytes(dir / "u3.txt") == "bye bye bye\n");
  // May be 0, 1 or 2, depending on how far the later commits got. The test therefore compares the
  // summary with the files on disk instead of a fixed number.
  EXPECT_EQ(refusing.Summary().files_changed, rewritten);
  EXPECT_TRUE(refusing.Summary().failed);
  EXPECT_EQ(refusing.Summary().failure.path, dir / "sub/u1.txt");
}

TEST_F(UiMainWindow, FailingLoadDuringARunDoesNotEndIt) {
  WriteBytes(dir / "big.txt", LongFile(50000));
  PrepareRun(QStringLiteral("hello\nbye\n"));
  const QString absent = QString::fromStdString(dir / "absent.TXT");
  ModalScript script;
  BoxSeen seen;
  // Loading opens two dialogs in turn: the file chooser, answered with a path that does not exist,
  // then the error box.
  script.Then(ModalScript::ChooseFile(absent)).Then([&](QWidget* box) {
    EXPECT_TRUE(state.RunInProgress);  // reported inside the run
    ModalScript::Ok(&seen)(box);
  });
  // The click happens at a hand-over, so both dialogs open and close inside the run, which must
  // then carry on to its end.
  QTimer::singleShot(0, [&] { Find<QPushButton>("LoadButton")->click(); });
  Start();
  EXPECT_EQ(seen.text, QStringLiteral("Cannot open file ") + absent + QStringLiteral("."));
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Done"));
  EXPECT_EQ(Label("LTotalReplaced"), QStringLiteral("50000"));
  EXPECT_EQ(ReadBytes(dir / "big.txt"), [] {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "bye world\n";
    return text;
  }());
  // A load that fails leaves the pairs as they were.
  EXPECT_EQ(form.PairText(), "hello\nbye\n");
}

// --- The added controls -------------------------------------------------------

TEST_F(UiMainWindow, AddedControlsHaveHintsAndNames) {
  for (const char* name : {"bnPreview", "bnUndo", "cbAllOrNothing"}) {
    QWidget* widget = Find(name);
    EXPECT_FALSE(widget->toolTip().isEmpty()) << name;
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(control->text(QAccessible::Name).isEmpty()) << name;
  }
  EXPECT_EQ(Tool("bnPreview")->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(Tool("bnUndo")->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(Tool("bnUndo")->text(), QStringLiteral("Undo"));
  // Mapped to the window: the second tool bar starts at 297, and Preview takes 2 + 65 pixels of
  // it, so Undo begins at 364.
  EXPECT_EQ(Tool("bnUndo")->mapTo(&form, QPoint(0, 0)), QPoint(364, 2));
  EXPECT_FALSE(Tool("bnUndo")->isEnabled()) << "nothing looked at, nothing to undo";
  // The check box is built only where regular expressions are available; elsewhere it must be
  // absent altogether, not merely disabled.
  if (RegexPairs::Available()) {
    auto* regex = Find<QCheckBox>("cbRegex");
    EXPECT_EQ(regex->geometry(), QRect(192, 124, 132, 17));
    EXPECT_EQ(regex->text(), QStringLiteral("Regular expressions"));
    EXPECT_LE(TForm1::NeededWidth(regex), regex->width());
  } else {
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("cbRegex")), nullptr);
  }
  EXPECT_LE(TForm1::NeededWidth(Find("cbAllOrNothing")), Find("cbAllOrNothing")->width());
  // Preview follows Start: available once there are pairs.
  SetPairs(QStringLiteral("a\nb"));
  EXPECT_TRUE(Tool("bnPreview")->isEnabled());
  SetPairs(QStringLiteral("a"));
  EXPECT_FALSE(Tool("bnPreview")->isEnabled());
}

// Shift+F5 shows the preview; Esc closes it and every file stays as it was.
TEST_F(UiMainWindowKeys, ShiftF5PreviewsAndEscChangesNothing) {
  WriteBytes(dir / "one.txt", "hello\r\nworld hello\n");
  PrepareRun(QStringLiteral("hello\nbye"));
  Activate();
  QString caption, summary, shown;
  ModalScript script;
  script.Then([&](QWidget* window) {
    auto* preview = qobject_cast<TPreviewDlg*>(window);
    ASSERT_NE(preview, nullptr);
    caption = preview->windowTitle();
    summary = preview->LSummary->text();
    // Collects the text from the view line by line, so the checks below see what the user would be
    // shown rather than the diff it was made from.
    for (std::int64_t line = 0; line < preview->DiffView->LineCount(); ++line)
      shown += preview->DiffView->LineText(line) + QLatin1Char('\n');
    EXPECT_TRUE(QFontInfo(preview->DiffView->font()).fixedPitch());
    // Closes the preview, which lets the Shift+F5 key click below return.
    QTest::keyClick(preview->DiffView, Qt::Key_Escape);
  });
  QTest::keyClick(Find<QPlainTextEdit>("Memo1"), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(caption, QStringLiteral("Preview"));
  // Both matches are in one file, so two replacements are announced for "1 file".
  EXPECT_EQ(summary, QStringLiteral("Done: found 2, would replace 2 in 1 file"));
  EXPECT_TRUE(shown.contains(QStringLiteral("+++ b/one.txt")));
  EXPECT_TRUE(shown.contains(QStringLiteral("+world bye")));
  EXPECT_EQ(ReadBytes(dir / "one.txt"), "hello\r\nworld hello\n");
  // The preview's search ends with the same status as a real run, although nothing was written.
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Done"));
}

TEST_F(UiMainWindow, ReplaceAllInThePreviewMakesTheRun) {
  WriteBytes(dir / "one.txt", "hello\n");
  PrepareRun(QStringLiteral("hello\nbye"));
  ModalScript script;
  script.Then([](QWidget* window) {
    auto* preview = qobject_cast<TPreviewDlg*>(window);
    ASSERT_NE(preview, nullptr);
    // Accepts the preview, and the replacing run follows from that. Both are over when the click
    // on bnPreview below returns.
    preview->bnReplaceAll->click();
  });
  Tool("bnPreview")->click();
  EXPECT_EQ(ReadBytes(dir / "one.txt"), "bye\n");
  EXPECT_EQ(Label("LTotalReplaced"), QStringLiteral("1"));
}

TEST_F(UiMainWindow, AllOrNothingStoppedRunLeavesTheTreeAsBefore) {
  // The journal gets a directory of its own, so its files are not among those the run searches.
  ScratchDir journal;
  control.SetJournalDirectory(journal.path());
  WriteBytes(dir / "a.txt", "hello\n");
  WriteBytes(dir / "b.txt", "hello\n");
  PrepareRun(QStringLiteral("hello\nbye"));
  // PrepareRun unticked confirmation; it has to be back on, because the abort in this test comes
  // from the confirm dialog's answer.
  Find<QCheckBox>("LConfirm")->setChecked(true);
  Find<QCheckBox>("cbAllOrNothing")->setChecked(true);
  int asked = 0;  // Yes for the first file, then Abort
  TForm1::Dialogs dialogs;
  dialogs.confirm_replacement = [&asked](std::string_view, std::int32_t, std::string_view, std::string_view) {
    // Yes changes a.txt, then Abort at b.txt ends the run. That leaves exactly one file to put
    // back, as the status says, and b.txt was never written.
    return ++asked == 1 ? mrYes : mrAbort;
  };
  form.SetDialogs(dialogs);
  Start();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "hello\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "hello\n");
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Rolled back: 1 file put back"));
  // Replacements that were rolled back no longer count, so the total returns to 0.
  EXPECT_EQ(Label("LTotalReplaced"), QStringLiteral("0"));
}

// Alt+U asks about the latest run made in the directory box's folder;
// Enter answers Yes and every file is restored. Then there is nothing to
// undo, and the button says so.
TEST_F(UiMainWindowKeys, AltUAsksThenUndoesTheRun) {
  ScratchDir journal;
  control.SetJournalDirectory(journal.path());
  WriteBytes(dir / "a.txt", "hello\r\n");
  WriteBytes(dir / "b.txt", "hello hello\n");
  PrepareRun(QStringLiteral("hello\nbye"));
  Activate();
  Start();
  ASSERT_EQ(ReadBytes(dir / "b.txt"), "bye bye\n");
  EXPECT_TRUE(Tool("bnUndo")->isEnabled());

  BoxSeen asked;
  QString default_button;
  ModalScript script;
  script.Then([&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    // The box is gone once it is answered, so everything to be checked later is copied out here
    // first.
    asked = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size())};
    ASSERT_NE(box->defaultButton(), nullptr);
    default_button = box->defaultButton()->text();
    // Return presses the default button, so this also proves that Yes can be given from the
    // keyboard alone.
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::keyClick(Find<QPlainTextEdit>("Memo1"), Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(asked.caption, QStringLiteral("KAV"));
  EXPECT_EQ(asked.icon, QMessageBox::Question);
  EXPECT_EQ(asked.buttons, 2);
  // The button text may carry a mnemonic mark, as in "&Yes", which is removed before comparing.
  EXPECT_EQ(default_button.remove(QLatin1Char('&')), QStringLiteral("Yes"));
  // The part between "of" and "in" depends on the run, so the question is checked from both ends
  // and its middle left open.
  EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Undo the run of "))) << asked.text.toStdString();
  EXPECT_TRUE(asked.text.endsWith(QStringLiteral(" in ") + QString::fromStdString(dir.path()) +
                                  QStringLiteral(" ('hello' -> 'bye'), 2 files?")))
      << asked.text.toStdString();
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "hello\r\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "hello hello\n");
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Undone: 2 files restored"));
  // The only run in this folder has been taken back, so the button goes off and its hint gives the
  // reason.
  EXPECT_FALSE(Tool("bnUndo")->isEnabled());
  EXPECT_EQ(Tool("bnUndo")->toolTip(),
            QStringLiteral("Nothing to undo: every run made in this folder was undone already"));
}

// No leaves the run as it is; the button takes it back later, and tells
// the files left as they were (changed since) in the information box.
TEST_F(UiMainWindow, UndoButtonAsksAndNamesFilesLeftAsTheyWere) {
  ScratchDir journal;
  control.SetJournalDirectory(journal.path());
  WriteBytes(dir / "a.txt", "hello\n");
  WriteBytes(dir / "b.txt", "hello\n");
  PrepareRun(QStringLiteral("hello\nbye"));
  Start();
  // Changes b.txt after the run, so its content no longer is what the run wrote; undoing must not
  // overwrite it.
  WriteBytes(dir / "b.txt", "changed\n");
  BoxSeen left;
  ModalScript script;
  // Answering No leaves both the files and the undo itself available, which the second click
  // relies on.
  script.Then(ModalScript::Press(QMessageBox::No));
  Tool("bnUndo")->click();
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "bye\n");
  EXPECT_TRUE(Tool("bnUndo")->isEnabled());

  // Two boxes follow this time: the question, then the list of files that were left alone.
  script.Then(ModalScript::Press(QMessageBox::Yes)).Then(ModalScript::Ok(&left));
  Tool("bnUndo")->click();
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "hello\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "changed\n");
  EXPECT_EQ(Label("LRunning"), QStringLiteral("Undone: 1 file restored"));
  EXPECT_EQ(left.text, QStringLiteral("These files were left as they are:\n") + QString::fromStdString(dir / "b.txt") +
                           QStringLiteral(": changed since the run"));
}

TEST_F(UiMainWindowKeys, F1ShowsHelpAndCtrlQQuitsUnlessARunGoes) {
  int helped = 0;
  TForm1::Dialogs dialogs;
  // Help is replaced by a counter, so F1 opens no modal dialog that the test would have to close.
  dialogs.about = [&helped] { ++helped; };
  form.SetDialogs(dialogs);
  Activate();
  auto* memo = Find<QPlainTextEdit>("Memo1");
  QTest::keyClick(memo, Qt::Key_F1);
  EXPECT_EQ(helped, 1);

  WriteBytes(dir / "big.txt", LongFile(200000));
  PrepareRun(QStringLiteral("hello\nbye\n"));
  bool tried = false;
  QTimer::singleShot(0, [&] {  // runs at the run's first hand-over
    tried = true;
    QTest::keyClick(memo, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(form.isVisible()) << "Quit is refused during a run";
    // Stops the run, so the test need not wait for all 200000 lines.
    QTest::keyClick(memo, Qt::Key_Escape);
  });
  QTest::keyClick(memo, Qt::Key_F5);
  EXPECT_TRUE(tried);
  EXPECT_TRUE(form.isVisible());
  // The same key that was refused during the run closes the window once it is idle.
  QTest::keyClick(memo, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form.isVisible());
}

// --- The preview dialog ----------------------------------------------------------

class UiPreviewDlg : public ::testing::Test {
 protected:
  UiPreviewDlg() {
    diff.BeginFile("a.txt");
    diff.Append("--- a/a.txt\n+++ b/a.txt\n@@ -1,41 +1,41 @@\n-cat\n+dog\n");
    for (int i = 0; i < 40; ++i) diff.Append(" more than a view holds\n");
    diff.BeginFile("b.txt");
    diff.Append("--- a/b.txt\n+++ b/b.txt\n@@ -1,2 +1,2 @@\n keep\n-cat\n+dog\n");
    for (int i = 0; i < 40; ++i) diff.Append(" more than a view holds\n");
  }
  window::PreviewText diff{*Env::Default()};
};

TEST_F(UiPreviewDlg, ListJumpsToEachFileAndButtonsAnswer) {
  TPreviewDlg dialog(diff, QStringLiteral("Done: found 2, would replace 2 in 2 files"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preview"));
  ASSERT_EQ(dialog.FileList->count(), 2);
  EXPECT_EQ(dialog.FileList->item(1)->text(), QStringLiteral("b.txt"));
  dialog.resize(400, 300);
  dialog.show();
  // Choosing a file in the list scrolls the diff to that file's first line, here 45.
  dialog.FileList->setCurrentRow(1);
  EXPECT_EQ(dialog.DiffView->TopLine(), 45);
  EXPECT_EQ(dialog.DiffView->LineText(45), QStringLiteral("--- a/b.txt"));
  dialog.FileList->setCurrentRow(0);
  EXPECT_EQ(dialog.DiffView->TopLine(), 0);
  using Kind = TDiffView::LineKind;
  EXPECT_EQ(dialog.DiffView->KindOf(45), Kind::kHeader);
  EXPECT_EQ(dialog.DiffView->KindOf(46), Kind::kHeader);
  EXPECT_EQ(dialog.DiffView->KindOf(47), Kind::kHunk);
  EXPECT_EQ(dialog.DiffView->KindOf(48), Kind::kContext);
  EXPECT_EQ(dialog.DiffView->KindOf(49), Kind::kRemoved);
  EXPECT_EQ(dialog.DiffView->KindOf(50), Kind::kAdded);
  dialog.hide();
  // The dialog is hidden by now, and isVisible() would be false for all its children;
  // isVisibleTo() asks whether LMore would show if the dialog did.
  EXPECT_FALSE(dialog.LMore->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.bnReplaceAll->text(), QStringLiteral("Replace all"));
  EXPECT_EQ(dialog.bnSaveDiff->text(), QStringLiteral("Save diff..."));
  EXPECT_EQ(dialog.bnClosePreview->text(), QStringLiteral("Close"));

  // exec() blocks, so the click is queued beforehand and delivered by the dialog's own event loop.
  QTimer::singleShot(0, [&] { dialog.bnReplaceAll->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  QTimer::singleShot(0, [&] { QTest::keyClick(dialog.DiffView, Qt::Key_Return); });  // Enter is Close
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(UiPreviewDlg, SaveDiffWritesTheWholeDiff) {
  ScratchDir dir;
  const std::string saved = dir / "run.diff";
  TPreviewDlg dialog(diff, QString());
  dialog.show();
  ModalScript script;
  script.Then(ModalScript::ChooseFile(QString::fromStdString(saved)));
  dialog.bnSaveDiff->click();
  // Head over the full size gives the complete diff, so the saved file must match it to the last
  // byte.
  EXPECT_EQ(ReadBytes(saved), diff.Head(diff.Size()));
}

// The removed and added lines' grounds are tints of the palette's base, so
// its text stays readable on them, light or dark.
TEST(UiPreviewColours, ReadableOnLightAndDarkPalettes) {
  QPalette dark(QColor(32, 32, 32), QColor(40, 40, 40));
  dark.setColor(QPalette::Base, QColor(20, 20, 20));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  for (const QPalette& palette : {QApplication::palette(), dark}) {
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    for (const QColor& ground : {TPreviewDlg::RemovedColour(palette), TPreviewDlg::AddedColour(palette)}) {
      // Lightness runs from 0 to 255. With the dark palette's text at 230 the ground must lie
      // below 110; with black text it must lie above 120.
      EXPECT_GT(std::abs(ground.lightness() - text.lightness()), 120) << ground.name().toStdString();
      // The ground must still differ from the plain base, or a changed line would look like a
      // context line.
      EXPECT_NE(ground, palette.color(QPalette::Active, QPalette::Base));
    }
    EXPECT_NE(TPreviewDlg::RemovedColour(palette), TPreviewDlg::AddedColour(palette));
  }
}

// Help's question mark and the about box's "WWW" take the palette's link
// colour: readable on a dark palette.
TEST(UiPalette, HelpAndLinkPicturesFollowADarkPalette) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(32, 32, 32), QColor(40, 40, 40));
  dark.setColor(QPalette::Link, QColor(120, 170, 255));
  QApplication::setPalette(dark);
  {
    // Picture 2 is Help's; its most frequent opaque colour has to be the new link colour exactly.
    EXPECT_EQ(MainColour(TForm1::ToolBarImages()[2]), QColor(120, 170, 255));
    TfmAbout about;
    const QImage www = about.bnWebPage->icon().pixmap(34, 18).toImage().convertToFormat(QImage::Format_ARGB32);
    int link = 0, blue = 0;
    for (int y = 0; y < www.height(); ++y) {
      for (int x = 0; x < www.width(); ++x) {
        // Each comparison adds 0 or 1. rgba() includes full opacity, so blended pixels at the
        // edges of the letters are not counted, and the threshold of 20 needs solid strokes.
        link += www.pixel(x, y) == QColor(120, 170, 255).rgba();
        blue += www.pixel(x, y) == QColor(0, 0, 255).rgba();
      }
    }
    EXPECT_GT(link, 20) << "the letters are in the link colour";
    // Pure blue is the link colour of the default palette; a single pixel of it would mean the
    // picture was painted without regard to the dark one.
    EXPECT_EQ(blue, 0);
  }
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace kav::ui
