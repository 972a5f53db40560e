// What the windows rely on of the widget toolkit: modal results, the bitmap
// button kinds, modal showing, the information and error boxes, and the
// top-level handler that shows what escapes an event handler.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <exception>
#include <string>
#include <string_view>

#include "engine/run/modal_result.h"

namespace kav::ui {

// The application title: task bar and every message box.
inline const char kAppTitle[] = "KAV";

enum class BitBtnKind { bkOK, bkCancel, bkHelp, bkYes, bkNo, bkAbort };

// A push button of a kind: caption, result, default or cancel role and a
// standard picture. A click first stores the result in the dialog that owns
// the button (a TModalDialog), then runs the click handlers; the dialog then
// closes if its result is not mrNone.
class TBitBtn : public QPushButton {
  Q_OBJECT
 public:
  TBitBtn(BitBtnKind kind, QWidget* parent);
  ModalResult Result() const { return result_; }
  bool IsCancel() const { return cancel_; }

 private:
  ModalResult result_;
  bool cancel_ = false;
};

// A window shown modally that closes with a ModalResult. The close box, the
// window menu's Close and the end of the program give mrCancel. Esc presses
// the cancel button (if any, else nothing); Enter presses the focused button,
// else the default button; a letter key presses the button whose caption
// marks that letter with '&', with or without Alt, unless the focused control
// takes typing. Centred at its first showing, then where it was left; the
// focused control is kept between showings.
class TModalDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TModalDialog(QWidget* parent = nullptr);

  ModalResult ShowModal();
  ModalResult GetModalResult() const { return modal_result_; }
  // Stores the result; a result other than mrNone closes the dialog once the
  // current handler returns.
  void SetModalResult(ModalResult result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void CloseIfAnswered();

  ModalResult modal_result_ = mrNone;
  bool shown_before_ = false;
  QPoint last_position_;
  QPointer<QWidget> last_focus_;
};

// The information box: caption "KAV", no icon, one "OK" (default and cancel).
void ShowInformation(const QString& text);

// A question: caption "KAV", question icon, "Yes" (the default button) and
// "No" (also Esc and the close box); true for Yes.
bool AskYesNo(const QString& text);

// The error box: caption "KAV", error icon, the message with the period rule
// applied, one "OK"; the active window comes back afterwards.
void ShowErrorBox(const QString& message);
// The error box for a caught failure (its what() is bytes).
void ShowErrorBox(const std::exception& error);

// Runs an event handler of ours and shows a failure that ends it in the error
// box. Every slot goes through this: an exception must not unwind through
// the toolkit's own frames. Returns false when the handler failed.
template <class Handler>
bool Guarded(Handler&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    ShowErrorBox(error);
    return false;
  }
}

// Bytes of the engine to text of a widget and back. Valid UTF-8 is decoded as
// such; every byte that is not part of a valid sequence becomes the lone
// surrogate U+DC00 + byte and goes back to that byte, so any byte string
// survives FromBytes then ToBytes unchanged.
QString FromBytes(std::string_view bytes);
std::string ToBytes(const QString& text);

// The application object: its notify() catches what escapes an event handler
// (also one reached through a run's pump) and shows it in the error box once.
// Sets the application title and the 8 point UI font of the windows.
class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kav::ui
