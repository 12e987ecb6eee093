// The panels a tool opens beside the figure (the attribute panels Fill
// colour, Thick and Dotted, the multiple animation's panel, the
// calculator) float above the figure windows, as the tools palette does:
// opened over a large figure window they show over it, and clicks on its
// sheet, which bring that window to the front, leave them above it with
// the keys left to the sheet.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/panels/anim_panel.h"
#include "app/panels/calculator_panel.h"
#include "app/panels/color_palette_panel.h"
#include "app/support/figure_test.h"
#include "kernel/render/color_palette.h"
#include "kernel/tools/toolbox.h"
#include "kernel/window/anim_panel.h"

namespace {

class EndToEndToolPanelsAbove : public FigureTest {
 protected:
  void TearDown() override {
    if (NSShowPalette::exists()) NSShowPalette::destroy();
    std::fill(std::begin(attrib_menu_shown), std::end(attrib_menu_shown), 0);
    close_anim_panel();
    if (KPCalculatorPanel* calculator = calculator_panel()) calculator->close();
    spin(10);
    FigureTest::TearDown();
  }

  // The window the window system is asked to keep above the others.
  static bool keptAbove(QWidget* panel) {
    return panel->windowHandle() && (panel->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  }
};

}  // namespace

TEST_F(EndToEndToolPanelsAbove, TheyStayAboveALargeFigureWindowAfterClicksOnItsSheet) {
  const auto attributes = []() -> QWidget* { return NSShowPalette::exists() ? NSShowPalette::shared() : nullptr; };
  const struct {
    const char* name;
    uint32_t tool;
    std::function<QWidget*()> panel;
    std::vector<QPoint> clicks;
  } cases[] = {
      {"Fill", find_tool_id_by_name("Fill"), attributes, {QPoint(300, 300)}},
      {"Thick", find_tool_id_by_name("Thick"), attributes, {QPoint(300, 300)}},
      {"Dotted", find_tool_id_by_name("Dotted"), attributes, {QPoint(300, 300)}},
      // Two clicks make a spring.
      {"Multiple Animation",
       find_tool_id_by_name(classe_spring.name),
       [] { return static_cast<QWidget*>(NSAnimPanelController::existing()); },
       {QPoint(300, 300), QPoint(360, 330)}},
      {"Calculate",
       find_tool_id_by_name(classe_calculate.name),
       [] { return static_cast<QWidget*>(calculator_panel()); },
       {QPoint(300, 300)}},
  };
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
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NE(c.tool, 0u);
      pickFromPalette(c.tool);
      QWidget* panel = c.panel();
      ASSERT_NE(panel, nullptr);
      ASSERT_TRUE(panel->isVisible());
      EXPECT_TRUE(panel->frameGeometry().intersects(window->frameGeometry()));
      for (const QPoint p : c.clicks) click(view, p);
      spin(20);
      EXPECT_TRUE(panel->isVisible()) << "the clicks on the sheet closed the panel";
      EXPECT_TRUE(keptAbove(panel)) << "the panel sinks under the figure window";
      EXPECT_NE(QApplication::activeWindow(), panel) << "the panel took the keys from the sheet";
    }
    pickFromPalette(kPointerTool);
  }
}
