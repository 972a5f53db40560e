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

#include "engine/errors.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/pairs_file.h"
#include "platform/env.h"
#include "ui/toolkit.h"

namespace kav::ui {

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
      insertPlainText(QStringLiteral("\n"));
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top,
                  int width, int height) {
  return Place(new QLabel(QString::fromLatin1(text), parent), name, left, top, width, height);
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* text, int left, int top,
                        int width, int height, bool checked) {
  auto* box = Place(new QCheckBox(QString::fromLatin1(text), parent), name, left, top, width, height);
  box->setChecked(checked);
  return box;
}

QFrame* MakeBevel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* bevel = Place(new QFrame(parent), name, left, top, width, height);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  return bevel;
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* caption, const QIcon& image,
                            const char* hint, int left) {
  auto* button = Place(new QToolButton(parent), name, left, 2, 65, 36);
  button->setText(QString::fromLatin1(caption));
  button->setIcon(image);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  if (hint) button->setToolTip(QString::fromLatin1(hint));
  return button;
}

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
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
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

int TForm1::NeededWidth(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->fontMetrics().horizontalAdvance(label->text());
  if (auto* button = qobject_cast<QPushButton*>(widget))
    return button->fontMetrics().horizontalAdvance(button->text()) + 8;
  return widget->sizeHint().width();
}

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
  QIcon help = Picture([](QPainter& p) {  // a blue question mark
    QPainterPath mark;
    mark.moveTo(4.5, 5.5);
    mark.cubicTo(4.5, 0.5, 12, 0.5, 11.5, 5.5);
    mark.cubicTo(11.2, 8, 8, 8, 8, 11);
    p.setPen(QPen(QColor(0, 64, 208), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 64, 208));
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

TForm1::TForm1(RunState& state, QWidget* parent) : QWidget(parent), MainForm(state, *this), state_(state) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kavo 1.0"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(435, 409);
  CreateControls();
  FitFont();
  LDirectory->setFocus();
}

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
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls() {
  // The frames first, so that the controls they surround lie above them.
  Bevel2 = MakeBevel(this, "Bevel2", 12, 48, 415, 101);
  Bevel3 = MakeBevel(this, "Bevel3", 12, 310, 415, 87);

  LDirectory = Place(new QLineEdit(QStringLiteral("/"), this), "LDirectory", 72, 60, 259, 21);
  Label1 = MakeLabel(this, "Label1", "Directory :", 20, 64, 48, 13);
  Label2 = MakeLabel(this, "Label2", "Wildcard :", 20, 96, 48, 13);
  LWildCard = Place(new QLineEdit(QStringLiteral("*.TXT"), this), "LWildCard", 72, 92, 97, 21);
  cbRecurse = MakeCheckBox(this, "cbRecurse", "Subdirectories", 312, 84, 97, 17, false);
  DirButton = Place(new QPushButton(QStringLiteral("Select"), this), "DirButton", 342, 60, 67, 19);

  auto* memo = new TMemo(this);
  Memo1 = Place(static_cast<QPlainTextEdit*>(memo), "Memo1", 12, 186, 415, 97);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);

  SRText = MakeLabel(this, "SRText", "Text pair(s) for search / replace :", 48, 168, 154, 13);
  LFileName = MakeLabel(this, "LFileName", "<none>", 24, 328, 397, 13);
  LFileName->setTextFormat(Qt::PlainText);
  LNbReplacedInFile = MakeLabel(this, "LNbReplacedInFile", "0", 104, 376, 75, 13);
  LCurrentFile = MakeLabel(this, "LCurrentFile", "Current file :", 24, 316, 56, 13);
  Label3 = MakeLabel(this, "Label3", "Replacements :", 25, 376, 74, 13);

  LRunning = MakeLabel(this, "LRunning", "Click Start !", 54, 292, 68, 13);
  LRunning->setTextFormat(Qt::PlainText);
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

  Label4 = MakeLabel(this, "Label4", "Total replacements :", 232, 376, 96, 13);
  LTotalReplaced = MakeLabel(this, "LTotalReplaced", "0", 336, 376, 76, 13);
  LConfirm = MakeCheckBox(this, "LConfirm", "Confirmation", 312, 104, 97, 17, true);
  LoadButton = Place(new QPushButton(QStringLiteral("Load from file"), this), "LoadButton", 234, 162, 91, 19);
  SaveButton = Place(new QPushButton(QStringLiteral("Save to file"), this), "SaveButton", 336, 162, 91, 19);
  cbCase = MakeCheckBox(this, "cbCase", "Case sensitive", 192, 84, 97, 17, false);
  LNbPairs = MakeLabel(this, "LNbPairs", "0", 12, 168, 31, 13);
  LNbPairs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  OpenDialog1 = MakeFileDialog(this, "OpenDialog1", "Open Search/Replace pairs", QFileDialog::AcceptOpen);
  SaveDialog1 = MakeFileDialog(this, "SaveDialog1", "Save Search/Replace pairs", QFileDialog::AcceptSave);
  Label5 = MakeLabel(this, "Label5", "Status :", 12, 292, 36, 13);
  cbWholeWord = MakeCheckBox(this, "cbWholeWord", "Whole word only", 192, 104, 105, 17, false);
  Label6 = MakeLabel(this, "Label6", "Found in file :", 36, 360, 63, 13);
  LNBFoundInFile = MakeLabel(this, "LNBFoundInFile", "0", 104, 360, 73, 13);
  Label7 = MakeLabel(this, "Label7", "Total found :", 268, 360, 60, 13);
  LTotalFound = MakeLabel(this, "LTotalFound", "0", 336, 360, 73, 13);
  cbSimulate = MakeCheckBox(this, "cbSimulate", "Simulate only : don't replace", 20, 124, 161, 17, false);

  ToolBar1 = Place(new QFrame(this), "ToolBar1", 0, 0, 297, 41);
  ToolBar1->setFocusPolicy(Qt::NoFocus);
  ImageList1 = ToolBarImages();
  ToolButton1 = Place(new QWidget(ToolBar1), "ToolButton1", 0, 2, 8, 36);
  bnStart = MakeToolButton(ToolBar1, "bnStart", "Start", ImageList1[0], "Start Search/Replace process", 8);
  bnStop = MakeToolButton(ToolBar1, "bnStop", "Stop", ImageList1[1], "Stop current process", 73);
  auto* divider = Place(new QFrame(ToolBar1), "ToolButton3", 138, 2, 15, 36);
  divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  ToolButton3 = divider;
  bnHelp = MakeToolButton(ToolBar1, "bnHelp", "Help", ImageList1[2], "Help and program information", 153);
  bnClose = MakeToolButton(ToolBar1, "bnClose", "Quit", ImageList1[3], nullptr, 218);
  bnStart->setEnabled(false);
  bnStop->setEnabled(false);

  // Names for assistive technology: each control is named by its caption.
  const std::pair<QWidget*, const char*> names[] = {
      {LDirectory, "Directory"},        {LWildCard, "Wildcard"},
      {Memo1, "Text pair(s) for search / replace"},
      {LNbPairs, "Pairs"},              {LRunning, "Status"},
      {LFileName, "Current file"},      {LNBFoundInFile, "Found in file"},
      {LNbReplacedInFile, "Replacements"}, {LTotalFound, "Total found"},
      {LTotalReplaced, "Total replacements"}};
  for (const auto& [widget, name] : names) widget->setAccessibleName(QString::fromLatin1(name));

  // Tab order: directory, Select, pattern, the five options, pairs, Load, Save.
  QWidget* order[] = {LDirectory, DirButton, LWildCard, cbSimulate, cbCase,     cbWholeWord,
                      cbRecurse,  LConfirm,  Memo1,     LoadButton, SaveButton};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(bnStart, &QToolButton::clicked, this, [this] { Guarded([this] { StartButtonClick(); }); });
  connect(bnStop, &QToolButton::clicked, this, [this] { Guarded([this] { StopClick(); }); });
  connect(bnHelp, &QToolButton::clicked, this, [this] { Guarded([this] { HelpClick(); }); });
  connect(bnClose, &QToolButton::clicked, this, [this] { Guarded([this] { bnCloseClick(); }); });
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
  press(QKeySequence(Qt::CTRL | Qt::Key_Return), bnStart);
  press(QKeySequence(Qt::CTRL | Qt::Key_Enter), bnStart);
  press(QKeySequence(Qt::Key_Escape), bnStop);
}

