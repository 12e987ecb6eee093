// The attribute panels (Fill colour, Thick, Dotted) float above the figure
// windows, as the tools palette does: opened over a large figure window
// they show over it, and a click on its sheet, which brings that window to
// the front, leaves them above it.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/panels/color_palette_panel.h"
#include "app/support/figure_test.h"
#include "kernel/render/color_palette.h"
#include "kernel/tools/toolbox.h"

namespace {

class EndToEndAttributePanels : public FigureTest {
 protected:
  void TearDown() override {
    if (NSShowPalette::exists()) NSShowPalette::destroy();
    std::fill(std::begin(attrib_menu_shown), std::end(attrib_menu_shown), 0);
    FigureTest::TearDown();
  }

  // The window the window system is asked to keep above the others.
  static bool keptAbove(QWidget* panel) {
    return panel->windowHandle() && (panel->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  }
};

}  // namespace

TEST_F(EndToEndAttributePanels, TheyStayAboveALargeFigureWindowAfterAClickOnItsSheet) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* second = newWithMenu(first);
  ASSERT_NE(second, nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (KPFigureView* view : {first, second}) {
    QWidget* window = view->window();
    make_main_window(window);
    ASSERT_TRUE(waitForView(view));
    // As large as the screen: any panel opens over it.
    window->setGeometry(screen.adjusted(40, 60, -10, -10));
    spin(20);
    for (const char* tool : {"Fill", "Thick", "Dotted"}) {
      pickFromPalette(find_tool_id_by_name(tool));
      ASSERT_TRUE(NSShowPalette::exists()) << tool;
      NSShowPalette* panel = NSShowPalette::shared();
      ASSERT_TRUE(panel->isVisible()) << tool;
      EXPECT_TRUE(panel->frameGeometry().intersects(window->frameGeometry())) << tool;
      click(view, QPoint(300, 300));
      spin(20);
      EXPECT_TRUE(panel->isVisible()) << tool << ": the click on the sheet closed the panel";
      EXPECT_TRUE(keptAbove(panel)) << tool << ": the panel sinks under the figure window";
      EXPECT_NE(QApplication::activeWindow(), panel) << tool << ": the panel took the keys from the sheet";
    }
    pickFromPalette(kPointerTool);
  }
}
