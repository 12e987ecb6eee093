// End to end: an equation shows its numbers rounded to its decimals, as the
// coordinates and lengths beside it, and integer coefficients only where
// they say the same line to those decimals: the line y = -x + 9.921 reads
// y = -x + 9.92, not y = -x + 10, in a lesson file opened in the window;
// an ellipse's semi-axis of 1.5789 cm reads 1.58.
#include <cmath>
#include <string>

#include "app/support/figure_test.h"

namespace {

class EndToEndEquationDecimals : public FigureTest {
 protected:
  static std::string textOf(const object* o) { return o && o->te && o->te->text ? o->te->text : ""; }
};

TEST_F(EndToEndEquationDecimals, ALineAndAnEllipseReadRightToTheirDecimals) {
  const double semi = 1.5789;
  KPFigureView* view = openFigureAtResolution("decimals.fig", [semi](double) {
    char text[2048];
    std::snprintf(text, sizeof text,
                  "1: Pt, Val: 0 -0\r\ninvisible, \r\n\r\n"
                  "2: Axes, Const: 1, cart, Val: 1 -0 0 1\r\ninvisible, \r\n\r\n"
                  "3: Pt, Val: 0 9.921\r\n\r\n4: Pt, Val: 9.921 -0\r\n\r\n5: Line, Const: 3,  4, \r\n\r\n"
                  "6: Eq/Co, Const: 5,  2, YEGAX_B, cart, Val: -290 -30 0, nA, nP, \r\nNbD:2, FD, WU, \r\n\r\n"
                  "7: Eq/Co, Const: 5,  2, AX_BY_CEG0, cart, Val: -290 -60 0, nA, nP, \r\nNbD:2, FD, WU, \r\n\r\n"
                  "8: Pt, Val: %.15g -0\r\n\r\n9: Pt, Val: %.15g -0\r\n\r\n10: Pt, Val: 0 1\r\n\r\n"
                  "11: Pt, Val: 0 -1\r\n\r\n12: Pt, Val: %.15g %.15g\r\n\r\n"
                  "13: Con, Const: 8,  9,  10,  11,  12, \r\n\r\n"
                  "14: Eq/Co, Const: 13,  2, X2A2PY2B2EG1, cart, Val: -290 -90 0, nA, nP, \r\nNbD:2, FD, WU, \r\n\r\n",
                  semi, -semi, semi * std::cos(1.0), std::sin(1.0));
    return std::string(text);
  });
  ASSERT_NE(view, nullptr);
  const auto equations = objectsOf(view->info(), &classe_equation);
  ASSERT_EQ(equations.size(), 3u);
  EXPECT_EQ(textOf(equations[0]), "y = -x + 9.92");
  EXPECT_EQ(textOf(equations[1]), "1.01x + 1.01y - 10 = 0");
  EXPECT_EQ(textOf(equations[2]), "x\x01/1.58\x01 + y\x01 = 1");
}

}  // namespace
