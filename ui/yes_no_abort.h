// The Yes/No/Abort prompt that the directory walker shows before it touches a
// read-only file. Its box "Do not show this message again - use current
// choice as default" makes later asks of the same run return the answer given
// without showing anything.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <string_view>

#include "engine/run/modal_result.h"
#include "ui/toolkit.h"

namespace kav::ui {

class TfrmYesNoAbort : public TModalDialog {
  Q_OBJECT
 public:
  explicit TfrmYesNoAbort(QWidget* parent = nullptr);

  void FormCreate();

  QLabel* Label1;
  QLabel* Label2;
  QCheckBox* cbNotAgain;
  TBitBtn* BitBtn1;
  TBitBtn* BitBtn2;
  TBitBtn* BitBtn3;
  QLabel* Label3;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shown_ = false;
};

// The one instance, created at program start (fourth of the five windows).
extern TfrmYesNoAbort* frmYesNoAbort;

// The answer returned while cbNotAgain is ticked: mrAbort when the form is
// created, then every answer given in the shown prompt.
extern ModalResult RememberedAnswer;

// Returns RememberedAnswer at once while the box is ticked; otherwise sets
// the caption and the three lines (bytes), shows the prompt modally and
// remembers and returns the answer.
ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                          std::string_view line2, std::string_view line3);

// Un-ticks the reuse box; every run starts with it.
void UncheckReuseBox();

}  // namespace kav::ui
