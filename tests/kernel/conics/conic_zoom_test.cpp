// Conics on a device that shows the figure at 150 %, 200 % and 300 % (a
// zoomed view's layers): they are traced in the device's own pixels and
// drawn as wide and as smooth as the lines and circles beside them. Each
// conic is compared with the same curve stroked by the painter from its
// equation, the width a line of its thickness takes there: every pixel
// either inks lies within a pixel of one the other inks, the ink in all is
// the same within 5 %, and the middle of the curve is inked all along.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "conic_fixture.h"
#include "kernel/conics/conic.h"
#include "kernel/conics/conic_draw.h"
#include "kernel/conics/conic_object.h"
#include "kernel/render/colors.h"
#include "kernel/render/display_device.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/tools/draw_feedback.h"
#include "platform/kp_graf_port.h"
#include "platform/support/ink_compare.h"

namespace {

using ink_compare::ink_at;
using ink_compare::stray_pixels;
using ink_compare::total_ink;

constexpr int kW = 480, kH = 360;

// A point of the figure and the way the curve goes there, by a parameter.
using Curve = std::function<QPointF(double)>;

struct ConicCase {
  std::string name;
  Curve at;                      // in figure pixels
  double from, to;               // the parameter's range (past the view for an open curve)
  std::vector<double> defining;  // five parameters of its defining points
  Curve other = nullptr;         // a hyperbola's other branch
  std::vector<double> other_defining = {};
};

// A device of kW x kH pixels that only its port draws on, showing the
// figure from (left, top) at `ratio`, antialiased as a view's layers are.
DisplayDevice* zoomed_device(double ratio, int left, int top) {
  DisplayDevice* dd = dd_create();
  ensure_display_dc(dd);
  dd->bitamapData = static_cast<uint8_t*>(std::calloc(size_t{kW} * kH, 4));
  dd->bitmapContext = KPContext::createBitmapContext(dd->bitamapData, kW, kH, kW * 4);
  dd->dc->fixContext(dd->bitmapContext, {}, {});
  dd->dc->allowsAntialiasing(true);
  dd->ratio = ratio;
  dd->portRect = {left, top, left + static_cast<int32_t>(kW / ratio), top + static_cast<int32_t>(kH / ratio)};
  dd_draw_background(dd);
  return dd;
}

QImage picture_of(const DisplayDevice* dd) {
  return QImage(dd->bitamapData, kW, kH, kW * 4, QImage::Format_RGB32).copy();
}

// The width a line of this thickness takes at the ratio.
double stroke_width(int thickness, double ratio) { return std::floor((2 * thickness + 1) * ratio + 0.5); }

struct ConicZoom : ::testing::Test {
  void SetUp() override {
    init_color_table();
    pixel_pen = PixelPen{};
  }

  // The conic through the case's five points, drawn by the kernel.
  static QImage kernel_picture(const ConicCase& c, double ratio, int left, int top, uint8_t thickness,
                               const dot& style, int16_t* kind) {
    test_conic conic;
    for (int i = 0; i < 5; ++i) {
      const bool other = c.other && i >= 3;
      const QPointF p = other ? c.other(c.other_defining[i - 3]) : c.at(c.defining[i]);
      conic.set(i, p.x(), p.y());
    }
    *kind = conic.compute();
    conic.conic.settings.thickness = thickness;
    DisplayDevice* dd = zoomed_device(ratio, left, top);
    draw_conic_pass(dd, &conic.conic, &style, 0x000000);
    QImage image = picture_of(dd);
    destroy_display_device(dd);
    return image;
  }

