/*
 * Adds to Qt the dialog behaviour the windows share, the message boxes, and the conversion between
 * engine bytes and widget text. A click on a TBitBtn stores its result in the TModalDialog around
 * it; a queued call then closes the dialog and ShowModal returns the result. Exceptions that reach
 * TApplication::notify or Guarded end in the error box, whose text passes through FromBytes.
 * Message boxes and modal dialogs run their own event loops, so other handlers can run before the
 * call that opened them returns.
 */
#include "ui/toolkit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

#include "engine/errors.h"
#include "engine/text/utf8.h"

namespace kav::ui {

namespace {

struct KindInfo {
  const char* caption;
  ModalResult result;
  bool is_default;
  bool is_cancel;
  QStyle::StandardPixmap picture;
};

// Help carries mrNone, so its click does not close the dialog. Cancel and No are the kinds that
// Esc presses; Abort is neither default nor cancel.
KindInfo InfoOf(BitBtnKind kind) {
  switch (kind) {
    case BitBtnKind::bkOK: return {"OK", mrOk, true, false, QStyle::SP_DialogOkButton};
    case BitBtnKind::bkCancel: return {"Cancel", mrCancel, false, true, QStyle::SP_DialogCancelButton};
    case BitBtnKind::bkHelp: return {"&Help", mrNone, false, false, QStyle::SP_DialogHelpButton};
    case BitBtnKind::bkYes: return {"&Yes", mrYes, true, false, QStyle::SP_DialogYesButton};
    case BitBtnKind::bkNo: return {"&No", mrNo, false, true, QStyle::SP_DialogNoButton};
    case BitBtnKind::bkAbort: return {"Abort", mrAbort, false, false, QStyle::SP_DialogAbortButton};
  }
  return {"", mrNone, false, false, QStyle::SP_DialogOkButton};
}

QScreen* ScreenOf(const QWidget* widget) {
  QScreen* screen = widget->screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

// Uses the available area, which leaves out task bars and panels. On an area of 1920 by 1080 at
// 0,0 the centre is 959,539, so a window of 399 by 142 goes to 760,468. Without a screen the
// window stays where it is.
void CentreOnScreen(QWidget* window) {
  if (QScreen* screen = ScreenOf(window)) {
    QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
}

// Whether a focused control consumes letters itself.
bool TakesTyping(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return true;
  // A combo box that only offers a list leaves letters free to act as access keys.
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

// The letter that '&' marks in a caption ("&&" is a plain ampersand).
QChar AccessKeyOf(const QString& caption) {
  // Stops one short of the end so that caption[i + 1] exists; a trailing '&' marks nothing.
  // "&Help" gives H, and in "A && &B" the pair is skipped and B is found.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return QChar();
}

// A message box centred on the screen once its size is known.
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    CentreOnScreen(this);
  }
};

// A message box with OK, or with Yes and No as a question; whether OK or
// Yes was pressed.
bool ShowBox(QMessageBox::Icon icon, const QString& text, bool question = false) {
  // A widget that still grabs the mouse would go on receiving the clicks meant for the box.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // Events run while the box is up and may delete this window; the QPointer then turns null and
  // nothing is activated.
  QPointer<QWidget> previous = QApplication::activeWindow();
  CentredMessageBox box;
  box.setWindowTitle(QString::fromLatin1(kAppTitle));
  box.setIcon(icon);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  QPushButton* first = box.addButton(question ? QMessageBox::Yes : QMessageBox::Ok);
  box.setDefaultButton(first);
  // Esc and the close box count as this button. A question then answers No and the function
  // returns false; a plain box counts as OK and returns true.
  box.setEscapeButton(question ? box.addButton(QMessageBox::No) : first);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (previous && previous->isVisible()) previous->activateWindow();
  return box.clickedButton() == first;
}

}  // namespace

TBitBtn::TBitBtn(BitBtnKind kind, QWidget* parent) : QPushButton(parent) {
  KindInfo info = InfoOf(kind);
  result_ = info.result;
  cancel_ = info.is_cancel;
  setText(QString::fromLatin1(info.caption));
  setIcon(style()->standardIcon(info.picture, nullptr, this));
  setDefault(info.is_default);
  // Connected first, so the result is stored before any other click handler runs.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (result_ == mrNone) return;
    if (auto* dialog = qobject_cast<TModalDialog*>(window())) dialog->SetModalResult(result_);
  });
}

