// An ellipse, a parabola and a hyperbola in a window zoomed to 152 %, 200 %
// and 303 % (the control's positions next to 150 % and 300 %) as a user
// zooms it, with the window's zoom control: each is
// drawn as wide and as smooth as the painter strokes the same curve from
// its equation, the width a line takes at that zoom, in the window and in
// the picture File > Export writes.
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/conics/conic.h"
#include "kernel/conics/conic_object.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "platform/kp_graf_port.h"
#include "platform/support/ink_compare.h"

namespace {

using ink_compare::ink_at;
using ink_compare::stray_pixels;
using ink_compare::total_ink;

// A curve by a parameter, in figure pixels about the figure's origin.
struct Curve {
  std::function<QPointF(double)> at;
  double from, to;
  std::vector<double> defining;  // the parameters of its defining points on it (none: a conic's other branch)
};

class EndToEndConicZoom : public FigureTest {
 protected:
  // Each curve's five defining points, hidden (the curves alone show), and
  // the conic through them.
  KPFigureView* openConics(const std::vector<Curve>& curves) {
    return openFigure("conics.fig", [&](const Placer& at) {
      std::string text;
      int n = 0;
      for (const Curve& c : curves) {
        if (c.defining.empty()) continue;
        const int first = n + 1;
        for (const double u : c.defining) {
          const QPointF p = c.at(u);
          text += std::to_string(++n) + ": Pt, " + at(p.x(), p.y()) + "\r\ninvisible, \r\n\r\n";
        }
        text += std::to_string(++n) + ": Con, Const: ";
        for (int i = 0; i < 5; ++i) text += std::to_string(first + i) + ",  ";
        text += "\r\n\r\n";
      }
      return text;
    });
  }

  // Each pixel's darkness (the darkest of its channels) as grey: the
  // conics' colour does not matter.
  static QImage darkness(const QImage& image, QRect within) {
    QImage out(within.size(), QImage::Format_RGB32);
    for (int y = 0; y < within.height(); ++y)
      for (int x = 0; x < within.width(); ++x) {
        const QRgb c = image.pixel(within.left() + x, within.top() + y);
        const int v = std::min({qRed(c), qGreen(c), qBlue(c)});
        out.setPixel(x, y, qRgb(v, v, v));
      }
    return out;
  }

