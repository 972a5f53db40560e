// The about box: its texts, logo and links, and how it closes.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/dialog_script.h"
#include "ui/about_box.h"

namespace kav::ui {
namespace {

using testing::Click;
using testing::CloseBox;
using testing::DialogAction;
using testing::PressKey;
using testing::ShowingScript;

// Each test gets a fresh box installed as the program-wide one, with links recorded in `opened_`
// instead of being launched. Both globals are put back afterwards.
class UiAboutBox : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the old pointer is saved first, and the box
  // exists before the script that takes its address.
  UiAboutBox() : previous_(fmAbout), box_(std::make_unique<TfmAbout>()), script_(box_.get()) {
    fmAbout = box_.get();
    saved_opener_ = TfmAbout::OpenUrl;
    // The recorder captures this fixture, so it must not stay installed once the fixture is gone.
    TfmAbout::OpenUrl = [this](const QUrl& url) { opened_.push_back(url.toString().toStdString()); };
  }
  // This body runs before the members are destroyed, so fmAbout no longer points at the box when
  // it is deleted.
  ~UiAboutBox() override {
    TfmAbout::OpenUrl = saved_opener_;
    fmAbout = previous_;
  }

  TfmAbout* previous_;
  std::unique_ptr<TfmAbout> box_;
  ShowingScript script_;
  std::function<void(const QUrl&)> saved_opener_;
  std::vector<std::string> opened_;
};

TEST_F(UiAboutBox, ShowsNameVersionUsageTextAndHints) {
  EXPECT_EQ(box_->windowTitle(), "About");
  EXPECT_EQ(box_->size(), QSize(360, 399));
  EXPECT_EQ(box_->Label1->text(), "Kavo");
  EXPECT_TRUE(box_->Label1->font().bold());
  EXPECT_EQ(box_->LVersion->text(), "Version 1.0");
  EXPECT_EQ(box_->bnWebPage->text(), "   Orvane Home page");
  EXPECT_EQ(box_->bnSendEMail->text(), "Send e-Mail");
  EXPECT_EQ(box_->bnOk->text(), "OK");
  EXPECT_EQ(box_->Image1->toolTip(), "Power software for your business");
  EXPECT_EQ(box_->bnWebPage->toolTip(), "Link to : https://www.example.org/kav/");
  EXPECT_EQ(box_->bnSendEMail->toolTip(), "Send an email to : kav@example.org");

  const QStringList expected = {
      "KAV allows you to quickly perform multiple search/replace operations ",
      "in text files.",
      "Several search/replace pairs can be specified, and saved in a text file ",
      "and retrieved.",
      "",
      "Usage:",
      "Select a directory to scan, a wildcard (or a filename) and one or more ",
      "search/replace pairs in the text field.",
      "Use the first line to specify what to search.",
      "Use the second line to specify the replacement string",
      "Use the third line for an other string to search, etc.",
  };
  EXPECT_EQ(box_->Memo1->toPlainText().split('\n'), expected);
}

TEST_F(UiAboutBox, LogoIsHundredBySeventyOnATransparentGround) {
  const QImage logo = TfmAbout::Logo().toImage();
  ASSERT_EQ(logo.size(), QSize(100, 70));
  // Rows count from 0, so 69 is the last of 70.
  EXPECT_EQ(qAlpha(logo.pixel(0, 69)), 0);  // the bottom-left pixel shows the background
  std::set<QRgb> colours;
  // Only fully opaque pixels are counted; the transparent ground and blended edges cannot make up
  // the four colours.
  for (int y = 0; y < logo.height(); ++y)
    for (int x = 0; x < logo.width(); ++x)
      if (qAlpha(logo.pixel(x, y)) == 255) colours.insert(logo.pixel(x, y));
  EXPECT_GE(colours.size(), 4u);  // a picture, not a blank
}

TEST_F(UiAboutBox, LinkButtonsHandTheirLinksOverAndLeaveTheBoxOpen) {
  bool open_after_links = false;
  // The action runs while the modal box is showing, and its last click on OK is what lets
  // HelpClick return.
  script_.Then([&](QWidget* dialog) {
    QTest::mouseClick(dialog->findChild<QWidget*>("bnWebPage"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QWidget*>("bnSendEMail"), Qt::LeftButton);
    // Pending events are handled first, so a close set off by a link button would have taken
    // effect before visibility is sampled.
    QApplication::processEvents();
    open_after_links = dialog->isVisible();
    QTest::mouseClick(dialog->findChild<QWidget*>("bnOk"), Qt::LeftButton);
  });
  // The fixture has already put its own box into fmAbout, the one the script is watching.
  HelpClick();
  EXPECT_TRUE(open_after_links);
  // The whole list is compared: one entry for each click, in click order, with the mail link in
  // its mailto: form.
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://www.example.org/kav/", "mailto:kav@example.org"}));
}

struct CloseCase {
  const char* name;
  DialogAction action;
  ModalResult result;
};

// GoogleTest uses this to show the parameter in its output by name rather than as raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class UiAboutBoxClose : public UiAboutBox, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(UiAboutBoxClose, ClosesWithItsResult) {
  script_.Then(GetParam().action);
  // The action is queued beforehand because ShowModal does not return until something closes the
  // box.
  EXPECT_EQ(box_->ShowModal(), GetParam().result);
  EXPECT_FALSE(box_->isVisible());
  // Closing in any of these ways must not open a link.
  EXPECT_TRUE(opened_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    UiActions, UiAboutBoxClose,
    ::testing::Values(CloseCase{"ClickOk", Click("bnOk"), mrOk},
                      CloseCase{"EnterAtFirstShowing", PressKey(Qt::Key_Return), mrOk},
                      CloseCase{"CloseBox", CloseBox(), mrCancel},
                      CloseCase{"EscDoesNothing",
                                [](QWidget* dialog) {
                                  testing::Press(dialog, Qt::Key_Escape);
                                  QApplication::processEvents();
                                  // Qt dialogs close on Esc by default, so this check is the heart
                                  // of the case. The click on OK below then ends the modal loop,
                                  // and mrOk comes from that click.
                                  EXPECT_TRUE(dialog->isVisible());
                                  QTest::mouseClick(dialog->findChild<QWidget*>("bnOk"),
                                                    Qt::LeftButton);
                                },
                                mrOk}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kav::ui
