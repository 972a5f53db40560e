// The confirm replacement dialog: asks about one occurrence while the run's
// "Confirmation" option is on. "Abort" answers mrAbort (the run stops), "Yes
// always" mrAll (confirmation goes off for the rest of the run); the run
// acts on the answer.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <string_view>

#include "engine/run/modal_result.h"
#include "ui/toolkit.h"

class QFrame;

namespace kav::ui {

class TConfirmReplaceDlg : public TModalDialog {
  Q_OBJECT
 public:
  explicit TConfirmReplaceDlg(QWidget* parent = nullptr);

  // Fills in the file, line number and the line before and after this
  // replacement (bytes), shows the dialog modally and returns its answer.
  ModalResult Ask(std::string_view path, std::int32_t line_number, std::string_view line_before,
                  std::string_view line_after);

  void YToAllButtonClick();

  QLabel* Label5;
  QLabel* LFilename;
  QLabel* Label6;
  QLabel* LLineNumber;
  QLabel* Label1;
  QFrame* Bevel2;
  QLabel* Label2;
  QLabel* Label3;
  QFrame* Bevel1;
  QLabel* Label4;
  TBitBtn* BitBtn1;
  QPushButton* YToAllButton;
  TBitBtn* BitBtn2;
  TBitBtn* BitBtn3;
};

// The one instance, created at program start.
extern TConfirmReplaceDlg* ConfirmReplaceDlg;

// The line rewriter's question, asked through the one instance.
ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                               std::string_view line_before, std::string_view line_after);

}  // namespace kav::ui
