// A toolkit's main window as plain values, for the window's behaviour
// without a toolkit: what the behaviour showed is recorded.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "window/main_form.h"
#include "window/preview_text.h"

namespace kav::window::testing {

// Controls as plain values; what the behaviour showed is recorded.
class RecordingView : public FormView {
 public:
  std::map<Edit, std::string> edits{{Edit::LDirectory, ""}, {Edit::LWildCard, "*.TXT"}};
  std::map<Check, bool> checks{{Check::LConfirm, true}};
  std::map<Label, std::string> labels;
  std::map<Tool, bool> tools{{Tool::bnStart, false}, {Tool::bnStop, false}};
  std::vector<std::pair<Tool, bool>> tool_changes;
  std::string editor;
  bool status_enabled = true;
  std::vector<std::string> informed;
  int pumps = 0;
  int reuse_box_cleared = 0;
  std::string chosen_file;  // "" cancels the file dialog
  ModalResult confirm_answer = mrYes;
  std::vector<std::string> confirmed_lines;

  std::string EditText(Edit edit) override { return edits[edit]; }
  bool IsChecked(Check check) override { return checks[check]; }
  void ShowLabel(Label label, std::string_view text) override { labels[label] = std::string(text); }
  void ShowStatusEnabled(bool enabled) override { status_enabled = enabled; }
  void EnableTool(Tool tool, bool enabled) override {
    tools[tool] = enabled;
    tool_changes.emplace_back(tool, enabled);
  }
  std::string EditorText() override { return editor; }
  void ReplaceEditorText(std::string_view text) override { editor = std::string(text); }
  void PumpOneMessage() override { ++pumps; }
  void Inform(std::string_view text) override { informed.emplace_back(text); }
  bool ChooseFile(FileDialog, std::string* path) override {
    if (chosen_file.empty()) return false;
    *path = chosen_file;
    return true;
  }
  ModalResult AskConfirmation(std::string_view, std::int32_t, std::string_view line_before,
                              std::string_view line_after) override {
    confirmed_lines.push_back(std::string(line_before) + " -> " + std::string(line_after));
    if (confirm_script) return confirm_script(static_cast<int>(confirmed_lines.size()));
    return confirm_answer;
  }
  ModalResult read_only_answer = mrNo;
  ModalResult AskReadOnly(std::string_view, std::string_view, std::string_view, std::string_view) override {
    return read_only_answer;
  }
  void ClearReuseBox() override { ++reuse_box_cleared; }

  // The added controls.
  std::map<Option, bool> options;
  std::map<Control, bool> enabled;
  // What the preview dialog showed, and the button pressed in it; `while_shown`
  // acts while it is shown (Save diff...).
  std::vector<std::string> previews;
  std::vector<std::string> preview_summaries;
  std::vector<std::vector<std::string>> preview_files;
  PreviewAnswer preview_answer = PreviewAnswer::kClose;
  std::function<void(PreviewText&)> while_shown;
  // Acts on each confirmation before it is answered (Stop pressed meanwhile).
  std::function<ModalResult(int asked)> confirm_script;

  // The hints set, the questions asked and the answer to them.
  std::map<Control, std::string> hints;
  std::vector<std::string> questions;
  bool answer_yes = true;

  bool IsOptionChecked(Option option) override { return options[option]; }
  void EnableControl(Control control, bool on) override { enabled[control] = on; }
  void SetHint(Control control, std::string_view hint) override { hints[control] = std::string(hint); }
  bool AskYesNo(std::string_view question) override {
    questions.emplace_back(question);
    return answer_yes;
  }
  PreviewAnswer ShowPreview(PreviewText& diff, std::string_view summary) override {
    previews.push_back(diff.Head(diff.Size()));
    preview_summaries.emplace_back(summary);
    std::vector<std::string> names;
    for (const PreviewText::FilePart& file : diff.Files()) names.push_back(file.name);
    preview_files.push_back(std::move(names));
    if (while_shown) while_shown(diff);
    return preview_answer;
  }
};

}  // namespace kav::window::testing
