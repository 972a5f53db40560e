// The main window's controls as data, written once for every toolkit: each
// control's kind, caption, rectangle, hint, accessible name and place in
// the Tab order. A toolkit creates its controls from this table and adds
// only what a kind cannot say (fonts, pictures, scroll bars).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/run/run_window.h"

namespace kav::window {

// Every control of the form, in the table's order: the described ones as
// the form class declares them, then the ones added beside them.
enum class Control : int {
  LDirectory, Label1, Label2, LWildCard, cbRecurse, DirButton, Memo1, SRText, LFileName,
  LNbReplacedInFile, LCurrentFile, Label3, LRunning, Label4, LTotalReplaced, LConfirm, LoadButton,
  SaveButton, Bevel2, Bevel3, cbCase, LNbPairs, Label5, cbWholeWord, Label6, LNBFoundInFile, Label7,
  LTotalFound, cbSimulate, ToolBar1, bnStart, bnStop, ToolButton3, bnHelp, ToolButton1, bnClose,
  // Added: they overlap none of the above.
  ToolBar2, bnPreview, bnUndo, cbRegex, cbAllOrNothing,
  kForm,  // not a control: the form itself, as a parent
};
inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::kForm);

enum class ControlKind {
  kEdit,        // one-line edit box
  kLabel,       // a caption
  kValue,       // a label that shows a value, fixed size, cut at its right edge
  kCheckBox,
  kButton,
  kMemo,        // the pair editor
  kBevel,       // a lowered frame around other controls
  kToolBar,
  kToolButton,  // on a tool bar: image and caption, takes no focus
  kSeparator,   // a gap between tool buttons
};

// Whether a toolkit creates the control.
enum class Presence {
  kAlways,
  kWithRegex,  // only in a build with regular expressions
};

struct Rect {
  int left, top, width, height;
};

struct ControlRow {
  Control control;
  std::string_view name;  // the object name
  ControlKind kind;
  Control parent;  // the form itself when it is the control
  Rect rect;       // within the parent's client area, at 96 dpi
  std::string_view caption;
  std::string_view hint = {};             // "" none
  std::string_view accessible_name = {};  // "" the caption names it
  int tab = -1;                           // -1: not in the Tab order
  bool checked = false;
  int image = -1;  // a tool button's picture
  Presence presence = Presence::kAlways;
};

inline constexpr Control kForm = Control::kForm;

