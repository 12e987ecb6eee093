/*
 * Builds the text of an equation object's equation into the shared equation_text buffer: for a
 * line, a conic or degenerate line pair, or a sampled locus, in cartesian or polar form, in the
 * object's own axis frame or the standard one. Each entry point (format_line_equation,
 * format_equation_text, format_locus_equation) sets the precision from the object's decimals and
 * clears the buffer. It then converts pixel data into frame units, where v points down and
 * pixels_per_unit pixels make one unit, and hands the coefficients to the writers. The writers
 * append only through put, so the text never grows past kEquationTextLimit. Coefficients become
 * small integers when integer_multiplier or scale_to_integers finds a multiplier that keeps the
 * equation the same to the shown decimals; otherwise they are scaled so the largest magnitude is
 * 10. The conic comes from the global conic_kind and conic_a to conic_f, and a locus is fitted by
 * a pivoted Householder QR, up to degree 6, through its samples.
 */
#include "kernel/measure/equation_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/conics/conic.h"
#include "kernel/files/text_convert.h"
#include "kernel/measure/measure_text.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/model/units.h"
#include "kernel/objects/locus_engine.h"
#include "kernel/text/kernel_strings.h"

// Shared output of every writer below. The entry points clear it before writing, and line_text
// saves and restores it around each line of a pair.
std::string equation_text;
// Kept in step by set_equation_precision, so n decimals goes with eps = 10^-n (2 with 0.01); most
// tolerances below compare against eps.
int16_t equation_decimals = 2;
double equation_eps = 0.01;

namespace {

// Rows passed to kernel_string for the radius and angle names, the no-equation and
// line-at-infinity texts, and the word joining the two lines of a pair.
constexpr int kRowRadius = 276;
constexpr int kRowAngle = 277;
constexpr int kRowNoEquation = 278;
constexpr int kRowLineAtInfinity = 279;
constexpr int kRowJoin = 352;
// Character written after a term to mark its square. write_locus_polynomial writes any power as
// the character of code power minus one, so code 1 is the square there too.
constexpr char kSquare = '\x01';
constexpr double kPi = 3.14159265358979323846;

// Appends as much of s as fits, so the text stops at kEquationTextLimit characters, even in the
// middle of a term.
void put(const std::string& s) {
  if (equation_text.size() >= kEquationTextLimit) return;
  equation_text.append(s, 0, kEquationTextLimit - equation_text.size());
}
void put(const char* s) { put(std::string(s)); }
void put(char c) { append_char(equation_text, c); }

// The line at infinity: "r=" and the infinity sign in polar form, its name
// otherwise.
void put_line_at_infinity(bool polar) {
  if (polar) {
    put(kernel_string(kRowRadius));
    put("=");
    put(kInfinitySign);
  } else {
    put(kernel_string(kRowLineAtInfinity));
  }
}

std::string int_text(long long v) { return std::to_string(v); }

double near_int(double x) { return std::floor(x + 0.5); }

// The magnitude of v as the text shows it with n decimals, rounded, the
// decimals dropped when they are all zeros: "0.12", "1.50", "3", "0". The
// point is the C one; `with_separator` gives the user's.
std::string shown_magnitude(double v, int n) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(n, 0, kMaxDecimals), std::fabs(v));
  std::string s = buffer;
  const std::size_t dot = s.find('.');
  if (dot != std::string::npos && s.find_first_not_of('0', dot + 1) == std::string::npos) s.resize(dot);
  return s;
}

// Compares the rounded text rather than the number: with n = 2, 0.004 shows zero and 0.996 shows
// one.
bool shows_zero(double v, int n) { return shown_magnitude(v, n) == "0"; }
bool shows_one(double v, int n) { return shown_magnitude(v, n) == "1"; }

std::string with_separator(std::string s) {
  for (char& c : s)
    if (c == '.') c = decimal_separator;
  return s;
}

// The smallest multiplier k up to 100 that makes the coefficients, divided
// by the largest magnitude m, integers N that say the same equation to the
// shown decimals: divided by any one of them that is not zero, every other
// one is within half a unit of the last decimal of the true quotient. 0
// when none does.
int integer_multiplier(const double* coef, int count, double m, double eps) {
  if (!(m > 0) || !std::isfinite(m)) return 0;
  for (int k = 1; k <= 100; ++k) {
    // Room for six coefficients, so count must not exceed 6; callers pass 3 for a line and 6 for a
    // conic.
    double N[6];
    bool any = false;
    for (int i = 0; i < count; ++i) {
      N[i] = near_int(k * coef[i] / m);
      any = any || N[i] != 0;
    }
    if (!any) continue;
    bool right = true;
    for (int j = 0; j < count && right; ++j) {
      if (N[j] == 0) continue;
      for (int i = 0; i < count && right; ++i) {
        const double exact = coef[i] / coef[j];
        // Example with eps 0.01 and coefficients 2, 4, -6 (m = 6): k = 1 gives N = 0, 1, -1 and k
        // = 2 gives 1, 1, -2, and both fail a ratio. k = 3 gives 1, 2, -3, every ratio is exact,
        // and 3 is returned.
        right = std::fabs(N[i] / N[j] - exact) <= eps / 2 + 1e-12 * std::max(1.0, std::fabs(exact));
      }
    }
    if (right) return k;
  }
  return 0;
}

// Phase text inside cos(θ − φ): a positive φ follows a minus sign and a negative one a plus, its
// magnitude converted to the angle unit and followed by that unit's short name.
std::string angle_part(double phi, uint8_t typeunite, int n) {
  std::string name;
  const double shown = convert_polar_angle(typeunite, &name, phi);
  std::string out = phi >= 0 ? "-" : "+";
  out += format_decimal(std::fabs(shown), n);
  out += name;
  return out;
}

// Selectors come from simplify_polar_phase: 1 and 3 mean sine, 0 and 2 cosine; for 2 and 3 the
// callers also write a minus.
const char* function_name(int sel) { return (sel & 1) ? "sin" : "cos"; }

// Line writer, cartesian, form 0: integer coefficients, or each one
// rounded to n decimals.
void write_line_general(double a, double b, double c, int n) {
  // Makes the x coefficient non-negative, or the y one when x shows zero; -2, 4, 0 becomes 2, -4,
  // 0 and is written 2x - 4y = 0.
  if (shows_zero(a, n) ? b < 0 : a < 0) a = -a, b = -b, c = -c;
  const double v[3] = {a, b, c};
  const char* letter[3] = {"x", "y", ""};
  bool first = true;
  bool any_letter = false;
  for (int i = 0; i < 3; ++i) {
    const std::string mag = format_decimal(std::fabs(v[i]), n);
    if (mag == "0") continue;
    if (!first) put(v[i] < 0 ? " - " : " + ");
    else if (v[i] < 0) put("-");
    // A coefficient of 1 is left out before x and y but kept for the constant, so 1, -1, 1 reads x
    // - y + 1 = 0.
    if (!(mag == "1" && i < 2)) put(mag);
    put(letter[i]);
    if (i < 2) any_letter = true;
    first = false;
  }
  // Only a constant survived rounding, so the whole shared text is replaced by the
  // line-at-infinity name.
  if (!any_letter) {
    equation_text.clear();
    put(kernel_string(kRowLineAtInfinity));
    return;
  }
  put(" = 0");
}

