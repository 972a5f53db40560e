// A scripted stand-in for the main window: settings are plain fields, label
// texts and calls are recorded, dialog answers come from queues (or from a
// callback when a test needs to act inside the dialog).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/run_state.h"
#include "engine/run/run_window.h"

namespace kav::testing {

struct ConfirmCall {
  std::string path;
  std::int32_t line_number;
  std::string before;
  std::string after;
};

struct AskCall {
  std::string caption, line1, line2, line3;
};

class ScriptedWindow : public RunWindow {
 public:
  // Settings.
  void SetPairs(std::string text) {
    pair_text_ = std::move(text);
    ++pair_version_;
  }
  std::string directory;
  std::string wildcard = "*.TXT";
  bool confirm = false, recurse = false, simulate = false, case_sensitive = false,
       whole_word = false;

  // Confirmation answers, used in order; mrYes once they run out. "Yes
  // always" is mrAll.
  std::deque<ModalResult> confirm_answers;
  std::vector<ConfirmCall> confirm_calls;
  std::function<void()> on_confirm;  // runs inside the dialog

  // Read-only prompt answers, used in order; mrNo once they run out.
  std::deque<ModalResult> ask_answers;
  std::function<void()> on_ask;  // runs inside the read-only prompt
  std::vector<AskCall> ask_calls;
  bool reuse_box_checked = false;  // ticked: answer with the last answer, not asked
  int reuse_box_unchecks = 0;

  std::function<void()> on_message;  // runs for each pumped message
  int messages_pumped = 0;
  std::vector<std::string> messages_shown;

  std::map<RunLabel, std::string> labels;
  std::vector<std::pair<RunLabel, std::string>> label_log;
  bool status_enabled = true;
  int status_toggles = 0;
  bool start_enabled = false, stop_enabled = false;

  std::string Label(RunLabel l) const {
    auto it = labels.find(l);
    return it == labels.end() ? std::string() : it->second;
  }

  // RunWindow.
  const std::string& PairText() override { return pair_text_; }
  std::uint64_t PairTextVersion() override { return pair_version_; }
  std::string DirectoryText() override { return directory; }
  std::string WildcardText() override { return wildcard; }
  bool ConfirmationChecked() override { return confirm; }
  bool RecurseChecked() override { return recurse; }
  bool SimulateChecked() override { return simulate; }
  bool CaseSensitiveChecked() override { return case_sensitive; }
  bool WholeWordChecked() override { return whole_word; }
  void SetLabelText(RunLabel label, std::string_view text) override {
    labels[label] = std::string(text);
    label_log.emplace_back(label, std::string(text));
  }
  void SetStatusEnabled(bool enabled) override {
    if (enabled != status_enabled) ++status_toggles;
    status_enabled = enabled;
  }
  bool StatusEnabled() override { return status_enabled; }
  void SetStartEnabled(bool enabled) override { start_enabled = enabled; }
  void SetStopEnabled(bool enabled) override { stop_enabled = enabled; }
  void UncheckReuseBox() override {
    reuse_box_checked = false;
    ++reuse_box_unchecks;
  }
  void ShowMessage(std::string_view text) override { messages_shown.emplace_back(text); }
  void ProcessOneMessage() override {
    ++messages_pumped;
    if (on_message) on_message();
  }
  ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                 std::string_view before, std::string_view after) override {
    confirm_calls.push_back({std::string(path), line_number, std::string(before), std::string(after)});
    if (on_confirm) on_confirm();
    ModalResult answer = mrYes;
    if (!confirm_answers.empty()) {
      answer = confirm_answers.front();
      confirm_answers.pop_front();
    }
    return answer;
  }
  ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                            std::string_view line2, std::string_view line3) override {
    if (reuse_box_checked) return remembered_;
    ask_calls.push_back({std::string(caption), std::string(line1), std::string(line2), std::string(line3)});
    if (on_ask) on_ask();
    ModalResult answer = mrNo;
    if (!ask_answers.empty()) {
      answer = ask_answers.front();
      ask_answers.pop_front();
    }
    if (reuse_next_) {
      reuse_box_checked = true;
      reuse_next_ = false;
    }
    remembered_ = answer;
    return answer;
  }
  // The user ticks the reuse box in the next prompt.
  void TickReuseBoxAtNextPrompt() { reuse_next_ = true; }

 private:
  std::string pair_text_;
  std::uint64_t pair_version_ = 1;
  ModalResult remembered_ = mrYes;
  bool reuse_next_ = false;
};

}  // namespace kav::testing
