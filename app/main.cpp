// Program start: the application object with the title "KAV", the program's
// windows and run, and the message loop until the main window is closed.
#include <cstdio>
#include <exception>

#include "platform/env.h"
#include "ui/program.h"
#include "ui/toolkit.h"

int main(int argc, char** argv) {
  kav::OpenStandardStreams();
  // A failure in a handler is shown by the application's own handler; one
  // outside any (in starting up or closing) still ends with a word.
  try {
    kav::ui::TApplication application(argc, argv);
    kav::ui::Program program(*kav::Env::Default());
    program.ShowMainWindow();
    return application.exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kav: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "kav: unexpected failure\n");
  }
  return 1;
}
