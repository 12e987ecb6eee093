// A figure window stays within the screen whatever the length of the
// texts its bottom row shows (a language may name a tool with thousands of
// characters), and the view never draws more than the screen can show.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <string>

#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/toolbox.h"
#include "platform/kp_graf_port.h"

namespace {

class LongTextsWindow : public FigureTest {
 protected:
  static QRect screenOf(QWidget* widget) { return widget->screen()->availableGeometry(); }

  // The shared layers are the size the view draws, no larger than the screen.
  static void expectLayersOfTheView(KPFigureView* view) {
    ASSERT_TRUE(view->lockFixSaveContext());
    view->unlockView();
    const QSize screen = view->screen()->virtualSize();
    const QSize drawn = view->size().boundedTo(screen);
    EXPECT_EQ(view->drawnSize(), drawn);
    for (KPContext* layer : {shared_static_layer(), shared_moving_layer()}) {
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(QSize(layer->width(), layer->height()), drawn);
    }
    EXPECT_EQ(view->sheetWidth(), static_cast<int>(std::ceil(drawn.width() / view->scale())));
  }
};

}  // namespace

// A tool whose name runs to 3,000 characters, chosen from the palette: the
// window keeps its width, its name field holds the whole name, and the
// view and its layers keep their size.
TEST_F(LongTextsWindow, AToolNameOfThousandsOfCharactersLeavesTheWindowAsItWas) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  KPFigureWindow* window = view->figureWindow();
  const QSize window_before = window->size();
  const QSize view_before = view->size();
  const uint32_t tool = find_tool_id_by_name(classe_segment.name);
  menu* box = find_tool_menu(static_cast<int16_t>(tool_group(tool)));
  ASSERT_TRUE(box && box->names);
  // As a language load gives it: the name of the tool in its toolbox and
  // of the class it makes.
  char*& entry = box->names[tool_item(tool)];
  char* const name = entry;
  const char* const class_name = classe_segment.name;
  std::string long_name = "Segment" + std::string(3000, 'e') + "s";
  entry = long_name.data();
  classe_segment.name = long_name.c_str();
  pickFromPalette(tool);
  spin(50);
  EXPECT_EQ(window->toolField()->text(), QString::fromStdString(long_name));
  const QRect screen = screenOf(window);
  EXPECT_LE(window->frameGeometry().width(), screen.width());
  EXPECT_EQ(window->size(), window_before);
  EXPECT_EQ(view->size(), view_before);
  EXPECT_LE(window->toolField()->width(), window->width());
  expectLayersOfTheView(view);
  entry = name;
  classe_segment.name = class_name;
  chooseTool(view, nullptr);
  spin(20);
}

// A view made wider than the screen (its window held wider than the screen
// can show) draws the part the screen can show: its layers and its sheet
// are no wider than the screen.
TEST_F(LongTextsWindow, AViewWiderThanTheScreenDrawsWhatTheScreenShows) {
  KPFigureView* view = openSegmentAndCircle();
  ASSERT_NE(view, nullptr);
  const int screen_width = view->screen()->virtualSize().width();
  view->setMinimumWidth(screen_width + 300);
  ASSERT_TRUE(waitUntil([&] { return view->width() > screen_width; }));
  spin(50);
  expectLayersOfTheView(view);
  EXPECT_EQ(view->viewImage().width(), screen_width);
  view->setMinimumWidth(0);
  spin(20);
}
