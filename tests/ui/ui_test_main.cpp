// The window tests' main: one application object (the program's own, so the
// top-level handler and the 8 point font are as in the program) on Qt's
// offscreen platform unless another platform is asked for.
#include <gtest/gtest.h>

#include "ui/toolkit.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kav::ui::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