  // The same curve stroked by the painter, and the points of its middle.
  static QImage painter_picture(const ConicCase& c, double ratio, int left, int top, double width,
                                std::vector<QPointF>* middle) {
    std::vector<ink_compare::Curve> curves;
    for (const Curve& at : {c.at, c.other}) {
      if (!at) continue;
      curves.push_back({[=](double u) {
                          const QPointF q = at(u);
                          return QPointF((q.x() - left) * ratio, (q.y() - top) * ratio);
                        },
                        c.from, c.to});
    }
    middle->clear();
    return ink_compare::painted_curves(QSize(kW, kH), curves, width, middle);
  }
};

// An ellipse of semi-axes a, b about (cx, cy), turned by theta.
Curve ellipse(double cx, double cy, double a, double b, double theta) {
  return [=](double t) {
    const double x = a * std::cos(t), y = b * std::sin(t);
    return QPointF(cx + x * std::cos(theta) - y * std::sin(theta), cy + x * std::sin(theta) + y * std::cos(theta));
  };
}
// A branch of the hyperbola of semi-axes a, b about (cx, cy), turned by theta.
Curve branch(double cx, double cy, double a, double b, double theta, double side) {
  return [=](double u) {
    const double x = side * a * std::cosh(u), y = b * std::sinh(u);
    return QPointF(cx + x * std::cos(theta) - y * std::sin(theta), cy + x * std::sin(theta) + y * std::cos(theta));
  };
}
// The parabola y = u^2 / (4 f) about its vertex (vx, vy), turned by theta.
Curve parabola(double vx, double vy, double f, double theta) {
  return [=](double u) {
    const double x = u, y = u * u / (4 * f);
    return QPointF(vx + x * std::cos(theta) - y * std::sin(theta), vy + x * std::sin(theta) + y * std::cos(theta));
  };
}

const std::vector<double> kRound = {0.3, 1.5, 2.7, 3.9, 5.1};

TEST_F(ConicZoom, ConicsLookLikeThePaintersCurvesOfTheirEquations) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const std::vector<ConicCase> cases = {
      {"ellipse inside the view", ellipse(80, 60, 55, 32, 0.4), 0, kTurn, kRound},
      {"ellipse across the edges", ellipse(60, 70, 120, 45, -0.25), 0, kTurn, kRound},
      {"flat ellipse", ellipse(75, 55, 60, 7, 0.15), 0, kTurn, kRound},
      {"parabola", parabola(80, 30, 12, 0.2), -300, 300, {-60, -25, 0, 20, 55}},
      {"hyperbola", branch(80, 60, 18, 14, 0.3, 1), -4, 4, {-1.5, -0.5, 0.7}, branch(80, 60, 18, 14, 0.3, -1),
       {-1.0, 1.2}},
  };
  const int16_t kinds[] = {kConicEllipse, kConicEllipse, kConicEllipse, kConicParabola, kConicHyperbola};
  const dot solid{1, 1};
  // The view's corner at the figure's origin, and elsewhere.
  const std::pair<int, int> corners[] = {{0, 0}, {-13, 9}};
  for (size_t n = 0; n < cases.size(); ++n) {
    const ConicCase& c = cases[n];
    for (const double ratio : {1.5, 2.0, 3.0}) {
      for (const int thickness : {0, 1}) {
        for (const auto& [left, top] : corners) {
          const double width = stroke_width(thickness, ratio);
          SCOPED_TRACE(c.name + " at " + std::to_string(ratio) + ", " + std::to_string(width) + " pixels wide, from " +
                       std::to_string(left) + ", " + std::to_string(top));
          int16_t kind = 0;
          const QImage ours = kernel_picture(c, ratio, left, top, static_cast<uint8_t>(thickness), solid, &kind);
          ASSERT_EQ(kind, kinds[n]);
          std::vector<QPointF> middle;
          const QImage painter = painter_picture(c, ratio, left, top, width, &middle);
          const double painter_ink = total_ink(painter), our_ink = total_ink(ours);
          ASSERT_GT(painter_ink, 100);
          EXPECT_EQ(stray_pixels(painter, ours), 0);
          EXPECT_EQ(stray_pixels(ours, painter), 0);
          EXPECT_NEAR(our_ink, painter_ink, 0.05 * painter_ink);
          int gaps = 0;
          for (const QPointF& q : middle) {
            if (q.x() < 1 || q.y() < 1 || q.x() > kW - 1 || q.y() > kH - 1) continue;
            gaps += ink_at(ours, q) < 128;
            EXPECT_GE(ink_at(painter, q), 128);
          }
          EXPECT_EQ(gaps, 0);
        }
      }
    }
  }
}

// The dash of a conic draws no gaps on it, at 100 % as at any zoom: a
// dotted conic is drawn whole, and so is a highlighted one (the background
// colour's pass, then the dashed one in its colour). A dash of no length
// on draws it all in the background colour, as the background pen does.
TEST_F(ConicZoom, ADottedOrHighlightedConicIsDrawnWholeAtZoom) {
  const ConicCase c{"ellipse", ellipse(80, 60, 55, 32, 0.4), 0, 2 * std::numbers::pi, kRound};
  int16_t kind = 0;
  const QImage solid = kernel_picture(c, 2.0, 0, 0, 0, dot{1, 1}, &kind);
  ASSERT_EQ(kind, kConicEllipse);
  ASSERT_GT(total_ink(solid), 500);
  EXPECT_EQ(kernel_picture(c, 2.0, 0, 0, 0, dot{2, 6}, &kind), solid);
  EXPECT_EQ(total_ink(kernel_picture(c, 2.0, 0, 0, 0, dot{0, 4}, &kind)), 0);

  test_conic conic;
  for (int i = 0; i < 5; ++i) conic.set(i, c.at(kRound[i]).x(), c.at(kRound[i]).y());
  ASSERT_EQ(conic.compute(), kConicEllipse);
  conic.conic.settings.Color = 0x000000;
  conic.conic.settings.dot_style = dot{1, 1};
  DisplayDevice* dd = zoomed_device(2.0, 0, 0);
  selection_drawing = 1;
  draw_conic(dd, &conic.conic);
  selection_drawing = 0;
  EXPECT_EQ(picture_of(dd), solid);
  destroy_display_device(dd);
}

}  // namespace
