// End to end: a window made by File > New animates as the first window of
// the program does. The window system tells the new window it is active
// before it tells the window the menu was clicked in that it is not (Qt's
// order): the first window's news must not stop the new window's timer,
// which runs the animation once the mouse stands still.
//
// Tools are chosen here the way a palette button chooses them, without a
// click on the palette: offscreen, a click on the palette takes the
// activation and gives it back, which a window manager never does (the
// palette is a tool window), and that round trip would hide the fault.
#include <QMenuBar>
#include <cmath>
#include <functional>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/support/figure_test.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/pick.h"
#include "kernel/window/anim_panel.h"

namespace {

class EndToEndNewWindow : public FigureTest {
 protected:
  void TearDown() override {
    if (manipulating && current_figure_view) {
      NSKelvoWrapMachine::sendMessage(current_figure_view, WM_LBUTTONDOWN, 0, 0);
      NSKelvoWrapMachine::sendMessage(current_figure_view, WM_LBUTTONUP, 0, 0);
    }
    animation_running = 0;
    stop_spring_animation();
    close_anim_panel();
    spin(10);
    FigureTest::TearDown();
  }

  // File > New clicked in the window of `view`; the new window's view.
  static KPFigureView* newWithMenu(KPFigureView* view) {
    const size_t before = KPDocument::liveDocuments().size();
    EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("New")));
    spin(20);
    if (KPDocument::liveDocuments().size() != before + 1) return nullptr;
    KPFigureView* fresh = KPDocument::liveDocuments().back()->figureView();
    return waitForView(fresh) ? fresh : nullptr;
  }

  static void chooseToolRow(KPFigureView* view, int row) {
    const uint32_t id = find_tool_id_by_name(toolbar_table[row - 1].name);
    ASSERT_NE(id, 0u);
    view->sendCurrentToolAction(id, 0, true);
  }

  // A segment from (100, 200) to (400, 200) and a point on it at (250, 200),
  // made with the mouse.
  static object* pointOnSegment(KPFigureView* view) {
    drawSegment(view, QPoint(100, 200), QPoint(400, 200));
    chooseTool(view, &classe_point);
    click(view, QPoint(250, 200));
    const auto on = objectsOf(view->info(), &classe_ptsur);
    EXPECT_EQ(on.size(), 1u);
    return on.size() == 1 ? on[0] : nullptr;
  }

  // Waits, the mouse still, for the point to go `distance` from where it is.
  static bool runsByItself(const object* p, double distance = 10) {
    const double h0 = p->valeurs[0].h, v0 = p->valeurs[0].v;
    return waitUntil([&] { return std::hypot(p->valeurs[0].h - h0, p->valeurs[0].v - v0) >= distance; });
  }
};

// The Animation tool's gesture (press on the point, pull 40 pixels along
// its segment, release, the mouse left still) in a window made by File >
// New: from the first window, from a window itself made so, and after the
// window it was made from has closed.
TEST_F(EndToEndNewWindow, APulledPointRunsByItselfInAWindowMadeByFileNew) {
  const struct {
    const char* name;
    std::function<KPFigureView*(KPFigureView* first)> make;
  } cases[] = {
      {"made from the first window", [](KPFigureView* first) { return newWithMenu(first); }},
      {"made from a window made by File > New",
       [](KPFigureView* first) {
         KPFigureView* second = newWithMenu(first);
         return second ? newWithMenu(second) : nullptr;
       }},
      {"the window it was made from closed",
       [](KPFigureView* first) {
         KPFigureView* second = newWithMenu(first);
         if (!second) return static_cast<KPFigureView*>(nullptr);
         EXPECT_TRUE(clickMenuItem(menuBarOf(first), QStringLiteral("File"), QStringLiteral("Close")));
         spin(20);
         return waitForView(second) ? second : nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KPFigureView* first = openView();
    ASSERT_NE(first, nullptr);
    KPFigureView* view = c.make(first);
    ASSERT_NE(view, nullptr);
    object* point = pointOnSegment(view);
    ASSERT_NE(point, nullptr);
    chooseToolRow(view, ROW_ANIMATION);
    ASSERT_EQ(interaction_state, STATE_ANIMATION);
    const QImage before = shown(view);

    drag(view, QPoint(250, 200), QPoint(290, 200));
    EXPECT_TRUE(view->figureTimerRunning()) << "the window's timer does not run the animation";
    EXPECT_TRUE(runsByItself(point)) << "the point stands still with the mouse";
    view->grab();
    EXPECT_NE(view->viewImage(), before) << "the view does not show the point moving";

    // A click in the figure stops it.
    click(view, QPoint(450, 400));
    EXPECT_EQ(manipulating, 0);
    closeAll();
  }
}

// A plain click with the Animation tool sets the point off at the slowest
// pace a launch has: no faster than the shortest spring that counts (four
// pixels), and slower than a long pull.
TEST_F(EndToEndNewWindow, APlainClickLaunchesAtTheSlowestPace) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* view = newWithMenu(first);
  ASSERT_NE(view, nullptr);
  object* point = pointOnSegment(view);
  ASSERT_NE(point, nullptr);
  chooseToolRow(view, ROW_ANIMATION);

  auto steps_of = [&](QPoint pull_to) {
    const QPoint at = viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v);
    if (pull_to.isNull())
      click(view, at);
    else
      drag(view, at, at + pull_to);
    const int steps = manipulating ? motion.nb_steps : 0;
    click(view, QPoint(450, 400));
    return steps;
  };
  const int long_pull = steps_of(QPoint(120, 0));
  const int shortest = steps_of(QPoint(4, 0));
  const int plain = steps_of(QPoint());
  ASSERT_GT(long_pull, 0);
  EXPECT_GT(shortest, long_pull);
  EXPECT_GE(plain, shortest) << "a click launches faster than the shortest spring";

  // And it does set off, the mouse still.
  click(view, viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v));
  EXPECT_TRUE(runsByItself(point, 2)) << "a click launches nothing";
}

}  // namespace
