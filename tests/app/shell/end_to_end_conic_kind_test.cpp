// End to end: the pointer over a conic names its kind, as the conic's
// computation found it: an ellipse, a hyperbola, a parabola.
#include <cmath>
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/tools/designation.h"

namespace {

class EndToEndConicKind : public FigureTest {};

TEST_F(EndToEndConicKind, ThePointerNamesTheKindOfTheConicUnderIt) {
  // Five points on each curve (figure pixels, v down), the conic through
  // them, and a point of the curve that is none of them.
  struct Curve {
    std::vector<std::pair<double, double>> defining;
    std::pair<double, double> over;
    std::string kind;
  };
  auto ellipse = [](double t) { return std::make_pair(-150 + 80 * std::cos(t), 40 * std::sin(t)); };
  auto hyperbola = [](double u, int branch) {
    return std::make_pair(150 + branch * 40 * std::cosh(u), 60 * std::sinh(u));
  };
  auto parabola = [](double t) { return std::make_pair(t, 120 + t * t / 80); };
  const std::vector<Curve> curves = {
      {{ellipse(0.3), ellipse(1.5), ellipse(2.6), ellipse(4), ellipse(5.2)}, ellipse(0), "ellipse"},
      {{hyperbola(-1, 1), hyperbola(0.2, 1), hyperbola(1, 1), hyperbola(-0.5, -1), hyperbola(0.7, -1)},
       hyperbola(-0.4, 1),
       "hyperbola"},
      {{parabola(-60), parabola(-30), parabola(0), parabola(30), parabola(60)}, parabola(-45), "parabola"},
  };
  KPFigureView* view = openFigure("kinds.fig", [&](const Placer& at) {
    std::string text;
    int n = 0;
    for (const Curve& c : curves) {
      const int first = n + 1;
      for (const auto& p : c.defining) text += std::to_string(++n) + ": Pt, " + at(p.first, p.second) + "\r\n\r\n";
      text += std::to_string(++n) + ": Con, Const: ";
      for (int i = 0; i < 5; ++i) text += std::to_string(first + i) + ",  ";
      text += "\r\n\r\n";
    }
    return text;
  });
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(objectsOf(view->info(), &classe_conic).size(), 3u);
  pickFromPalette(kPointerTool);
  for (const Curve& c : curves) {
    SCOPED_TRACE(c.kind);
    const QPoint over = viewPointOf(view, c.over.first, c.over.second);
    moveTo(view, over + QPoint(1, 0));
    moveTo(view, over);
    EXPECT_EQ(shown_designation_text(), c.kind);
  }
}

}  // namespace
