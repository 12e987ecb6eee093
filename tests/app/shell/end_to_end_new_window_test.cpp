// End to end: a window made by File > New animates as the first window of
// the program does. The window system tells the new window it is active
// before it tells the window the menu was clicked in that it is not (Qt's
// order): the first window's news must not stop the new window's timer,
// which runs the animation once the mouse stands still. A window made so,
// where a point was traced and then the window enlarged, shows what Undo,
// Redo and Cut take away, over the whole of its sheet.
//
// Tools are chosen here the way a palette button chooses them, without a
// click on the palette: offscreen, a click on the palette takes the
// activation and gives it back, which a window manager never does (the
// palette is a tool window), and that round trip would hide the fault.
#include <QMenuBar>
#include <QTest>
#include <QWheelEvent>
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

// A plain click with the Animation tool sets the point off without a
// spring: it goes its way in 50 steps, as fast as the longest pulls, and the
// shortest spring that counts (four pixels) still goes the slowest.
TEST_F(EndToEndNewWindow, APlainClickLaunchesInFiftySteps) {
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
  EXPECT_EQ(plain, 50) << "a click launches at another pace than a launch without a spring";

  // And it does set off, the mouse still.
  click(view, viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v));
  EXPECT_TRUE(runsByItself(point, 2)) << "a click launches nothing";
}

// Trace On/Off used on a point and the Animation tool tried in a window
// made by File > New, then the window enlarged (the 1100 x 800 does
// not fit the test's screen of 800 x 600: the window starts smaller and
// grows as far as the screen lets it): five points made where only the
// larger window reaches, Edit > Undo and Redo from the menu, Ctrl+Z, and a
// segment cut with Ctrl+X leave the sheet as the figure is, and a point
// traced there leaves its trace.
TEST_F(EndToEndNewWindow, AnEnlargedWindowWithTracesShowsWhatUndoAndCutTakeAway) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* view = newWithMenu(first);
  ASSERT_NE(view, nullptr);
  QWidget* window = view->window();
  window->resize(480, 360);
  ASSERT_TRUE(waitUntil([&] { return view->width() < 480; }));
  spin(20);
  const QSize first_size = view->size();

  // A new figure may hold points of its own (an origin).
  const size_t own = objectsOf(view->info(), &classe_point).size();
  auto points = [&] { return objectsOf(view->info(), &classe_point).size() - own; };
  chooseTool(view, &classe_point);
  click(view, QPoint(150, 150));
  ASSERT_EQ(points(), 1u);
  object* traced = objectsOf(view->info(), &classe_point).back();
  chooseToolRow(view, ROW_TRACE);
  click(view, QPoint(150, 150));
  ASSERT_TRUE(traced->settings.marked) << "Trace On/Off did not take the point";
  chooseToolRow(view, ROW_ANIMATION);
  drag(view, QPoint(150, 150), QPoint(180, 160));
  EXPECT_TRUE(runsByItself(traced, 12)) << "the traced point does not set off";
  click(view, QPoint(400, 300));
  ASSERT_EQ(manipulating, 0);
  chooseTool(view, nullptr);

  window->resize(1100, 800);
  ASSERT_TRUE(waitUntil([&] { return view->width() >= first_size.width() + 240; }));
  spin(20);
  ASSERT_GE(view->height(), first_size.height() + 120);
  EXPECT_GT(inkNear(shown(view), QPoint(150, 150), 1), 0) << "the trace made before the window grew is gone";

  // Five points where the window reaches only once enlarged.
  const int x0 = first_size.width() + 20, y0 = first_size.height() + 20;
  const QPoint made[] = {{x0, y0}, {x0 + 50, y0 + 30}, {x0 + 100, y0 + 10}, {x0 + 150, y0 + 40}, {x0 + 200, y0 + 20}};
  chooseTool(view, &classe_point);
  for (QPoint p : made) click(view, p);
  chooseTool(view, nullptr);
  ASSERT_EQ(points(), 6u);
  const QPoint last = made[4];
  ASSERT_GT(inkNear(shown(view), last), 0);

  auto ink_after = [&](const char* item) {
    EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Edit"), QString::fromLatin1(item))) << item;
    spin(20);
    view->grab();
    return inkNear(view->viewImage(), last);
  };
  EXPECT_EQ(ink_after("Undo"), 0) << "Edit > Undo leaves the last point drawn";
  EXPECT_EQ(points(), 5u);
  EXPECT_GT(inkNear(view->viewImage(), made[0]), 0) << "Undo took away a point it should have left";
  EXPECT_GT(ink_after("Redo"), 0) << "Edit > Redo does not show the point again";
  EXPECT_EQ(points(), 6u);

  // The keys, as a user types them in the window.
  window->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  spin(20);
  EXPECT_EQ(points(), 5u) << "Ctrl+Z took nothing back";
  view->grab();
  EXPECT_EQ(inkNear(view->viewImage(), last), 0) << "Ctrl+Z leaves the last point drawn";

  const QPoint from(x0, 60), to(x0 + 200, 60);
  drawSegment(view, from, to);
  const QPoint middle = (from + to) / 2;
  ASSERT_GT(inkNear(shown(view), middle), 0);
  click(view, middle);
  QTest::keyClick(window, Qt::Key_X, Qt::ControlModifier);
  spin(20);
  EXPECT_TRUE(objectsOf(view->info(), &classe_segment).empty()) << "Ctrl+X did not cut the segment";
  view->grab();
  EXPECT_EQ(inkNear(view->viewImage(), middle), 0) << "the cut segment stays drawn";

  // A point traced there and dragged leaves its trace where it went by:
  // each step of the drag is waited for until the point stands there.
  chooseToolRow(view, ROW_TRACE);
  click(view, made[0]);
  const object* moved = objectsOf(view->info(), &classe_point)[own + 1];
  ASSERT_TRUE(moved->settings.marked);
  chooseTool(view, nullptr);
  moveTo(view, made[0]);
  QTest::mousePress(view, Qt::LeftButton, {}, made[0]);
  spin(20);
  const QPoint step(0, 16);
  for (int i = 1; i <= 5; ++i) {
    const QPoint p = made[0] + step * i;
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_TRUE(waitUntil([&] { return viewPointOf(view, moved->valeurs[0].h, moved->valeurs[0].v) == p; }, 5000));
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, made[0] + step * 5, 10);
  spin(20);
  const QImage traces = shown(view);
  for (int i = 1; i <= 3; ++i)
    EXPECT_GT(inkNear(traces, made[0] + step * i, 1), 0) << "no trace where the window grew, step " << i;
}

