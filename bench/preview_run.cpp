// One preview through the main window, shown on the offscreen platform,
// over a tree given on the command line: the preview dialog is shown as a
// user sees it (at most the first 64 MiB of the diff in its view) and then
// closed. Prints the diff's size, the time and the peak memory, so that
// bench/preview.sh can show that a diff of any size previews in bounded
// memory. With --shot, the dialog's picture is saved (--dark: on a dark
// palette), for scripts/screenshots.sh.
//   preview_run [--shot FILE [--dark]] DIRECTORY [SEARCH REPLACE]...
#include <sys/resource.h>

#include <QApplication>
#include <QPalette>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "ui/main_window.h"
#include "ui/preview_dlg.h"
#include "ui/toolkit.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QString shot;
  bool dark = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::string(argv[first]) == "--shot" && first + 1 < argc) {
      shot = QString::fromUtf8(argv[++first]);
    } else if (std::string(argv[first]) == "--dark") {
      dark = true;
    } else {
      break;
    }
  }
  if (argc - first < 3 || (argc - first - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: preview_run [--shot FILE [--dark]] DIRECTORY [SEARCH REPLACE]...\n");
    return 2;
  }
  const char* directory = argv[first];
  std::string pairs;
  for (int i = first + 1; i < argc; ++i) pairs += std::string(argv[i]) + "\n";

  kav::ui::TApplication app(argc, argv);
  if (dark) {
    QPalette palette(QColor(53, 53, 53), QColor(45, 45, 45));
    palette.setColor(QPalette::WindowText, QColor(225, 225, 225));
    palette.setColor(QPalette::Text, QColor(225, 225, 225));
    palette.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    palette.setColor(QPalette::Link, QColor(120, 170, 255));
    palette.setColor(QPalette::Highlight, QColor(42, 110, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
  }
  kav::RunState state;
  kav::ui::TForm1 form(state);
  kav::RunControl control(state, form, *kav::Env::Default());
  form.SetRunControl(&control);
  form.Memo1->setPlainText(QString::fromUtf8(pairs.data(), static_cast<int>(pairs.size())));
  form.LDirectory->setText(QString::fromUtf8(directory));
  form.LWildCard->setText(QStringLiteral("*.*"));
  form.cbRecurse->setChecked(true);
  form.LConfirm->setChecked(false);
  form.show();
  QCoreApplication::processEvents();

  const auto start = std::chrono::steady_clock::now();
  double shown_after = 0;
  long long shown_lines = 0;
  QString summary, more;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<kav::ui::TPreviewDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    shown_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shown_lines = dialog->DiffView->LineCount();
    summary = dialog->LSummary->text();
    more = dialog->LMore->text();
    if (!shot.isEmpty()) {
      dialog->resize(720, 420);
      dialog->FileList->setCurrentRow(0);
      QCoreApplication::processEvents();
      dialog->grab().save(shot);
    }
    dialog->reject();
  });
  poll.start(50);
  try {
    form.PreviewClick();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s\nshown after %.1f s: %lld lines in the view\n%s\npeak memory: %ld MiB\n",
              summary.toUtf8().constData(), shown_after, shown_lines, more.toUtf8().constData(),
              usage.ru_maxrss / 1024);
  return summary.isEmpty() ? 1 : 0;
}
