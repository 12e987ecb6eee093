// A figure zoomed to 200 % as a user zooms it, with the window's zoom
// control: its lines and circles show two pixels wide all round, follow a
// drag of the circle's centre, and File > Export draws its picture's
// strokes through the painter (the view writes them itself, with edge
// pixels of its own).
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/document/kp_document.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "platform/kp_files.h"

namespace {

class EndToEndWideStrokes : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    closeAll();
    FigureTest::TearDown();
  }

  // The ink (in whole pixels: the part of each pixel the stroke covers)
  // along `count` pixels from `from` by `step`, the strokes being blue or
  // green or black on white.
  static double inkAlong(const QImage& image, QPoint from, QPoint step, int count) {
    double ink = 0;
    for (int i = 0; i < count; ++i) {
      const QPoint p = from + step * i;
      if (image.rect().contains(p)) ink += (255 - qRed(image.pixel(p))) / 255.0;
    }
    return ink;
  }

  // The circle's stroke across its rightmost point and where it slants,
  // at the view's scale `zoom` (its left half lies out of the view at 200 %).
  // The pixel of the view (and of its picture) at (h, v) of the figure, at
  // the view's scale `zoom` (viewPointOf gives the place at 100 %).
  static QPoint pixelOf(KPFigureView* view, double h, double v, double zoom) {
    const QPoint p = viewPointOf(view, h, v);
    return QPoint(static_cast<int>(std::lround(p.x() * zoom)), static_cast<int>(std::lround(p.y() * zoom)));
  }
  static QPoint rightmost(KPFigureView* view, const object* circle, double zoom) {
    return pixelOf(view, circle->valeurs[0].h, circle->valeurs[0].v, zoom) +
           QPoint(static_cast<int>(std::lround(circle->valeurs[1].info.rayon * zoom)), 0);
  }
  static void expectCircleWidth(const QImage& image, KPFigureView* view, const object* circle, double zoom,
                                double width, const char* when) {
    SCOPED_TRACE(when);
    const QPoint c = pixelOf(view, circle->valeurs[0].h, circle->valeurs[0].v, zoom);
    const int r = rightmost(view, circle, zoom).x() - c.x();
    EXPECT_NEAR(inkAlong(image, c + QPoint(r - 6, 0), QPoint(1, 0), 13), width, 0.3);
    // Where the stroke slants (its centre 3/5 of the radius higher): wider
    // along the row by as much.
    const int up = r * 3 / 5;
    const double across = std::sqrt(double(r) * r - double(up) * up);
    EXPECT_NEAR(inkAlong(image, c + QPoint(static_cast<int>(across) - 7, -up), QPoint(1, 0), 15), width * r / across,
                0.35);
    // Nothing between the stroke and the centre.
    EXPECT_EQ(inkAlong(image, c + QPoint(4, 0), QPoint(1, 0), r - 12), 0);
  }
};

TEST_F(EndToEndWideStrokes, AtTwiceTheSizeStrokesAreTwoPixelsWideAndFollowADrag) {
  KPFigureView* view = openSegmentAndCircle(40);
  ASSERT_NE(view, nullptr);
  const auto circles = objectsOf(view->info(), &classe_cercle);
  ASSERT_EQ(circles.size(), 1u);
  const object* circle = circles[0];
  expectCircleWidth(shown(view), view, circle, 1, 1, "at 100 %");

  ASSERT_TRUE(zoomTo(view, QStringLiteral("200 %")));
  const QImage zoomed = shown(view);
  expectCircleWidth(zoomed, view, circle, 2, 2, "at 200 %");
  // The segment from (100, 100) to (220, 160) of the view at 100 %, near
  // its second end (its middle lies out of the view now): two pixels wide,
  // measured along the view's columns.
  const auto segments = objectsOf(view->info(), &classe_segment);
  ASSERT_EQ(segments.size(), 1u);
  const valeur* ends = segments[0]->valeurs;
  const QPoint p = pixelOf(view, ends[0].h + (ends[1].h - ends[0].h) * 0.9, ends[0].v + (ends[1].v - ends[0].v) * 0.9, 2);
  ASSERT_TRUE(zoomed.rect().contains(p));
  const double slope = 60.0 / 120.0;
  EXPECT_NEAR(inkAlong(zoomed, p - QPoint(0, 6), QPoint(0, 1), 13), 2 * std::sqrt(1 + slope * slope), 0.3);

  // The circle dragged by its stroke (its centre lies out of the view
  // now): it is drawn where it went, as wide.
  const QPoint from = rightmost(view, circle, 2);
  ASSERT_TRUE(zoomed.rect().contains(from));
  drag(view, from, from + QPoint(30, 24));
  const QImage moved = shown(view);
  EXPECT_NE(rightmost(view, circle, 2), from);
  expectCircleWidth(moved, view, circle, 2, 2, "after the drag");

  // File > Export: the picture is the figure as shown, its strokes drawn by
  // the painter, so that edge pixels differ from the view's but not the ink.
  const QImage exported = exportedPicture(view, QStringLiteral("zoomed.png"));
  ASSERT_FALSE(exported.isNull());
  const QImage again = shown(view);
  expectCircleWidth(exported, view, circle, 2, 2, "exported");
  const QRect around = again.rect().intersected(exported.rect()).adjusted(0, 0, -20, -20);  // not the scroll bars' corner
  int differing = 0;
  double view_ink = 0, exported_ink = 0;
  for (int y = around.top(); y <= around.bottom(); ++y) {
    view_ink += inkAlong(again, QPoint(around.left(), y), QPoint(1, 0), around.width());
    exported_ink += inkAlong(exported, QPoint(around.left(), y), QPoint(1, 0), around.width());
    for (int x = around.left(); x <= around.right(); ++x)
      if (again.rect().contains(x, y) && exported.rect().contains(x, y))
        differing += (again.pixel(x, y) & 0xFFFFFF) != (exported.pixel(x, y) & 0xFFFFFF);
  }
  EXPECT_GT(differing, 0) << "the exported strokes are the view's own";
  EXPECT_NEAR(exported_ink, view_ink, 0.05 * view_ink);
}

}  // namespace