// The sheet of a figure with a traced point scrolled with the wheel, then
// Edit > Undo: the scroll gave the figure a new trace layer, which the undo
// copy takes too instead of keeping the one freed (drawn from after the
// Undo, freed again with the window). The figure shown is the one undone,
// the traced point still leaves its trace, and the window closes cleanly.
TEST_F(EndToEndNewWindow, UndoAfterScrollingATracedFigure) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* view = newWithMenu(first);
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_point);
  click(view, QPoint(150, 150));
  object* traced = objectsOf(view->info(), &classe_point).back();
  chooseToolRow(view, ROW_TRACE);
  click(view, QPoint(150, 150));
  ASSERT_TRUE(traced->settings.marked);
  chooseTool(view, &classe_point);
  click(view, QPoint(300, 150));
  chooseTool(view, nullptr);

  QWheelEvent away(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &away);
  spin(20);
  const object* made = objectsOf(view->info(), &classe_point).back();
  const QPoint second = viewPointOf(view, made->valeurs[0].h, made->valeurs[0].v);
  ASSERT_NE(second, QPoint(300, 150)) << "the wheel did not scroll";
  ASSERT_GT(inkNear(shown(view), second), 0);

  ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Edit"), QStringLiteral("Undo")));
  spin(20);
  view->grab();
  EXPECT_EQ(inkNear(view->viewImage(), second), 0) << "Undo leaves the second point drawn";

  kelvo_win_info* shown_figure = view->info();
  traced = objectsOf(shown_figure, &classe_point).back();
  ASSERT_TRUE(traced->settings.marked);
  ASSERT_NE(shown_figure->trace_device, nullptr) << "the figure undone lost its trace layer";
  const QPoint from = viewPointOf(view, traced->valeurs[0].h, traced->valeurs[0].v);
  drag(view, from, from + QPoint(0, 100));
  EXPECT_GT(inkNear(shown(view), from + QPoint(0, 50), 3), 0) << "no trace after the Undo";

  EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Close")));
  spin(20);
}

}  // namespace
