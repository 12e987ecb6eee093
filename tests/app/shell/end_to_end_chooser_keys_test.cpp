// Escape and the colour choosers, typed as a user types it: a chooser
// closes at an Escape typed in it, and only then; an Escape typed in
// another window (the About box, a figure window) does what it does there
// while a chooser stays open beside it.
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "app/panels/about_panel.h"
#include "app/panels/color_palette_panel.h"
#include "app/panels/shared_panels.h"
#include "app/support/figure_test.h"

namespace {

class EndToEndChooserKeys : public FigureTest {
 protected:
  void TearDown() override {
    set_back_color_responder(nullptr);
    FigureTest::TearDown();
  }

  // The sheet's context menu, opened by a right click at `p`, and its item
  // that begins with `item` chosen with the keyboard once it shows.
  static void chooseInSheetMenu(KPFigureView* view, QPoint p, const QString& item) {
    static std::function<void(int)> look;
    static QString wanted;
    wanted = item;
    look = [](int tries) {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) {
        if (tries > 0) QTimer::singleShot(30, scope(), [tries] { look(tries - 1); });
        return;
      }
      for (QAction* action : open->actions())
        if (action->text().startsWith(wanted)) {
          open->setActiveAction(action);
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QApplication::sendEvent(open, &enter);
          return;
        }
      ADD_FAILURE() << "no item " << wanted.toStdString();
      open->close();
    };
    QTimer::singleShot(30, scope(), [] { look(300); });
    moveTo(view, p);
    QTest::mousePress(view, Qt::RightButton, {}, p);
    QTest::mouseRelease(view, Qt::RightButton, {}, p, 10);
  }
};

}  // namespace

// Display > Background Color... of the sheet: the chooser runs modally over
// the window and an Escape typed in it cancels it, in a first and in a
// second window.
TEST_F(EndToEndChooserKeys, AnEscapeTypedInTheBackgroundChooserCancelsIt) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* second = newWithMenu(first);
  ASSERT_NE(second, nullptr);
  for (KPFigureView* view : {first, second}) {
    make_main_window(view->window());
    ASSERT_TRUE(waitForView(view));
    const uint32_t before = view->info()->bgcolor;
    bool shown = false, closed_by_watch = false;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!chooser || !chooser->isVisible() || QApplication::activeWindow() != chooser) return;
      if (!shown) {
        shown = true;
        // A colour picked, then the Escape: nothing of it is kept.
        chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : chooser, Qt::Key_Escape);
        return;
      }
    });
    typist.start(20);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        closed_by_watch = true;
        modal->close();
      }
    });
    watchdog.start(8000);
    chooseInSheetMenu(view, QPoint(500, 400), QStringLiteral("Background Color"));
    ASSERT_TRUE(waitUntil([&] { return shown && !QApplication::activeModalWidget(); }));
    typist.stop();
    EXPECT_FALSE(closed_by_watch) << "the Escape left the chooser open";
    EXPECT_EQ(view->info()->bgcolor, before);
  }
}

// Format > Show Colors leaves the colour panel open beside the figure. An
// Escape typed in the About box closes the box, one typed in the sheet
// clears the selection: the panel stays open through both, in a first and
// in a second window, and closes at an Escape typed in it.
TEST_F(EndToEndChooserKeys, AnEscapeTypedInAnotherWindowIsThatWindowsWhileAChooserShows) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* second = newWithMenu(first);
  ASSERT_NE(second, nullptr);
  for (KPFigureView* view : {first, second}) {
    QWidget* window = view->window();
    make_main_window(window);
    ASSERT_TRUE(waitForView(view));
    ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Format"), QStringLiteral("Show Colors")));
    QColorDialog* chooser = shared_color_panel();
    ASSERT_TRUE(chooser->isVisible());

    ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Help"), QStringLiteral("About Kelvo Nova")));
    NSAboutPanel* about = NSAboutPanel::existing();
    ASSERT_TRUE(about && about->isVisible());
    about->activateWindow();
    ASSERT_TRUE(waitUntil([about] { return QApplication::activeWindow() == about; }));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about, Qt::Key_Escape);
    spin(10);
    EXPECT_FALSE(about->isVisible()) << "the Escape typed in the About box closed the colour panel instead";
    EXPECT_TRUE(chooser->isVisible());
    if (about->isVisible()) about->closeBox();

    // A segment selected, then Escape in the sheet: the selection goes.
    drawSegment(view, QPoint(100, 100), QPoint(220, 160));
    pickFromPalette(kPointerTool);
    click(view, QPoint(160, 130));
    ASSERT_EQ(objlist_count(view->info()->selection), 1);
    make_main_window(window);
    ASSERT_TRUE(waitUntil([window] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(view, Qt::Key_Escape);
    spin(10);
    EXPECT_EQ(objlist_count(view->info()->selection), 0) << "the Escape typed in the sheet did not reach it";
    EXPECT_TRUE(chooser->isVisible()) << "an Escape typed in the sheet closed the colour panel";

    chooser->activateWindow();
    ASSERT_TRUE(waitUntil([chooser] { return QApplication::activeWindow() == chooser; }));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chooser, Qt::Key_Escape);
    spin(10);
    EXPECT_FALSE(chooser->isVisible()) << "an Escape typed in the colour panel left it open";
  }
}
