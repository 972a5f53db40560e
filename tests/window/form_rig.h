// The main window without a toolkit: a recording view stands for its
// controls, and a run control over an Env does the runs the form starts.
#pragma once

#include <cstdio>
#include <string>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "tests/window/recording_view.h"
#include "window/main_form.h"

namespace kav::window::testing {

struct FormRig {
  explicit FormRig(Env& env = *Env::Default()) : control{state, form, env} { form.SetRunControl(&control); }
  FormRig(const FormRig&) = delete;
  FormRig& operator=(const FormRig&) = delete;

  // Types the pairs into the editor; the toolkit raises the change event.
  void Type(const std::string& text) {
    view.editor = text;
    form.Memo1Change();
  }

  RecordingView view;
  RunState state;
  MainForm form{state, view};
  RunControl control;
};

#ifdef KAV_CLI_PATH
// What the shell's `command` prints on standard output.
inline std::string OutputOf(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "(the command did not start)";
  std::string out;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}
#endif

}  // namespace kav::window::testing
