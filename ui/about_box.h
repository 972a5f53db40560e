// The about box: product name and version, the maker's logo, a short usage
// text and two buttons that hand the maker's home page and a new mail to the
// programs the desktop associates with such links.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <functional>

#include "ui/toolkit.h"
#include "window/about_text.h"

namespace kav::ui {

using window::kEMailAddress;
using window::kHomePageAddress;

class TfmAbout : public TModalDialog {
  Q_OBJECT
 public:
  explicit TfmAbout(QWidget* parent = nullptr);

  void bnWebPageClick();
  void bnSendEMailClick();

  // Hands a link to the desktop; its result is not looked at. Tests put a
  // recorder here so that nothing is launched.
  static std::function<void(const QUrl&)> OpenUrl;

  // The logo, 100 x 70 pixels, its background transparent.
  static QPixmap Logo();

  QLabel* Image1;
  QLabel* Label1;
  QLabel* LVersion;
  QFrame* Bevel1;
  QPlainTextEdit* Memo1;
  QPushButton* bnWebPage;
  QPushButton* bnSendEMail;
  TBitBtn* bnOk;
};

// The one instance, created at program start.
extern TfmAbout* fmAbout;

// The main window's Help button: shows the about box modally.
void HelpClick();

}  // namespace kav::ui