// "a'" of the slope form: "-" for -1, nothing for 1, else the number.
std::string slope_factor(int v) {
  if (v == -1) return "-";
  if (v == 1) return "";
  return int_text(v);
}

// Integer ax + by + c = 0 solved for y, or for x when b is 0. A fraction over |b| is divided out
// only where the division is exact; otherwise it is left unreduced.
void write_line_slope_integer(int a, int b, int c) {
  if (b == 0) {
    put("x = ");
    // x = -c/a is negative when a and c share a sign; a = 2, c = -3 gives x = 3/2, and c = 0
    // writes 0 with no fraction.
    const bool same = (a < 0) == (c < 0);
    a = std::abs(a), c = std::abs(c);
    if (same && c != 0) put("-");
    put(int_text(c));
    if (c != 0 && a != 1) {
      put("/");
      put(int_text(a));
    }
    return;
  }
  const int bp = std::abs(b);
  // ap and cp are the numerators of y = (ap x + cp)/|b|; the signs of -a and -c are adjusted by
  // b's sign so the denominator stays positive.
  int ap = b < 0 ? a : -a, cp = b < 0 ? c : -c;
  put("y = ");
  auto constant = [&](int cv) {
    if (cv == 0) return;
    put(cv > 0 ? " + " : " - ");
    const int m = std::abs(cv);
    if (m % bp == 0) {
      put(int_text(m / bp));
    } else {
      put(int_text(m));
      put("/");
      put(int_text(bp));
    }
  };
  // The cases are a whole slope, a whole constant, or neither. For a = 1, b = -2, c = 3: bp = 2,
  // ap = 1, cp = 3, no division is exact, and the text is y = (x + 3)/2.
  if (ap == 0 && cp == 0) {
    put("0");
  } else if (ap == 0) {
    if (cp % bp == 0) {
      put(int_text(cp / bp));
    } else {
      put(int_text(cp));
      put("/");
      put(int_text(bp));
    }
  } else if (ap % bp == 0) {
    put(slope_factor(ap / bp));
    put("x");
    constant(cp);
  } else if (cp % bp == 0) {
    put(slope_factor(ap));
    put("x/");
    put(int_text(bp));
    constant(cp);
  } else {
    // Both numerators negative: the minus moves outside, so -x - 3 over 2 reads -(x + 3)/2.
    if (ap < 0 && cp < 0) {
      ap = -ap, cp = -cp;
      put("-");
    }
    put("(");
    put(slope_factor(ap));
    put("x");
    put(cp >= 0 ? " + " : " - ");
    put(int_text(std::abs(cp)));
    put(")/");
    put(int_text(bp));
  }
}

// Decimal counterpart used when no integer multiplier exists. It writes slope -a/b and intercept
// -c/b rounded to n decimals, and a slope showing ±1 becomes a bare x or -x.
void write_line_slope(double a, double b, double c, int n) {
  if (b == 0) {
    put("x = ");
    put(format_decimal(-c / a, n));
    return;
  }
  const double slope = a / -b, constant = c / -b;
  put("y = ");
  if (shows_zero(slope, n)) {
    put(format_decimal(constant, n));
    return;
  }
  if (slope < 0) put("-");
  if (!shows_one(slope, n)) put(format_decimal(std::fabs(slope), n));
  put("x");
  if (!shows_zero(constant, n)) {
    put(constant > 0 ? " + " : " - ");
    put(format_decimal(std::fabs(constant), n));
  }
}

// The frame's coordinates (pixels, v down) of the system: origin, units.
struct frame {
  bool standard = true;
  double oh = 0, ov = 0, uh = 1, uv = 0, wh = 0, wv = -1;
};

// Reads the axes' first three values as origin and unit vectors in pixels. It falls back to the
// standard frame without axes, when the axes say standard, or with fewer than three values.
frame frame_of(const object* axes) {
  frame f;
  if (!axes || axes->math.equa.standard == 1 || !axes->valeurs || axes->nbvaleurs < 3) return f;
  f.standard = false;
  f.oh = axes->valeurs[0].h, f.ov = axes->valeurs[0].v;
  f.uh = axes->valeurs[1].h, f.uv = axes->valeurs[1].v;
  f.wh = axes->valeurs[2].h, f.wv = axes->valeurs[2].v;
  return f;
}

const object* axes_of(const object* eq) {
  return eq && eq->nbparents > 1 && eq->parents ? eq->parents[1] : nullptr;
}

uint8_t decimals_of(const object* eq) { return eq->settings.nbre_decimales & 127; }

}  // namespace

// Clamps to 0..15 decimals and sets eps to one unit of the last decimal (3 gives 0.001); each
// entry point calls it first.
void set_equation_precision(int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  equation_decimals = static_cast<int16_t>(decimals);
  equation_eps = std::pow(10.0, -decimals);
}

void append_char(std::string& text, char c) {
  if (text.size() < kEquationTextLimit) text += c;
}

double integer_distance(double x) { return std::fabs(x - std::floor(x + 0.5)); }

int64_t integer_gcd(int64_t a, int64_t b) {
  // Magnitudes are taken in unsigned arithmetic so that negating INT64_MIN doesn't overflow;
  // gcd(a, 0) is |a| and gcd(0, 0) is 0.
  uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  while (y) {
    const uint64_t t = x % y;
    x = y;
    y = t;
  }
  return static_cast<int64_t>(x);
}

// Walks the continued-fraction convergents until one equals x within 1e-10. It refuses
// denominators of 10^n or more (n capped at 18) and numerators beyond int64. For 0.75 the
// convergents are 0/1, 1/1, 3/4, giving 3/4 for any n ≥ 1.
bool rational_approximation(double x, int n, int64_t* p, int64_t* q) {
  if (!std::isfinite(x)) return false;
  if (std::fabs(x) < 1e-10) {
    *p = 0, *q = 1;
    return true;
  }
  const double limit = std::pow(10.0, std::min(n, 18));
  // Convergents h/k of the continued fraction of x.
  double h0 = 1, h1 = std::floor(x), k0 = 0, k1 = 1;
  double rest = x - std::floor(x);
  for (int step = 0; step < 64; ++step) {
    if (std::fabs(h1 / k1 - x) <= 1e-10) {
      if (k1 >= limit || std::fabs(h1) > 9.2e18) return false;
      *p = static_cast<int64_t>(h1), *q = static_cast<int64_t>(k1);
      return true;
    }
    if (rest == 0) break;
    const double inv = 1 / rest;
    const double a = std::floor(inv);
    rest = inv - a;
    const double h2 = a * h1 + h0, k2 = a * k1 + k0;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    if (k1 >= limit) return false;
  }
  return false;
}

