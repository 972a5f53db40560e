// The keys of a modal dialog's buttons, written once for every toolkit: what
// Enter, Esc and a button's access letter press, and which button carries the
// default-button look. The run's two dialogs are given here as data, so that
// both toolkits create their buttons from the same table.
#pragma once

#include <span>
#include <string_view>

#include "engine/run/modal_result.h"

namespace kav::window {

// A button that answers a dialog.
struct DialogButton {
  std::string_view caption;  // '&' marks the access letter
  ModalResult result;        // what a press answers; mrNone answers nothing
  bool is_default = false;   // pressed by Enter while no button has the focus
  bool is_cancel = false;    // pressed by Esc wherever the focus is
};

inline constexpr int kNoButton = -1;

enum class DialogKey { kEnter, kEscape, kLetter };

struct KeyPress {
  DialogKey key;
  char letter = 0;     // for kLetter, as typed
  bool alt = false;    // held with Alt
};

// What a key does: the button it presses (kNoButton: the key is not the
// dialog's), and whether that button takes the focus with the press.
struct KeyAction {
  int button = kNoButton;
  bool takes_focus = false;
  bool operator==(const KeyAction&) const = default;
};

// `focused` is the index of the button with the focus, kNoButton when the
// focus is on another control; `focus_takes_typing` tells whether that
// control takes letters itself (an edit box), so that only Alt+letter is a
// button's. Enter presses the focused button, so after a click on "&No"
// Enter in the next question answers No.
KeyAction ActionOfKey(KeyPress key, std::span<const DialogButton> buttons, int focused,
                      bool focus_takes_typing = false);

// The button that carries the default-button look and that the dialog
// reports as its default: the focused button, else the dialog's default.
int DefaultButtonOf(std::span<const DialogButton> buttons, int focused);

// The letter a caption's '&' marks, upper-cased; 0 when it has none ("&&"
// is a plain ampersand).
char AccessLetter(std::string_view caption);

// The confirm replacement dialog's buttons in Tab order: "&Yes" (default),
// "&No" (cancel), "Abort", "Yes always".
inline constexpr DialogButton kConfirmButtons[] = {
    {"&Yes", mrYes, true, false},
    {"&No", mrNo, false, true},
    {"Abort", mrAbort},
    {"Yes always", mrAll},
};
// The Yes/No/Abort prompt's buttons in Tab order, after its reuse box.
inline constexpr DialogButton kPromptButtons[] = {
    {"&Yes", mrYes, true, false},
    {"&No", mrNo, false, true},
    {"Abort", mrAbort},
};

}  // namespace kav::window
