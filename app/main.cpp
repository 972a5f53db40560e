// Program start: the application object with the title "KAV", the program's
// windows and run, and the message loop until the main window is closed.
#include "platform/env.h"
#include "ui/program.h"
#include "ui/toolkit.h"

int main(int argc, char** argv) {
  kav::OpenStandardStreams();
  kav::ui::TApplication application(argc, argv);
  kav::ui::Program program(*kav::Env::Default());
  program.ShowMainWindow();
  return application.exec();
}
