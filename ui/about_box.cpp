/*
 * Builds the About box from child widgets at fixed pixel positions and draws its pictures in code
 * rather than loading them. The constructor does the whole set-up: the font first, then the
 * controls that are measured with it, then the tab order and the two click handlers. Those
 * handlers pass an address to OpenUrl, a static function object that forwards it to the desktop
 * unless it has been replaced. HelpClick shows the box through fmAbout, which must be set by then.
 */
#include "ui/about_box.h"

#include <QDesktopServices>
#include <QPainter>
#include <QPainterPath>

#include "ui/dialog_look.h"

namespace kav::ui {

// The constructor does not set this pointer and HelpClick uses it unchecked, so it must be
// assigned before Help can be pressed.
TfmAbout* fmAbout = nullptr;

// The click handlers read this at the moment of the click, so a replacement works for boxes that
// already exist. It must not be left empty: calling an empty std::function throws.
std::function<void(const QUrl&)> TfmAbout::OpenUrl = [](const QUrl& url) {
  QDesktopServices::openUrl(url);
};

namespace {

using window::kUsageText;

// The 16 colours the pictures are drawn in.
const QColor kNavy(0x00, 0x00, 0x80), kRed(0xFF, 0x00, 0x00),
    kMaroon(0x80, 0x00, 0x00), kGreen(0x00, 0x80, 0x00), kTeal(0x00, 0x80, 0x80),
    kCyan(0x00, 0xFF, 0xFF), kYellow(0xFF, 0xFF, 0x00), kGray(0x80, 0x80, 0x80),
    kSilver(0xC0, 0xC0, 0xC0);

// The link pictures take the palette's colours, so a dark palette keeps
// them readable: the letters in the link colour, the envelope in the
// button text colour on the base colour.
QPixmap WwwPicture(const QPalette& palette) {
  QPixmap picture(34, 18);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  QFont font("DejaVu Sans", 7);
  // The pixel size replaces the point size given above, so the letters keep to the 18-pixel height
  // whatever the screen's resolution.
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(palette.color(QPalette::Link));
  painter.drawText(picture.rect(), Qt::AlignCenter, "WWW");
  return picture;
}

QPixmap EnvelopePicture(const QPalette& palette) {
  QPixmap picture(18, 18);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(palette.color(QPalette::ButtonText));
  painter.setBrush(palette.color(QPalette::Base));
  // With a one-pixel pen the outline reaches one pixel beyond the given size: columns 1 to 16 and
  // rows 4 to 14. The two flap lines below therefore start at x = 1 and x = 16, the real upper
  // corners.
  painter.drawRect(1, 4, 15, 10);
  painter.drawLine(1, 4, 8, 10);
  painter.drawLine(9, 10, 16, 4);
  return picture;
}

}  // namespace

QPixmap TfmAbout::Logo() {
  QPixmap logo(100, 70);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // A text page with a folded corner.
  QPainterPath page;
  page.moveTo(4, 4);
  page.lineTo(34, 4);
  page.lineTo(44, 14);
  page.lineTo(44, 64);
  page.lineTo(4, 64);
  page.closeSubpath();
  painter.setPen(kGray);
  painter.setBrush(Qt::white);
  painter.drawPath(page);
  painter.setBrush(kSilver);
  // The triangle's long side is the page's cut corner, from (34, 4) to (44, 14), so the fold
  // closes the outline exactly.
  painter.drawPolygon(QPolygon({QPoint(34, 4), QPoint(34, 14), QPoint(44, 14)}));
  painter.setPen(kNavy);
  // Seven lines, at y = 20, 26 and so on to 56; the third and sixth (y = 32 and 50) stop at x =
  // 26, like the ends of paragraphs.
  for (int y = 20, i = 0; y <= 58; y += 6, ++i) painter.drawLine(9, y, i % 3 == 2 ? 26 : 39, y);

  // A magnifying glass over the page.
  painter.setPen(QPen(kMaroon, 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(45, 51, 55, 61);
  painter.setPen(QPen(kNavy, 2));
  painter.setBrush(kCyan);
  painter.drawEllipse(QPoint(36, 40), 11, 11);
  painter.setPen(Qt::white);
  // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock: this starts at
  // the top and runs a quarter turn to the left, a glint on the glass.
  painter.drawArc(QRect(29, 33, 10, 10), 90 * 16, 90 * 16);

  // Two arrows: one text goes, another comes.
  auto arrow = [&](int y, bool right, const QColor& colour) {
    // The head's base lies 8 pixels behind the tip and the shaft ends there. Pointing right, the
    // shaft covers x = 58 to 86 and the head 86 to 94; pointing left, the head covers 56 to 64 and
    // the shaft 64 to 92.
    const int tip = right ? 94 : 56, tail = right ? 58 : 92, head = right ? -8 : 8;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(QRect(QPoint(std::min(tip, tail) + (right ? 0 : 8), y - 2),
                           QPoint(std::max(tip, tail) - (right ? 8 : 0), y + 2)));
    painter.drawPolygon(QPolygon({QPoint(tip, y), QPoint(tip + head, y - 7), QPoint(tip + head, y + 7)}));
  };
  arrow(14, true, kRed);
  arrow(32, false, kGreen);

  // The product's letters.
  QFont font("DejaVu Sans");
  font.setPixelSize(19);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(kTeal);
  painter.drawText(QRect(53, 44, 46, 24), Qt::AlignCenter, "KAV");
  painter.setPen(kYellow);
  painter.drawLine(56, 66, 96, 66);
  return logo;
}

TfmAbout::TfmAbout(QWidget* parent) : TModalDialog(parent) {
  setObjectName("fmAbout");
  setWindowTitle("About");
  // The usage text's long lines fit the box's width less its margins.
  setFont(FittedDialogFont(
      {{"KAV allows you to quickly perform multiple search/replace operations ", 320},
       {"Several search/replace pairs can be specified, and saved in a text file ", 320},
       {"Select a directory to scan, a wildcard (or a filename) and one or more ", 320}}));
  setFixedSize(360, 399);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(Logo());
  Image1->setGeometry(12, 8, 100, 70);
  Image1->setToolTip("Power software for your business");

  Label1 = new QLabel("Kavo", this);
  Label1->setObjectName("Label1");
  QFont title("Arial", 11);
  title.setBold(true);
  Label1->setFont(title);
  Label1->move(136, 8);
  Label1->adjustSize();

  LVersion = new QLabel("Version 1.0", this);
  LVersion->setObjectName("LVersion");
  LVersion->move(136, 56);
  // The size is measured in the font the label inherits from the box, which is why setFont comes
  // before the controls are made.
  LVersion->adjustSize();

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  Bevel1->setGeometry(12, 88, 337, 2);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  // The 320 pixels allowed to the long lines above belong to this width of 329; change one and the
  // other has to follow.
  Memo1->setGeometry(16, 100, 329, 221);
  Memo1->setFrameStyle(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With both scroll bars off, nothing shows that text runs on below the 221 pixels, so a longer
  // usage text needs a taller box.
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTabChangesFocus(true);
  // The text's background takes the button colour in all three colour groups, so it looks like
  // part of the box whether the window is active or not.
  QPalette face = Memo1->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    face.setColor(group, QPalette::Base, face.color(group, QPalette::Button));
  Memo1->setPalette(face);
  Memo1->setPlainText(kUsageText);

  bnWebPage = new QPushButton(QIcon(WwwPicture(palette())), "   Orvane Home page", this);
  bnWebPage->setObjectName("bnWebPage");
  bnWebPage->setIconSize({34, 18});
  bnWebPage->setGeometry(16, 332, 329, 25);
  bnWebPage->setToolTip(QString("Link to : ") + kHomePageAddress);

  bnSendEMail = new QPushButton(QIcon(EnvelopePicture(palette())), "Send e-Mail", this);
  bnSendEMail->setObjectName("bnSendEMail");
  bnSendEMail->setIconSize({18, 18});
  bnSendEMail->setGeometry(16, 364, 237, 25);
  bnSendEMail->setToolTip(QString("Send an email to : ") + kEMailAddress);

  bnOk = new TBitBtn(BitBtnKind::bkOK, this);
  bnOk->setObjectName("bnOk");
  bnOk->setGeometry(268, 364, 77, 25);

  // Each call places its second widget right after its first, so the calls have to follow the
  // chain: OK, mail, home page, text.
  setTabOrder(bnOk, bnSendEMail);
  setTabOrder(bnSendEMail, bnWebPage);
  setTabOrder(bnWebPage, Memo1);
  bnOk->setFocus();

  connect(bnWebPage, &QPushButton::clicked, this, &TfmAbout::bnWebPageClick);
  connect(bnSendEMail, &QPushButton::clicked, this, &TfmAbout::bnSendEMailClick);
}

void TfmAbout::bnWebPageClick() { OpenUrl(QUrl(kHomePageAddress)); }

// The mailto scheme is what makes the desktop choose a mail program; no subject or body is passed.
void TfmAbout::bnSendEMailClick() { OpenUrl(QUrl(QString("mailto:") + kEMailAddress)); }

// Returns once the box has been closed; its modal result is not used.
void HelpClick() { fmAbout->ShowModal(); }

}  // namespace kav::ui
