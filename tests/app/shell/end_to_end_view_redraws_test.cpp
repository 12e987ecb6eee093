// What a window's figure costs to show as the user changes the window: a
// resize and a step of the zoom draw the whole figure once, a click on the
// zoom control that changes nothing draws it not at all, and what is shown
// is the figure as a fresh full redraw shows it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/render/drawing_passes.h"

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ViewRedraws : public FigureTest {
 protected:
  // A window with a segment and a circle, the pointer tool chosen and the
  // pointer away from the objects; every paint asked so far is done.
  KPFigureView* figureWindow() {
    KPFigureView* view = openSegmentAndCircle();
    if (!view) return nullptr;
    moveTo(view, QPoint(5, 5));
    spin(50);
    return view;
  }

  // The full redraws of the figure that `action` costs, up to the paint that
  // shows it (when `painted`) and the events it leaves.
  static uint64_t drawsOf(KPFigureView* view, const std::function<void()>& action, bool painted = true) {
    PaintCounter counter(view);
    const uint64_t before = figure_redraw_count();
    action();
    if (painted) EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; })) << "no paint";
    spin(100);
    return figure_redraw_count() - before;
  }

  // The view as a full redraw of its figure shows it.
  static QImage redrawn(KPFigureView* view) {
    PaintCounter counter(view);
    view->invalidateFigure();
    waitUntil([&] { return counter.paints > 0; });
    return view->viewImage();
  }

};

}  // namespace

// At 100 %, 150 % and 200 %, a window made a pixel wider or narrower, or
// taller, draws its figure once and shows it as a full redraw does.
TEST_F(ViewRedraws, AResizeDrawsTheFigureOnce) {
  KPFigureView* view = figureWindow();
  ASSERT_NE(view, nullptr);
  KPFigureWindow* window = view->figureWindow();
  QSlider* zoom = window->zoomControl();
  for (const int position : {0, 33, 50}) {
    zoom->setValue(position);
    spin(50);
    SCOPED_TRACE(window->zoomPercent()->text().toStdString());
    for (const QSize change : {QSize(1, 0), QSize(-1, 0), QSize(0, 1), QSize(0, -1), QSize(-40, -30), QSize(40, 30)}) {
      SCOPED_TRACE(testing::Message() << change.width() << "," << change.height());
      const QSize before = view->size();
      EXPECT_EQ(drawsOf(view, [&] { window->resize(window->size() + change); }), 1u);
      ASSERT_EQ(view->size(), before + change);
      const QImage shown = view->viewImage();
      EXPECT_EQ(shown, redrawn(view));
    }
  }
}

// A step of the zoom control with its keys draws the figure once; a click on
// its knob that leaves it where it was draws nothing.
TEST_F(ViewRedraws, AZoomStepDrawsOnceAndAStillClickNotAtAll) {
  KPFigureView* view = figureWindow();
  ASSERT_NE(view, nullptr);
  QSlider* zoom = view->figureWindow()->zoomControl();
  zoom->setFocus();
  spin(50);
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_Left, Qt::Key_Home}) {
    const int position = zoom->value();
    EXPECT_EQ(drawsOf(view, [&] { QTest::keyClick(zoom, key); }), 1u) << "from " << position;
    ASSERT_NE(zoom->value(), position);
    EXPECT_EQ(view->viewImage(), redrawn(view));
  }
  // The knob clicked where it stands, with the focus in the figure first.
  view->setFocus();
  spin(50);
  const int position = zoom->value();
  const QPoint at = sliderPart(zoom, QStyle::SC_SliderHandle, position).center();
  EXPECT_EQ(drawsOf(
                view,
                [&] {
                  QTest::mousePress(zoom, Qt::LeftButton, {}, at);
                  QTest::mouseRelease(zoom, Qt::LeftButton, {}, at, 20);
                },
                false),
            0u);
  EXPECT_EQ(zoom->value(), position);
}