  // The picture looks like the painter's curves, away from the view's
  // border (the scroll bars' corner).
  static void expectLikeThePainters(const QImage& picture, const std::vector<Curve>& curves, QPointF origin,
                                    double zoom, const char* what) {
    SCOPED_TRACE(what);
    const QRect within = picture.rect().adjusted(4, 4, -24, -24);
    const double width = std::floor(zoom + 0.5);  // a thin line's at this zoom
    std::vector<ink_compare::Curve> in_view;
    for (const Curve& c : curves)
      in_view.push_back({[=](double u) { return (c.at(u) + origin) * zoom; }, c.from, c.to});
    std::vector<QPointF> middle;
    const QImage full = ink_compare::painted_curves(picture.size(), in_view, width, &middle);
    const QImage ours = darkness(picture, within), theirs = darkness(full, within);
    const double their_ink = total_ink(theirs);
    ASSERT_GT(their_ink, 500);
    EXPECT_EQ(stray_pixels(ours, theirs), 0);
    EXPECT_EQ(stray_pixels(theirs, ours), 0);
    EXPECT_NEAR(total_ink(ours), their_ink, 0.05 * their_ink);
    int gaps = 0;
    for (const QPointF& q : middle) {
      const QPointF r = q - within.topLeft();
      if (r.x() < 1 || r.y() < 1 || r.x() > within.width() - 1 || r.y() > within.height() - 1) continue;
      gaps += ink_at(ours, r) < 128;
    }
    EXPECT_EQ(gaps, 0);
  }
};

TEST_F(EndToEndConicZoom, ConicsAreDrawnAsWideAndSmoothAsThePaintersCurvesAtEachZoomAndInTheExport) {
  const double turn = 2 * std::numbers::pi;
  const std::vector<Curve> curves = {
      // An ellipse of semi-axes 70 and 34 turned by 0.3.
      {[](double t) {
         const double x = 70 * std::cos(t), y = 34 * std::sin(t);
         return QPointF(-30 + x * std::cos(0.3) - y * std::sin(0.3), -10 + x * std::sin(0.3) + y * std::cos(0.3));
       },
       0, turn, {0.3, 1.5, 2.7, 3.9, 5.1}},
      // A parabola opening downwards from its vertex.
      {[](double u) { return QPointF(20 + u, 30 + u * u / 40); }, -400, 400, {-50, -20, 0, 25, 60}},
      // A hyperbola through five points of one branch, and its other branch.
      {[](double u) { return QPointF(-60 + 18 * std::cosh(u), 40 + 15 * std::sinh(u)); }, -5, 5, {-1.4, -0.6, 0, 0.5, 1.2}},
      {[](double u) { return QPointF(-60 - 18 * std::cosh(u), 40 + 15 * std::sinh(u)); }, -5, 5, {}},
  };
  KPFigureView* view = openConics(curves);
  ASSERT_NE(view, nullptr);
  const auto conics = objectsOf(view->info(), &classe_conic);
  ASSERT_EQ(conics.size(), 3u);
  EXPECT_EQ(conic_stored_kind(conics[0]->valeurs), kConicEllipse);
  EXPECT_EQ(conic_stored_kind(conics[1]->valeurs), kConicParabola);
  const int16_t hyperbola = conic_stored_kind(conics[2]->valeurs);
  EXPECT_TRUE(hyperbola == kConicHyperbola || hyperbola == kConicRectHyperbola);
  // The curves drawn are those of the conics' equations.
  for (size_t i = 0; i < conics.size(); ++i) {
    conic_load_equation(conics[i]->valeurs);
    for (const double u : {curves[i].defining[0] + 0.05, curves[i].defining[2] + 0.1}) {
      const QPointF q = curves[i].at(u);
      const double gx = conic_a * q.x() + conic_b * q.y() + conic_d, gy = conic_b * q.x() + conic_c * q.y() + conic_e;
      EXPECT_LT(std::fabs(conic_value_at(q.x(), q.y())) / (2 * std::hypot(gx, gy)), 0.01);
    }
  }

  for (const char* percent : {"152 %", "200 %", "303 %"}) {
    ASSERT_TRUE(zoomTo(view, QString::fromUtf8(percent)));
    const double zoom = view->scale();
    // The figure's origin in the view, at 100 %.
    const QPoint origin = viewPointOf(view, 0, 0);
    expectLikeThePainters(shown(view), curves, origin, zoom, percent);
    if (std::string(percent) != "303 %") continue;
    // File > Export: the picture is the figure as shown, its strokes drawn
    // by the painter.
    const QImage exported = exportedPicture(view, QStringLiteral("conics.png"));
    ASSERT_FALSE(exported.isNull());
    expectLikeThePainters(exported, curves, origin, zoom, "exported at 303 %");
  }
}

// Thick conics at 100 % are written straight into the view's pixels, pixel
// for pixel as the painter strokes them: the window shows the same picture
// as when the painter draws every stroke.
TEST_F(EndToEndConicZoom, ThickConicsAtFullSizeAreThePaintersPixels) {
  const double turn = 2 * std::numbers::pi;
  const std::vector<Curve> curves = {
      {[](double t) { return QPointF(-30 + 150 * std::cos(t), -10 + 90 * std::sin(t)); }, 0, turn,
       {0.3, 1.5, 2.7, 3.9, 5.1}},
      {[](double u) { return QPointF(20 + u, 30 + u * u / 60); }, -400, 400, {-50, -20, 0, 25, 60}},
      {[](double u) { return QPointF(-60 + 18 * std::cosh(u), 40 + 15 * std::sinh(u)); }, -5, 5,
       {-1.4, -0.6, 0, 0.5, 1.2}},
  };
  KPFigureView* view = openConics(curves);
  ASSERT_NE(view, nullptr);
  const auto conics = objectsOf(view->info(), &classe_conic);
  ASSERT_EQ(conics.size(), 3u);
  for (const int thickness : {1, 2}) {
    SCOPED_TRACE(thickness);
    for (object* conic : conics) conic->settings.thickness = static_cast<uint8_t>(thickness);
    const QImage ours = shown(view).copy();
    QImage painters;
    {
      const KPPainterStrokes painter;
      painters = shown(view).copy();
    }
    ASSERT_EQ(ours.size(), painters.size());
    int differing = 0, ink = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x) {
        differing += ours.pixel(x, y) != painters.pixel(x, y);
        ink += qGray(ours.pixel(x, y)) < 128;
      }
    EXPECT_GT(ink, 3000);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
