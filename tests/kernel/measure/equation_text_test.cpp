// Equation texts: the worked examples, texts read back by an independent
// parser and checked at points known to lie on their curves, the locus fit
// against exact null spaces (tests/data/equations, made with sympy), and
// the rational approximation against exact fractions.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/conics/conic.h"
#include "kernel/files/text_convert.h"
#include "kernel/measure/equation_text.h"
#include "kernel/model/geometry_fixture.h"
#include "kernel/model/units.h"
#include "kernel/objects/locus_engine.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/handler_helpers.h"

namespace {

// Checks the kernel's equation texts for lines, circles, conics and loci in three ways: exact
// strings for hand-worked cases, a small recursive-descent reader that evaluates a text as lhs -
// rhs at points known to lie on the curve, and a comparison of the locus fit and the rational
// approximation with reference data read from a file. The fixture replaces a few kernel_strings
// rows before each test and restores them afterwards, and it fixes the decimal separator and the
// pixel scale used to convert every centimetre coordinate. Some helpers build equation objects on
// a frame, and others call the writers directly. The direct writers fill the shared equation_text
// buffer, so each helper clears it first and copies it out straight after.
constexpr double kPi = 3.14159265358979323846;

// Reads an equation text as lhs - rhs at a point. Exponent bytes raise the
// factor before them; juxtaposed factors multiply; r and t are the polar
// radius and angle; an angle may carry the unit "rd" or the degree byte.
class equation_reader {
 public:
  // The polar values are fixed at construction: r comes from hypot and t from atan2, so t lies in
  // [-pi, pi].
  equation_reader(const std::string& text, double x, double y)
      : s_(text), x_(x), y_(y), r_(std::hypot(x, y)), t_(std::atan2(y, x)) {}

  // This succeeds only when the text is an expression, a single '=', another expression and
  // nothing after. Any parse error on either side clears ok_, so a garbled text fails instead of
  // returning a partial value.
  bool value(double* out) {
    const double lhs = expr();
    skip();
    // Stopping on any byte other than '=' fails, and so does running out of text with no '=' at
    // all.
    if (at_ != s_.size() && s_[at_] != '=') return false;
    if (at_ == s_.size()) return false;
    ++at_;
    const double rhs = expr();
    skip();
    *out = lhs - rhs;
    return ok_ && at_ == s_.size();
  }

 private:
  void skip() {
    while (at_ < s_.size() && s_[at_] == ' ') ++at_;
  }
  char peek() {
    skip();
    return at_ < s_.size() ? s_[at_] : '\0';
  }
  bool starts_factor(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'x' || c == 'y' || c == 'r' || c == 't' || c == '(' ||
           c == 'c' || c == 's';
  }
  // Builds a sum of terms with at most one leading sign, so in 'y =  - 2 x' the right side gets
  // -2x through the leading-sign branch.
  double expr() {
    double v = 0;
    char op = '+';
    if (peek() == '-' || peek() == '+') op = s_[at_++];
    for (;;) {
      const double t = term();
      v = op == '+' ? v + t : v - t;
      const char c = peek();
      if (c != '+' && c != '-') return v;
      op = c;
      ++at_;
    }
  }
  // Handles products: explicit '*' and '/', or juxtaposition when the next non-space byte can
  // begin a factor, so '2x', '2 xy' and '4r*cos(t)' all parse. Evaluation runs left to right, so
  // 'x/2 y' is (x/2)*y.
  double term() {
    double v = factor();
    for (;;) {
      const char c = peek();
      if (c == '*') {
        ++at_;
        v *= factor();
      } else if (c == '/') {
        ++at_;
        v /= factor();
      } else if (starts_factor(c)) {
        v *= factor();
      } else {
        return v;
      }
    }
  }
  double factor() {
    double v = primary();
    // The exponent byte must follow the primary with no space between them, because s_ is read
    // directly here and not through peek. Byte k raises to the power k + 1, so byte 1 squares: x =
    // 3 gives 9.
    if (at_ < s_.size() && s_[at_] >= 1 && s_[at_] <= 9) v = std::pow(v, s_[at_++] + 1);
    return v;
  }
  // A unary minus binds to one whole factor including its exponent, so a minus before x squared
  // gives -(x^2), not (-x)^2.
  double primary() {
    const char c = peek();
    if (c == '-') {
      ++at_;
      return -factor();
    }
    if (c == '(') {
      ++at_;
      const double v = expr();
      // A missing ')' marks failure but still returns the inner value, so parsing can go on to the
      // end.
      if (peek() != ')') ok_ = false;
      else ++at_;
      return v;
    }
    // 'c' and 's' are in starts_factor so that a cos or sin written by juxtaposition, as in
    // '2cos(t)', reaches this branch. The argument is one factor, usually a parenthesised
    // expression.
    if (s_.compare(at_, 3, "cos") == 0 || s_.compare(at_, 3, "sin") == 0) {
      const bool cosine = s_[at_] == 'c';
      at_ += 3;
      const double a = factor();
      return cosine ? std::cos(a) : std::sin(a);
    }
    if (c == 'x' || c == 'y' || c == 'r' || c == 't') {
      ++at_;
      return c == 'x' ? x_ : c == 'y' ? y_ : c == 'r' ? r_ : t_;
    }
    const std::size_t start = at_;
    while (at_ < s_.size() && ((s_[at_] >= '0' && s_[at_] <= '9') || s_[at_] == '.')) ++at_;
    // No digits here means an unexpected byte. Failure is recorded and one byte is consumed, so
    // the callers' loops always advance and end.
    if (start == at_) {
      ok_ = false;
      ++at_;
      return 0;
    }
    double v = std::strtod(s_.substr(start, at_ - start).c_str(), nullptr);
    // A number may carry an angle unit: 'rd' leaves it in radians, while the degree byte converts
    // it, so 90 followed by that byte gives pi/2.
    if (s_.compare(at_, 2, "rd") == 0) at_ += 2;
    else if (at_ < s_.size() && s_[at_] == '\xFB') ++at_, v *= kPi / 180;
    return v;
  }

