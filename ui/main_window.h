// The main window: directory, pattern, options and pair list of a run, the
// tool bar that starts and stops it, and the labels that show its progress.
// Its behaviour is window/main_form.h, which is the engine's RunWindow; this
// class gives it the Qt controls, made from window/form_layout.h, and dialogs. The run itself executes inside
// the Start handler and reaches the window again through ProcessOneMessage.
#pragma once

#include <QCheckBox>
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

#include "window/main_form.h"

namespace kav {
struct RunState;
class RunControl;
class Env;
}  // namespace kav

namespace kav::ui {

using window::kMemoCapacity;

class TForm1 : public QWidget, private window::FormView, public window::MainForm {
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
  // Added beside the described controls. cbRegex is null in a build without
  // regular expressions.
  QFrame* ToolBar2;
  QToolButton* bnPreview;
  QToolButton* bnUndo;
  QCheckBox* cbRegex;
  QCheckBox* cbAllOrNothing;

  // Handlers the toolkit adds; the others are MainForm's. A failure in one
  // of them is shown in the error box.
  void DirButtonClick();
  void HelpClick();
  void bnCloseClick();

  // The four tool bar pictures, 16 x 16: start, stop, help, quit; and those
  // of the added tool buttons: preview, undo. Drawn in the application
  // palette's colours where a dark palette would hide them.
  static QList<QIcon> ToolBarImages();
  static QList<QIcon> AddedToolBarImages();
  // The width a design text needs in its control (label, button, check box).
  static int NeededWidth(QWidget* widget);


 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  QWidget* MakeControl(const window::ControlRow& row, QWidget* parent, const QList<QIcon>& images);
  // The window's font: the platform's UI font at 8 points, or smaller when
  // the design texts would not fit their boxes in it.
  void FitFont();
  void MemoTextChanged();

  // FormView.
  std::string EditText(window::Edit edit) override;
  bool IsChecked(window::Check check) override;
  void ShowLabel(window::Label label, std::string_view text) override;
  void ShowStatusEnabled(bool enabled) override;
  void EnableTool(window::Tool tool, bool enabled) override;
  std::string EditorText() override;
  std::int32_t EditorLineCount() override;
  void ReplaceEditorText(std::string_view text) override;
  void PumpOneMessage() override;
  void Inform(std::string_view text) override;
  bool ChooseFile(window::FileDialog dialog, std::string* path) override;
  ModalResult AskConfirmation(std::string_view path, std::int32_t line_number,
                              std::string_view line_before, std::string_view line_after) override;
  ModalResult AskReadOnly(std::string_view caption, std::string_view line1,
                          std::string_view line2, std::string_view line3) override;
  void ClearReuseBox() override;
  bool IsOptionChecked(window::Option option) override;
  void EnableControl(window::Control control, bool enabled) override;
  void SetHint(window::Control control, std::string_view hint) override;
  bool AskYesNo(std::string_view question) override;
  window::PreviewAnswer ShowPreview(window::PreviewText& diff, std::string_view summary) override;

  RunState& state_;
  Dialogs dialogs_;
};

// The one instance, created first at program start.
extern TForm1* Form1;

}  // namespace kav::ui