using enum ControlKind;
// clang-format off
inline constexpr std::array<ControlRow, kControlCount> kMainFormLayout{{
  {Control::LDirectory, "LDirectory", kEdit, kForm, {72, 60, 259, 21}, "/", {}, "Directory", 0},
  {Control::Label1, "Label1", kLabel, kForm, {20, 64, 48, 13}, "Directory :"},
  {Control::Label2, "Label2", kLabel, kForm, {20, 96, 48, 13}, "Wildcard :"},
  {Control::LWildCard, "LWildCard", kEdit, kForm, {72, 92, 97, 21}, "*.TXT", {}, "Wildcard", 2},
  {Control::cbRecurse, "cbRecurse", kCheckBox, kForm, {312, 84, 97, 17}, "Subdirectories", {}, {}, 6},
  {Control::DirButton, "DirButton", kButton, kForm, {342, 60, 67, 19}, "Select", {}, {}, 1},
  {Control::Memo1, "Memo1", kMemo, kForm, {12, 186, 415, 97}, "", {}, "Text pair(s) for search / replace", 8},
  {Control::SRText, "SRText", kLabel, kForm, {48, 168, 154, 13}, "Text pair(s) for search / replace :"},
  {Control::LFileName, "LFileName", kValue, kForm, {24, 328, 397, 13}, "<none>", {}, "Current file"},
  {Control::LNbReplacedInFile, "LNbReplacedInFile", kValue, kForm, {104, 376, 75, 13}, "0", {}, "Replacements"},
  {Control::LCurrentFile, "LCurrentFile", kLabel, kForm, {24, 316, 56, 13}, "Current file :"},
  {Control::Label3, "Label3", kLabel, kForm, {25, 376, 74, 13}, "Replacements :"},
  // Sizes itself to its text.
  {Control::LRunning, "LRunning", kValue, kForm, {54, 292, 68, 13}, "Click Start !", {}, "Status"},
  {Control::Label4, "Label4", kLabel, kForm, {232, 376, 96, 13}, "Total replacements :"},
  {Control::LTotalReplaced, "LTotalReplaced", kValue, kForm, {336, 376, 76, 13}, "0", {}, "Total replacements"},
  {Control::LConfirm, "LConfirm", kCheckBox, kForm, {312, 104, 97, 17}, "Confirmation", {}, {}, 7, true},
  {Control::LoadButton, "LoadButton", kButton, kForm, {234, 162, 91, 19}, "Load from file", {}, {}, 9},
  {Control::SaveButton, "SaveButton", kButton, kForm, {336, 162, 91, 19}, "Save to file", {}, {}, 10},
  {Control::Bevel2, "Bevel2", kBevel, kForm, {12, 48, 415, 101}, ""},
  {Control::Bevel3, "Bevel3", kBevel, kForm, {12, 310, 415, 87}, ""},
  {Control::cbCase, "cbCase", kCheckBox, kForm, {192, 84, 97, 17}, "Case sensitive", {}, {}, 4},
  {Control::LNbPairs, "LNbPairs", kValue, kForm, {12, 168, 31, 13}, "0", {}, "Pairs"},
  {Control::Label5, "Label5", kLabel, kForm, {12, 292, 36, 13}, "Status :"},
  {Control::cbWholeWord, "cbWholeWord", kCheckBox, kForm, {192, 104, 105, 17}, "Whole word only", {}, {}, 5},
  {Control::Label6, "Label6", kLabel, kForm, {36, 360, 63, 13}, "Found in file :"},
  {Control::LNBFoundInFile, "LNBFoundInFile", kValue, kForm, {104, 360, 73, 13}, "0", {}, "Found in file"},
  {Control::Label7, "Label7", kLabel, kForm, {268, 360, 60, 13}, "Total found :"},
  {Control::LTotalFound, "LTotalFound", kValue, kForm, {336, 360, 73, 13}, "0", {}, "Total found"},
  {Control::cbSimulate, "cbSimulate", kCheckBox, kForm, {20, 124, 161, 17}, "Simulate only : don't replace", {}, {}, 3},
  // Tab passes it by: its buttons take no focus and are reached by their keys.
  {Control::ToolBar1, "ToolBar1", kToolBar, kForm, {0, 0, 297, 41}, "", {}, {}, 11},
  {Control::bnStart, "bnStart", kToolButton, Control::ToolBar1, {8, 2, 65, 36}, "Start",
   "Start Search/Replace process", {}, -1, false, 0},
  {Control::bnStop, "bnStop", kToolButton, Control::ToolBar1, {73, 2, 65, 36}, "Stop",
   "Stop current process", {}, -1, false, 1},
  {Control::ToolButton3, "ToolButton3", kSeparator, Control::ToolBar1, {138, 2, 15, 36}, ""},
  {Control::bnHelp, "bnHelp", kToolButton, Control::ToolBar1, {153, 2, 65, 36}, "Help",
   "Help and program information", {}, -1, false, 2},
  {Control::ToolButton1, "ToolButton1", kSeparator, Control::ToolBar1, {0, 2, 8, 36}, ""},
  {Control::bnClose, "bnClose", kToolButton, Control::ToolBar1, {218, 2, 65, 36}, "Quit", {}, {}, -1, false, 3},

  // Beside the first tool bar, in the form's free top right corner; Tab
  // passes it by as it passes the first.
  {Control::ToolBar2, "ToolBar2", kToolBar, kForm, {297, 0, 138, 41}, "", {}, {}, 14},
  {Control::bnPreview, "bnPreview", kToolButton, Control::ToolBar2, {2, 2, 65, 36}, "Preview",
   "Show the changes a run would make, changing nothing (Shift+F5)", "Preview", -1, false, 4},
  {Control::bnUndo, "bnUndo", kToolButton, Control::ToolBar2, {67, 2, 65, 36}, "Undo",
   "Take back the latest run made in this folder (Alt+U)", "Undo", -1, false, 5},
  // The free third row of the options' frame.
  {Control::cbRegex, "cbRegex", kCheckBox, kForm, {192, 124, 132, 17}, "Regular expressions",
   "Every search text is a regular expression (RE2); replacements take $1, ${name}, $0 and $$",
   "Regular expressions", 12, false, -1, Presence::kWithRegex},
  {Control::cbAllOrNothing, "cbAllOrNothing", kCheckBox, kForm, {328, 124, 97, 17}, "All or nothing",
   "A run that fails or is stopped puts back every file it replaced", "All or nothing", 13},
}};
// clang-format on

