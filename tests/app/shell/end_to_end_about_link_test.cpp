// The about box shows the program's web address when its row gives one:
// the pointer over it is a pointing hand (whatever the kernel's cursor
// updates say meanwhile), and a click on it opens the address without
// closing the box. The installed English row is empty until the program
// has an address of its own: the box then shows no field at all.
#include <QEnterEvent>
#include <algorithm>
#include <QTest>
#include <QUrl>

#include "app/panels/about_panel.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/tools/cursors.h"
#include "platform/kp_cursor.h"

namespace {

class EndToEndAboutLink : public FigureTest {
 protected:
  void TearDown() override {
    if (swapped_) kernel_strings[kRowWebAddress] = saved_address_;
    NSLinkTextField::setOpener(nullptr);
    if (NSAboutPanel* panel = NSAboutPanel::existing()) panel->close();
    FigureTest::TearDown();
    KPCursor::clearTable();
    std::fill(std::begin(kernel_cursors), std::end(kernel_cursors), nullptr);
    current_cursor = nullptr;
  }
  static constexpr int kRowWebAddress = 645;
  char* saved_address_ = nullptr;
  bool swapped_ = false;
  // The row holds `address` until the test ends.
  void giveAddress(char* address) {
    saved_address_ = kernel_strings[kRowWebAddress];
    swapped_ = true;
    kernel_strings[kRowWebAddress] = address;
  }
  // The box of Help > About of a new figure window.
  NSAboutPanel* openAbout() {
    KPFigureView* view = openView();
    if (view == nullptr) return nullptr;
    auto* w = dynamic_cast<KPFigureWindow*>(view->window());
    if (w == nullptr || !clickMenuItem(w->menuBar(), QStringLiteral("Help"), QStringLiteral("About Kelvo Nova")))
      return nullptr;
    spin(20);
    return NSAboutPanel::existing();
  }
  static QList<QUrl>& opened() {
    static QList<QUrl> urls;
    return urls;
  }
};

TEST_F(EndToEndAboutLink, TheWebAddressInTheAboutBoxShowsTheHandAndOpensWhenClicked) {
  // The cursors of the application's table, as at launch.
  ASSERT_TRUE(NSKelvoCursorsLoader::initWithFile(KELVO_SOURCE_RESOURCES "/Cursors.xml"));
  load_cursors();
  static char address_row[] = "www.example.org";
  giveAddress(address_row);
  opened().clear();
  NSLinkTextField::setOpener([](const QUrl& url) {
    opened() << url;
    return true;
  });
  NSAboutPanel* panel = openAbout();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  NSLinkTextField* link = panel->linkField();
  ASSERT_NE(link, nullptr) << "the about box shows no web address";
  EXPECT_TRUE(link->isVisible());
  const QString address = link->text();
  EXPECT_EQ(address, QStringLiteral("www.example.org"));

  // The pointer comes over the address: the hand, and the kernel's cursor
  // updates keep it while the pointer stays.
  const QPoint inside = link->rect().center();
  QEnterEvent enter(inside, link->mapToGlobal(inside), link->mapToGlobal(inside));
  QApplication::sendEvent(link, &enter);
  EXPECT_TRUE(NSLinkTextField::inside());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  ASSERT_NE(KPCursor::currentCursor(), nullptr);
  EXPECT_EQ(KPCursor::currentCursor()->shape(), Qt::PointingHandCursor);
  update_cursor(kernel_cursors[CURSOR_ARROW]);
  ASSERT_NE(KPCursor::currentCursor(), nullptr);
  EXPECT_EQ(KPCursor::currentCursor()->shape(), Qt::PointingHandCursor);

  // A click opens the address; the box stays open.
  QTest::mouseClick(link, Qt::LeftButton, {}, inside);
  spin(10);
  ASSERT_EQ(opened().size(), 1);
  EXPECT_EQ(opened().front(), QUrl(QStringLiteral("http://") + address));
  EXPECT_TRUE(panel->isVisible());

  // The pointer leaves: the cursor from before comes back.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_FALSE(NSLinkTextField::inside());
  update_cursor(kernel_cursors[CURSOR_ARROW]);
  ASSERT_NE(KPCursor::currentCursor(), nullptr);
  EXPECT_NE(KPCursor::currentCursor()->shape(), Qt::PointingHandCursor);

  // A press that leaves the address before its release opens nothing.
  QTest::mousePress(link, Qt::LeftButton, {}, inside);
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-20, -20));
  spin(10);
  EXPECT_EQ(opened().size(), 1);
}

// The installed language gives no address: the box shows no field, so
// nothing opens a site the program does not own; the rest of the box is
// there.
TEST_F(EndToEndAboutLink, AnEmptyAddressRowHidesTheField) {
  EXPECT_STREQ(kernel_string(kRowWebAddress), "");
  opened().clear();
  NSLinkTextField::setOpener([](const QUrl& url) {
    opened() << url;
    return true;
  });
  NSAboutPanel* panel = openAbout();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  ASSERT_NE(panel->linkField(), nullptr);
  EXPECT_FALSE(panel->linkField()->isVisible());
  QTest::mouseClick(panel->linkField(), Qt::LeftButton);
  spin(10);
  EXPECT_TRUE(opened().isEmpty());
}

}  // namespace
