// One run through the main window, shown on the offscreen platform, over a
// tree given on the command line: so that bench/compare.sh can time the
// window against kav-cli on the same corpus.
//   window_run [-R] [-n] [-w PATTERN] DIRECTORY [SEARCH REPLACE]...
// Prints the status and the totals; exits 0 when the run ends "Done".
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool recurse = false, simulate = false;
  std::string pattern = "*.TXT";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-R") == 0) {
      recurse = true;
    } else if (std::strcmp(argv[i], "-n") == 0) {
      simulate = true;
    } else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc) {
      pattern = argv[++i];
    } else {
      std::fprintf(stderr, "usage: window_run [-R] [-n] [-w PATTERN] DIRECTORY [SEARCH REPLACE]...\n");
      return 2;
    }
  }
  if (i >= argc || (argc - i - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: window_run [-R] [-n] [-w PATTERN] DIRECTORY [SEARCH REPLACE]...\n");
    return 2;
  }
  const std::string directory = argv[i++];
  std::string pairs;
  for (; i < argc; ++i) pairs += std::string(argv[i]) + "\n";

  kav::ui::TApplication app(argc, argv);
  kav::RunState state;
  kav::ui::TForm1 form(state);
  kav::RunControl control(state, form, *kav::Env::Default());
  form.SetRunControl(&control);
  form.Memo1->setPlainText(QString::fromUtf8(pairs.data(), static_cast<int>(pairs.size())));
  form.LDirectory->setText(QString::fromStdString(directory));
  form.LWildCard->setText(QString::fromStdString(pattern));
  form.cbRecurse->setChecked(recurse);
  form.cbSimulate->setChecked(simulate);
  form.LConfirm->setChecked(false);
  form.show();
  QCoreApplication::processEvents();
  try {
    form.StartButtonClick();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }

  const QString status = form.LRunning->text();
  std::printf("%s: found %d, replaced %d\n", status.toUtf8().constData(), state.TotalFound,
              state.TotalReplaced);
  return status == QStringLiteral("Done") ? 0 : 1;
}
