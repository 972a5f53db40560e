// The toolkit binding: text and bytes, the bitmap button kinds, modal showing
// and its keys, the two message boxes and the top-level handler.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "tests/ui/ui_helpers.h"
#include "ui/toolkit.h"

namespace kav::ui {
namespace {

using testing::BoxSeen;
using testing::ModalScript;

// --- Bytes and text ---------------------------------------------------------

struct BytesCase {
  const char* name;
  std::string bytes;
  // UTF-16, as in QString, so that a case can spell out single surrogates.
  std::u16string text;  // what a widget shows
};

class UiBytesText : public ::testing::TestWithParam<BytesCase> {};

// Decoding must give the exact UTF-16 units, and encoding them must give back the original bytes,
// valid or not.
TEST_P(UiBytesText, DecodesAndRoundTrips) {
  const BytesCase& c = GetParam();
  const QString text = FromBytes(c.bytes);
  EXPECT_EQ(text, QString::fromStdU16String(c.text));
  EXPECT_EQ(ToBytes(text), c.bytes);
}

// Each byte that belongs to no valid sequence becomes one unit of its own: E9 gives DCE9, and the
// truncated E2 82 gives DCE2 DC82. Valid UTF-8 never yields a lone unit in that range, so encoding
// can tell the two apart. ED A0 80 would encode a surrogate and F4 90 80 80 a value above
// U+10FFFF, so both count as invalid. The no-break space literal is split because the "b" would
// otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(UiCases, UiBytesText,
    ::testing::Values(
        BytesCase{"Empty", "", u""},
        BytesCase{"Ascii", "a-Z 09\t~", u"a-Z 09\t~"},
        BytesCase{"Nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        BytesCase{"TwoAndThreeBytes", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", u"\u00E9t\u00E9 \u20AC"},
        BytesCase{"FourBytes", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
        BytesCase{"NoBreakSpace", "a\xC2\xA0" "b", u"a\u00A0b"},
        // Bytes that are no UTF-8 become U+DC00 + byte and come back.
        BytesCase{"Latin1Byte", "caf\xE9", u"caf\xDCE9"},
        BytesCase{"LeadWithoutContinuation", "\xC3(", u"\xDCC3("},
        BytesCase{"Truncated", "x\xE2\x82", u"x\xDCE2\xDC82"},
        BytesCase{"Overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
        BytesCase{"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        BytesCase{"BeyondUnicode", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        BytesCase{"LoneContinuation", "\x80\xBF", u"\xDC80\xDCBF"},
        BytesCase{"ValidAfterInvalid", "\xFF\xC3\xA9", u"\xDCFF\u00E9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiBytesTextAll, EveryByteSurvives) {
  std::string all;
  // In ascending order no lead byte is followed by a continuation byte (C3 is followed by C4), so
  // every byte from 80 up is tested as an invalid one.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  all += all;  // and in another neighbourhood
  EXPECT_EQ(ToBytes(FromBytes(all)), all);
}

// --- Bitmap buttons -----------------------------------------------------------

struct KindCase {
  BitBtnKind kind;
  const char* caption;
  ModalResult result;
  bool is_default;
  bool is_cancel;
};

class UiBitBtn : public ::testing::TestWithParam<KindCase> {};

// The kind alone decides caption, result and role; nothing else is set on the button.
TEST_P(UiBitBtn, KindGivesCaptionResultAndRole) {
  const KindCase& c = GetParam();
  QWidget owner;
  // Declared after its parent, the button is destroyed first and detaches itself, so the parent
  // does not delete it again.
  TBitBtn button(c.kind, &owner);
  EXPECT_EQ(button.text(), QString::fromLatin1(c.caption));
  EXPECT_EQ(button.Result(), c.result);
  EXPECT_EQ(button.isDefault(), c.is_default);
  EXPECT_EQ(button.IsCancel(), c.is_cancel);
}

// The ampersand marks the shortcut letter and stays part of the text. Help has no result, and
// Abort has one without being the default or the cancel button.
INSTANTIATE_TEST_SUITE_P(UiKinds, UiBitBtn,
                         ::testing::Values(KindCase{BitBtnKind::bkOK, "OK", mrOk, true, false},
                                           KindCase{BitBtnKind::bkCancel, "Cancel", mrCancel, false, true},
                                           KindCase{BitBtnKind::bkHelp, "&Help", mrNone, false, false},
                                           KindCase{BitBtnKind::bkYes, "&Yes", mrYes, true, false},
                                           KindCase{BitBtnKind::bkNo, "&No", mrNo, false, true},
                                           KindCase{BitBtnKind::bkAbort, "Abort", mrAbort, false, false}));

// --- Modal dialogs ------------------------------------------------------------

// A dialog like the program's: Yes (default), No (cancel), Abort, a plain
// button without result and an edit box.
class AskDialog : public TModalDialog {
 public:
  // The dialog is the parent of all its widgets and deletes them, so the plain pointers below need
  // no clean-up.
  AskDialog() {
    setFixedSize(300, 120);
    yes = Make(new TBitBtn(BitBtnKind::bkYes, this), "yes", 10);
    no = Make(new TBitBtn(BitBtnKind::bkNo, this), "no", 90);
    abort = Make(new TBitBtn(BitBtnKind::bkAbort, this), "abort", 170);
    plain = Make(new QPushButton(QStringLiteral("Plain"), this), "plain", 250);
    edit = new QLineEdit(this);
    edit->setGeometry(10, 10, 200, 21);
    // Notes the result as the click handler finds it, which lets a test check that it was stored
    // by then.
    connect(abort, &QPushButton::clicked, this, [this] { result_seen_in_handler = GetModalResult(); });
  }
  // Returns the type it was given, so a TBitBtn stays a TBitBtn for the caller.
  template <class B>
  B* Make(B* button, const char* name, int left) {
    button->setObjectName(name);
    button->setGeometry(left, 80, 70, 25);
    return button;
  }
  TBitBtn* yes;
  TBitBtn* no;
  TBitBtn* abort;
  QPushButton* plain;
  QLineEdit* edit;
  // Starts as mrNone, so any other value shows that the handler ran and found a result.
  ModalResult result_seen_in_handler = mrNone;
};

// QTest delivers a key to exactly the widget it is given, so the one with the focus is looked up
// first, as real typing would reach it. Without a focus widget the dialog gets the key itself.
void Key(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QTest::keyClick(target, key, modifiers);
}

struct ModalCase {
  const char* name;
  std::function<void(AskDialog&)> act;
  ModalResult expected;
};

class UiModalDialog : public ::testing::TestWithParam<ModalCase> {};

// ShowModal blocks, so the action is queued first and runs while the dialog is up. Afterwards the
// dialog must be hidden as well as have the right result.
TEST_P(UiModalDialog, ClosesWithResult) {
  const ModalCase& c = GetParam();
  AskDialog dialog;
  ModalScript script;
  script.Then([&](QWidget*) { c.act(dialog); });
  EXPECT_EQ(dialog.ShowModal(), c.expected);
  EXPECT_FALSE(dialog.isVisible());
}

// Esc presses the cancel button, which is No here and gives mrNo, while the close box gives
// mrCancel. Enter presses a focused button first and the default only from elsewhere, such as the
// edit box. A shortcut letter works without Alt as long as the focus is not in an edit box.
INSTANTIATE_TEST_SUITE_P(UiActions, UiModalDialog,
    ::testing::Values(
        ModalCase{"ClickYes", [](AskDialog& d) { d.yes->click(); }, mrYes},
        ModalCase{"ClickAbort", [](AskDialog& d) { d.abort->click(); }, mrAbort},
        ModalCase{"CloseBox", [](AskDialog& d) { d.close(); }, mrCancel},
        ModalCase{"EscWithFocusOnYes",
                  [](AskDialog& d) {
                    d.yes->setFocus();
                    Key(&d, Qt::Key_Escape);
                  },
                  mrNo},
        ModalCase{"EnterOnFocusedAbort",
                  [](AskDialog& d) {
                    d.abort->setFocus();
                    Key(&d, Qt::Key_Return);
                  },
                  mrAbort},
        ModalCase{"EnterInEditPressesDefault",
                  [](AskDialog& d) {
                    d.edit->setFocus();
                    Key(&d, Qt::Key_Return);
                  },
                  mrYes},
        ModalCase{"LetterN",
                  [](AskDialog& d) {
                    d.abort->setFocus();
                    Key(&d, Qt::Key_N);
                  },
                  mrNo},
        ModalCase{"AltY",
                  [](AskDialog& d) {
                    d.no->setFocus();
                    Key(&d, Qt::Key_Y, Qt::AltModifier);
                  },
                  mrYes},
        // A button without a result leaves the dialog open; the close box then ends it.
        ModalCase{"PlainButtonKeepsItOpen",
                  [](AskDialog& d) {
                    d.plain->click();
                    // Lets a close that was only queued take effect before visibility is checked.
                    QTest::qWait(20);
                    EXPECT_TRUE(d.isVisible());
                    d.close();
                  },
                  mrCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// The same key that presses No elsewhere must reach the edit box as text, or words containing a
// shortcut letter could not be typed.
TEST(UiModalDialogKeys, LetterTypedIntoEditIsText) {
  AskDialog dialog;
  ModalScript script;
  script.Then([&](QWidget*) {
    dialog.edit->setFocus();
    Key(&dialog, Qt::Key_N);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.edit->text(), QStringLiteral("n"));
    dialog.yes->click();
  });
  EXPECT_EQ(dialog.ShowModal(), mrYes);
}

TEST(UiModalDialogKeys, EscWithoutCancelButtonDoesNothing) {
  TModalDialog dialog;
  // OK is a default button but not a cancel button, so Esc has nothing to press.
  auto* ok = new TBitBtn(BitBtnKind::bkOK, &dialog);
  ModalScript script;
  script.Then([&](QWidget*) {
    Key(&dialog, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(dialog.isVisible());
    ok->click();
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
}

// A handler may read or change the result, so it has to be in place before the handler is called.
TEST(UiModalDialogOrder, ResultIsStoredBeforeTheClickHandlerRuns) {
  AskDialog dialog;
  ModalScript script;
  script.Then([&](QWidget*) { dialog.abort->click(); });
  dialog.ShowModal();
  EXPECT_EQ(dialog.result_seen_in_handler, mrAbort);
}

// The two actions belong to the two ShowModal calls below: the first moves the dialog and the
// focus, the second checks that both were kept.
TEST(UiModalDialogPlace, CentredFirstThenWhereLeftWithFocusKept) {
  AskDialog dialog;
  ModalScript script;
  QPoint first_position;
  script
      .Then([&](QWidget*) {
        first_position = dialog.pos();
        dialog.move(17, 23);
        dialog.abort->setFocus();
        // click() does not move the focus, so Abort still has it when the dialog is shown again.
        dialog.no->click();
      })
      .Then([&](QWidget*) {
        EXPECT_EQ(dialog.pos(), QPoint(17, 23));
        EXPECT_EQ(dialog.focusWidget(), dialog.abort);
        dialog.yes->click();
      });
  EXPECT_EQ(dialog.ShowModal(), mrNo);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The tolerance takes up integer rounding: on an area 1280 wide the centre is 639, and a dialog
  // 300 wide placed at 490 has its middle at 640.
  EXPECT_NEAR(first_position.x() + dialog.width() / 2, screen.center().x(), 2);
  EXPECT_NEAR(first_position.y() + dialog.height() / 2, screen.center().y(), 2);
  EXPECT_EQ(dialog.ShowModal(), mrYes);
}

TEST(UiModalDialogEnd, EndOfProgramWhileShownGivesCancel) {
  AskDialog dialog;
  ModalResult result = mrNone;
  // ShowModal runs inside the loop started below, so the dialog's own loop is nested in the
  // program's. The exit 30 ms later ends both, and the call must still return, with mrCancel.
  QTimer::singleShot(0, [&] { result = dialog.ShowModal(); });
  QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();  // the program's loop, ended while the dialog shows
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(dialog.isVisible());
}

// --- Message boxes --------------------------------------------------------------

struct BoxCloseCase {
  const char* name;
  std::function<void(QMessageBox*)> close;
};

class UiInformationBox : public ::testing::TestWithParam<BoxCloseCase> {};

TEST_P(UiInformationBox, ShowsTextAndClosesEveryWay) {
  ModalScript script;
  BoxSeen seen;
  // A failed ASSERT in the action leaves only the lambda, so this flag tells whether the action
  // ran to its end.
  bool closed_while_visible = false;
  script.Then([&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    // Copied while the box is up, because the checks run after it has gone.
    seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size())};
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
    GetParam().close(box);
    closed_while_visible = true;
  });
  ShowInformation(QStringLiteral("You must specify 1 or more pairs of search/replace strings"));
  EXPECT_TRUE(closed_while_visible);
  EXPECT_EQ(seen.caption, QStringLiteral("KAV"));
  EXPECT_EQ(seen.text, QStringLiteral("You must specify 1 or more pairs of search/replace strings"));
  // Information has no icon, unlike the error box, which shows the critical one.
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, 1);
}

INSTANTIATE_TEST_SUITE_P(UiWays, UiInformationBox,
    ::testing::Values(
        BoxCloseCase{"Click", [](QMessageBox* b) { b->buttons().front()->click(); }},
        BoxCloseCase{"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }},
        BoxCloseCase{"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }},
        BoxCloseCase{"CloseBox", [](QMessageBox* b) { b->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct PeriodCase {
  const char* name;
  QString message;
  QString shown;
};

class UiErrorBox : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(UiErrorBox, CaptionIconAndPeriodRule) {
  ModalScript script;
  BoxSeen seen;
  script.Then(ModalScript::Ok(&seen));
  ShowErrorBox(GetParam().message);
  EXPECT_EQ(seen.caption, QStringLiteral("KAV"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.text, GetParam().shown);
  EXPECT_EQ(seen.buttons, 1);
}

// A period is added unless the message ends in a period, an exclamation mark or a blank, or is
// empty. A slash gets one too. The last character is judged as a whole, so é counts as a letter
// although it takes two bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(UiMessages, UiErrorBox,
    ::testing::Values(PeriodCase{"Letter", "File not found", "File not found."},
                      PeriodCase{"Digit", "I/O error 32", "I/O error 32."},
                      PeriodCase{"Period", "Done.", "Done."},
                      PeriodCase{"Bang", "Stop!", "Stop!"},
                      PeriodCase{"Blank", "Trailing ", "Trailing "},
                      PeriodCase{"Slash", "Cannot open file /tmp/", "Cannot open file /tmp/."},
                      PeriodCase{"NonAscii", QString::fromUtf8("Cannot open file caf\xC3\xA9"),
                                 QString::fromUtf8("Cannot open file caf\xC3\xA9.")},
                      PeriodCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiErrorBoxFocus, ActiveWindowComesBack) {
  QWidget window;
  window.resize(200, 100);
  window.show();
  window.activateWindow();
  // The window must really be active beforehand, otherwise its coming back would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ModalScript script;
  script.Then(ModalScript::Ok());
  ShowErrorBox(QStringLiteral("File access denied"));
  QTest::qWait(20);
  EXPECT_EQ(QApplication::activeWindow(), &window);
}

// --- Top-level handler ------------------------------------------------------------

TEST(UiTopLevelHandler, FailureEscapingAHandlerIsShownOnceAndTheProgramGoesOn) {
  ModalScript script;
  BoxSeen seen;
  script.Then(ModalScript::Ok(&seen));
  bool later_handler_ran = false;
  // A slot of the toolkit's own, not guarded: the last net catches it.
  QTimer::singleShot(0, [] { throw EFOpenError("/tmp/missing.TXT"); });
  // This timer fires only if the event loop outlives the exception thrown by the one before it.
  QTimer::singleShot(20, [&] { later_handler_ran = true; });
  // Both timers and the error box run inside this wait.
  QTest::qWait(200);
  EXPECT_EQ(seen.text, QStringLiteral("Cannot open file /tmp/missing.TXT."));
  EXPECT_EQ(seen.caption, QStringLiteral("KAV"));
  EXPECT_TRUE(later_handler_ran);
}

TEST(UiTopLevelHandler, GuardedShowsTheFailureAndReports) {
  ModalScript script;
  BoxSeen seen;
  script.Then(ModalScript::Ok(&seen));
  // Guarded shows the box itself and returns false rather than letting the exception pass on; code
  // 5 becomes "File access denied", with the period added.
  EXPECT_FALSE(Guarded([] { throw EInOutError(5); }));
  EXPECT_EQ(seen.text, QStringLiteral("File access denied."));
  // Without an exception it returns true and shows nothing; no further answer is scripted.
  EXPECT_TRUE(Guarded([] {}));
}

}  // namespace
}  // namespace kav::ui