constexpr const ControlRow& RowOf(Control control) { return kMainFormLayout[static_cast<std::size_t>(control)]; }

namespace layout_checks {

constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kControlCount; ++i) {
    if (static_cast<std::size_t>(kMainFormLayout[i].control) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "a row of the layout stands out of its control's place");

constexpr bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}
constexpr Rect OnForm(const ControlRow& row) {
  Rect r = row.rect;
  if (row.parent != kForm) {
    r.left += RowOf(row.parent).rect.left;
    r.top += RowOf(row.parent).rect.top;
  }
  return r;
}
constexpr bool Frames(ControlKind kind) { return kind == kBevel || kind == kToolBar; }

// An added control overlaps no other control (frames aside, which hold
// controls), and lies inside the form.
constexpr bool AddedControlsOverlapNothing() {
  for (std::size_t i = static_cast<std::size_t>(Control::ToolBar2); i < kControlCount; ++i) {
    const ControlRow& added = kMainFormLayout[i];
    const Rect a = OnForm(added);
    if (a.left < 0 || a.top < 0 || a.left + a.width > 435 || a.top + a.height > 409) return false;
    for (std::size_t k = 0; k < kControlCount; ++k) {
      const ControlRow& other = kMainFormLayout[k];
      if (k == i || Frames(other.kind) || Frames(added.kind)) continue;
      if (Overlap(a, OnForm(other))) return false;
    }
  }
  return true;
}
static_assert(AddedControlsOverlapNothing(), "an added control overlaps another");

// The Tab order: the described controls 0 to 11 as they stand, each place
// taken once, the added controls after them.
constexpr bool TabPlacesOnce() {
  for (int place = 0; place <= 14; ++place) {
    int holders = 0;
    for (const ControlRow& row : kMainFormLayout) holders += row.tab == place;
    if (holders != 1) return false;
  }
  for (std::size_t i = static_cast<std::size_t>(Control::ToolBar2); i < kControlCount; ++i) {
    const int tab = kMainFormLayout[i].tab;
    if (tab != -1 && tab <= RowOf(Control::ToolBar1).tab) return false;
  }
  return true;
}

}  // namespace layout_checks

// The labels that show values: the run's six (RunLabel), then the pair count.
enum class Label { LRunning, LFileName, LNBFoundInFile, LNbReplacedInFile, LTotalFound, LTotalReplaced, LNbPairs };

constexpr Control ControlOf(Label label) {
  switch (label) {
    case Label::LRunning: return Control::LRunning;
    case Label::LFileName: return Control::LFileName;
    case Label::LNBFoundInFile: return Control::LNBFoundInFile;
    case Label::LNbReplacedInFile: return Control::LNbReplacedInFile;
    case Label::LTotalFound: return Control::LTotalFound;
    case Label::LTotalReplaced: return Control::LTotalReplaced;
    case Label::LNbPairs: return Control::LNbPairs;
  }
  return kForm;
}

constexpr Control ControlOf(RunLabel label) {
  switch (label) {
    case RunLabel::LRunning: return Control::LRunning;
    case RunLabel::LFileName: return Control::LFileName;
    case RunLabel::LNBFoundInFile: return Control::LNBFoundInFile;
    case RunLabel::LNbReplacedInFile: return Control::LNbReplacedInFile;
    case RunLabel::LTotalFound: return Control::LTotalFound;
    case RunLabel::LTotalReplaced: return Control::LTotalReplaced;
  }
  return kForm;
}

// The run's labels are the window's first six, in the same order: the form
// passes a RunLabel on as a Label by its number.
inline constexpr int kRunLabels = static_cast<int>(RunLabel::LTotalReplaced) + 1;
constexpr Label LabelOf(RunLabel label) { return static_cast<Label>(static_cast<int>(label)); }

namespace layout_checks {
static_assert(TabPlacesOnce(), "a Tab place is taken twice, or missing");
constexpr bool RunLabelsAreLabels() {
  for (int i = 0; i < kRunLabels; ++i) {
    const auto run_label = static_cast<RunLabel>(i);
    if (ControlOf(LabelOf(run_label)) != ControlOf(run_label) || ControlOf(run_label) == kForm) return false;
    if (RowOf(ControlOf(run_label)).kind != kValue) return false;
  }
  return static_cast<int>(Label::LNbPairs) == kRunLabels;
}
static_assert(RunLabelsAreLabels(), "RunLabel and the window's labels disagree");
}  // namespace layout_checks

}  // namespace kav::window