  std::string s_;
  std::size_t at_ = 0;
  double x_, y_, r_, t_;
  bool ok_ = true;
};

// The value stays NAN unless value() succeeds, so a text that fails to parse is reported with its
// text and then fails any nearness check too.
double residual(const std::string& text, double x, double y) {
  equation_reader reader(text, x, y);
  double v = NAN;
  EXPECT_TRUE(reader.value(&v)) << text;
  return v;
}

// Coefficients of a polynomial text of degree up to 2 read back at points.
std::vector<double> quadratic_coefficients(const std::string& text) {
  // Takes f = A x^2 + B xy + C y^2 + D x + E y + F. Then f(1,0) + f(-1,0) = 2A + 2F and f(1,0) -
  // f(-1,0) = 2D, likewise for y, and f(1,1) = A + B + C + D + E + F yields B. The result is exact
  // only for degree at most 2 and comes in the order A, B, C, D, E, F.
  const double f00 = residual(text, 0, 0);
  const double fp0 = residual(text, 1, 0), fm0 = residual(text, -1, 0);
  const double f0p = residual(text, 0, 1), f0m = residual(text, 0, -1), f11 = residual(text, 1, 1);
  const double A = (fp0 + fm0) / 2 - f00, D = (fp0 - fm0) / 2;
  const double C = (f0p + f0m) / 2 - f00, E = (f0p - f0m) / 2;
  return {A, f11 - A - C - D - E - f00, C, D, E, f00};
}

// Takes the gcd of the rounded absolute values. std::gcd(0, v) is v, so zeros are skipped, and an
// all-zero vector gives 0; {4, -6, 2} gives 2.
int64_t gcd_of(const std::vector<double>& c) {
  int64_t g = 0;
  for (double v : c) g = std::gcd(g, static_cast<int64_t>(std::llround(std::fabs(v))));
  return g;
}

// Pairs each kernel_strings row that the expected strings depend on with its replacement text; the
// indices are kept as text and converted with atoi.
const char* const kRows[][2] = {{"276", "r"}, {"277", "t"}, {"278", "no equation"}, {"279", "line at infinity"},
                                {"280", "infinite radius"}, {"306", "?"}, {"352", " and "}};

class EquationTexts : public GeometryTest {
 protected:
  // Each row is saved before it is replaced, in kRows order, so TearDown can restore by position.
  // Forty pixels per centimetre is the scale that at() and the pixel-line cases below are built
  // on.
  void SetUp() override {
    GeometryTest::SetUp();
    decimal_separator = '.';
    pixels_per_unit = 40;
    for (auto& row : kRows) {
      const int index = std::atoi(row[0]);
      saved_.push_back(kernel_strings[index]);
      kernel_strings[index] = const_cast<char*>(row[1]);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) kernel_strings[std::atoi(kRows[i][0])] = saved_[i];
    GeometryTest::TearDown();
  }
  // The origin sits at pixel (0, 0), with the unit points one scale step right and one step up.
  // Pixel v grows downward, hence -g, and the kernel must mark this frame as standard.
  object* standard_axes() {
    const double g = pixels_per_unit;
    object* ax = make(classe_axe, 1, {point(0, 0), point(g, 0), point(0, -g)});
    EXPECT_EQ(ax->math.equa.standard, 1);
    return ax;
  }
  // A point given in centimetres of the standard frame.
  object* at(double x, double y) { return point(x * pixels_per_unit, -y * pixels_per_unit); }
  // Builds an equation object on the shape and frame, sets the form, unit type and decimals, and
  // recomputes it. Returns the object's text, or an empty string when it has none.
  std::string equation_of(object* shape, object* ax, uint8_t format, uint8_t typeunite, uint8_t decimals) {
    object* eq = make(classe_equation, 1, {shape, ax});
    eq->math.equa.format = format;
    eq->math.equa.typeunite = typeunite;
    eq->settings.nbre_decimales = decimals;
    recompute_object(eq);
    return eq->te && eq->te->text ? eq->te->text : "";
  }
  // The six coefficients are A, B, C, D, E, F of A x^2 + B xy + C y^2 + D x + E y + F. For
  // example, {4, 0, 9, 0, 0, -36} is 4x^2 + 9y^2 = 36, with semi-axes 3 and 2.
  static std::string conic_text(std::vector<double> c, uint8_t format, uint8_t typeunite = 0, int decimals = 2,
                                const conic_focal_data* focal = nullptr, int16_t kind = kConicEllipse) {
    set_equation_precision(decimals);
    equation_text.clear();
    write_conic_frame_text(c.data(), kind, format, typeunite, focal);
    return equation_text;
  }
  // Writes the line a x + b y + c = 0; for example, (0.5, 0.25, 1) is scaled by 4 to 2x + y + 4 =
  // 0.
  static std::string line_text(double a, double b, double c, uint8_t format, int decimals = 2) {
    set_equation_precision(decimals);
    equation_text.clear();
    write_line_equation(a, b, c, format, false, 0);
    return equation_text;
  }
  // Coefficients run by degree with the constant first: for degree 1, {-1, -1, 1} is -1 - x + y =
  // 0, shown as y = x + 1, and for degree 2 the order is constant, x, y, x^2, xy, y^2.
  static std::string locus_text(int degree, std::vector<double> c) {
    set_equation_precision(2);
    equation_text.clear();
    write_locus_polynomial(degree, c.data());
    return equation_text;
  }
  std::vector<char*> saved_;
};

TEST_F(EquationTexts, WorkedExamples) {
  object* ax = standard_axes();
  object* through_origin = make(classe_droite, 1, {at(0, 0), at(1, 2)});
  object* vertical = make(classe_droite, 1, {at(3, 0), at(3, 5)});
  object* centred = make(classe_cercle, 1, {at(0, 0), at(2, 0)});
  // Centre (1, 0) and radius 1 give x^2 + y^2 = 2x, hence r = 2cos(t). The off_pole circle, with
  // centre (2, 0) and radius 1, gives x^2 + y^2 - 4x + 3 = 0.
  object* through_pole = make(classe_cercle, 1, {at(1, 0), at(2, 0)});
  object* off_pole = make(classe_cercle, 1, {at(2, 0), at(3, 0)});
  struct {
    std::string got, expected;
  } cases[] = {
      {equation_of(through_origin, ax, 0, 0, 2), "2x - y = 0"},
      {equation_of(through_origin, ax, 1, 0, 2), "y = 2x"},
      {equation_of(vertical, ax, 1, 0, 2), "x = 3"},
      {line_text(0.5, 0.25, 1, 0), "2x + y + 4 = 0"},
      {line_text(2, -4, 2, 1), "y = (x + 1)/2"},
      {line_text(1, 2, 1, 1), "y = -(x + 1)/2"},
      {line_text(2, -1, 3, 1), "y = 2x + 3"},
      {line_text(1, -2, 2, 1), "y = x/2 + 1"},
      {line_text(2, 0, 4, 1), "x = -2"},
      // A multiplier above 100: the largest becomes 10, with decimals.
      {line_text(1, 1 / kPi, 0, 0, 4), "10x + 3.1831y = 0"},
      {locus_text(1, {-1, -1, 1}), "y =  x + 1"},
      {locus_text(1, {0, 2, 1}), "y =  - 2 x"},
      {conic_text({4, 0, 9, 0, 0, -36}, kFormReduced), "x\x01/3\x01 + y\x01/2\x01 = 1"},
      {conic_text({1, 0, -1, 0, 0, 1}, kFormReduced), "x\x01 - y\x01 = -1"},
      {conic_text({2, 0, 3, 0, 0, -6}, kFormGeneral), "2 x\x01 + 3 y\x01 - 6 = 0"},
      {conic_text({1, -2, 0, 0, 0, 1}, kFormGeneral), "x\x01 - 2 xy + 1 = 0"},
      {equation_of(centred, ax, 0, 3, 0), "r=2"},
      {equation_of(through_pole, ax, 0, 3, 0), "r=2cos(t)"},
      {equation_of(off_pole, ax, 0, 3, 0), "r\x01 - 4r*cos(t)+3 = 0"},
      // A circle of the frame keeps the circle forms in form 4.
      {equation_of(off_pole, ax, kFormReduced, 0, 2), "x\x01+y\x01-4x+3 = 0"},
      {equation_of(off_pole, ax, kFormCentre, 0, 2), "(x - 2)\x01 + y\x01 = 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // integer_gcd returns a non-negative value and treats 0 as neutral, so (0, -7) gives 7.
  EXPECT_EQ(integer_gcd(4, -6), 2);
  EXPECT_EQ(integer_gcd(0, -7), 7);
}

// Every number of an equation is rounded to the shown decimals, as the
// coordinates and lengths beside it are, and integer coefficients stand only
// where they say the same equation to those decimals. Values checked by hand.
TEST_F(EquationTexts, NumbersAreRightToTheShownDecimals) {
  struct {
    std::string got, expected;
  } cases[] = {
      // y = -x + 9.921: no integers say it to two decimals.
      {line_text(1, 1, -9.921, kFormSlope), "y = -x + 9.92"},
      {line_text(1, 1, -9.921, kFormGeneral), "1.01x + 1.01y - 10 = 0"},
      // 3.004 is 3.00 at two decimals, 3.006 is 3.01.
      {line_text(2, -1, 3.004, kFormSlope), "y = 2x + 3"},
      {line_text(2, -1, 3.006, kFormSlope), "y = 2x + 3.01"},
      {line_text(2, -1, 3.006, kFormSlope, 3), "y = 2x + 3.006"},
      // Exact integer lines keep their forms.
      {line_text(3, -10, 7, kFormSlope), "y = (3x + 7)/10"},
      {line_text(0.3, -1, 0.7, kFormSlope), "y = (3x + 7)/10"},
      // A slope that rounds to 0 is left out; one of 0.006 is not.
      {line_text(0.004, -1, 2.5, kFormSlope), "y = 5/2"},
      {line_text(0.006, -1, 2.5, kFormSlope), "y = 0.01x + 2.5"},
      // Conic coefficients and semi-axes rounded, not cut.
      {conic_text({10, 0, 3.3, 0.1194, 0, -10}, kFormGeneral), "10 x\x01 + 3.30 y\x01 + 0.12 x - 10 = 0"},
      {conic_text({1 / (1.5789 * 1.5789), 0, 1, 0, 0, -1}, kFormReduced), "x\x01/1.58\x01 + y\x01 = 1"},
      {conic_text({1, 0, 4, -2 * 2.3456, 0, 2.3456 * 2.3456 - 4}, kFormReduced),
       "(x - 2.35)\x01/2\x01 + y\x01 = 1"},
      // Loci: decimals rounded; near-integers that are no integers stay
      // decimals.
      {locus_text(1, {-1.1194, 0.5, 1}), "y =  - 0.50 x + 1.12"},
      {locus_text(1, {-3.006, -2, 1}), "y = 2 x + 3.01"},
      {locus_text(2, {-3.992, 0, 0, 1, 0, 1}), " x\x01 + y\x01 - 3.99 = 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // Each term carries its own sign and leading space. A value that rounds to zero at the given
  // decimals gives no term at all, and 2.996 rounds to the integer 3 with no decimals shown.
  EXPECT_EQ(format_coefficient_term(0.1194, 2), " + 0.12");
  EXPECT_EQ(format_coefficient_term(-1.5789, 2), " - 1.58");
  EXPECT_EQ(format_coefficient_term(2.996, 2), " + 3");
  EXPECT_EQ(format_coefficient_term(0.004, 2), "");
  EXPECT_EQ(format_coefficient_term(0.006, 2), " + 0.01");
}

// Random lines and conics whose coefficients lie near integers or not:
// read back, the text's numbers are right to the shown decimals. Divided by
// any of its coefficients, an equation with integer coefficients gives the
// others within half a unit of the last decimal; one with decimals shows
// each coefficient, the largest made 10, within half a unit.
TEST_F(EquationTexts, EquationsReadBackRightToTheShownDecimals) {
  // The seed is fixed, so every run draws the same 60 lines and conics.
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> whole(-9, 9), pick(0, 4);
  std::uniform_real_distribution<double> any(-9, 9);
  const double nudges[] = {0, 0.003, -0.004, 0.006, -0.008};
  // One draw in five is any real in [-9, 9). Otherwise the draw is an integer plus a nudge: 0.003
  // and -0.004 stay under half a hundredth, while 0.006 and -0.008 do not.
  auto coefficient = [&] { return pick(rng) == 4 ? any(rng) : whole(rng) + nudges[pick(rng)]; };
  // shown holds the coefficients read back from the text and exact holds the given ones. lead is
  // the first exact coefficient that is not negligible, and its sign tells whether the text wrote
  // the equation negated.
  auto right = [](const std::vector<double>& shown, const std::vector<double>& exact, double eps,
                  const std::string& text) {
    double m = 0, ms = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) m = std::max(m, std::fabs(exact[i]));
    for (double v : shown) ms = std::max(ms, std::fabs(v));
    std::size_t lead = 0;
    while (std::fabs(exact[lead]) < m * 1e-9) ++lead;
    const double sign = shown[lead] * exact[lead] < 0 ? -1 : 1;
    // No '.' means integer coefficients. Divided by any shown coefficient of at least 0.5, so any
    // non-zero integer, every ratio must match the exact ratio within half a unit of the last
    // decimal.
    if (text.find('.') == std::string::npos) {
      for (std::size_t j = 0; j < shown.size(); ++j) {
        if (std::fabs(shown[j]) < 0.5) continue;
        for (std::size_t i = 0; i < shown.size(); ++i)
          EXPECT_LE(std::fabs(shown[i] / shown[j] - exact[i] / exact[j]), eps / 2 + 1e-9) << text << " " << i << "/" << j;
      }
    } else {
      // For example, exact (1, 1, -9.921) scaled so its largest is 10 is (1.008, 1.008, -10),
      // shown as (1.01, 1.01, -10), each within 0.005.
      EXPECT_NEAR(ms, 10, 1e-9) << text;
      for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_LE(std::fabs(shown[i] - sign * 10 * exact[i] / m), eps / 2 + 1e-9) << text << " " << i;
    }
  };
  for (int round = 0; round < 60; ++round) {
    // Rounds alternate between 2 and 3 decimals, and eps is one unit of the last decimal.
    const int n = 2 + round % 2;
    const double eps = std::pow(10.0, -n);
    // A line that is nearly vertical may read x = c: kept out.
    double a = coefficient(), b = coefficient(), c = coefficient();
    // A b in (-1, 1) is moved into (2, 4), so the slope -a/b stays moderate.
    if (std::fabs(b) < 1) b += 3;
    const std::string slope = line_text(a, b, c, kFormSlope, n);
    // y = p x + q read back: p and q within half a unit.
    const double q = -residual(slope, 0, 0), p = -residual(slope, 1, 0) - q;
    EXPECT_LE(std::fabs(p + a / b), eps / 2 + 1e-9) << slope;
    EXPECT_LE(std::fabs(q + c / b), eps / 2 + 1e-9) << slope;
    const std::string general = line_text(a, b, c, kFormGeneral, n);
    // The general form is read as f = a' x + b' y + c': f(0, 0) is c', and f(1, 0) and f(0, 1)
    // minus c' give a' and b'.
    const double g0 = residual(general, 0, 0);
    right({residual(general, 1, 0) - g0, residual(general, 0, 1) - g0, g0}, {a, b, c}, eps, general);

    std::vector<double> six(6);
    for (double& v : six) v = coefficient();
    if (six[0] == 0) six[0] = 1;
    if (six[2] == six[0]) six[2] += 1;  // a circle is written in its own forms
    const std::string conic = conic_text(six, kFormGeneral, 0, n);
    // A draw for which the writer leaves no text is skipped.
    if (conic.empty()) continue;
    right(quadratic_coefficients(conic), six, eps, conic);
  }
}

TEST_F(EquationTexts, PairsOfLinesAndTheLineAtInfinity) {
  object* ax = standard_axes();
  // Each pair is two pixel lines, the first three values for one line and the last three for the
  // other. With x = h/g and y = -v/g, (1, -1, -g) is g x + g y - g = 0, that is x + y - 1 = 0, and
  // (1, 1, 0) is x - y = 0.
  auto pair = [&](int16_t kind, std::vector<double> six) {
    conic_a = six[0], conic_b = six[1], conic_c = six[2], conic_d = six[3], conic_e = six[4], conic_f = six[5];
    conic_kind = kind;
    object* eq = make(classe_equation, 1, {at(0, 0), ax});
    eq->settings.nbre_decimales = 2;
    format_equation_text(eq);
    return equation_text;
  };
  const double g = pixels_per_unit;
  // Pixel lines (v down): x = 0 is 1 h + 0 v + 0; y = 0 is 0 h + 1 v + 0.
  EXPECT_EQ(pair(kConicCrossingLines, {1, 0, 0, 0, 1, 0}), "x y = 0");
  EXPECT_EQ(pair(kConicDoubleLine, {1, -1, -g, 1, -1, -g}), "(x + y - 1)\x01 = 0");
  EXPECT_EQ(pair(kConicDoubleLine, {1, 0, 0, 1, 0, 0}), "x\x01 = 0");
  EXPECT_EQ(pair(kConicCrossingLines, {1, -1, -g, 1, 1, 0}), "(x + y - 1) (x - y) = 0");
  // A factor whose integers would be wrong at two decimals keeps decimals.
  EXPECT_EQ(pair(kConicCrossingLines, {1, -1, -9.921 * g, 1, 1, 0}), "(1.01x + 1.01y - 10) (x - y) = 0");
  // The second line has zero h and v coefficients, (0, 0, 0) here and (0, 0, 1) next, and is
  // written as the row 279 text, joined to the first by the row 352 text.
  EXPECT_EQ(pair(kConicLine, {1, 0, -g, 0, 0, 0}), "x - 1 = 0 and line at infinity");
  EXPECT_EQ(pair(kConicParallelLines, {1, 0, -g, 0, 0, 1}), "x - 1 = 0 and line at infinity");
  // Kinds that are no curve leave the text empty: the caller shows row 306.
  EXPECT_EQ(pair(kConicNothing, {1, 0, 1, 0, 0, 1}), "");
  object* line = make(classe_droite, 1, {at(0, 0), at(1, 0)});
  line->state |= OBJ_AT_INFINITY;
  EXPECT_EQ(equation_of(line, ax, 0, 0, 2), "line at infinity");
}

TEST_F(EquationTexts, PolarConicsNeedAFocusAtTheOrigin) {
  // Ellipse x^2/25 + y^2/16 = 1 moved by 3 along x: a focus at the origin.
  const double g = pixels_per_unit;
  conic_focal_data fd{};
  fd.ux = 1, fd.uv = 0, fd.pa = 1 / (25 * g * g), fd.pc = 1 / (16 * g * g), fd.ch = 3 * g, fd.cv = 0;
  fd.unit_length = g;
  // 16 (x - 3)^2 + 25 y^2 = 400 in centimetres.
  const std::vector<double> ellipse = {16, 0, 25, -96, 0, 144 - 400};
  // Fifteen decimals keep rounding far below 1e-9. The parametric points (3 + 5cos a, 4 sin a) lie
  // on the curve since 16(5cos a)^2 + 25(4sin a)^2 = 400.
  const std::string text = conic_text(ellipse, 0, 3, 15, &fd);
  ASSERT_NE(text, "no equation");
  for (double a = 0.1; a < 6.2; a += 0.7)
    EXPECT_NEAR(residual(text, 3 + 5 * std::cos(a), 4 * std::sin(a)), 0, 1e-9) << text;
  // With fd.ch at one unit instead of three, the polar form is refused with the row 278 text.
  fd.ch = 1 * g;
  EXPECT_EQ(conic_text(ellipse, 0, 3, 15, &fd), "no equation");
  // The parabola y^2 - 2x + 1 = 0 with these focal values is also expected to give the row 278
  // text.
  fd.pa = 0.5 * g, fd.ch = 5 * g;
  EXPECT_EQ(conic_text({0, 0, 1, -2, 0, 1}, 0, 3, 15, &fd, kConicParabola), "no equation");
}

TEST_F(EquationTexts, LinesAndCirclesReadBackAtTheirPoints) {
  object* ax = standard_axes();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> num(-24, 24), den(1, 4);
  // Coordinates are num/den with den from 1 to 4, so they lie between -24 and 24.
  auto rational = [&] { return static_cast<double>(num(rng)) / den(rng); };
  for (int i = 0; i < 25; ++i) {
    double px = rational(), py = rational(), qx = rational(), qy = rational();
    // Two equal points define no line, so the second point is shifted by one unit.
    if (px == qx && py == qy) qx += 1;
    object* line = make(classe_droite, 1, {at(px, py), at(qx, qy)});
    for (uint8_t form : {0, 1}) {
      const std::string t = equation_of(line, ax, form, 0, 15);
      // s = 0 and s = 1 are the defining points; s = -2.5 lies outside them.
      for (double s : {0.0, 1.0, -2.5}) EXPECT_NEAR(residual(t, px + s * (qx - px), py + s * (qy - py)), 0, 1e-9) << t;
      // Only the general form without decimals is checked for coprime integers;
      // quadratic_coefficients applies because a line has degree 1.
      if (form == 0 && t.find('.') == std::string::npos) {
        // Integer coefficients are coprime.
        std::vector<double> c = quadratic_coefficients(t);
        EXPECT_EQ(gcd_of(c), 1) << t;
      }
    }
    const std::string polar = equation_of(line, ax, 0, 3, 15);
    // Only a text starting with r is read back; on an empty string polar[0] is '\0', so it is
    // skipped.
    if (polar[0] == 'r')
      for (double s : {0.25, 3.0}) EXPECT_NEAR(residual(polar, px + s * (qx - px), py + s * (qy - py)), 0, 1e-9) << polar;
    // The radius is |num|/4 + 0.5, so it runs from 0.5 to 6.5 cm and is never zero.
    const double radius = std::abs(num(rng)) / 4.0 + 0.5;
    object* circle = make(classe_cercle, 1, {at(px, py), at(px + radius, py)});
    for (uint8_t typeunite : {0, 0, 3})
      for (uint8_t form : {0, 2}) {
        const std::string t = equation_of(circle, ax, form, typeunite, 15);
        // This gives six angles, 0.3 to 5.8 in steps of 1.1, around the circle for each text.
        for (double a = 0.3; a < 6.2; a += 1.1)
          EXPECT_NEAR(residual(t, px + radius * std::cos(a), py + radius * std::sin(a)), 0, 1e-9) << t;
      }
  }
}

TEST_F(EquationTexts, ConicsReadBackAtTheirPoints) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coef(-9, 9), xs(-40, 40);
  int checked = 0;
  // Up to 200 draws, stopping once 40 general-form texts have been checked on real points; at
  // least 20 are required.
  for (int i = 0; i < 200 && checked < 40; ++i) {
    std::vector<double> c(6);
    for (double& v : c) v = coef(rng);
    if (i % 2) c[1] = 0;
    // C must be non-zero to solve for y below.
    if (c[2] == 0) continue;
    for (uint8_t form : {kFormGeneral, kFormReduced}) {
      const std::string t = conic_text(c, form, 0, 15);
      if (t.empty()) continue;
      int points = 0;
      for (int k = 0; k < 12; ++k) {
        const double x = xs(rng) / 8.0;
        // At a fixed x the conic is qa y^2 + qb y + qc = 0 in y, and the root formula gives a
        // curve point when the discriminant is not negative. For example, c = (1, 0, 1, 0, 0, -4)
        // at x = 0 gives y = 2.
        const double qa = c[2], qb = c[1] * x + c[4], qc = c[0] * x * x + c[3] * x + c[5];
        const double disc = qb * qb - 4 * qa * qc;
        if (disc < 0) continue;
        const double y = (-qb + std::sqrt(disc)) / (2 * qa);
        // Dividing by the size of the terms keeps large coordinates from inflating the error
        // measure.
        EXPECT_NEAR(residual(t, x, y) / (1 + std::fabs(qc) + std::fabs(qb * y)), 0, 1e-9) << t;
        ++points;
      }
      if (form == kFormGeneral && points) {
        EXPECT_EQ(gcd_of(quadratic_coefficients(t)), 1) << t;
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 20);
}

// Holds one reference entry: the expected degree and integer coefficient vector, and the sample
// points given to the fit.
struct locus_case {
  std::string name;
  int degree = 0;
  std::vector<double> coef, x, y;
};

// Each line is either 'ratio x p q', the expected fraction p/q for x, or a locus case: name,
// degree, coefficient count and values, then point count and points. The classic locale keeps '.'
// as the decimal point, and a missing file yields no cases, which the caller's size check catches.
std::vector<locus_case> read_locus_cases(std::vector<std::vector<double>>* ratios) {
  std::vector<locus_case> cases;
  std::ifstream in(KELVO_TEST_DATA "/equations/equation_reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    s.imbue(std::locale::classic());
    std::string kind;
    s >> kind;
    if (kind == "ratio") {
      double x, p, q;
      s >> x >> p >> q;
      ratios->push_back({x, p, q});
      continue;
    }
    locus_case c;
    int m = 0, n = 0;
    s >> c.name >> c.degree >> m;
    c.coef.resize(m);
    for (double& v : c.coef) s >> v;
    s >> n;
    c.x.resize(n), c.y.resize(n);
    for (int i = 0; i < n; ++i) s >> c.x[i] >> c.y[i];
    cases.push_back(c);
  }
  return cases;
}

TEST_F(EquationTexts, LocusFitMatchesExactNullSpacesAndReadsBack) {
  std::vector<std::vector<double>> ratios;
  const std::vector<locus_case> cases = read_locus_cases(&ratios);
  ASSERT_GE(cases.size(), 10u);
  for (const locus_case& c : cases) {
    int degree = 0;
    // A polynomial in x and y of degree at most 6 has (6 + 1)(6 + 2)/2 = 28 monomials.
    double coef[28] = {};
    ASSERT_EQ(fit_locus_polynomial(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), 6, &degree, coef),
              kLocusFitted)
        << c.name;
    ASSERT_EQ(degree, c.degree) << c.name;
    // Same vector up to scale: integer coefficients, so equal up to sign.
    std::size_t lead = 0;
    while (c.coef[lead] == 0) ++lead;
    // The fit's vector is compared exactly, so it must come out as integers on the reference's
    // scale, differing at most in sign.
    const double sign = coef[lead] * c.coef[lead] < 0 ? -1 : 1;
    for (std::size_t i = 0; i < c.coef.size(); ++i) EXPECT_EQ(sign * coef[i], c.coef[i]) << c.name << " " << i;
    const std::string t = locus_text(degree, std::vector<double>(coef, coef + c.coef.size()));
    // Each sample's residual is scaled by 1 + |p|^degree, the size of the highest-degree terms
    // there.
    for (std::size_t i = 0; i < c.x.size(); ++i)
      EXPECT_NEAR(residual(t, c.x[i], c.y[i]) / (1 + std::pow(std::hypot(c.x[i], c.y[i]), degree)), 0, 1e-9)
          << c.name << ": " << t;
  }
  // Each ratio must give exactly the reference fraction, and that fraction must be within 1e-10 of
  // x.
  for (const auto& r : ratios) {
    int64_t p = 0, q = 0;
    ASSERT_TRUE(rational_approximation(r[0], 6, &p, &q)) << r[0];
    EXPECT_LE(std::fabs(static_cast<double>(p) / q - r[0]), 1e-10);
    EXPECT_EQ(p, r[1]);
    EXPECT_EQ(q, r[2]);
  }
  int64_t p = 0, q = 0;
  // With 3 as the second argument, pi gets no fraction, while a value of 1e-12 comes out as 0/1.
  EXPECT_FALSE(rational_approximation(kPi, 3, &p, &q));
  ASSERT_TRUE(rational_approximation(1e-12, 3, &p, &q));
  EXPECT_EQ(p, 0);
  EXPECT_EQ(q, 1);
}

TEST_F(EquationTexts, LociWithoutPolynomialAndTooFewPoints) {
  std::vector<double> x, y;
  // A spiral of three turns crosses every line six times and more.
  for (int i = 0; i < 84; ++i) {
    // 84 samples with t from 0 to 6 pi make three turns.
    const double t = i * 6 * kPi / 83;
    x.push_back(t * std::cos(t));
    y.push_back(t * std::sin(t));
  }
  int degree = 0;
  double coef[28];
  EXPECT_EQ(fit_locus_polynomial(x.data(), y.data(), 84, 6, &degree, coef), kLocusNoPolynomial);
  EXPECT_EQ(fit_locus_polynomial(x.data(), y.data(), 4, 6, &degree, coef), kLocusTooFewPoints);
  double c[6] = {0.5, 0.25, 1, 0, 0, 0};
  // {0.5, 0.25, 1} times 4 gives {2, 1, 4}.
  scale_to_integers(6, c);
  EXPECT_EQ(c[0], 2);
  EXPECT_EQ(c[1], 1);
  EXPECT_EQ(c[2], 4);
}

TEST_F(EquationTexts, LocusOnACircleGivesIntegerQuadratic) {
  object* ax = standard_axes();
  const double g = pixels_per_unit;
  // Midpoints of the origin and a point on the circle of centre (4, 0) and
  // radius 2: the circle of centre (2, 0) and radius 1.
  object* fixed = at(0, 0);
  object* circle = make(classe_cercle, 1, {at(4, 0), at(6, 0)});
  object* driver = point_on(circle, 3, 6 * g, 0);
  object* mid = make(classe_milieu, 0, {fixed, driver});
  // The locus needs the midpoint to depend on the driver, found here as a chain of more than one
  // object.
  ASSERT_GT(collect_dependency_chain(driver, mid), 1);
  // current_class and variable_nb_values are set before create_object builds the locus.
  current_class = &classe_locus;
  variable_nb_values = 0;
  object* locus = create_object(0, nullptr, 1, 1, 1);
  ASSERT_NE(locus, nullptr);
  locus->math.locus.lkpt = 1;
  locus->math.locus.nb_pts = 50;
  recompute_object(locus);
  const std::string t = equation_of(locus, ax, 0, 0, 2);
  const std::vector<double> q = quadratic_coefficients(t);
  // x^2 + y^2 - 4x + 3 = 0 is (x - 2)^2 + y^2 = 1, listed in the order A, B, C, D, E, F of
  // quadratic_coefficients.
  const std::vector<double> expected = {1, 0, 1, -4, 0, 3};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(q[i], expected[i], 1e-12) << t;
  // Unlike the off_pole circle in WorkedExamples, this locus gets the row 278 text in polar units.
  EXPECT_EQ(equation_of(locus, ax, 0, 3, 2), "no equation");
}

}  // namespace
