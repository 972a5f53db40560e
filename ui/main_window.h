// The main window: directory, pattern, options and pair list of a run, the
// tool bar that starts and stops it, and the labels that show its progress.
// It is the engine's RunWindow; the run itself executes inside the Start
// handler and reaches the window again through ProcessOneMessage.
#pragma once

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/run_window.h"

namespace kav {
struct RunState;
class RunControl;
class Env;
}  // namespace kav

namespace kav::ui {

// Most bytes the pair editor holds; a larger pairs file is refused with
// "Text exceeds memo capacity".
inline constexpr std::size_t kMemoCapacity = 16u << 20;

class TForm1 : public QWidget, public RunWindow {
  Q_OBJECT
 public:
  // How the window reaches the dialogs; set by the program start. A dialog
  // that is not set is not shown: the confirmation then answers No and the
  // read-only prompt No.
  struct Dialogs {
    std::function<void()> select_directory;  // Select: the directory picker
    std::function<void()> about;             // Help: the about box
    std::function<ModalResult(std::string_view path, std::int32_t line_number,
                              std::string_view line_before, std::string_view line_after)>
        confirm_replacement;
    std::function<ModalResult(std::string_view caption, std::string_view line1,
                              std::string_view line2, std::string_view line3)>
        ask_yes_no_abort;
    std::function<void()> uncheck_reuse_box;
  };

  explicit TForm1(RunState& state, QWidget* parent = nullptr);
  ~TForm1() override;

  void SetRunControl(RunControl* control) { control_ = control; }
  // Where pairs files are read; the system's unless set.
  void SetEnv(Env& env) { env_ = &env; }
  // Shows the window in the middle of the screen (its first showing).
  void CentreAndShow();
  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

  // Controls, in declaration order.
  QLineEdit* LDirectory;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* LWildCard;
  QCheckBox* cbRecurse;
  QPushButton* DirButton;
  QPlainTextEdit* Memo1;
  QLabel* SRText;
  QLabel* LFileName;
  QLabel* LNbReplacedInFile;
  QLabel* LCurrentFile;
  QLabel* Label3;
  QLabel* LRunning;
  QLabel* Label4;
  QLabel* LTotalReplaced;
  QCheckBox* LConfirm;
  QPushButton* LoadButton;
  QPushButton* SaveButton;
  QFrame* Bevel2;
  QFrame* Bevel3;
  QCheckBox* cbCase;
  QLabel* LNbPairs;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QLabel* Label5;
  QCheckBox* cbWholeWord;
  QLabel* Label6;
  QLabel* LNBFoundInFile;
  QLabel* Label7;
  QLabel* LTotalFound;
  QCheckBox* cbSimulate;
  QFrame* ToolBar1;
  QToolButton* bnStart;
  QToolButton* bnStop;
  QWidget* ToolButton3;
  QToolButton* bnHelp;
  QList<QIcon> ImageList1;
  QWidget* ToolButton1;
  QToolButton* bnClose;

  // Handlers. A failure in one of them is shown in the error box.
  void StartButtonClick();
  void StopClick();
  void DirButtonClick();
  void Memo1Change();
  void LoadButtonClick();
  void SaveButtonClick();
  void FormActivate();
  void HelpClick();
  void bnCloseClick();

  // The second halves of Load and Save, once a file is chosen; they raise
  // the failures of the pairs file.
  void LoadPairsFile(const std::string& name);
  void SavePairsFile(const std::string& name);

  // The four tool bar pictures, 16 x 16: start, stop, help, quit.
  static QList<QIcon> ToolBarImages();
  // The width a design text needs in its control (label, button, check box).
  static int NeededWidth(QWidget* widget);

  // RunWindow.
  const std::string& PairText() override;
  std::uint64_t PairTextVersion() override { return pair_version_; }
  std::string DirectoryText() override;
  std::string WildcardText() override;
  bool ConfirmationChecked() override;
  bool RecurseChecked() override;
  bool SimulateChecked() override;
  bool CaseSensitiveChecked() override;
  bool WholeWordChecked() override;
  void SetLabelText(RunLabel label, std::string_view text) override;
  void ShowCounter(RunLabel label, std::int32_t value) override;
  void SetStatusEnabled(bool enabled) override;
  bool StatusEnabled() override { return status_enabled_; }
  void SetStartEnabled(bool enabled) override;
  void SetStopEnabled(bool enabled) override;
  void UncheckReuseBox() override;
  void ShowMessage(std::string_view text) override;
  void ProcessOneMessage() override;
  ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                 std::string_view line_before, std::string_view line_after) override;
  ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                            std::string_view line2, std::string_view line3) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  // The window's font: the platform's UI font at 8 points, or smaller when
  // the design texts would not fit their boxes in it.
  void FitFont();
  void MemoTextChanged();
  // Shows what the run stored for the labels and the status look.
  void Refresh();
  QLabel* LabelOf(RunLabel label) const;
  // Shows a file dialog; the chosen path, or false when cancelled.
  bool ChooseFile(QFileDialog* dialog, QString* chosen);

  RunState& state_;
  RunControl* control_ = nullptr;
  Env* env_;
  Dialogs dialogs_;

  // The pair editor's text as bytes, converted once per change.
  std::string pair_text_;
  std::uint64_t pair_version_ = 1;
  std::uint64_t converted_version_ = 0;

  // What a run shows is stored here and put on screen when the window is
  // serviced (Refresh): repainting labels at every file or every 101 lines
  // would cost a run more than its own work.
  static constexpr int kRunLabels = 6;
  std::array<std::int32_t, kRunLabels> counter_values_{};
  std::array<std::string, kRunLabels> label_texts_;
  unsigned pending_counters_ = 0;  // one bit per RunLabel
  unsigned pending_texts_ = 0;
  bool status_enabled_ = true;
  QElapsedTimer serviced_;   // since messages were last let through during a run
  QElapsedTimer refreshed_;  // since the labels were last refreshed during a run
  bool activated_ = false;
};

// The one instance, created first at program start.
extern TForm1* Form1;

}  // namespace kav::ui
