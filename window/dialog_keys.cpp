/*
 * Decides which button of a dialog a key presses, without touching any toolkit. The functions keep
 * no state: ActionOfKey takes the key, the buttons and the focus, and returns a button index and
 * whether that button also takes the focus.
 */
#include "window/dialog_keys.h"

namespace kav::window {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int Count(std::span<const DialogButton> buttons) { return static_cast<int>(buttons.size()); }

}  // namespace

char AccessLetter(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return Upper(caption[i + 1]);
  }
  return 0;
}

// A focused button wins over the default one; an index outside the list counts as no focused
// button.
int DefaultButtonOf(std::span<const DialogButton> buttons, int focused) {
  if (focused >= 0 && focused < Count(buttons)) return focused;
  for (int i = 0; i < Count(buttons); ++i) {
    if (buttons[i].is_default) return i;
  }
  return kNoButton;
}

KeyAction ActionOfKey(KeyPress key, std::span<const DialogButton> buttons, int focused, bool focus_takes_typing) {
  switch (key.key) {
    case DialogKey::kEnter:
      return {DefaultButtonOf(buttons, focused), false};
    case DialogKey::kEscape:
      for (int i = 0; i < Count(buttons); ++i) {
        if (buttons[i].is_cancel) return {i, false};
      }
      return {};
    case DialogKey::kLetter: {
      // Alt lets a letter through even when the focused control takes typing.
      if (focus_takes_typing && !key.alt) return {};
      const char letter = Upper(key.letter);
      // AccessLetter gives 0 for a caption without a mark, so a zero letter would match such a
      // button.
      if (letter == 0) return {};
      // Pressed by its letter, a button takes the focus as a click does, so
      // that Enter in the next question gives the same answer.
      for (int i = 0; i < Count(buttons); ++i) {
        if (AccessLetter(buttons[i].caption) == letter) return {i, true};
      }
      return {};
    }
  }
  return {};
}

}  // namespace kav::window
