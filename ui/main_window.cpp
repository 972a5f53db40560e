/*
 * Puts a real window around the form logic in MainForm: TForm1 is the QWidget and also the view
 * that logic talks to. CreateControls builds the widgets from the kMainFormLayout table, stores
 * them in fields and connects their signals; handlers run through Guarded into MainForm, which
 * reads and changes the window through the view functions at the end. A run executes inside the
 * Start handler, so the window stays alive only because PumpOneMessage lets events through. Other
 * dialogs are reached through the callbacks in dialogs_, which may be unset.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <array>
#include <map>

#include "engine/errors.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/pairs_file.h"
#include "platform/env.h"
#include "regex/regex_pairs.h"
#include "ui/preview_dlg.h"
#include "ui/toolkit.h"
#include "window/form_layout.h"

namespace kav::ui {

// The destructor sets this back to null, so the pointer does not outlive the window it names.
TForm1* Form1 = nullptr;

namespace {

// The pair editor: Enter, with or without Shift, starts a new line (a line
// separator inside a line would look like a break the pair list does not
// count), and Tab moves the focus.
class TMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
      // insertPlainText turns the newline into a new block, and blocks are what EditorLineCount
      // counts.
      insertPlainText(QStringLiteral("\n"));
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

// Decodes by length, as a string_view need not end in a zero byte. Serves the texts of the layout
// table and hints; paths and editor text go through FromBytes and ToBytes instead.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The dialog belongs to `parent` and is kept for reuse by ChooseFile. It does not ask before an
// existing file is chosen for saving, so that question is left to the caller. A name typed without
// an extension gets the default one: "pairs" becomes "pairs.TXT".
QFileDialog* MakeFileDialog(QWidget* parent, const char* name, const char* title,
                            QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent, QString::fromLatin1(title));
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(QFileDialog::AnyFile);  // the file need not exist
  dialog->setNameFilter(QStringLiteral("Text files (*.TXT *.txt)"));
  dialog->setDefaultSuffix(QStringLiteral("TXT"));
  dialog->setSizeGripEnabled(true);
  dialog->selectFile(QStringLiteral("*.TXT"));
  return dialog;
}

// One picture of 16 x 16 pixels, drawn by `draw`.
QIcon Picture(const std::function<void(QPainter&)>& draw) {
  // `draw` is called before this returns and is not kept, so callers may capture their local
  // colours by reference.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  // Painting has to end before the pixmap is handed to the icon.
  painter.end();
  return QIcon(pixmap);
}

QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 96), 1));
  painter.setBrush(QColor(0, 64, 192));
  // The half-pixel coordinates put the one-pixel outline on whole pixels: a line centred on 1.5
  // covers exactly 1 to 2.
  painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
  // Two arrows that swap places: search and replace.
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(QPointF(7, 11), QPointF(23, 11));
  painter.drawPolyline(QPolygonF({QPointF(19, 7), QPointF(23, 11), QPointF(19, 15)}));
  painter.drawLine(QPointF(25, 21), QPointF(9, 21));
  painter.drawPolyline(QPolygonF({QPointF(13, 17), QPointF(9, 21), QPointF(13, 25)}));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

// Gives the pixels a widget's text takes in its present font, for FitFont to compare with its box.
// A push button gets 8 more for its frame; a check box falls through to sizeHint, which includes
// the box mark.
int TForm1::NeededWidth(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->fontMetrics().horizontalAdvance(label->text());
  if (auto* button = qobject_cast<QPushButton*>(widget))
    return button->fontMetrics().horizontalAdvance(button->text()) + 8;
  return widget->sizeHint().width();
}

// The order matters: the layout table refers to pictures by their place in this list, 0 to 3, so a
// new one must not be put between them.
QList<QIcon> TForm1::ToolBarImages() {
  QIcon start = Picture([](QPainter& p) {  // a green triangle pointing right
    p.setPen(QPen(QColor(0, 96, 0), 1));
    p.setBrush(QColor(0, 176, 0));
    p.drawPolygon(QPolygonF({QPointF(4, 1.5), QPointF(14, 8), QPointF(4, 14.5)}));
  });
  QIcon stop = Picture([](QPainter& p) {  // a red square
    p.setPen(QPen(QColor(128, 0, 0), 1));
    p.setBrush(QColor(216, 0, 0));
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
  });
  // The palette's link colour: blue by default, light on a dark palette.
  const QColor link = QApplication::palette().color(QPalette::Active, QPalette::Link);
  QIcon help = Picture([link](QPainter& p) {  // a question mark
    QPainterPath mark;
    mark.moveTo(4.5, 5.5);
    mark.cubicTo(4.5, 0.5, 12, 0.5, 11.5, 5.5);
    mark.cubicTo(11.2, 8, 8, 8, 8, 11);
    p.setPen(QPen(link, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(link);
    p.drawEllipse(QPointF(8, 14), 1.5, 1.5);
  });
  QIcon quit = Picture([](QPainter& p) {  // an open door with an arrow leaving it
    p.setPen(QPen(QColor(96, 56, 16), 1));
    p.setBrush(QColor(176, 112, 48));
    p.drawRect(QRectF(1.5, 1.5, 8, 13));
    p.setBrush(QColor(32, 32, 32));
    p.drawEllipse(QPointF(7.5, 8.5), 0.8, 0.8);
    p.setPen(QPen(QColor(0, 128, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
    p.drawPolyline(QPolygonF({QPointF(12, 5.5), QPointF(14.5, 8), QPointF(12, 10.5)}));
  });
  return {start, stop, help, quit};
}

// CreateControls appends these to the first four, so they are pictures 4 and 5 for the layout
// table.
QList<QIcon> TForm1::AddedToolBarImages() {
  const QPalette palette = QApplication::palette();
  const QColor link = palette.color(QPalette::Active, QPalette::Link);
  const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
  QIcon preview = Picture([&](QPainter& p) {  // a magnifying glass over two lines of text
    p.setPen(QPen(text, 1.2));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8.5, 3.5));
    p.drawLine(QPointF(1.5, 6.5), QPointF(5.5, 6.5));
    p.setPen(QPen(link, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(9, 8), 4, 4);
    p.drawLine(QPointF(12, 11), QPointF(15, 14.5));
  });
  QIcon undo = Picture([&](QPainter& p) {  // an arrow turning back
    QPainterPath turn;
    turn.moveTo(4, 6);
    turn.lineTo(10, 6);
    turn.cubicTo(15, 6, 15, 14, 10, 14);
    turn.lineTo(6, 14);
    p.setPen(QPen(link, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(turn);
    p.drawPolyline(QPolygonF({QPointF(7, 2.5), QPointF(3.5, 6), QPointF(7, 9.5)}));
  });
  return {preview, undo};
}

// CreateControls has to come before FitFont, which looks the widgets up by name and resizes
// LRunning, and before the focus is set on a field it fills.
TForm1::TForm1(RunState& state, QWidget* parent) : QWidget(parent), MainForm(state, *this), state_(state) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kavo 1.0"));
  setWindowIcon(ProgramIcon());
  // With CustomizeWindowHint the title bar has just what is listed, so there is no minimize or
  // maximize button; the window's size is fixed anyway.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(435, 409);
  CreateControls();
  FitFont();
  LDirectory->setFocus();
}

// Centres on the part of the screen that panels leave free. On a free area of 1920 x 1080 at the
// origin, the centre (959, 539) less half of 435 x 409 puts the corner at (742, 335). Without a
// screen the window is shown where it is.
void TForm1::CentreAndShow() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  activateWindow();
}

TForm1::~TForm1() {
  // The pointer is cleared only if it names this window, so destroying another instance leaves it
  // alone.
  if (Form1 == this) Form1 = nullptr;
}

// Makes the widget for one table row; the parent owns it. The switch handles what is special to a
// kind, and the lines after it apply the name, place and hints common to them all. Those lines use
// the widget unchecked, so a new kind needs a case here.
QWidget* TForm1::MakeControl(const window::ControlRow& row, QWidget* parent, const QList<QIcon>& images) {
  using window::ControlKind;
  QWidget* widget = nullptr;
  switch (row.kind) {
    case ControlKind::kEdit:
      widget = new QLineEdit(Text(row.caption), parent);
      break;
    case ControlKind::kLabel:
    case ControlKind::kValue: {
      auto* label = new QLabel(Text(row.caption), parent);
      if (row.kind == ControlKind::kValue) label->setTextFormat(Qt::PlainText);  // a path is no markup
      widget = label;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(Text(row.caption), parent);
      box->setChecked(row.checked);
      widget = box;
      break;
    }
    case ControlKind::kButton:
      widget = new QPushButton(Text(row.caption), parent);
      break;
    case ControlKind::kMemo: {
      auto* memo = new TMemo(parent);
      // Without wrapping, a line of the pair list is one row on the screen, however long it is.
      memo->setLineWrapMode(QPlainTextEdit::NoWrap);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      memo->setTabChangesFocus(true);
      widget = memo;
      break;
    }
    case ControlKind::kBevel: {
      auto* bevel = new QFrame(parent);
      bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
      widget = bevel;
      break;
    }
    case ControlKind::kToolBar:
      widget = new QFrame(parent);
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    case ControlKind::kToolButton: {
      auto* button = new QToolButton(parent);
      button->setText(Text(row.caption));
      // A number outside the list, such as -1, leaves the button with its text alone.
      if (row.image >= 0 && row.image < images.size()) button->setIcon(images[row.image]);
      button->setIconSize(QSize(16, 16));
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      button->setAutoRaise(true);
      // A tool button never takes the focus, so a click leaves the cursor where it was; it also
      // keeps the button out of the tab order built in CreateControls.
      button->setFocusPolicy(Qt::NoFocus);
      widget = button;
      break;
    }
    case ControlKind::kSeparator: {
      auto* gap = new QFrame(parent);
      // The divider between button groups shows; the indent before the first does not.
      if (row.rect.width > 8) gap->setFrameStyle(QFrame::VLine | QFrame::Sunken);
      widget = gap;
      break;
    }
  }
  // The object name does work here: FitFont, EnableControl and SetHint find widgets by it.
  widget->setObjectName(Text(row.name));
  widget->setGeometry(row.rect.left, row.rect.top, row.rect.width, row.rect.height);
  if (!row.hint.empty()) widget->setToolTip(Text(row.hint));
  if (!row.accessible_name.empty()) widget->setAccessibleName(Text(row.accessible_name));
  return widget;
}

// Builds the window's contents in dependent steps: pictures, widgets, fields, looks, file dialogs,
// tab order, and last the signals and shortcuts. With the signals last, setting up the controls
// does not set off their handlers.
void TForm1::CreateControls() {
  using window::Control;
  using window::Presence;
  ImageList1 = ToolBarImages();
  const QList<QIcon> images = ImageList1 + AddedToolBarImages();
  // One slot for each control plus a last one for the form itself. The slots start as null and
  // stay so for controls that are not made.
  std::array<QWidget*, window::kControlCount + 1> made{};
  made[window::kControlCount] = this;  // the form, as a parent
  // Parents before their children: the table lists tool bars before their buttons.
  for (const window::ControlRow& row : window::kMainFormLayout) {
    // A row that depends on regex support is left out when RegexPairs is not available. Its field
    // then becomes null, so code using such a field has to test it first.
    const bool present = row.presence == Presence::kAlways ||
                         (row.presence == Presence::kWithRegex && cli::RegexPairs::Available());
    if (!present) continue;
    // Reads a slot filled by an earlier row. A row listed before its parent would get null here
    // and become a window of its own.
    QWidget* parent = made[static_cast<std::size_t>(row.parent)];
    made[static_cast<std::size_t>(row.control)] = MakeControl(row, parent, images);
  }
  // Fills a field from its slot. The cast is not checked at run time, so the field's type has to
  // match the widget MakeControl creates for that row's kind.
  const auto as = [&made]<class W>(W*& field, Control control) {
    field = static_cast<W*>(made[static_cast<std::size_t>(control)]);
  };
  as(LDirectory, Control::LDirectory), as(Label1, Control::Label1), as(Label2, Control::Label2);
  as(LWildCard, Control::LWildCard), as(cbRecurse, Control::cbRecurse), as(DirButton, Control::DirButton);
  as(Memo1, Control::Memo1), as(SRText, Control::SRText), as(LFileName, Control::LFileName);
  as(LNbReplacedInFile, Control::LNbReplacedInFile), as(LCurrentFile, Control::LCurrentFile);
  as(Label3, Control::Label3), as(LRunning, Control::LRunning), as(Label4, Control::Label4);
  as(LTotalReplaced, Control::LTotalReplaced), as(LConfirm, Control::LConfirm);
  as(LoadButton, Control::LoadButton), as(SaveButton, Control::SaveButton), as(Bevel2, Control::Bevel2);
  as(Bevel3, Control::Bevel3), as(cbCase, Control::cbCase), as(LNbPairs, Control::LNbPairs);
  as(Label5, Control::Label5), as(cbWholeWord, Control::cbWholeWord), as(Label6, Control::Label6);
  as(LNBFoundInFile, Control::LNBFoundInFile), as(Label7, Control::Label7);
  as(LTotalFound, Control::LTotalFound), as(cbSimulate, Control::cbSimulate), as(ToolBar1, Control::ToolBar1);
  as(bnStart, Control::bnStart), as(bnStop, Control::bnStop), as(ToolButton3, Control::ToolButton3);
  as(bnHelp, Control::bnHelp), as(ToolButton1, Control::ToolButton1), as(bnClose, Control::bnClose);
  as(ToolBar2, Control::ToolBar2), as(bnPreview, Control::bnPreview), as(bnUndo, Control::bnUndo);
  as(cbRegex, Control::cbRegex);
  as(cbAllOrNothing, Control::cbAllOrNothing);

  // The frames lie below the controls they surround.
  Bevel3->lower();
  Bevel2->lower();

  QFont bold;  // only the weight: size and family follow the window
  bold.setBold(true);
  LRunning->setFont(bold);
  // Blue as the palette's link colour, so that a dark palette keeps it
  // readable; the disabled look stays the palette's greyed text.
  QPalette link = LRunning->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive})
    link.setColor(group, QPalette::WindowText, link.color(group, QPalette::Link));
  LRunning->setPalette(link);
  LRunning->adjustSize();  // sizes itself to its text
  LNbPairs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  OpenDialog1 = MakeFileDialog(this, "OpenDialog1", "Open Search/Replace pairs", QFileDialog::AcceptOpen);
  SaveDialog1 = MakeFileDialog(this, "SaveDialog1", "Save Search/Replace pairs", QFileDialog::AcceptSave);
  // These four start disabled, which silences their shortcuts too, as click() does nothing on a
  // disabled button.
  bnStart->setEnabled(false);
  bnStop->setEnabled(false);
  bnPreview->setEnabled(false);
  bnUndo->setEnabled(false);  // until the journal is looked at, once the window is active

  // Tab order: the table's places, the described controls first.
  std::map<int, QWidget*> order;
  // The map sorts the widgets by their place. Rows without a place, controls that were not made
  // and widgets that take no focus are skipped. Places must be unique: of two rows with the same
  // number, the later one replaces the earlier in the chain.
  for (const window::ControlRow& row : window::kMainFormLayout) {
    QWidget* widget = made[static_cast<std::size_t>(row.control)];
    if (row.tab >= 0 && widget && widget->focusPolicy() != Qt::NoFocus) order[row.tab] = widget;
  }
  QWidget* previous = nullptr;
  for (const auto& [place, widget] : order) {
    // Links neighbours, so gaps in the numbering do no harm: places 0, 2 and 5 become 0 to 2 and 2
    // to 5.
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }

  // Handlers run through Guarded; MemoTextChanged calls it itself. Qt does not support exceptions
  // leaving a slot, so a new connection should follow the same pattern.
  connect(bnStart, &QToolButton::clicked, this, [this] { Guarded([this] { StartButtonClick(); }); });
  connect(bnStop, &QToolButton::clicked, this, [this] { Guarded([this] { StopClick(); }); });
  connect(bnHelp, &QToolButton::clicked, this, [this] { Guarded([this] { HelpClick(); }); });
  connect(bnClose, &QToolButton::clicked, this, [this] { Guarded([this] { bnCloseClick(); }); });
  connect(bnPreview, &QToolButton::clicked, this, [this] { Guarded([this] { PreviewClick(); }); });
  connect(bnUndo, &QToolButton::clicked, this, [this] { Guarded([this] { UndoClick(); }); });
  // Undo is looked at again with every change of the directory text, typed or set by code.
  connect(LDirectory, &QLineEdit::textChanged, this, [this] { Guarded([this] { UpdateUndo(); }); });
  connect(DirButton, &QPushButton::clicked, this, [this] { Guarded([this] { DirButtonClick(); }); });
  connect(LoadButton, &QPushButton::clicked, this, [this] { Guarded([this] { LoadButtonClick(); }); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { Guarded([this] { SaveButtonClick(); }); });
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { MemoTextChanged(); });

  // The tool bar's buttons take no focus, so keys reach them from anywhere in
  // the window; a button that is not available ignores its key.
  const auto press = [this](QKeySequence keys, QToolButton* button) {
    connect(new QShortcut(keys, this), &QShortcut::activated, button, &QToolButton::click);
  };
  press(QKeySequence(Qt::Key_F5), bnStart);
  // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter, so
  // both are bound.
  press(QKeySequence(Qt::CTRL | Qt::Key_Return), bnStart);
  press(QKeySequence(Qt::CTRL | Qt::Key_Enter), bnStart);
  press(QKeySequence(Qt::Key_Escape), bnStop);
  press(QKeySequence(Qt::SHIFT | Qt::Key_F5), bnPreview);
  press(QKeySequence(Qt::ALT | Qt::Key_U), bnUndo);
  press(QKeySequence(Qt::Key_F1), bnHelp);
  press(QKeySequence(Qt::CTRL | Qt::Key_Q), bnClose);
}

void TForm1::FitFont() {
  // The design texts were measured in a narrower font than most platform
  // fonts; below 8 points the platform font fits the design's fixed boxes.
  QList<QWidget*> fixed;
  for (const window::ControlRow& row : window::kMainFormLayout) {
    using window::ControlKind;
    if (row.kind != ControlKind::kLabel && row.kind != ControlKind::kCheckBox && row.kind != ControlKind::kButton)
      continue;
    // Controls that were not made are not found and so not measured. Fields, values and tool
    // buttons are left out as well.
    if (QWidget* widget = findChild<QWidget*>(Text(row.name))) fixed << widget;
  }
  QFont font = QApplication::font();
  for (qreal points : {8.0, 7.5, 7.0, 6.5}) {
    font.setPointSizeF(points);
    // The font is applied before measuring because NeededWidth reads each widget's own font, which
    // follows the window's. If a caption needs 82 pixels in a box of 78 at 8 points, 7.5 is tried
    // next; if no size fits, 6.5 stays.
    setFont(font);
    bool fits = true;
    for (QWidget* widget : fixed) {
      if (NeededWidth(widget) > widget->width()) fits = false;
    }
    if (fits) break;
  }
  // The label was sized in the earlier font when it was made, so it is measured again in the final
  // one.
  LRunning->adjustSize();
}

// Handlers.

void TForm1::DirButtonClick() {
  // An unset callback makes the button do nothing; the same holds for Help.
  if (dialogs_.select_directory) dialogs_.select_directory();
}

void TForm1::MemoTextChanged() {
  Guarded([this] { Memo1Change(); });
}

// Inside the class this name hides the free HelpClick of the About box; the box is reached through
// the callback alone.
void TForm1::HelpClick() {
  if (dialogs_.about) dialogs_.about();
}

// close() sends a close event, so Quit is refused during a run just as the title bar's button is.
void TForm1::bnCloseClick() { close(); }

// Activation comes every time the window gets to the front. FormActivate runs as long as
// Activated() is false, while the Undo button is refreshed each time. The event is always passed
// on to QWidget.
bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    if (!Activated()) Guarded([this] { FormActivate(); });
    // A run of kav-cli, or an undo, may have been made meanwhile.
    Guarded([this] { UpdateUndo(); });
  }
  return QWidget::event(event);
}

// This can arrive in the middle of a run because PumpOneMessage delivers waiting events.
void TForm1::closeEvent(QCloseEvent* event) {
  // A run executes inside the Start handler, below this very event; ending the
  // program here would pull the window from under it. The request is dropped:
  // the user can press Stop and then Quit.
  if (state_.RunInProgress) {
    event->ignore();
    return;
  }
  event->accept();
}

// FormView.

std::string TForm1::EditText(window::Edit edit) {
  // Any value other than LDirectory reads the wildcard field.
  return ToBytes((edit == window::Edit::LDirectory ? LDirectory : LWildCard)->text());
}

// There is no default case, so a compiler that checks switches can point out a new enumerator
// without one; at run time an unlisted value counts as unchecked.
bool TForm1::IsChecked(window::Check check) {
  switch (check) {
    case window::Check::cbSimulate: return cbSimulate->isChecked();
    case window::Check::cbCase: return cbCase->isChecked();
    case window::Check::cbWholeWord: return cbWholeWord->isChecked();
    case window::Check::cbRecurse: return cbRecurse->isChecked();
    case window::Check::LConfirm: return LConfirm->isChecked();
  }
  return false;
}

// Of these labels LRunning alone grows with its text; the others keep the box from the layout
// table, and longer text is cut off there.
void TForm1::ShowLabel(window::Label label, std::string_view text) {
  QLabel* shown = LRunning;
  switch (label) {
    case window::Label::LRunning: shown = LRunning; break;
    case window::Label::LFileName: shown = LFileName; break;
    case window::Label::LNBFoundInFile: shown = LNBFoundInFile; break;
    case window::Label::LNbReplacedInFile: shown = LNbReplacedInFile; break;
    case window::Label::LTotalFound: shown = LTotalFound; break;
    case window::Label::LTotalReplaced: shown = LTotalReplaced; break;
    case window::Label::LNbPairs: shown = LNbPairs; break;
  }
  shown->setText(FromBytes(text));
  if (shown == LRunning) LRunning->adjustSize();  // sizes itself to its text
}

// The disabled label turns grey because CreateControls coloured just the active and inactive
// groups.
void TForm1::ShowStatusEnabled(bool enabled) { LRunning->setEnabled(enabled); }

// Knows two buttons: whatever is not bnStart is taken as bnStop. Other controls are switched
// through EnableControl.
void TForm1::EnableTool(window::Tool tool, bool enabled) {
  (tool == window::Tool::bnStart ? bnStart : bnStop)->setEnabled(enabled);
}

// Lines are joined without a break after the last: lines a and b give "a\nb", while a followed by
// an empty line gives "a\n".
std::string TForm1::EditorText() {
  // toRawText keeps every character as typed (toPlainText would turn a
  // no-break space into a blank); blocks are separated by U+2029.
  QString raw = Memo1->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return ToBytes(raw);
}

std::int32_t TForm1::EditorLineCount() {
  // The editor's blocks are its lines; counting them spares converting the
  // whole text at every keystroke.
  const QTextDocument* text = Memo1->document();
  // Passes the number of line breaks and whether the last line is empty. A block's length includes
  // its separator, so 1 means empty: "a\nb" passes 1 and false, "a\n" passes 1 and true, an empty
  // editor 0 and true. This has to agree with what EditorText returns.
  return PairList::LinesOf(text->blockCount() - 1, text->lastBlock().length() <= 1);
}

// While the blocker lives, textChanged is not sent and MemoTextChanged does not run, so the caller
// has to bring whatever depends on the text up to date. Signals resume when it goes out of scope,
// even after an exception.
void TForm1::ReplaceEditorText(std::string_view text) {
  QSignalBlocker quiet(Memo1);
  Memo1->setPlainText(FromBytes(text));
}

// Handles all the events that are waiting, not one, and returns without waiting for more. Clicks
// such as Stop are therefore handled inside this call, and the caller has to expect changed state
// afterwards.
void TForm1::PumpOneMessage() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TForm1::Inform(std::string_view text) { ShowInformation(FromBytes(text)); }

// Returns false and leaves *path untouched when the user cancels or nothing is selected. The
// chosen file is selected again in the dialog, so the next use starts from it.
bool TForm1::ChooseFile(window::FileDialog which, std::string* path) {
  QFileDialog* dialog = which == window::FileDialog::OpenDialog1 ? OpenDialog1 : SaveDialog1;
  dialog->setWindowModality(Qt::ApplicationModal);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  dialog->selectFile(files.front());
  *path = ToBytes(files.front());
  return true;
}

// Without a dialog to ask, the answer is No rather than Yes; AskReadOnly below does the same.
ModalResult TForm1::AskConfirmation(std::string_view path, std::int32_t line_number,
                                    std::string_view line_before, std::string_view line_after) {
  if (!dialogs_.confirm_replacement) return mrNo;
  return dialogs_.confirm_replacement(path, line_number, line_before, line_after);
}

ModalResult TForm1::AskReadOnly(std::string_view caption, std::string_view line1,
                                std::string_view line2, std::string_view line3) {
  if (!dialogs_.ask_yes_no_abort) return mrNo;
  return dialogs_.ask_yes_no_abort(caption, line1, line2, line3);
}

void TForm1::ClearReuseBox() {
  if (dialogs_.uncheck_reuse_box) dialogs_.uncheck_reuse_box();
}

// The box may be null when its row was left out of the window; the option then counts as off.
bool TForm1::IsOptionChecked(window::Option option) {
  QCheckBox* box = option == window::Option::cbRegex ? cbRegex : cbAllOrNothing;
  return box && box->isChecked();
}

// Finds the widget by the name the layout table gave it, so it works for any control; one that was
// not made is silently ignored.
void TForm1::EnableControl(window::Control control, bool enabled) {
  const window::ControlRow& row = window::RowOf(control);
  if (QWidget* widget = findChild<QWidget*>(Text(row.name))) widget->setEnabled(enabled);
}

void TForm1::SetHint(window::Control control, std::string_view hint) {
  const window::ControlRow& row = window::RowOf(control);
  if (QWidget* widget = findChild<QWidget*>(Text(row.name))) widget->setToolTip(Text(hint));
}

// The qualifier is needed: without it the name would mean this member function and not the free
// one.
bool TForm1::AskYesNo(std::string_view question) { return ui::AskYesNo(FromBytes(question)); }

// The dialog lives just for this call and works on the caller's `diff` by reference. Any end other
// than acceptance, such as closing its window, counts as kClose, so nothing is replaced by
// accident.
window::PreviewAnswer TForm1::ShowPreview(window::PreviewText& diff, std::string_view summary) {
  TPreviewDlg dialog(diff, FromBytes(summary), this);
  return dialog.exec() == QDialog::Accepted ? window::PreviewAnswer::kReplaceAll : window::PreviewAnswer::kClose;
}

}  // namespace kav::ui
