// The keys of the run's two dialogs, as both toolkits take them: Enter, Esc,
// Y, N, Alt+Y and Alt+N against each place of the focus, with the answer
// given, where the focus is afterwards and which button looks like the
// default while the focus is there.
#include <array>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "window/dialog_keys.h"

namespace kav::window {
namespace {

// The keys, in the order of the rows' columns.
constexpr std::array<KeyPress, 6> kKeys = {{
    {DialogKey::kEnter},
    {DialogKey::kEscape},
    {DialogKey::kLetter, 'y'},
    {DialogKey::kLetter, 'n'},
    {DialogKey::kLetter, 'y', true},
    {DialogKey::kLetter, 'n', true},
}};
constexpr const char* kKeyNames[] = {"Enter", "Esc", "Y", "N", "Alt+Y", "Alt+N"};

// Confirm: 0 "&Yes", 1 "&No", 2 "Abort", 3 "Yes always". Prompt: 0 "&Yes",
// 1 "&No", 2 "Abort"; its reuse box is no button (kNoButton).
struct KeysCase {
  const char* name;
  std::span<const DialogButton> buttons;
  int focus;
  int default_look;
  std::array<ModalResult, 6> answers;
  std::array<int, 6> focus_after;
};

class DialogKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(DialogKeys, EachKeyAnswersAgainstTheFocusedButton) {
  const KeysCase& c = GetParam();
  EXPECT_EQ(DefaultButtonOf(c.buttons, c.focus), c.default_look);
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    SCOPED_TRACE(kKeyNames[k]);
    const KeyAction action = ActionOfKey(kKeys[k], c.buttons, c.focus);
    ASSERT_NE(action.button, kNoButton);
    EXPECT_EQ(c.buttons[static_cast<std::size_t>(action.button)].result, c.answers[k]);
    EXPECT_EQ(action.takes_focus ? action.button : c.focus, c.focus_after[k]);
  }
}

constexpr int kBox = kNoButton;

INSTANTIATE_TEST_SUITE_P(
    RunDialogs, DialogKeys,
    ::testing::Values(
        //                                                      Enter    Esc   Y      N     Alt+Y  Alt+N
        KeysCase{"ConfirmFocusOnYes", kConfirmButtons, 0, 0, {mrYes, mrNo, mrYes, mrNo, mrYes, mrNo}, {0, 0, 0, 1, 0, 1}},
        KeysCase{"ConfirmFocusOnNo", kConfirmButtons, 1, 1, {mrNo, mrNo, mrYes, mrNo, mrYes, mrNo}, {1, 1, 0, 1, 0, 1}},
        KeysCase{"ConfirmFocusOnAbort", kConfirmButtons, 2, 2, {mrAbort, mrNo, mrYes, mrNo, mrYes, mrNo}, {2, 2, 0, 1, 0, 1}},
        KeysCase{"ConfirmFocusOnYesAlways", kConfirmButtons, 3, 3, {mrAll, mrNo, mrYes, mrNo, mrYes, mrNo}, {3, 3, 0, 1, 0, 1}},
        KeysCase{"PromptFocusOnTheBox", kPromptButtons, kBox, 0, {mrYes, mrNo, mrYes, mrNo, mrYes, mrNo}, {kBox, kBox, 0, 1, 0, 1}},
        KeysCase{"PromptFocusOnYes", kPromptButtons, 0, 0, {mrYes, mrNo, mrYes, mrNo, mrYes, mrNo}, {0, 0, 0, 1, 0, 1}},
        KeysCase{"PromptFocusOnNo", kPromptButtons, 1, 1, {mrNo, mrNo, mrYes, mrNo, mrYes, mrNo}, {1, 1, 0, 1, 0, 1}},
        KeysCase{"PromptFocusOnAbort", kPromptButtons, 2, 2, {mrAbort, mrNo, mrYes, mrNo, mrYes, mrNo}, {2, 2, 0, 1, 0, 1}}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

TEST(DialogKeysOther, LettersOfNoButtonAndTypingControlsPressNothing) {
  EXPECT_EQ(ActionOfKey({DialogKey::kLetter, 'a'}, kConfirmButtons, 0), KeyAction{});
  // "Abort" and "Yes always" have no access letter.
  EXPECT_EQ(ActionOfKey({DialogKey::kLetter, 'b'}, kPromptButtons, 0), KeyAction{});
  // A control that takes typing keeps the plain letter; Alt reaches the button.
  EXPECT_EQ(ActionOfKey({DialogKey::kLetter, 'y'}, kPromptButtons, kNoButton, true), KeyAction{});
  EXPECT_EQ(ActionOfKey({DialogKey::kLetter, 'y', true}, kPromptButtons, kNoButton, true), (KeyAction{0, true}));
  // Without a cancel button Esc does nothing.
  const DialogButton ok_only[] = {{"OK", mrOk, true, false}};
  EXPECT_EQ(ActionOfKey({DialogKey::kEscape}, ok_only, 0), KeyAction{});
}

TEST(DialogKeysOther, AccessLetterSkipsDoubledAmpersands) {
  EXPECT_EQ(AccessLetter("&Yes"), 'Y');
  EXPECT_EQ(AccessLetter("Salt && &pepper"), 'P');
  EXPECT_EQ(AccessLetter("Abort"), 0);
  EXPECT_EQ(AccessLetter("Trailing &"), 0);
}

}  // namespace
}  // namespace kav::window