// Zeroes values under 1e-8 and divides the rest by the smallest non-zero magnitude. It then tries
// k = 1, 2, … while k times the largest quotient stays within 10000; 2, 3 becomes 1, 1.5 and then
// 2, 3 at k = 2. Failing that, the largest magnitude is scaled to 10; all zeros stay unchanged.
void scale_to_integers(int count, double* c) {
  double smallest = 0, largest = 0;
  for (int i = 0; i < count; ++i) {
    if (std::fabs(c[i]) < 1e-8) c[i] = 0;
    const double m = std::fabs(c[i]);
    if (m != 0 && (smallest == 0 || m < smallest)) smallest = m;
    largest = std::max(largest, m);
  }
  if (smallest == 0) return;
  for (int i = 0; i < count; ++i) c[i] /= smallest;
  largest /= smallest;
  for (int k = 1; k * largest <= 10000; ++k) {
    bool all = true;
    for (int i = 0; i < count && all; ++i) all = integer_distance(k * c[i]) < 1e-8;
    if (all) {
      for (int i = 0; i < count; ++i) c[i] = near_int(k * c[i]);
      return;
    }
  }
  for (int i = 0; i < count; ++i) c[i] *= 10 / largest;
}

// Unlike shown_magnitude it keeps the sign and drops trailing zeros one by one. So 1.50 becomes
// 1.5, and -0.001 with n = 2 prints -0.00, shrinks to -0 and ends as 0.
std::string format_decimal(double value, int n) {
  if (n < 0) n = 0;
  if (n > kMaxDecimals) n = kMaxDecimals;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", n, value);
  std::string s = buffer;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  for (char& c : s)
    if (c == '.') c = decimal_separator;
  return s;
}

// Gives " + 1.5" or " - 2" with a three-character separator, which callers strip for a leading
// term. It is empty for non-finite or shown-zero values.
std::string format_coefficient_term(double value, int n) {
  if (!std::isfinite(value)) return "";
  const std::string mag = shown_magnitude(value, n);
  if (mag == "0") return "";
  return (value < 0 ? " - " : " + ") + with_separator(mag);
}

// Multiplies a radian angle by the factor for unit_code and, when asked, gives the unit's short
// name; unknown codes take the default 180/π, so π/2 becomes 90.
double convert_polar_angle(uint8_t unit_code, std::string* name, double angle) {
  uint8_t unit;
  double factor;
  switch (unit_code) {
    case 2: unit = 2, factor = 200 / kPi; break;
    case 3: unit = 0, factor = 1; break;
    case 4: unit = 3, factor = 1 / kPi; break;
    default: unit = 1, factor = 180 / kPi; break;
  }
  if (name) *name = unit_short_name(static_cast<uint8_t>(0x80 | unit));
  return angle * factor;
}

// Rewrites cos(θ − φ) with a quarter-turn shift: it returns 0 for cos, 1 for sin, 2 for −cos and 3
// for −sin, and stores the remaining φ. Within eps of a quarter-turn multiple, φ becomes 0.
// Otherwise φ in (π/4, 3π/4) gives 1 with φ − π/2, and φ ≥ 3π/4 gives 2 with φ − π, mirrored for
// negative φ.
int simplify_polar_phase(double* phi) {
  const double eps = equation_eps;
  const double p = *phi, h = kPi / 2;
  if (std::fabs(p) < eps) return *phi = 0, 0;
  if (std::fabs(p - h) < eps || std::fabs(p + 3 * h) < eps) return *phi = 0, 1;
  if (std::fabs(p - kPi) < eps || std::fabs(p + kPi) < eps) return *phi = 0, 2;
  if (std::fabs(p - 3 * h) < eps || std::fabs(p + h) < eps) return *phi = 0, 3;
  if (p > 0) {
    if (std::fabs(p - h) < kPi / 4) return *phi = p - h, 1;
    if (p >= 3 * kPi / 4) return *phi = p - kPi, 2;
  } else {
    if (std::fabs(p + h) < kPi / 4) return *phi = p + h, 3;
    if (p + kPi <= kPi / 4) return *phi = p + kPi, 2;
  }
  return 0;
}

namespace {
// Brings φ into (−π, π] by whole turns.
double wrap_half_open(double phi) {
  while (phi > kPi) phi -= 2 * kPi;
  while (phi <= -kPi) phi += 2 * kPi;
  return phi;
}
}  // namespace

void polar_normal_form(double a, double b, double c, double x0, double y0, double unit_length, bool standard,
                       double unit_angle, double* rho, double* phi) {
  // Normal form of the pixel line a·h + b·v + c = 0 about (x0, y0). s is the signed distance in
  // pixels, and the normal's angle is read with v down, hence atan2(b, −a). A negative s turns the
  // angle by π so ρ stays non-negative.
  const double g = pixels_per_unit;
  const double s = (c + a * x0 + b * y0) / std::sqrt(a * a + b * b);
  double p = std::atan2(b, -a);
  double mag = std::fabs(s);
  // Dividing by unit_length/g and then by g leaves ρ = |s| / unit_length in a custom frame and |s|
  // / g otherwise; φ is measured from the frame's first axis.
  if (!standard && unit_length > 0) {
    mag /= unit_length / g;
    p -= unit_angle;
  }
  *rho = mag / g;
  if (s < 0) p += kPi;
  *phi = wrap_half_open(p);
}

// Same form for a line already in frame units, y up. x − 2 = 0 about the origin gives s = −2 and
// atan2(−0, −1) = −π, turned by π to 0, so ρ = 2 and φ = 0.
void line_polar_normal_form(double a, double b, double c, double x0, double y0, double* rho, double* phi) {
  const double s = (a * x0 + b * y0 + c) / std::sqrt(a * a + b * b);
  double p = std::atan2(-b, -a);
  *rho = std::fabs(s);
  if (s < 0) p += kPi;
  *phi = wrap_half_open(p);
}