TModalDialog::TModalDialog(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

// Clears the old answer, places the dialog, runs its loop, then keeps the position and the focused
// control for the next showing. last_focus_ is a QPointer, so a control deleted in between is
// skipped.
ModalResult TModalDialog::ShowModal() {
  modal_result_ = mrNone;
  setResult(0);
  if (shown_before_) {
    move(last_position_);
  } else {
    CentreOnScreen(this);
  }
  if (last_focus_) last_focus_->setFocus();
  setWindowModality(Qt::ApplicationModal);
  exec();
  // The loop also returns when the program is ending; the dialog must not stay up.
  if (isVisible()) hide();
  shown_before_ = true;
  last_position_ = pos();
  last_focus_ = focusWidget();
  // No answer was stored if the loop was ended from outside, for instance by the program quitting.
  // Callers thus never get mrNone.
  if (modal_result_ == mrNone) modal_result_ = mrCancel;
  return modal_result_;
}

// The close is queued because the button stores its result before the other click handlers run.
// Such a handler can still call SetModalResult(mrNone) to keep the dialog open.
void TModalDialog::SetModalResult(ModalResult result) {
  modal_result_ = result;
  if (result != mrNone) {
    QMetaObject::invokeMethod(this, &TModalDialog::CloseIfAnswered, Qt::QueuedConnection);
  }
}

// Checks again, since the answer may have been withdrawn or the dialog closed after the call was
// queued. A second queued call finds the dialog hidden and does nothing.
void TModalDialog::CloseIfAnswered() {
  if (modal_result_ != mrNone && isVisible()) done(modal_result_);
}

// Receives the keys that the focused control did not use. Esc is accepted in every case, as
// QDialog would otherwise reject the dialog even without a cancel button. If the cancel button is
// disabled, Esc does nothing.
void TModalDialog::keyPressEvent(QKeyEvent* event) {
  const auto buttons = findChildren<QAbstractButton*>();
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    for (QAbstractButton* button : buttons) {
      auto* bitbtn = qobject_cast<TBitBtn*>(button);
      if (bitbtn && bitbtn->IsCancel() && bitbtn->isVisible()) {
        if (bitbtn->isEnabled()) bitbtn->click();
        break;
      }
    }
    event->accept();  // without a cancel button Esc does nothing
    return;
  }
  // Dropping the keypad flag makes digits of the numeric pad count as plain keys. Shift stays in,
  // so a shifted letter is not taken as an access key.
  Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const QString typed = event->text();
  if ((mods == Qt::NoModifier || mods == Qt::AltModifier) && typed.size() == 1 &&
      typed[0].isLetterOrNumber() && !TakesTyping(focusWidget())) {
    const QChar key = typed[0].toUpper();
    for (QAbstractButton* button : buttons) {
      // If two captions mark the same letter, the first usable button found wins. A caption
      // without a mark gives a null character, which no typed letter equals.
      if (button->isVisible() && button->isEnabled() && AccessKeyOf(button->text()) == key) {
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        event->accept();
        return;
      }
    }
  }
  // The rest goes to QDialog, which among other things lets Enter press the default button.
  QDialog::keyPressEvent(event);
}

void TModalDialog::closeEvent(QCloseEvent* event) {
  // The close box and the window menu's Close end up in reject(): mrCancel.
  QDialog::closeEvent(event);
}

// Replaces an answer already stored but not yet acted on. Esc does not come this way, because
// keyPressEvent handles it.
void TModalDialog::reject() {
  modal_result_ = mrCancel;
  QDialog::reject();
}

void ShowInformation(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

bool AskYesNo(const QString& text) { return ShowBox(QMessageBox::Question, text, true); }

void ShowErrorBox(const QString& message) {
  ShowBox(QMessageBox::Critical, FromBytes(WithPeriod(ToBytes(message))));
}

void ShowErrorBox(const std::exception& error) { ShowErrorBox(FromBytes(error.what())); }

// The buffer holds one unit per byte, which is always enough: one to three bytes of a sequence
// give one unit, four bytes give two. It is cut to the used length at the end.
QString FromBytes(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  QString text(static_cast<qsizetype>(n), Qt::Uninitialized);  // never more units than bytes
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  char16_t* const begin = out;
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      *out++ = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    std::size_t len = 0;
    const std::int32_t code = DecodeUtf8(bytes, i, &len);
    // Here c is at least 0x80, so the escapes lie in U+DC80 to U+DCFF, the range ToBytes turns
    // back. Byte 0xFF becomes U+DCFF.
    if (code < 0) {
      *out++ = static_cast<char16_t>(0xDC00 + c);  // the byte, escaped
      ++i;
      continue;
    }
    auto cp = static_cast<char32_t>(code);
    // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(cp);
    }
    i += len;
  }
  text.truncate(out - begin);
  return text;
}

std::string ToBytes(const QString& text) {
  const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
  const std::size_t n = static_cast<std::size_t>(text.size());
  std::string bytes;
  bytes.reserve(n + n / 8);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = s[i];
    if (u < 0x80) {
      bytes.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (u >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Pairs must be tested before escaped bytes, as a second half can lie in the escape range
      // too. D83D DC80 is U+1F480 and becomes F0 9F 92 80, not a lone byte 80.
      const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      bytes.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      bytes.push_back(static_cast<char>(u - 0xDC00));  // an escaped byte
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      bytes.append("\xEF\xBF\xBD");  // a lone surrogate of no byte: U+FFFD
    } else {
      bytes.push_back(static_cast<char>(0xE0 | (u >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return bytes;
}

// Qt keeps using argc and argv, so both must live as long as the application object.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kAppTitle));
  QFont font = QApplication::font();
  font.setPointSize(8);
  QApplication::setFont(font);
}

// Qt sends events through here, so a throwing handler ends only its own event, which then counts
// as not handled. The error box runs a loop of its own, so this function is entered again while it
// is up. Only std::exception and its descendants are caught.
bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowErrorBox(error);
  }
  return false;
}

}  // namespace kav::ui