void TForm1::FitFont() {
  // The design texts were measured in a narrower font than most platform
  // fonts; below 8 points the platform font fits the design's fixed boxes.
  const QList<QWidget*> fixed = {Label1, Label2, SRText, LCurrentFile, Label3, Label4, Label5,
                                 Label6, Label7, cbRecurse, LConfirm, cbCase, cbWholeWord,
                                 cbSimulate, DirButton, LoadButton, SaveButton};
  QFont font = QApplication::font();
  for (qreal points : {8.0, 7.5, 7.0, 6.5}) {
    font.setPointSizeF(points);
    setFont(font);
    bool fits = true;
    for (QWidget* widget : fixed) {
      if (NeededWidth(widget) > widget->width()) fits = false;
    }
    if (fits) break;
  }
  LRunning->adjustSize();
}

// Handlers.

void TForm1::DirButtonClick() {
  if (dialogs_.select_directory) dialogs_.select_directory();
}

void TForm1::MemoTextChanged() {
  Guarded([this] { Memo1Change(); });
}

void TForm1::HelpClick() {
  if (dialogs_.about) dialogs_.about();
}

void TForm1::bnCloseClick() { close(); }

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !Activated()) Guarded([this] { FormActivate(); });
  return QWidget::event(event);
}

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
  return ToBytes((edit == window::Edit::LDirectory ? LDirectory : LWildCard)->text());
}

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

void TForm1::ShowStatusEnabled(bool enabled) { LRunning->setEnabled(enabled); }

void TForm1::EnableTool(window::Tool tool, bool enabled) {
  (tool == window::Tool::bnStart ? bnStart : bnStop)->setEnabled(enabled);
}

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
  return PairList::LinesOf(text->blockCount() - 1, text->lastBlock().length() <= 1);
}

void TForm1::ReplaceEditorText(std::string_view text) {
  QSignalBlocker quiet(Memo1);
  Memo1->setPlainText(FromBytes(text));
}

void TForm1::PumpOneMessage() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TForm1::Inform(std::string_view text) { ShowInformation(FromBytes(text)); }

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

}  // namespace kav::ui