// In polar mode a is ρ and b is φ from the normal forms; otherwise a, b, c are cartesian
// coefficients, and format picks the slope or general writer.
void write_line_equation(double a, double b, double c, uint8_t format, bool polar, uint8_t typeunite) {
  const int n = equation_decimals;
  const double eps = equation_eps;
  if (polar) {
    double rho = a, phi = b;
    // A line off the pole is r = ρ / cos(θ − φ), where simplify_polar_phase may turn cos into
    // ±sin.
    if (rho >= eps) {
      const int sel = simplify_polar_phase(&phi);
      put(kernel_string(kRowRadius));
      put(" = ");
      if (sel >= 2) put("-");
      put(format_decimal(rho, n));
      put("/");
      put(function_name(sel));
      put("(");
      put(kernel_string(kRowAngle));
      if (std::fabs(phi) >= eps) {
        put(angle_part(phi, typeunite, n));
        put(")");
      } else {
        // With no phase left, the '(' just written becomes a space, giving cos θ.
        const std::size_t open = equation_text.rfind('(');
        if (open != std::string::npos) equation_text[open] = ' ';
      }
      return;
    }
    // A line through the pole is θ = direction: the normal angle less π/2, folded by half turns to
    // about (−π/2, π/2]. For example, φ = π/2 gives θ = 0.
    double t = phi - kPi / 2;
    if (t > kPi) t -= kPi;
    if (t < -kPi) t += kPi;
    if (t > kPi / 2) t -= kPi;
    if (t <= -1.5707963267448966) t += kPi;
    std::string name;
    const double shown = convert_polar_angle(typeunite, &name, t);
    put(kernel_string(kRowAngle));
    put(" = ");
    put(format_decimal(shown, n));
    put(name);
    return;
  }
  if (std::fabs(a) == 0 && std::fabs(b) == 0) {
    put(kernel_string(kRowLineAtInfinity));
    return;
  }
  // Example: 0.5, −1, 0.25 (m = 1) fails at k = 1, 2 and 3. At k = 4 it gives 2, −4, 1, written 2x
  // - 4y + 1 = 0.
  const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
  const double coef[3] = {a, b, c};
  const int k = integer_multiplier(coef, 3, m, eps);
  if (k) {
    a = near_int(a * k / m), b = near_int(b * k / m), c = near_int(c * k / m);
  } else {
    a *= 10 / m, b *= 10 / m, c *= 10 / m;
  }
  if (format == kFormSlope) {
    if (k) {
      write_line_slope_integer(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
    } else {
      write_line_slope(a, b, c, n);
    }
    return;
  }
  write_line_general(a, b, c, n);
}

// Line object as first parent, with its first value a point and its second a direction, in pixels.
void format_line_equation(object* eq) {
  if (!eq || eq->nbparents < 1 || !eq->parents || !eq->parents[0]) return;
  const object* line = eq->parents[0];
  set_equation_precision(decimals_of(eq));
  equation_text.clear();
  const bool polar = eq->math.equa.typeunite != 0;
  if ((line->state & OBJ_AT_INFINITY) || !line->valeurs || line->nbvaleurs < 2) {
    put_line_at_infinity(polar);
    return;
  }
  const double g = pixels_per_unit;
  const frame f = frame_of(axes_of(eq));
  const valeur &p = line->valeurs[0], &d = line->valeurs[1];
  if (!polar) {
    // The points p and p + d, with v negated so y points up.
    double px = p.h, py = -p.v, qx = p.h + d.h, qy = -(p.v + d.v);
    if (!f.standard) {
      // Coordinates in the system, times g so that c / g below is right.
      const double ux = f.uh, uy = -f.uv, wx = f.wh, wy = -f.wv;
      // Solves X·u + Y·w = point − origin by Cramer's rule; dy adds ov because y is −v. A zero
      // determinant leaves the text empty.
      const double det = ux * wy - wx * uy;
      if (det == 0) return;
      auto to_frame = [&](double& x, double& y) {
        const double dx = x - f.oh, dy = y + f.ov;
        const double X = (dx * wy - wx * dy) / det, Y = (ux * dy - dx * uy) / det;
        x = X * g, y = Y * g;
      };
      to_frame(px, py);
      to_frame(qx, qy);
    }
    // (a, b) is normal to q − p and c puts p on the line. c is divided by g because the points
    // were multiplied by g.
    const double a = qy - py, b = -(qx - px);
    const double c = (-px * a - b * py) / g;
    write_line_equation(a, b, c, eq->math.equa.format, false, 0);
    return;
  }
  // Raw pixel normal and constant for polar_normal_form, which measures from the frame origin (0,
  // 0 when standard).
  const double a = -d.v, b = d.h;
  const double c = -b * p.v - a * p.h;
  if (std::fabs(a) + std::fabs(b) == 0) {
    put(kernel_string(kRowRadius));
    put("=inf");
    return;
  }
  double rho, phi;
  polar_normal_form(a, b, c, f.standard ? 0 : f.oh, f.standard ? 0 : f.ov, std::hypot(f.uh, f.uv), f.standard,
                    std::atan2(-f.uv, f.uh), &rho, &phi);
  write_line_equation(rho, phi, 0, eq->math.equa.format, true, eq->math.equa.typeunite);
}

namespace {

// Circle A(x² + y²) + Dx + Ey + F = 0, centre (−D/2A, −E/2A). It is written as a centre form, as
// x² + y² plus the other terms over A, or in polar form.
void write_circle_forms(double A, double D, double E, double F, uint8_t format, uint8_t typeunite) {
  const int n = equation_decimals;
  const double eps = equation_eps;
  if (typeunite == 0) {
    if (format == kFormCentre) {
      const double a = D / (-2 * A), b = E / (-2 * A);
      const double r = std::sqrt(std::max(0.0, a * a + b * b - F / A));
      auto part = [&](const char* letter, double v) {
        if (shows_zero(v, n)) {
          put(letter);
        } else {
          put("(");
          put(letter);
          put(v > 0 ? " - " : " + ");
          put(format_decimal(std::fabs(v), n));
          put(")");
        }
        put(kSquare);
      };
      part("x", a);
      put(" + ");
      part("y", b);
      put(" = ");
      put(format_decimal(r, n));
      // Example: A = 1, D = −2, E = 4, F = −4 gives centre 1, −2 and r = 3, written (x - 1)² + (y
      // + 2)² = 3². A radius showing 1 is not squared, and a negative radicand clamps r to 0.
      if (!shows_one(r, n)) put(kSquare);
      return;
    }
    put("x");
    put(kSquare);
    put("+y");
    put(kSquare);
    // The same circle expanded reads x²+y²-2x+4y-4 = 0: a positive term gets '+', and no spaces
    // are added.
    const double v[3] = {D / A, E / A, F / A};
    const char* letter[3] = {"x", "y", ""};
    for (int i = 0; i < 3; ++i) {
      if (shows_zero(v[i], n)) continue;
      if (v[i] > 0) put("+");
      put(format_decimal(v[i], n));
      put(letter[i]);
    }
    put(" = 0");
    return;
  }
  // With the centre at distance d in direction φ: a circle through the pole is r = 2R·cos(θ − φ),
  // and any other is r² − 2d·r·cos(θ − φ) + d² − R² = 0. A −cos or −sin selector flips the sign
  // before 2R or 2d.
  const double x0 = D / (-2 * A), y0 = E / (-2 * A);
  const double R = std::sqrt(std::fabs(x0 * x0 + y0 * y0 - F / A));
  const char* radius = kernel_string(kRowRadius);
  const char* angle = kernel_string(kRowAngle);
  if (std::fabs(x0) < 1e-10 && std::fabs(y0) < 1e-10) {
    put(radius);
    put("=");
    put(format_decimal(R, n));
    return;
  }
  double phi = std::atan2(y0, x0);
  const int sel = simplify_polar_phase(&phi);
  auto function_part = [&]() {
    put(function_name(sel));
    put("(");
    put(angle);
    if (std::fabs(phi) >= eps) put(angle_part(phi, typeunite, n));
    put(")");
  };
  if (std::fabs(F) < 1e-10) {
    put(radius);
    put("=");
    if (sel >= 2) put("-");
    put(format_decimal(2 * R, n));
    function_part();
    return;
  }
  const double d = std::sqrt(x0 * x0 + y0 * y0);
  put(radius);
  put(kSquare);
  put(sel >= 2 ? " + " : " - ");
  put(format_decimal(2 * d, n));
  put(radius);
  put("*");
  function_part();
  // Example: centre (3, 0) and R = 1 give d = 3, middle coefficient 6 and constant 9 − 1 = 8,
  // written after a '+'.
  const double k = d * d - R * R;
  if (k > 0) put("+");
  put(format_decimal(k, n));
  put(" = 0");
}

// General conic in the order x², xy, y², x, y, 1, made integral or scaled to a largest magnitude
// of 10. The sign is set from x², else xy, else y², and an all-zero conic writes nothing.
void write_conic_general(double coef[6]) {
  const int n = equation_decimals;
  const double eps = equation_eps;
  double M = 0;
  for (int i = 0; i < 6; ++i) M = std::max(M, std::fabs(coef[i]));
  if (M == 0) return;
  const int k = integer_multiplier(coef, 6, M, eps);
  for (int i = 0; i < 6; ++i) coef[i] = k ? near_int(coef[i] * k / M) : coef[i] * 10 / M;
  const int L = !shows_zero(coef[0], n) ? 0 : !shows_zero(coef[1], n) ? 1 : 2;
  if (coef[L] < 0)
    for (int i = L; i < 6; ++i) coef[i] = -coef[i];
  static const char* const monomial[6] = {" x\x01", " xy", " y\x01", " x", " y", ""};
  bool first = true;
  for (int i = L; i < 6; ++i) {
    std::string term = format_coefficient_term(coef[i], n);
    if (term.empty()) continue;
    // A coefficient of exactly 1 before a monomial shrinks " + 1" to " +". The first term then
    // loses its three-character separator, and when nothing is left its monomial drops the leading
    // space.
    if (i < 5 && term.size() == 4 && term[3] == '1') term.resize(2);
    if (first) term = term.size() > 3 ? term.substr(3) : std::string();
    put(term);
    put(first && term.empty() ? monomial[i] + 1 : monomial[i]);
    first = false;
  }
  put(" = 0");
}

// Completes squares, the caller having checked that xy is negligible. K = A x0² + C y0² − F, p² =
// K/A and q² = K/C. Example: A = 1, C = 4, F = −4 gives K = 4, p = 2, q = 1, written x²/2² + y² =
// 1.
void write_conic_reduced(const double c[6]) {
  const int n = equation_decimals;
  const double A = c[0], C = c[2], D = c[3], E = c[4], F = c[5];
  double x0 = D / (-2 * A), y0 = E / (-2 * C);
  const double K = A * x0 * x0 + C * y0 * y0 - F;
  double p2 = K / A, q2 = K / C;
  char sign = '+';
  int right = 1;
  if (shows_zero(x0, n)) x0 = 0;
  if (shows_zero(y0, n)) y0 = 0;
  // A negative p² flips both denominators and makes the right side −1; a q² still negative gives
  // the minus between the squares.
  if (p2 < 0) p2 = -p2, q2 = -q2, right = -1;
  if (q2 < 0) sign = '-', q2 = -q2;
  const double p = std::sqrt(p2), q = std::sqrt(q2);
  auto part = [&](const char* letter, double centre, double semi) {
    if (centre == 0) {
      put(letter);
    } else {
      put("(");
      put(letter);
      put(format_coefficient_term(-centre, n));
      put(")");
    }
    put(kSquare);
    const std::string t = format_coefficient_term(semi, n);
    if (t != " + 1" && t.size() > 3) {
      put("/");
      put(t.substr(3));
      put(kSquare);
    }
  };
  part("x", x0, p);
  put(' ');
  put(sign);
  put(' ');
  part("y", y0, q);
  put(right < 0 ? " = -1" : " = 1");
}

// Writes r = l / (1 + e·cos(θ − φ)) when one of the points at distance f along ±(ux, uv) from (ch,
// cv) lies on the frame origin. A parabola uses only the + side.
void write_conic_polar(int16_t kind, const conic_focal_data& fd, uint8_t typeunite) {
  const int n = equation_decimals;
  const double eps = equation_eps;
  double f, e, l;
  if (kind == kConicParabola) {
    f = fd.pa / 2, e = 1, l = fd.pa;
  } else {
    f = std::sqrt(std::fabs(1 / fd.pa - 1 / fd.pc));
    e = f / std::sqrt(1 / fd.pa);
    l = std::sqrt(fd.pa) / fd.pc;
  }
  if (fd.unit_length > 0) l /= fd.unit_length;
  // The tolerance is 1e-7 for a parabola, otherwise a hundredth of eps while eps is above 1e-8.
  const double tol = kind == kConicParabola ? 1e-7 : (eps > 1e-8 ? eps / 100 : eps);
  auto at_origin = [&](double h, double v) { return std::fabs(h - fd.oh) + std::fabs(v - fd.ov) < tol; };
  const bool f1 = at_origin(fd.ch + f * fd.ux, fd.cv + f * fd.uv);
  const bool f2 = kind != kConicParabola && at_origin(fd.ch - f * fd.ux, fd.cv - f * fd.uv);
  if (!std::isfinite(l) || !std::isfinite(e) || (!f1 && !f2)) {
    put(kernel_string(kRowNoEquation));
    return;
  }
  const bool hyperbola = kind == kConicHyperbola || kind == kConicRectHyperbola;
  double phi;
  // φ depends on which point matched and flips for a hyperbola. It is then measured from the
  // frame's first axis and wrapped into (−π, π].
  if (kind == kConicParabola) phi = std::atan2(fd.uv, -fd.ux);
  else if (f1) phi = hyperbola ? std::atan2(fd.uv, -fd.ux) : std::atan2(-fd.uv, fd.ux);
  else phi = hyperbola ? std::atan2(-fd.uv, fd.ux) : std::atan2(fd.uv, -fd.ux);
  phi -= fd.unit_angle;
  phi = wrap_half_open(phi);
  put(kernel_string(kRowRadius));
  put("=");
  put(format_decimal(l, n));
  put("/(1+");
  // Remembers the '+' so a −cos or −sin selector can change it to '-'; e is written only when it
  // differs from 1 by more than eps.
  const std::size_t plus = equation_text.size() - 1;
  if (std::fabs(1 - e) > eps) put(format_decimal(e, n));
  const int sel = simplify_polar_phase(&phi);
  if (sel >= 2 && plus < equation_text.size()) equation_text[plus] = '-';
  put(function_name(sel));
  if (std::fabs(phi) <= eps) {
    put(' ');
    put(kernel_string(kRowAngle));
    put(")");
    return;
  }
  put("(");
  put(kernel_string(kRowAngle));
  put(angle_part(phi, typeunite, n));
  put("))");
}

// A line of a pair, in the frame, written in form 0 (cartesian) or as its
// normal form (polar); the text returned, the shared text left untouched.
std::string line_text(double a, double b, double c, bool polar, uint8_t typeunite) {
  const std::string saved = equation_text;
  equation_text.clear();
  if (polar) {
    if (a == 0 && b == 0) {
      put(kernel_string(kRowLineAtInfinity));
    } else {
      double rho, phi;
      line_polar_normal_form(a, b, c, 0, 0, &rho, &phi);
      write_line_equation(rho, phi, 0, 0, true, typeunite);
    }
  } else {
    write_line_equation(a, b, c, kFormGeneral, false, 0);
  }
  std::string out = equation_text;
  equation_text = saved;
  return out;
}

std::string without_tail(std::string s) {
  if (s.size() >= 4 && s.compare(s.size() - 4, 4, " = 0") == 0) s.resize(s.size() - 4);
  return s;
}

// Writes a single line joined with the line at infinity, or two lines joined by the join word in
// polar form. In cartesian form it writes a product such as (x - y + 1) (2x + y) = 0, and a double
// line as a square.
void write_line_pair(const double l1[3], const double l2[3], int16_t kind, uint8_t typeunite) {
  const bool polar = typeunite != 0;
  const std::string first = line_text(l1[0], l1[1], l1[2], polar, typeunite);
  if (kind == kConicLine) {
    put(first);
    put(kernel_string(kRowJoin));
    put_line_at_infinity(polar);
    return;
  }
  const std::string second = line_text(l2[0], l2[1], l2[2], polar, typeunite);
  if (polar) {
    put(first);
    if (kind != kConicDoubleLine) {
      put(kernel_string(kRowJoin));
      put(second);
    }
    return;
  }
  const std::string infinity = kernel_string(kRowLineAtInfinity);
  // A line at infinity is recognised by its name inside the text; an empty name matches nothing.
  const bool first_inf = !infinity.empty() && first.find(infinity) != std::string::npos;
  const bool second_inf = !infinity.empty() && second.find(infinity) != std::string::npos;
  if (first_inf) {
    put(infinity);
    put(kind == kConicDoubleLine ? " (double)" : kernel_string(kRowJoin));
    if (kind != kConicDoubleLine) put(second);
    return;
  }
  const std::string a = without_tail(first);
  if (second_inf && kind != kConicDoubleLine) {
    put(a);
    put(" = 0 and ");
    put(infinity);
    return;
  }
  if (a.size() == 1) {
    put(a);
    put(" (");
  } else {
    put("(");
    put(a);
    put(") (");
  }
  if (kind == kConicDoubleLine) {
    // Drops the trailing " (" and squares the first factor: x² = 0 or (x - y)² = 0.
    if (equation_text.size() >= 2) equation_text.resize(equation_text.size() - 2);
    put(kSquare);
    put(" = 0");
    return;
  }
  const std::string b = without_tail(second);
  // A short second factor drops the '(' just opened, so x = 0 and y = 0 read x y = 0.
  if (b.size() <= 2) {
    if (!equation_text.empty() && equation_text.back() == '(') equation_text.pop_back();
    put(b);
  } else {
    put(b);
    put(")");
  }
  put(" = 0");
}

}  // namespace

// Frame-unit conic coefficients (x², xy, y², x, y, 1) go to the circle writer, the focal polar
// form, the reduced form, or the general form.
void write_conic_frame_text(const double coef[6], int16_t kind, uint8_t format, uint8_t typeunite,
                            const conic_focal_data* focal) {
  const double eps = equation_eps;
  const double A = coef[0], B = coef[1], C = coef[2];
  // Besides the eps tests, C/A must equal 1 within 1e-10.
  if (std::fabs(A - C) < eps && std::fabs(B) < eps && std::fabs(A) > 1e-10 && std::fabs(C / A - 1) <= 1e-10) {
    write_circle_forms(A, coef[3], coef[4], coef[5], format, typeunite);
    return;
  }
  // Polar mode has only the focal form; without focal data, or for a circle kind that failed the
  // test, the no-equation text is written.
  if (typeunite != 0) {
    if (focal && kind != kConicCircle) write_conic_polar(kind, *focal, typeunite);
    else put(kernel_string(kRowNoEquation));
    return;
  }
  double c[6];
  // Working copy, since the writers change coefficients in place.
  std::copy(coef, coef + 6, c);
  double M = 0;
  for (double v : c) M = std::max(M, std::fabs(v));
  // The reduced form needs xy below a tenth of eps relative to the largest coefficient, and both
  // squares present.
  if (format == kFormReduced && M > 0 && std::fabs(B) / M < eps / 10 && std::fabs(A) > eps && std::fabs(C) > eps) {
    write_conic_reduced(c);
    return;
  }
  write_conic_general(c);
}

// The kinds for a line pair or a single line use (a, b, c) and (d, e, f) as two pixel line
// equations; the other kinds use all six as a conic.
void format_equation_text(object* eq) {
  if (!eq) return;
  set_equation_precision(decimals_of(eq));
  equation_text.clear();
  const double g = pixels_per_unit;
  const frame f = frame_of(axes_of(eq));
  const uint8_t format = eq->math.equa.format, typeunite = eq->math.equa.typeunite;
  const int16_t kind = conic_kind;
  const double a = conic_a, b = conic_b, c = conic_c, d = conic_d, e = conic_e, ff = conic_f;
  const bool pair = kind == kConicParallelLines || kind == kConicDoubleLine || kind == kConicCrossingLines ||
                    kind == kConicLine;
  if (pair) {
    double l[2][3] = {{a, b, c}, {d, e, ff}};
    for (auto& line : l) {
      // Standard frame: h = g·x and v = −g·y, so b changes sign and the whole line is divided by
      // g. Otherwise h and v are the origin plus X and Y times the unit vectors, and the
      // coefficients of X, Y and 1 are collected.
      if (f.standard) {
        line[1] = -line[1];
        line[2] /= g;
      } else {
        const double det = f.uh * f.wv - f.wh * f.uv;
        if (det == 0) return;
        const double x = (line[0] * f.uh + line[1] * f.uv) / g, y = (line[0] * f.wh + line[1] * f.wv) / g;
        line[2] = (line[0] * f.oh + line[1] * f.ov + line[2]) / g;
        line[0] = x, line[1] = y;
      }
    }
    write_line_pair(l[0], l[1], kind, typeunite);
    return;
  }
  if (!(kind == kConicEllipse || kind == kConicCircle || kind == kConicHyperbola || kind == kConicRectHyperbola ||
        kind == kConicParabola))
    return;
  // Standard frame: centimetres, vertical axis upwards.
  const double s[6] = {a, -2 * b, c, 2 * d / g, -2 * e / g, ff / (g * g)};
  // Substituting h = g·x, v = −g·y into a h² + 2b hv + c v² + 2d h + 2e v + f and dividing by g²
  // gives exactly s.
  double coef[6];
  if (f.standard) {
    std::copy(s, s + 6, coef);
  } else {
    const double ox = f.oh / g, oy = -f.ov / g;
    const double ux = f.uh / g, uy = -f.uv / g, wx = f.wh / g, wy = -f.wv / g;
    if (ux * wy - wx * uy == 0) return;
    // x = ox + X ux + Y wx, y = oy + X uy + Y wy into the polynomial.
    const double A = s[0], B = s[1], C = s[2], D = s[3], E = s[4], F = s[5];
    coef[0] = A * ux * ux + B * ux * uy + C * uy * uy;
    coef[1] = 2 * A * ux * wx + B * (ux * wy + uy * wx) + 2 * C * uy * wy;
    coef[2] = A * wx * wx + B * wx * wy + C * wy * wy;
    coef[3] = 2 * A * ox * ux + B * (ox * uy + oy * ux) + 2 * C * oy * uy + D * ux + E * uy;
    coef[4] = 2 * A * ox * wx + B * (ox * wy + oy * wx) + 2 * C * oy * wy + D * wx + E * wy;
    coef[5] = A * ox * ox + B * ox * oy + C * oy * oy + D * ox + E * oy + F;
  }
  conic_focal_data fd{};
  const conic_focal_data* focal = nullptr;
  // Focal data is read only in polar mode and only from a conic parent with at least five values:
  // ux/uv, pa, pc and ch/cv.
  const object* conic = eq->nbparents > 0 && eq->parents ? eq->parents[0] : nullptr;
  if (typeunite != 0 && conic && conic->otype && conic->otype->id == TYPE_CONIC && conic->valeurs &&
      conic->nbvaleurs >= 5) {
    const valeur* v = conic->valeurs;
    fd.ux = v[2].h, fd.uv = v[2].v, fd.pa = v[2].info.rayon, fd.pc = v[3].info.rayon;
    fd.ch = v[4].h, fd.cv = v[4].v;
    fd.oh = f.standard ? 0 : f.oh, fd.ov = f.standard ? 0 : f.ov;
    // In the standard frame the unit length is g, which turns write_conic_polar's l into units.
    fd.unit_length = f.standard ? g : std::hypot(f.uh, f.uv);
    fd.unit_angle = f.standard ? 0 : std::atan2(-f.uv, f.uh);
    focal = &fd;
  }
  write_conic_frame_text(coef, kind, format, typeunite, focal);
}

namespace {
// Diagonal sizes of the reduced sample matrix (rows of norm 1): below the
// first before the end, the samples leave several curves open; below the
// second at the end, the degree fits.
constexpr double kFlatDiagonal = 1e-15;
constexpr double kFitDiagonal = 1e-9;
}  // namespace

namespace {
// The 28 monomials of degree up to 6 at (x, y), in the order of the fit.
void monomials(double x, double y, double* out) {
  // x^(k−j)·y^j lands at k(k+1)/2 + j, in the order 1, x, y, x², xy, y², x³, ….
  double xp[7] = {1}, yp[7] = {1};
  for (int k = 1; k <= 6; ++k) xp[k] = xp[k - 1] * x, yp[k] = yp[k - 1] * y;
  int at = 0;
  for (int k = 0; k <= 6; ++k)
    for (int j = 0; j <= k; ++j) out[at++] = xp[k - j] * yp[j];
}
}  // namespace

// Finds the lowest degree d from 1 whose monomials combine to vanish on all n samples. It fills
// the first (d+1)(d+2)/2 entries of coef, or reports too few points or no polynomial.
int fit_locus_polynomial(const double* x, const double* y, int n, int max_degree, int* degree, double coef[28]) {
  while (max_degree >= 1 && n < (max_degree + 1) * (max_degree + 2) / 2 + 2) --max_degree;
  // The degree drops until the points exceed the monomials by two: 29 points allow degree 5 (21
  // monomials) but not 6 (28).
  if (max_degree < 1) return kLocusTooFewPoints;
  std::vector<double> mono(static_cast<std::size_t>(n) * 28);
  for (int i = 0; i < n; ++i) monomials(x[i], y[i], &mono[static_cast<std::size_t>(i) * 28]);
  std::vector<double> cols;
  for (int d = 1; d <= max_degree; ++d) {
    const int m = (d + 1) * (d + 2) / 2;
    // Column-major: column c holds monomial c of every point; each point's
    // row is brought to norm 1.
    cols.assign(static_cast<std::size_t>(n) * m, 0);
    auto at = [&](int i, int c) -> double& { return cols[static_cast<std::size_t>(c) * n + i]; };
    for (int i = 0; i < n; ++i) {
      const double* r = &mono[static_cast<std::size_t>(i) * 28];
      double norm = 0;
      for (int c = 0; c < m; ++c) norm += r[c] * r[c];
      // The constant monomial makes each norm at least 1.
      const double inv = norm > 0 ? 1 / std::sqrt(norm) : 0;
      for (int c = 0; c < m; ++c) at(i, c) = r[c] * inv;
    }
    // Householder QR bringing forward, at each step, the remaining monomial
    // column of largest norm: a dependence among the monomials then shows
    // as small diagonal elements at the end, whichever monomials it uses.
    int perm[28];
    double norms[28], first_norms[28];
    for (int c = 0; c < m; ++c) {
      perm[c] = c;
      const double* col = &at(0, c);
      double s = 0;
      for (int i = 0; i < n; ++i) s += col[i] * col[i];
      norms[c] = first_norms[c] = s;
    }
    bool flat = false;
    const int steps = std::min(m, n);
    for (int c = 0; c < steps; ++c) {
      int best = c;
      for (int k = c + 1; k < m; ++k)
        if (norms[k] > norms[best]) best = k;
      if (best != c) {
        std::swap_ranges(&at(0, best), &at(0, best) + n, &at(0, c));
        std::swap(perm[best], perm[c]);
        std::swap(norms[best], norms[c]);
        std::swap(first_norms[best], first_norms[c]);
      }
      double* v = &at(0, c);
      double remaining = 0;
      for (int i = c; i < n; ++i) remaining += v[i] * v[i];
      // alpha, of sign opposite to v[c], becomes R's diagonal, so forming v − alpha·e doesn't
      // cancel.
      double alpha = std::sqrt(remaining);
      if (v[c] > 0) alpha = -alpha;
      v[c] -= alpha;
      double vnorm2 = 0;
      for (int i = c; i < n; ++i) vnorm2 += v[i] * v[i];
      if (vnorm2 > 0) {
        for (int k = c + 1; k < m; ++k) {
          double* col = &at(0, k);
          double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
          int i = c;
          for (; i + 3 < n; i += 4) {
            d0 += v[i] * col[i];
            d1 += v[i + 1] * col[i + 1];
            d2 += v[i + 2] * col[i + 2];
            d3 += v[i + 3] * col[i + 3];
          }
          for (; i < n; ++i) d0 += v[i] * col[i];
          // Reflects column k: col −= 2(v·col)/(v·v)·v, with the dot product summed in four
          // partial sums.
          const double f = 2 * ((d0 + d1) + (d2 + d3)) / vnorm2;
          for (int i = c; i < n; ++i) col[i] -= f * v[i];
        }
      }
      // The remaining norms lose the row just fixed; one that has lost
      // nearly everything is summed again rather than trusted.
      for (int k = c + 1; k < m; ++k) {
        const double* col = &at(0, k);
        norms[k] -= col[c] * col[c];
        if (norms[k] < 1e-6 * first_norms[k]) {
          double s = 0;
          for (int i = c + 1; i < n; ++i) s += col[i] * col[i];
          norms[k] = s;
        }
      }
      v[c] = alpha;
      for (int i = c + 1; i < n; ++i) v[i] = 0;
      // Divided by m, a tiny diagonal before the last column means the samples already satisfy
      // several independent curves.
      if (c < m - 1 && std::fabs(alpha) / m < kFlatDiagonal) {
        flat = true;
        break;
      }
    }
    if (flat) return kLocusTooFewPoints;
    // A large last diagonal means no degree-d curve fits, so the next degree is tried.
    if (std::fabs(at(m - 1, m - 1)) >= kFitDiagonal) continue;
    // Back-substitution with the last coefficient 1.
    double solved[28];
    // Last pivoted unknown set to 1; solving R's upper rows gives the null vector in pivoted
    // order, which perm maps back.
    solved[m - 1] = 1;
    for (int r = m - 2; r >= 0; --r) {
      double s = 0;
      for (int k = r + 1; k < m; ++k) s += at(r, k) * solved[k];
      solved[r] = -s / at(r, r);
    }
    for (int c = 0; c < m; ++c) coef[perm[c]] = solved[c];
    scale_to_integers(m, coef);
    double mean = 0;
    for (int i = 0; i < n; ++i) {
      const double* r = &mono[static_cast<std::size_t>(i) * 28];
      double v = 0;
      for (int c = 0; c < m; ++c) v += coef[c] * r[c];
      mean += std::fabs(v);
    }
    // The mean |P(x, y)| over the samples, after integer scaling, must be at most 1; NaN fails
    // too.
    if (!(mean / n <= 1.0)) return kLocusNoPolynomial;
    *degree = d;
    return kLocusFitted;
  }
  return kLocusNoPolynomial;
}

// Writes y = … or x = … when that variable is only linear, else a sum = 0. It returns kLocusNoText
// when the top-degree coefficients vanish.
int write_locus_polynomial(int d, const double* coef) {
  const int n = equation_decimals;
  const int m = (d + 1) * (d + 2) / 2;
  std::vector<double> c(coef, coef + m);
  // Whole coefficients are the fit's own integers; others are written
  // rounded to n decimals, never taken for the integer they come near.
  bool integral = true;
  // When all coefficients are exact integers, scale_to_integers succeeded and the zero tests
  // become exact.
  for (double v : c) integral = integral && v == near_int(v);
  auto zero = [&](double v) { return integral ? v == 0 : shows_zero(v, n); };
  // "y = " when y appears alone: its linear coefficient, none of degree 2+.
  auto solvable = [&](bool for_y) {
    // The linear coefficient is at index 2 for y and 1 for x; any monomial of degree ≥ 2
    // containing the variable blocks solving for it.
    const double lin = c[for_y ? 2 : 1];
    if (zero(lin)) return false;
    for (int k = 2; k <= d; ++k)
      for (int j = 0; j <= k; ++j) {
        const bool has = for_y ? j > 0 : k - j > 0;
        if (has && !zero(c[k * (k + 1) / 2 + j])) return false;
      }
    return true;
  };
  const bool y_form = solvable(true);
  if (y_form || solvable(false)) {
    const char* letter = y_form ? "x" : "y";
    // Signs flip so D, the solved variable's coefficient, is positive; each term is −coefficient /
    // D.
    double D = c[y_form ? 2 : 1];
    if (D < 0)
      for (double& v : c) v = -v;
    D = std::fabs(D);
    put(y_form ? "y = " : "x = ");
    bool first = true;
    for (int k = d; k >= 0; --k) {
      // Only pure powers remain: x^k at k(k+1)/2 for y, and y^k at k(k+1)/2 + k for x.
      const int idx = k == 0 ? 0 : k * (k + 1) / 2 + (y_form ? 0 : k);
      const double v = -c[idx], q = v / D;
      if (integral ? v == 0 : shows_zero(q, n)) continue;
      std::string term;
      if (k > 0 && (integral ? std::fabs(v) == D : shows_one(q, n))) {
        term = q < 0 ? " -" : " +";
      } else if (!integral) {
        term = format_coefficient_term(q, n);
      } else {
        // The integer fraction V/W is reduced by its gcd. So x² − 2y + 1 = 0 flips to D = 2 and
        // reads y = 1/2 x² + 1/2.
        const long long V = static_cast<long long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
        const long long W = static_cast<long long>(std::floor(D + 0.5));
        const long long gg = std::max<long long>(1, integer_gcd(V, W));
        term = (V < 0 ? " - " : " + ") + int_text(std::llabs(V) / gg);
        if (W / gg > 1) term += "/" + int_text(W / gg);
      }
      if (first && q >= 0) term = term.size() > 3 ? term.substr(3) : std::string();
      put(term);
      if (k > 0) {
        put(' ');
        put(letter);
        // An exponent is written as the character of code power − 1, so a square is code 1, like
        // kSquare.
        if (k > 1) put(static_cast<char>(k - 1));
      }
      first = false;
    }
    if (first) put("0");
    return kLocusFitted;
  }
  // The first non-zero top-degree coefficient, in monomial order, is made positive.
  int lead = -1;
  for (int j = 0; j <= d; ++j)
    if (!zero(c[d * (d + 1) / 2 + j])) {
      lead = j;
      break;
    }
  if (lead < 0) return kLocusNoText;
  if (c[d * (d + 1) / 2 + lead] < 0)
    for (double& v : c) v = -v;
  bool first = true;
  for (int k = d; k >= 0; --k)
    for (int j = 0; j <= k; ++j) {
      const double v = c[k * (k + 1) / 2 + j];
      if (zero(v)) continue;
      std::string term;
      if (k > 0 && shows_one(v, n)) term = v < 0 ? " -" : " +";
      else term = format_coefficient_term(v, n);
      if (first) term = term.size() > 3 ? term.substr(3) : std::string();
      put(term);
      first = false;
      if (k == 0) continue;
      put(' ');
      if (k - j > 0) {
        put('x');
        if (k - j > 1) put(static_cast<char>(k - j - 1));
      }
      if (j > 0) {
        put('y');
        if (j > 1) put(static_cast<char>(j - 1));
      }
    }
  put(" = 0");
  return kLocusFitted;
}

// Samples the parent locus, converts the points to frame units, then fits and writes a polynomial.
// A bad frame or too few points leaves the text empty.
int format_locus_equation(object* eq) {
  if (!eq || eq->nbparents < 1 || !eq->parents || !eq->parents[0]) return kLocusNoPolynomial;
  set_equation_precision(decimals_of(eq));
  equation_text.clear();
  if (eq->math.equa.typeunite != 0) {
    put(kernel_string(kRowNoEquation));
    return kLocusNoPolynomial;
  }
  const double g = pixels_per_unit;
  const frame f = frame_of(axes_of(eq));
  const double ux = f.uh / g, uy = -f.uv / g, wx = f.wh / g, wy = -f.wv / g;
  const double det = ux * wy - wx * uy;
  if (std::fabs(det) < 1e-6) return kLocusBadFrame;
  object* locus = eq->parents[0];
  if (locus_value_count(locus) != 1) {
    put(kernel_string(kRowNoEquation));
    return kLocusNoPolynomial;
  }
  valeur buffer[84];
  valeur* samples = buffer;
  // samples is passed by address and read afterwards; at most 84 points are used.
  const int16_t count = locus_sample(locus, 84, &samples);
  double xs[84], ys[84];
  int n = 0;
  for (int i = 0; i < count && i < 84 && samples; ++i) {
    const valeur& v = samples[i];
    if ((v.infini_inexist_indetermine & VAL_AT_INFINITY) || !std::isfinite(v.h) || !std::isfinite(v.v)) continue;
    // Converts pixels to units with y up, subtracting the origin only in a custom frame
    // (!f.standard is 0 or 1). Cramer's rule then gives frame coordinates.
    const double px = v.h / g - f.oh / g * !f.standard, py = -v.v / g + f.ov / g * !f.standard;
    if (f.standard) {
      xs[n] = px, ys[n] = py;
    } else {
      xs[n] = (px * wy - wx * py) / det;
      ys[n] = (ux * py - px * uy) / det;
    }
    ++n;
  }
  int degree = 0;
  double coef[28];
  // Degree 6 needs 30 usable points.
  int code = fit_locus_polynomial(xs, ys, n, 6, &degree, coef);
  if (code == kLocusFitted) code = write_locus_polynomial(degree, coef);
  else if (code == kLocusNoPolynomial) put(kernel_string(kRowNoEquation));
  return code;
}
