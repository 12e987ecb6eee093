#include "platform/kp_fine_strokes.h"

#include <QPainterPath>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A colour word scaled by `factor` of 255, each channel rounded as the
// raster engine rounds it. The four channels are spread over a 64-bit word
// so that one multiplication scales them all (each stays under 16 bits:
// no carries).
inline uint32_t scaled(uint32_t word, uint32_t factor) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  uint64_t x = ((uint64_t{word} << 24) | word) & kLanes;
  x *= factor;
  x = ((x + ((x >> 8) & kLanes) + 0x0080008000800080ull) >> 8) & kLanes;
  return static_cast<uint32_t>(x | (x >> 24));
}

// A pen's colour with its part at each coverage worked out once: a stroke
// lays the same colour over hundreds of pixels, and only what shows
// through differs from one to the next.
struct Ink {
  uint32_t color = 0;
  uint32_t part[256] = {};
};

// The ink of `color`, from the few last asked for (a figure's strokes mostly
// share one or two colours).
const Ink& ink_of(uint32_t color) {
  constexpr int kKept = 4;
  thread_local Ink kept[kKept];
  thread_local bool made[kKept] = {};
  thread_local int next = 0;
  for (int i = 0; i < kKept; ++i)
    if (made[i] && kept[i].color == color) return kept[i];
  Ink& ink = kept[next];
  made[next] = true;
  next = (next + 1) % kKept;
  ink.color = color;
  for (uint32_t c = 0; c < 256; ++c) ink.part[c] = scaled(color, c);
  return ink;
}

// The colour laid over a pixel with `coverage` (1..254) of 255: the colour's
// part and what shows through, each scaled and rounded apart, as the raster
// engine blends a solid colour.
inline uint32_t blend(uint32_t under, const Ink& ink, uint32_t coverage) {
  return ink.part[coverage] + scaled(under, 255 - coverage);
}

inline void lay(uint32_t* pixel, const Ink& ink, int32_t coverage) {
  if (coverage <= 0) return;
  *pixel = coverage >= 255 ? ink.color : blend(*pixel, ink, static_cast<uint32_t>(coverage));
}

// Cuts the line to [lo_x, hi_x] x [lo_y, hi_y]: first end, then second end
// along x, then the same along y, each cut moving the end along the line
// as it stands after the cuts before it (the order decides the last bits
// of the cut ends, and so at times a 64th of a pixel). False when nothing
// of it is left.
bool cut(double& x0, double& y0, double& x1, double& y1, double lo_x, double hi_x, double lo_y, double hi_y) {
  auto along = [](double& a0, double& b0, double& a1, double& b1, double lo, double hi) {
    if (a0 < lo) {
      if (a1 <= lo) return false;
      b0 += (b1 - b0) / (a1 - a0) * (lo - a0);
      a0 = lo;
    } else if (a0 > hi) {
      if (a1 >= hi) return false;
      b0 += (b1 - b0) / (a1 - a0) * (hi - a0);
      a0 = hi;
    }
    if (a1 < lo) {
      b1 += (b1 - b0) / (a1 - a0) * (lo - a1);
      a1 = lo;
    } else if (a1 > hi) {
      b1 += (b1 - b0) / (a1 - a0) * (hi - a1);
      a1 = hi;
    }
    return true;
  };
  return along(x0, y0, x1, y1, lo_x, hi_x) && along(y0, x0, y1, x1, lo_y, hi_y);
}

// The whole steps of a line from `m` to `stop` along its major axis (y
// when `Steep`), all of whose pixels lie inside the image: two pixels a
// step, shared by the place (`minor`, in 65536ths of a pixel, moving by
// `step`) between their centres.
template <bool Steep>
void walk_inside(const KPFinePixels& t, const Ink& ink, int64_t m, int64_t stop, int64_t minor, int64_t step) {
  const int64_t pitch = t.pitch;
  constexpr int64_t kAhead = 16;
  const auto origin = reinterpret_cast<uintptr_t>(t.pixels);
  for (; m < stop; ++m, minor += step) {
    // A steep line reads a new row of the image at each step: the pixels a
    // few steps on, along the line and past its end (where the next piece
    // of a curve mostly goes on), are asked for while this one is blended.
    const int64_t a = m + kAhead, b = (minor + kAhead * step) >> 16;
    const int64_t ahead = Steep ? a * pitch + b : b * pitch + a;
    __builtin_prefetch(reinterpret_cast<const void*>(origin + static_cast<uintptr_t>(ahead) * sizeof(uint32_t)), 1);
    const int64_t at = minor >> 16;
    uint32_t* pixel = Steep ? t.pixels + m * pitch + at : t.pixels + at * pitch + m;
    const uint32_t share = static_cast<uint32_t>((minor >> 8) & 0xFF);
    const uint32_t cover = 255 - share;
    if (cover) *pixel = cover == 255 ? ink.color : blend(*pixel, ink, cover);
    uint32_t* next = Steep ? pixel + 1 : pixel + pitch;
    if (share) *next = blend(*next, ink, share);
  }
}

// A line as a piece of a path: nothing where its ends lie within the
// same 64th of a pixel.
void line(const KPFinePixels& t, const Ink& ink, double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  if (!cut(x0, y0, x1, y1, -1, t.width + 1.0, -1, t.height + 1.0)) return;
  // Ends in 64ths of a pixel, truncated.
  int64_t X0 = static_cast<int64_t>(x0 * 64), Y0 = static_cast<int64_t>(y0 * 64);
  int64_t X1 = static_cast<int64_t>(x1 * 64), Y1 = static_cast<int64_t>(y1 * 64);
  // Walked along its major axis, from its lower end.
  const bool steep = std::llabs(X1 - X0) < std::llabs(Y1 - Y0);
  if (steep) {
    std::swap(X0, Y0);
    std::swap(X1, Y1);
  }
  if (X1 == X0) return;
  if (X0 > X1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
  }
  // The minor coordinate in 65536ths, at the centre of each major step.
  const int64_t step = ((Y1 - Y0) * 65536) / (X1 - X0);
  const int64_t first = X0 >> 6, end = (X1 + 63) >> 6;  // columns [first, end)
  int64_t minor = (Y0 - 32) * 1024 - ((((X0 & 63) - 32) * step) >> 6);
  const int major_size = steep ? t.height : t.width;
  const int minor_size = steep ? t.width : t.height;
  const int64_t major_pitch = steep ? t.pitch : 1;
  const int64_t minor_pitch = steep ? 1 : t.pitch;
  // One major step: two pixels, shared by the place in 256ths, scaled by
  // the part (in 64ths) of the step the line covers.
  auto column = [&](int64_t m, int64_t at, int64_t part) {
    if (m < 0 || m >= major_size) return;
    const int64_t row = at >> 16;
    const int32_t share = static_cast<int32_t>((at >> 8) & 0xFF);
    uint32_t* base = t.pixels + m * major_pitch;
    if (row >= 0 && row < minor_size)
      lay(base + row * minor_pitch, ink, static_cast<int32_t>(((255 - share) * part) >> 6));
    if (row + 1 >= 0 && row + 1 < minor_size)
      lay(base + (row + 1) * minor_pitch, ink, static_cast<int32_t>((share * part) >> 6));
  };
  if (first == end - 1) {
    column(first, minor, X1 - X0);
    return;
  }
  const int64_t at_first = minor;
  column(first, minor, 64 - (X0 & 63));
  minor += step;
  // The whole steps between the end ones, within the image.
  int64_t from = first + 1;
  const int64_t to = end - 1;
  if (from < 0) {
    minor += step * -from;
    from = 0;
  }
  const int64_t stop = std::min<int64_t>(to, major_size);
  // Inside the image on the minor axis all along: no pixel to test.
  const int64_t steps = std::max<int64_t>(0, stop - from);
  const int64_t last_at = minor + step * std::max<int64_t>(0, steps - 1);
  const bool inside = steps > 0 && std::min(minor, last_at) >= 0 && (std::max(minor, last_at) >> 16) + 1 < minor_size;
  int64_t m = from;
  if (inside) {
    if (steep) walk_inside<true>(t, ink, m, stop, minor, step);
    else walk_inside<false>(t, ink, m, stop, minor, step);
  } else {
    for (; m < stop; ++m, minor += step) column(m, minor, 64);
  }
  column(to, at_first + step * (to - first), std::min<int64_t>(64, X1 - to * 64));
}

}  // namespace

void kp_fine_line(const KPFinePixels& t, uint32_t color, double x0, double y0, double x1, double y1) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) return;
  // A line from a point to itself is that point's pixel, whole.
  if (x0 == x1 && y0 == y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || std::fabs(x0) > 1e9 || std::fabs(y0) > 1e9) return;
    const int x = qRound(x0), y = qRound(y0);
    if (x >= 0 && x < t.width && y >= 0 && y < t.height) t.pixels[static_cast<int64_t>(y) * t.pitch + x] = color;
    return;
  }
  line(t, ink_of(color), x0, y0, x1, y1);
}

namespace {

// A cubic from (sx, sy) to (ex, ey) with controls (ax, ay) and (bx, by):
// halved (`depth` times at most) until both controls lie near enough to
// the chord, each half drawn before the next. Its points go as plain
// numbers: gathered in pairs, they would be stored and read back at each
// level, which costs more than the halving.
void fine_cubic(const KPFinePixels& t, const Ink& ink, double sx, double sy, double ax, double ay, double bx,
                double by, double ex, double ey, int depth) {
  if (depth > 0) {
    const double dx = sx - ex, dy = sy - ey;
    const double near = 0.25 * (std::fabs(dx) + std::fabs(dy));
    if (std::fabs(dx * (ey - ay) - dy * (ex - ax)) >= near || std::fabs(dx * (ey - by) - dy * (ex - bx)) >= near) {
      const double sax = (sx + ax) * 0.5, say = (sy + ay) * 0.5;
      const double abx = (ax + bx) * 0.5, aby = (ay + by) * 0.5;
      const double bex = (bx + ex) * 0.5, bey = (by + ey) * 0.5;
      const double lx = (sax + abx) * 0.5, ly = (say + aby) * 0.5;
      const double rx = (abx + bex) * 0.5, ry = (aby + bey) * 0.5;
      const double hx = (lx + rx) * 0.5, hy = (ly + ry) * 0.5;
      fine_cubic(t, ink, sx, sy, sax, say, lx, ly, hx, hy, depth - 1);
      fine_cubic(t, ink, hx, hy, rx, ry, bex, bey, ex, ey, depth - 1);
      return;
    }
  }
  line(t, ink, sx, sy, ex, ey);
}

}  // namespace

void kp_fine_path(const KPFinePixels& target, uint32_t color, const QPainterPath& path) {
  if (!target.pixels || target.width <= 0 || target.height <= 0) return;
  const int count = path.elementCount();
  const Ink& ink = ink_of(color);
  double x = 0, y = 0;
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.isLineTo()) {
      line(target, ink, x, y, e.x, e.y);
    } else if (e.isCurveTo() && i + 2 < count) {
      const QPainterPath::Element& b = path.elementAt(i + 1);
      const QPainterPath::Element& end = path.elementAt(i + 2);
      fine_cubic(target, ink, x, y, e.x, e.y, b.x, b.y, end.x, end.y, 6);
      x = end.x;
      y = end.y;
      i += 2;
      continue;
    }
    x = e.x;
    y = e.y;
  }
}

// ------------------------------------------------- strokes two pixels wide
//
// A pixel's part of a stroke is the product of how far (in pixels, at most
// one) its centre lies within each edge of the stroke grown by half a
// pixel: its two sides and, where it has them, its two ends. Across the
// stroke this is the part of the pixel a straight edge covers when it runs
// along the pixel's rows or columns, and it gives every direction the same
// ink: the width times the length.

namespace {

inline double at_most_one(double c) { return c < 1 ? c : 1; }

// The square root of a number not below 0, with no check on the way.
inline double root(double a) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(a)));
#else
  return std::sqrt(a);
#endif
}

// The square roots of a and b, each 0 where it is not above 0, taken
// together where the processor can (the library's root also checks its
// number on the way, a branch for each).
inline void roots(double a, double b, double& ra, double& rb) {
#if defined(__SSE2__)
  const __m128d v = _mm_sqrt_pd(_mm_max_pd(_mm_set_pd(b, a), _mm_setzero_pd()));
  ra = _mm_cvtsd_f64(v);
  rb = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
#else
  ra = std::sqrt(std::max(a, 0.0));
  rb = std::sqrt(std::max(b, 0.0));
#endif
}

// A pixel's part `c` of a wide stroke laid over it, with no branch: the
// parts along a stroke's edges follow no pattern a branch could foresee,
// and a part of 0 (or of all of the pixel) blends to what was there (or
// to the colour) exactly.
inline void cover(uint32_t* pixel, const Ink& ink, double c) {
  const auto coverage = static_cast<uint32_t>(std::clamp(c, 0.0, 1.0) * 255 + 0.5);
  *pixel = blend(*pixel, ink, coverage);
}

// The first and last pixel (within [0, size)) whose centre lies strictly
// between lo and hi; false when there is none.
inline bool pixels_between(double lo, double hi, int size, int& first, int& last) {
  lo = std::max(lo, -1.0);
  hi = std::min(hi, size + 1.0);
  if (!(lo < hi)) return false;
  // Both within [-1.5, size + 0.5] now: floor and ceil by truncating a
  // positive number (the library's rounding is a call per use here).
  first = std::max(0, static_cast<int>(lo + 1.5) - 1);
  const double h = hi + 1.5;
  const int whole = static_cast<int>(h);
  last = std::min(size - 1, (whole == h ? whole : whole + 1) - 3);
  return first <= last;
}

// The first and last pixel (within [0, size)) whose centre lies strictly
// between lo and hi, with no branch: first > last when there is none.
// The ceiling for the last is a whole number less the floor of a positive
// number (one conversion, where telling a whole hi took a conversion
// back and a comparison waiting on it); within 2^-28 of a pixel's centre
// hi may leave that pixel out. The ends given are those of a stroke's
// span, where a pixel's part is nothing, or of a run of whole pixels,
// where it is all: such a pixel, written as an edge pixel or left alone,
// comes out the same.
inline void pixel_range(double lo, double hi, int size, int& first, int& last) {
  lo = std::min(std::max(lo, -1.0), size + 1.0);
  hi = std::min(std::max(hi, -1.0), size + 1.0);
  first = std::max(0, static_cast<int>(lo + 1.5) - 1);
  constexpr int kAbove = 1 << 24;  // above any image's width
  last = std::min(size - 1, kAbove - static_cast<int>(kAbove - (hi + 1.5)) - 3);
}

// The centres x at which a + b x lies strictly between lo and hi.
inline void slab(double a, double b, double lo, double hi, double& from, double& to) {
  if (std::fabs(b) < 1e-12) {
    if (a > lo && a < hi) return;
    from = 1, to = 0;
    return;
  }
  double p = (lo - a) / b, q = (hi - a) / b;
  if (p > q) std::swap(p, q);
  from = std::max(from, p);
  to = std::min(to, q);
}

// The widest window a step of a thin stroke is written in at once.
constexpr int kNarrowWindow = 6;

// The steps from `m` to `last` of a solid stroke away from its ends,
// `window` pixels across at each (every pixel centre within the stroke's
// reach of its middle line, and some beyond, which take no part and keep
// what they hold): the same pixels a step, and each one's part worked out
// in whole numbers, the middle line moving by `slope` a step in 32.32
// fixed point (off by less than a millionth of a pixel over the longest
// line an image holds). A step whose window leaves the image is `step`'s.
// The parts differ from `step`'s by at most a 255th at times.
template <bool Steep, class Step>
void narrow_steps(const KPFinePixels& t, const Ink& ink, double reach, double um, double at, double slope, int m,
                  int last, int window, Step&& step) {
  const int minor_size = Steep ? t.width : t.height;
  const int64_t major_pitch = Steep ? t.pitch : 1;
  const int64_t minor_pitch = Steep ? 1 : t.pitch;
  constexpr double kOne = 4294967296.0;  // 2^32
  int64_t middle = std::llround(at * kOne);
  const int64_t move = std::llround(slope * kOne);
  // A pixel's part in 255ths is (255 reach + 1/2) - 255 um |distance|:
  // the first in 2^-48, um in 2^-16, the distance in 2^-32.
  const int64_t full = std::llround((255 * reach + 0.5) * 281474976710656.0);  // 2^48
  const int64_t per = std::llround(255 * um * 65536.0);
  const int64_t across = std::llround(window * 0.5 * kOne);
  constexpr int kAhead = 8;
  for (; m <= last; ++m, middle += move) {
    // The window centred on the middle line: its first pixel's centre
    // lies half the window (less half a pixel) before it.
    const int64_t k0 = (middle - across + (int64_t{1} << 31)) >> 32;
    if (k0 < 0 || k0 + window > minor_size) {
      step(m);
      continue;
    }
    uint32_t* base = t.pixels + m * major_pitch;
    if (Steep) {
      const int64_t ahead = (middle + kAhead * move) >> 32;
      if (m + kAhead <= last && ahead >= 0 && ahead < minor_size)
        __builtin_prefetch(t.pixels + (m + kAhead) * major_pitch + ahead, 1);
    } else if (m + kAhead <= last) {
      // Along x each step's window reaches over `window` rows, and a row
      // comes into it every few steps, its pixels seldom at hand: the
      // first and last rows of the window a few steps on are asked for.
      const int64_t ahead = (middle + kAhead * move - across + (int64_t{1} << 31)) >> 32;
      if (ahead >= 0 && ahead + window <= minor_size) {
        __builtin_prefetch(t.pixels + (m + kAhead) + ahead * minor_pitch, 1);
        __builtin_prefetch(t.pixels + (m + kAhead) + (ahead + window - 1) * minor_pitch, 1);
      }
    }
    int64_t centre = (k0 << 32) + (int64_t{1} << 31) - middle;  // the first pixel's, from the middle line
    uint32_t* p = base + k0 * minor_pitch;
    for (int k = 0; k < window; ++k, centre += int64_t{1} << 32, p += minor_pitch) {
      const int64_t distance = centre < 0 ? -centre : centre;
      int64_t part = (full - distance * per) >> 48;
      part = part < 0 ? 0 : part;
      part = part > 255 ? 255 : part;
      *p = blend(*p, ink, static_cast<uint32_t>(part));
    }
  }
}

// A solid piece of a stroke with flat ends, walked along its major axis
// (y when `Steep`) from its end (m0, n0) to (m1, n1), m0 <= m1 and
// |n1 - n0| <= m1 - m0, `reach` pixels (half its width and half a pixel)
// from its middle line. In each step across the major axis the middle line
// lies at one place on the minor axis, and a pixel's distance to it is its
// distance along the minor axis scaled by the cosine of the line's slope;
// only the steps at its two ends need the distance along it too.
template <bool Steep>
void wide_walk(const KPFinePixels& t, const Ink& ink, double reach, double m0, double n0, double m1, double n1) {
  const double dm = m1 - m0, dn = n1 - n0;
  const double length = std::hypot(dm, dn);
  const double um = dm / length, un = dn / length, slope = dn / dm;
  const int major_size = Steep ? t.height : t.width;
  const int minor_size = Steep ? t.width : t.height;
  const int64_t major_pitch = Steep ? t.pitch : 1;
  const int64_t minor_pitch = Steep ? 1 : t.pitch;
  // How far across the middle line, along the minor axis, a step is inked
  // at all, and inked wholly.
  const double across = reach / um, whole_across = (reach - 1) / um;
  const double spread = across * std::fabs(un);  // the ends' slant within a step, along the line
  int first = 0, last = 0;
  const double out = 0.5 * um + reach * std::fabs(un);
  if (!pixels_between(m0 - out, m1 + out, major_size, first, last)) return;
  constexpr int kAhead = 8;
  const auto origin = reinterpret_cast<uintptr_t>(t.pixels);
  // One step, each pixel's part worked out on its own.
  auto step = [&](int m) {
    const double mc = m + 0.5;
    const double at = n0 + (mc - m0) * slope;  // the middle line
    if (Steep) {
      // A new row of the image at each step: one a few steps on is asked
      // for while this one is blended.
      const double ahead_at = at + kAhead * slope;
      if (m + kAhead < major_size && ahead_at > 0 && ahead_at < minor_size)
        __builtin_prefetch(reinterpret_cast<const void*>(
                               origin + (static_cast<uintptr_t>(m + kAhead) * static_cast<uintptr_t>(t.pitch) +
                                         static_cast<uintptr_t>(ahead_at)) *
                                            sizeof(uint32_t)),
                           1);
    }
    int k0 = 0, k1 = 0;
    if (!pixels_between(at - across, at + across, minor_size, k0, k1)) return;
    uint32_t* base = t.pixels + m * major_pitch;
    const double along = (mc - m0) / um;  // along the line, at the middle line
    if (along - spread < 0.5 || along + spread > length - 0.5) {
      // A step at an end: each pixel's part by its distances across the
      // line and along it.
      for (int k = k0; k <= k1; ++k) {
        const double dk = k + 0.5 - at;
        const double s = along + dk * un;
        const double c = at_most_one(reach - std::fabs(dk) * um) * at_most_one(s + 0.5) * at_most_one(length + 0.5 - s);
        cover(base + k * minor_pitch, ink, c);
      }
      return;
    }
    int w0 = k1 + 1, w1 = k1;
    if (whole_across > 0 && pixels_between(at - whole_across, at + whole_across, minor_size, w0, w1)) {
      w0 = std::max(w0, k0);
      w1 = std::min(w1, k1);
    } else {
      w0 = k1 + 1, w1 = k1;
    }
    const int before = std::min(k1, w0 - 1);
    for (int k = k0; k <= before; ++k) cover(base + k * minor_pitch, ink, reach - std::fabs(k + 0.5 - at) * um);
    for (int k = w0; k <= w1; ++k) base[k * minor_pitch] = ink.color;
    for (int k = std::max(k0, w1 + 1); k <= k1; ++k) cover(base + k * minor_pitch, ink, reach - std::fabs(k + 0.5 - at) * um);
  };
  // The steps away from both ends (with a step to spare at each): there a
  // thin stroke is written in whole numbers (narrow_steps), a wide one
  // step by step as at its ends.
  const int window = static_cast<int>(std::ceil(2 * across));
  int inner_first = last + 1, inner_last = last;
  if (window <= kNarrowWindow && reach <= 2) {
    const double from = m0 + um * (0.5 + spread) - 0.5, to = m0 + um * (length - 0.5 - spread) - 0.5;
    if (from + 2 < to - 2 && from > -1e9 && to < 1e9) {
      inner_first = std::max(first, static_cast<int>(std::ceil(from)) + 1);
      inner_last = std::min(last, static_cast<int>(std::floor(to)) - 1);
    }
  }
  if (inner_first > inner_last) {
    for (int m = first; m <= last; ++m) step(m);
    return;
  }
  for (int m = first; m < inner_first; ++m) step(m);
  narrow_steps<Steep>(t, ink, reach, um, n0 + (inner_first + 0.5 - m0) * slope, slope, inner_first, inner_last, window,
                      step);
  for (int m = inner_last + 1; m <= last; ++m) step(m);
}

// A solid piece of a stroke from (x0, y0) to (x1, y1) with flat ends,
// `reach` pixels (half its width and half a pixel) from its middle line.
void wide_segment(const KPFinePixels& t, const Ink& ink, double reach, double x0, double y0, double x1, double y1) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  if (!(length > 0) || !std::isfinite(length)) return;
  if (std::fabs(y1 - y0) > std::fabs(x1 - x0)) {
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    wide_walk<true>(t, ink, reach, y0, x0, y1, x1);
  } else {
    if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
    wide_walk<false>(t, ink, reach, x0, y0, x1, y1);
  }
}

// The pattern as a list of on and off lengths (an odd one read twice);
// empty when there is no pattern or it has no length.
struct Pattern {
  double lengths[32] = {};
  int count = 0;
  double period = 0;
  explicit Pattern(const KPDashes& d) {
    if (!d.lengths || d.count <= 0 || d.count > 16) return;
    const int n = d.count % 2 ? 2 * d.count : d.count;
    for (int i = 0; i < n; ++i) {
      const double v = d.lengths[i % d.count];
      lengths[i] = std::isfinite(v) && v > 0 ? v : 0;
      period += lengths[i];
    }
    if (period > 0 && std::isfinite(period)) count = n;
  }
};

// The dashes of a stroke of `length` pixels that lie in [from, to] of it,
// each as its start and end along the stroke.
template <class Dash>
void each_dash(const Pattern& p, double offset, double length, double from, double to, Dash&& dash) {
  double into = std::isfinite(offset) ? std::fmod(offset, p.period) : 0;
  if (into < 0) into += p.period;
  if (!(into < p.period)) into = 0;
  int i = 0;
  while (into >= p.lengths[i]) {
    into -= p.lengths[i];
    i = (i + 1) % p.count;
  }
  double s = -into;  // where the pattern's element i starts
  from = std::max(from, 0.0);
  to = std::min(to, length);
  // Whole periods before what shows are passed over at once.
  if (from - s > 2 * p.period) s += (std::floor((from - s) / p.period) - 1) * p.period;
  // A pattern of lengths far below a pixel is, over the image, a great
  // many dashes: it stops after as many as could ever show.
  for (int64_t n = 0; s < to && n < 4'000'000; ++n) {
    const double e = s + p.lengths[i];
    if (i % 2 == 0 && e > from && e > s) dash(std::max(s, 0.0), std::min(e, length));
    s = e;
    i = (i + 1) % p.count;
  }
}

// The part of the line from (x0, y0) to (x1, y1) whose stroke can reach the
// image, as distances along it; false when none can.
bool reaching_part(const KPFinePixels& t, double reach, double x0, double y0, double x1, double y1, double& from,
                   double& to) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  const double m = reach + 2;
  double a0 = x0, b0 = y0, a1 = x1, b1 = y1;
  if (!cut(a0, b0, a1, b1, -m, t.width + m, -m, t.height + m)) return false;
  const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
  from = (a0 - x0) * ux + (b0 - y0) * uy;
  to = (a1 - x0) * ux + (b1 - y0) * uy;
  if (from > to) std::swap(from, to);
  from -= 1, to += 1;
  return true;
}

inline double dx_dot(double dx, double dy, double ux, double uy) { return dx * ux + dy * uy; }

// The parts of the arc about (cx, cy) of radius r from the angle `start`
// turning anticlockwise by `sweep` whose stroke can reach the image, as
// distances along it from its start, in order and apart (at most 8: the
// circle crosses each of the image's four sides at most twice, and the
// arc's ends may part one of them). A pixel's part of the stroke comes
// from a point of the middle circle within `reach` of its centre: the arc
// is cut where its middle circle crosses the sides of the image grown by
// more than that, and the pieces between whose middle lies inside are
// kept, a pixel longer at each end.
int reaching_arcs(const KPFinePixels& t, double reach, double cx, double cy, double r, double start, double sweep,
                  double (&spans)[8][2]) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const double m = reach + 2;
  const double lo_x = -m, hi_x = t.width + m, lo_y = -m, hi_y = t.height + m;
  // The angles, from the start, at which the middle circle crosses a side.
  double cuts[16];
  int n = 0;
  cuts[n++] = 0;
  cuts[n++] = sweep;
  auto cut_at = [&](double angle) {
    double u = std::fmod(angle - start, kTurn);
    if (u < 0) u += kTurn;
    if (u > 0 && u < sweep) cuts[n++] = u;
  };
  for (const double x : {lo_x, hi_x}) {
    const double c = (x - cx) / r;
    if (c > -1 && c < 1) {
      const double a = std::acos(c);
      cut_at(a), cut_at(-a);
    }
  }
  for (const double y : {lo_y, hi_y}) {
    const double s = (cy - y) / r;  // y grows down
    if (s > -1 && s < 1) {
      const double a = std::asin(s);
      cut_at(a), cut_at(std::numbers::pi - a);
    }
  }
  std::sort(cuts, cuts + n);
  int count = 0;
  for (int i = 0; i + 1 < n; ++i) {
    if (!(cuts[i + 1] > cuts[i])) continue;
    const double mid = start + (cuts[i] + cuts[i + 1]) / 2;
    const double x = cx + r * std::cos(mid), y = cy - r * std::sin(mid);
    if (!(x > lo_x && x < hi_x && y > lo_y && y < hi_y)) continue;
    const double from = r * cuts[i] - 1, to = r * cuts[i + 1] + 1;
    if (count > 0 && from <= spans[count - 1][1]) spans[count - 1][1] = to;
    else spans[count][0] = from, spans[count][1] = to, ++count;
  }
  return count;
}

// A solid piece of an arc about (cx, cy) of radius r, from the angle
// `start` turning anticlockwise by `sweep` (a whole turn when `whole`).
void wide_arc_piece(const KPFinePixels& t, const Ink& ink, double reach, double cx, double cy, double r, double start,
                    double sweep, bool whole) {
  const double outer = r + reach, inner = r - reach;
  // The box the piece lies in, cut to the image.
  double left = cx - outer, right = cx + outer, upper = cy - outer, lower = cy + outer;
  const double c0 = std::cos(start), s0 = std::sin(start);
  const double end = start + sweep;
  const double c1 = std::cos(end), s1 = std::sin(end);
  if (!whole) {
    const double in = std::max(inner, 0.0);
    left = right = cx + in * c0, upper = lower = cy - in * s0;
    auto take = [&](double x, double y) {
      left = std::min(left, x), right = std::max(right, x);
      upper = std::min(upper, y), lower = std::max(lower, y);
    };
    take(cx + in * c1, cy - in * s1);
    take(cx + outer * c0, cy - outer * s0);
    take(cx + outer * c1, cy - outer * s1);
    constexpr double kQuarter = std::numbers::pi / 2;
    const double k_end = std::floor(end / kQuarter);
    for (double k = std::ceil(start / kQuarter); k <= k_end && k < std::ceil(start / kQuarter) + 5; ++k) {
      const int q = static_cast<int>(std::fmod(std::fmod(k, 4) + 4, 4));
      take(cx + outer * (q == 0 ? 1 : q == 2 ? -1 : 0), cy - outer * (q == 1 ? 1 : q == 3 ? -1 : 0));
    }
    // A flat end shades the pixels up to half a pixel past it: a short
    // dash's box of its corners alone lost those, most of its ink.
    left -= 0.5, right += 0.5, upper -= 0.5, lower += 0.5;
  }
  int top = 0, bottom = 0, first_x = 0, last_x = 0;
  if (!pixels_between(upper, lower, t.height, top, bottom) || !pixels_between(left, right, t.width, first_x, last_x))
    return;
  // The ends: along the way the arc turns at its start, and back from its
  // end; within the arc lies what is past its start and short of its end
  // (both, for less than half a turn; either, for more).
  const double t0x = -s0, t0y = -c0, t1x = s1, t1y = c1;
  const bool narrow = sweep <= std::numbers::pi;
  const double outer2 = outer * outer, inner2 = inner > 0 ? inner * inner : -1;
  // The pixels wholly within the band lie from r - reach + 1 to
  // r + reach - 1 away from the centre.
  const double full_out = outer - 1, full_in = inner + 1;
  const double full_out2 = full_out > 0 ? full_out * full_out : -1, full_in2 = full_in > 0 ? full_in * full_in : -1;
  // The rows are taken a block at a time: first where each one's spans
  // and runs begin and end, in whole pixels, then their pixels. Worked
  // out row by row, each span's ends came from square roots just before
  // the loops over its pixels, whose lengths change from row to row in
  // no pattern a branch could foresee; each wrong guess then waited on
  // the roots as well. Blocks of 128 rows (4 KB of ends) came out a
  // little faster than blocks of 32.
  constexpr int kBlock = 128, kRowsAhead = 4;
  struct Row {
    int span[2][2];  // first and last pixel of each span (first > last: none)
    int run[2][2];   // and of the run of whole pixels within it
    int64_t twin;    // the row written the same, or -1
  };
  Row rows[kBlock];
  // A circle far larger than the image mostly shows one side of it there:
  // the span left of the hole (or across the centre) ends at most `chord`
  // right of the centre, and the span right of the hole begins right of
  // it. A side that cannot reach the image is passed over in every row.
  const double chord = std::sqrt(std::max(outer2 - inner2, 0.0));
  const bool shows[2] = {cx + chord > first_x - 1.0, inner2 > 0 && cx < last_x + 2.0};
  // Where the band is steep enough (rows whose cosine of the circle's
  // normal with the row, `lean`, is at least kLeast, so that a row
  // crosses the band within 1 / kLeast times its width), a
  // circle of a radius far above a pixel is written from where its middle
  // crosses each row: a pixel d along the row from there lies
  // d (lean + bend d) from the middle circle, `lean` being the cosine of
  // the normal with the row and `bend` half its sine squared over the
  // radius. Less a term of d^3 / r^2, this is the distance the other rows
  // take a square root for (for a stroke of a few pixels, off by less
  // than a ten-thousandth of a pixel here: a pixel's part changes by a
  // 255th only where it lay that near a step between two 255ths, some
  // 50 pixels in 2 million); such a row takes one square root in
  // place of four and one a pixel, and its span is one loop of pixels.
  constexpr double kSteepRadius = 1024, kSteepest = 1e8, kLeast = 0.3;
  int steep_top = bottom + 1, steep_bottom = bottom;
  if (whole && r >= kSteepRadius && r < kSteepest) {
    const double h = r * std::sqrt(1 - kLeast * kLeast);
    steep_top = std::max(top, static_cast<int>(std::ceil(cy - h - 0.5)) + 1);
    steep_bottom = std::min(bottom, static_cast<int>(std::floor(cy + h - 0.5)) - 1);
  }
  if (steep_top > steep_bottom) steep_top = bottom + 1, steep_bottom = bottom;
  const double r2 = r * r, over_r = 1 / r, half_over_r3 = 0.5 * over_r * over_r * over_r;
  // The band's edges lie `reach` / cosine either side of the middle; the
  // bend moves one of them out by about bend (reach / cosine)^2 / cosine,
  // on these rows at most (1 - kLeast^2) reach^2 / (2 r kLeast^3) (the
  // bend is at most (1 - kLeast^2) / (2 r)): a span takes twice that
  // more on each side.
  const double slack = (1 - kLeast * kLeast) / (kLeast * kLeast * kLeast) * reach * reach / r + 1e-3;
  struct SteepRow {
    double middle, lean, bend;
    int first, last;
  };
  SteepRow steep[kBlock];
  for (int block = steep_top; block <= steep_bottom; block += kBlock) {
    const int n = std::min(kBlock, steep_bottom - block + 1);
    // One side after the other (the far side of a circle much larger
    // than the image seldom shows), each a block of rows' ends first and
    // then their pixels, as above.
    for (int k = 0; k < 2; ++k) {
      if (!shows[k]) continue;
      for (int i = 0; i < n; ++i) {
        SteepRow& row = steep[i];
        const double dy = block + i + 0.5 - cy, dy2 = dy * dy;
        const double across = root(r2 - dy2), cosine = across * over_r;
        row.bend = dy2 * half_over_r3;
        row.middle = k == 0 ? cx - across : cx + across;
        row.lean = k == 0 ? -cosine : cosine;
        const double half = reach / cosine;
        pixel_range(row.middle - half - slack, row.middle + half + slack, t.width, row.first, row.last);
        row.first = std::max(row.first, first_x);
        row.last = std::min(row.last, last_x);
      }
      for (int i = 0; i < n; ++i) {
        const SteepRow& row = steep[i];
        uint32_t* pixels = t.pixels + static_cast<int64_t>(block + i) * t.pitch;
        if (i + kRowsAhead < n && steep[i + kRowsAhead].first <= steep[i + kRowsAhead].last)
          __builtin_prefetch(pixels + kRowsAhead * static_cast<int64_t>(t.pitch) + steep[i + kRowsAhead].first, 1);
        double centre = row.first + 0.5;
        for (int x = row.first; x <= row.last; ++x, centre += 1) {
          const double d = centre - row.middle;
          cover(pixels + x, ink, at_most_one(reach - std::fabs(d * (row.lean + row.bend * d))));
        }
      }
    }
  }
  // The other rows, above the steep ones and below them (all of them
  // when there are none), worked out as they are. A whole circle whose
  // centre lies on a row's middle or between two rows (as a port's circles
  // do at 150 %, 200 % and 300 %) has each row's twin as far below the
  // centre as it lies above: the same spans, and each pixel the same part
  // of the stroke, worked out once for both.
  const double twice_cy = 2 * cy;
  const bool mirror =
      whole && steep_top > steep_bottom && std::fabs(cy) < 1e9 && twice_cy == std::floor(twice_cy);
  const int64_t pair = mirror ? static_cast<int64_t>(twice_cy) - 1 : 0;  // a row and its twin, added
  for (int part = 0; part < 2; ++part) {
    const int from = part == 0 ? top : std::max(top, steep_bottom + 1);
    const int to = part == 0 ? std::min(bottom, steep_top - 1) : bottom;
    if (part == 1 && steep_top > steep_bottom) break;
    for (int block = from; block <= to; block += kBlock) {
      const int n = std::min(kBlock, to - block + 1);
      for (int i = 0; i < n; ++i) {
        Row& row = rows[i];
        const int64_t y = block + i, twin = pair - y;
        row.twin = mirror && twin > y && twin <= bottom ? twin : -1;
        if (mirror && twin < y && twin >= top) {
          // Written with its twin above.
          row.span[0][0] = row.span[1][0] = 1, row.span[0][1] = row.span[1][1] = 0;
          continue;
        }
        const double dy = block + i + 0.5 - cy, dy2 = dy * dy;
        const bool hole = dy2 < inner2;
        double xo, xi, fo, fi;
        roots(outer2 - dy2, inner2 - dy2, xo, xi);
        roots(full_out2 - dy2, full_in2 - dy2, fo, fi);
        // A span on each side of the hole, or one across the centre; none
        // where the row passes the band by.
        double s[2][2] = {{cx - xo, hole ? cx - xi : cx + xo}, {cx + xi, hole ? cx + xo : cx - xo}};
        if (!(dy2 < outer2)) s[0][1] = s[0][0], s[1][1] = s[1][0];
        // The runs, in the same order: one on each side when the band's
        // whole part has a hole too, one across it when neither has one.
        const bool run_out = dy2 < full_out2, run_hole = dy2 < full_in2;
        double w[2][2] = {{cx - fo, run_hole ? cx - fi : cx + fo}, {cx + fi, cx + fo}};
        if (!run_out || (run_hole && !hole)) w[0][1] = w[0][0];
        if (!run_out || !run_hole || !hole) w[1][1] = w[1][0];
        for (int k = 0; k < 2; ++k) {
          if (!shows[k]) {
            row.span[k][0] = 1, row.span[k][1] = 0;
            continue;
          }
          pixel_range(s[k][0], s[k][1], t.width, row.span[k][0], row.span[k][1]);
          row.span[k][0] = std::max(row.span[k][0], first_x);
          row.span[k][1] = std::min(row.span[k][1], last_x);
          pixel_range(w[k][0], w[k][1], t.width, row.run[k][0], row.run[k][1]);
          row.run[k][0] = std::max(row.run[k][0], row.span[k][0]);
          row.run[k][1] = std::min(row.run[k][1], row.span[k][1]);
        }
      }
      for (int i = 0; i < n; ++i) {
        const int y = block + i;
        const double dy = y + 0.5 - cy, dy2 = dy * dy;
        uint32_t* pixels = t.pixels + static_cast<int64_t>(y) * t.pitch;
        auto factor = [&](double dx) {
          const double past = std::clamp(dx * t0x + dy * t0y + 0.5, 0.0, 1.0);
          const double short_of = std::clamp(dx * t1x + dy * t1y + 0.5, 0.0, 1.0);
          return narrow ? std::min(past, short_of) : std::max(past, short_of);
        };
        // The pixels from `from` to `to` along an edge, each centre's
        // place kept as a number of its own (exactly the pixel's number
        // and a half) rather than made anew from the pixel's number.
        const Row& row = rows[i];
        uint32_t* twin = row.twin >= 0 ? t.pixels + row.twin * t.pitch : nullptr;
        auto edges = [&](int from, int to) {
          double centre = from + 0.5;
          for (int x = from; x <= to; ++x, centre += 1) {
            const double dx = centre - cx;
            double c = at_most_one(reach - std::fabs(root(dx * dx + dy2) - r));
            if (!whole) c *= factor(dx);
            cover(pixels + x, ink, c);
            if (twin) cover(twin + x, ink, c);
          }
        };
        // The rows lie a whole row of the image apart in memory, too far
        // for the processor to foresee, and a circle's spans are seldom at
        // hand: those of a row a few on are asked for while this one is
        // written.
        if (i + kRowsAhead < n) {
          const Row& ahead = rows[i + kRowsAhead];
          const uint32_t* at = pixels + kRowsAhead * static_cast<int64_t>(t.pitch);
          const uint32_t* at_twin = ahead.twin >= 0 ? t.pixels + ahead.twin * t.pitch : nullptr;
          for (int k = 0; k < 2; ++k)
            if (ahead.span[k][0] <= ahead.span[k][1]) {
              __builtin_prefetch(at + ahead.span[k][0], 1);
              __builtin_prefetch(at + ahead.span[k][1], 1);
              if (at_twin) {
                __builtin_prefetch(at_twin + ahead.span[k][0], 1);
                __builtin_prefetch(at_twin + ahead.span[k][1], 1);
              }
            }
        }
        for (int k = 0; k < 2; ++k) {
          const int first = row.span[k][0], last = row.span[k][1];
          if (first > last) continue;
          int whole_first = row.run[k][0], whole_last = row.run[k][1];
          if (whole_first <= whole_last && !whole) {
            // Within the arc at both ends of the run is within it all along
            // (the part within an arc of half a turn or less is convex, and
            // so is either half of a larger one).
            const double a = whole_first + 0.5 - cx, b = whole_last + 0.5 - cx;
            const double pa = dx_dot(a, dy, t0x, t0y), pb = dx_dot(b, dy, t0x, t0y);
            const double sa = dx_dot(a, dy, t1x, t1y), sb = dx_dot(b, dy, t1x, t1y);
            const bool inside = narrow ? (pa >= 0.5 && pb >= 0.5 && sa >= 0.5 && sb >= 0.5)
                                       : ((pa >= 0.5 && pb >= 0.5) || (sa >= 0.5 && sb >= 0.5));
            if (!inside) whole_first = last + 1, whole_last = last;
          }
          if (whole_first > whole_last) whole_first = last + 1, whole_last = last;
          const int before = std::min(last, whole_first - 1);
          edges(first, before);
          if (whole_first <= whole_last) {
            std::fill(pixels + whole_first, pixels + whole_last + 1, ink.color);
            if (twin) std::fill(twin + whole_first, twin + whole_last + 1, ink.color);
          }
          edges(std::max(first, whole_last + 1), last);
        }
      }
    }
  }
}

}  // namespace

void kp_wide_line(const KPFinePixels& t, uint32_t color, double width, const KPDashes& dashes, double x0, double y0,
                  double x1, double y1) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) return;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || !(width > 0)) return;
  const double reach = width / 2 + 0.5;
  double from = 0, to = 0;
  if ((x0 == x1 && y0 == y1) || !reaching_part(t, reach, x0, y0, x1, y1, from, to)) return;
  const Ink& ink = ink_of(color);
  const double length = std::hypot(x1 - x0, y1 - y0);
  const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
  const Pattern pattern(dashes);
  if (!pattern.count) {
    // Only the part that can show: an end cut off lies far enough out
    // that its own end shows nowhere, and far ends lose no precision.
    from = std::max(from, 0.0), to = std::min(to, length);
    wide_segment(t, ink, reach, from > 0 ? x0 + ux * from : x0, from > 0 ? y0 + uy * from : y0,
                 to < length ? x0 + ux * to : x1, to < length ? y0 + uy * to : y1);
    return;
  }
  each_dash(pattern, dashes.offset, length, from, to, [&](double a, double b) {
    wide_segment(t, ink, reach, x0 + ux * a, y0 + uy * a, x0 + ux * b, y0 + uy * b);
  });
}

void kp_wide_arc(const KPFinePixels& t, uint32_t color, double width, const KPDashes& dashes, double cx, double cy,
                 double r, double start, double sweep) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) return;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(start) ||
      !std::isfinite(sweep) || !(width > 0) || !(r > 0))
    return;
  if (sweep < 0) {
    start += sweep;
    sweep = -sweep;
  }
  constexpr double kTurn = 2 * std::numbers::pi;
  const bool whole = sweep >= kTurn;
  if (whole) sweep = kTurn;
  if (!(sweep > 0)) return;
  const double reach = width / 2 + 0.5;
  // A circle that passes wholly round the image or wholly within it
  // leaves it untouched.
  const double near_x = std::clamp(cx, 0.0, double(t.width)), near_y = std::clamp(cy, 0.0, double(t.height));
  const double far_x = std::max(std::fabs(cx), std::fabs(cx - t.width));
  const double far_y = std::max(std::fabs(cy), std::fabs(cy - t.height));
  if (std::hypot(near_x - cx, near_y - cy) > r + reach + 1 || std::hypot(far_x, far_y) < r - reach - 1) return;
  start = std::remainder(start, kTurn);
  const Ink& ink = ink_of(color);
  const Pattern pattern(dashes);
  if (!pattern.count) {
    wide_arc_piece(t, ink, reach, cx, cy, r, start, sweep, whole);
    return;
  }
  // Only the dashes of the arcs that can reach the image, each where the
  // pattern counted from the start puts it; a dash reaching over two of
  // them is written once.
  double spans[8][2];
  const int count = reaching_arcs(t, reach, cx, cy, r, start, sweep, spans);
  double done = -1;  // where the last dash written ends
  for (int i = 0; i < count; ++i)
    each_dash(pattern, dashes.offset, r * sweep, spans[i][0], spans[i][1], [&](double a, double b) {
      if (a < done) return;
      done = b;
      wide_arc_piece(t, ink, reach, cx, cy, r, start + a / r, (b - a) / r, false);
    });
}

// ------------------------------------------------- wide polylines
//
// A polyline is mostly written a run at a time: a run is the longest
// stretch of pieces that all go the same way along the same major axis (x
// where a piece runs no steeper than a diagonal), so that its columns
// (rows, along y) follow one another. Each column of a run takes the
// pixels within the stroke's reach of the line where the line crosses the
// column, each by its distance to that piece's line. Two runs meet at a
// point of the line: the line through it across the stroke (along the mean
// of the two pieces' ways) parts their pixels, each going to the run on its
// side. Where the line bends more sharply than the stroke is wide, the
// lines across it at a run's two ends cross within the stroke and would
// part its pixels wrongly: such a polyline is written a row at a time
// instead, each pixel taking the part worked out from its distance to the
// nearest of the pieces that reach the row. Both give each pixel one part,
// written once, and the pieces meet without overlapping or leaving a notch.

namespace {

struct PolyPoint {
  double x, y;
};

// The points worth writing: finite, apart from the one before, and none
// that turns the line back on the piece before it.
std::vector<PolyPoint> polyline_points(const double* points, int count, bool& closed) {
  std::vector<PolyPoint> v;
  v.reserve(static_cast<size_t>(count));
  auto turns_back = [](const PolyPoint& a, const PolyPoint& b, const PolyPoint& c) {
    return (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) <= 0;
  };
  auto same = [](const PolyPoint& a, const PolyPoint& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) < 1e-6; };
  for (int i = 0; i < count; ++i) {
    const PolyPoint p{points[2 * i], points[2 * i + 1]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!v.empty() && same(v.back(), p)) continue;
    while (v.size() >= 2 && turns_back(v[v.size() - 2], v.back(), p)) v.pop_back();
    if (!v.empty() && same(v.back(), p)) continue;
    v.push_back(p);
  }
  if (closed) {
    if (v.size() > 1 && same(v.front(), v.back())) v.pop_back();
    while (v.size() >= 3 && turns_back(v[v.size() - 2], v.back(), v.front())) v.pop_back();
    while (v.size() >= 3 && turns_back(v.back(), v.front(), v[1])) v.erase(v.begin());
    if (v.size() < 3) closed = false;
  }
  return v;
}

struct PolyPiece {
  double x, y;    // its start
  double ux, uy;  // its way, of length 1
  double length;
  int kind;  // along x (0, 1) or y (2, 3), backwards (0, 2) or forwards (1, 3)
};

// Where a run ends: a flat end of the stroke, or the line across the
// stroke through a point where it meets the next run. A pixel whose centre
// p lies where (p - at) . way >= 0 is past a run's start; short of its end
// where that is below 0.
struct RunEnd {
  PolyPoint at;
  PolyPoint way;  // along the stroke, of length 1
  bool flat;
};

// One run, given by its points' places along the major axis (m,
// increasing) and across it (n).
template <bool Steep>
void wide_run(const KPFinePixels& t, const Ink& ink, double reach, const double* m, const double* n, int count,
              const RunEnd& start, const RunEnd& end) {
  const int major_size = Steep ? t.height : t.width;
  const int minor_size = Steep ? t.width : t.height;
  const int64_t major_pitch = Steep ? t.pitch : 1;
  const int64_t minor_pitch = Steep ? 1 : t.pitch;
  // Past the points at the run's ends a pixel may still be the run's, as
  // far as the stroke reaches.
  const double beyond = reach + 1;
  int first = 0, last = 0;
  if (!pixels_between(m[0] - beyond, m[count - 1] + beyond, major_size, first, last)) return;
  const double start_major = Steep ? start.at.y : start.at.x, end_major = Steep ? end.at.y : end.at.x;
  // The piece the column lies on, its slope and its cosine with the major
  // axis, and how far across the line it inks.
  int j = -1;
  double slope = 0, um = 1, across = reach;
  for (int col = first; col <= last; ++col) {
    const double mc = col + 0.5;
    int on = j < 0 ? 0 : j;
    while (on < count - 2 && mc > m[on + 1]) ++on;
    if (on != j) {
      j = on;
      const double dm = m[j + 1] - m[j], dn = n[j + 1] - n[j];
      slope = dn / dm, um = dm / std::sqrt(dm * dm + dn * dn), across = reach / um;
    }
    const double at = n[j] + (mc - m[j]) * slope;
    int k0 = 0, k1 = 0;
    if (!pixels_between(at - across, at + across, minor_size, k0, k1)) continue;
    const bool near_start = std::fabs(mc - start_major) <= beyond, near_end = std::fabs(mc - end_major) <= beyond;
    uint32_t* base = t.pixels + col * major_pitch;
    if (!near_start && !near_end) {
      for (int k = k0; k <= k1; ++k) cover(base + k * minor_pitch, ink, reach - std::fabs(k + 0.5 - at) * um);
      continue;
    }
    for (int k = k0; k <= k1; ++k) {
      double c = at_most_one(reach - std::fabs(k + 0.5 - at) * um);
      const double px = Steep ? k + 0.5 : mc, py = Steep ? mc : k + 0.5;
      if (near_start) {
        const double s = (px - start.at.x) * start.way.x + (py - start.at.y) * start.way.y;
        if (start.flat) c *= at_most_one(s + 0.5);
        else if (s < 0) continue;
      }
      if (near_end) {
        const double s = (px - end.at.x) * end.way.x + (py - end.at.y) * end.way.y;
        if (end.flat) c *= at_most_one(0.5 - s);
        else if (s >= 0) continue;
      }
      cover(base + k * minor_pitch, ink, c);
    }
  }
}

// The part of the pixel centred at (px, py) that the stroke along the
// piece covers, by its distance to the piece (round past its ends).
inline double piece_part(const PolyPiece& s, double reach, double px, double py) {
  const double dx = px - s.x, dy = py - s.y;
  const double along = dx * s.ux + dy * s.uy, across = std::fabs(dx * s.uy - dy * s.ux);
  if (!(across < reach)) return 0;
  if (along >= 0 && along <= s.length) return at_most_one(reach - across);
  const double past = along < 0 ? along : along - s.length, d2 = past * past + across * across;
  return d2 < reach * reach ? at_most_one(reach - root(d2)) : 0;
}

// The polyline a row at a time (see above); near an open polyline's ends
// each pixel's part is cut by the flat end.
void wide_rows(const KPFinePixels& t, const Ink& ink, double reach, const std::vector<PolyPoint>& v,
               const std::vector<PolyPiece>& piece, bool closed) {
  const int pieces = static_cast<int>(piece.size());
  // The columns and rows each piece's stroke may reach, within the image.
  struct Reach {
    int first_x, last_x, first_y, last_y;
  };
  std::vector<Reach> box(static_cast<size_t>(pieces));
  int top = t.height, bottom = -1;
  for (int i = 0; i < pieces; ++i) {
    const PolyPiece& s = piece[i];
    const double ex = s.x + s.ux * s.length, ey = s.y + s.uy * s.length;
    Reach& b = box[i];
    if (pixels_between(std::min(s.y, ey) - reach, std::max(s.y, ey) + reach, t.height, b.first_y, b.last_y) &&
        pixels_between(std::min(s.x, ex) - reach, std::max(s.x, ex) + reach, t.width, b.first_x, b.last_x)) {
      top = std::min(top, b.first_y), bottom = std::max(bottom, b.last_y);
    } else {
      b.first_y = 1, b.last_y = 0;
    }
  }
  if (top > bottom) return;
  // The pieces of each row, row after row.
  std::vector<int> row_start(static_cast<size_t>(bottom - top + 2), 0);
  for (const Reach& b : box)
    for (int r = b.first_y; r <= b.last_y; ++r) ++row_start[r - top + 1];
  for (size_t r = 1; r < row_start.size(); ++r) row_start[r] += row_start[r - 1];
  std::vector<int> in_row(static_cast<size_t>(row_start.back()));
  {
    std::vector<int> fill(row_start.begin(), row_start.end() - 1);
    for (int i = 0; i < pieces; ++i)
      for (int r = box[i].first_y; r <= box[i].last_y; ++r) in_row[fill[r - top]++] = i;
  }
  const PolyPoint head = v.front(), tail = v.back();
  const PolyPiece& first = piece.front();
  const PolyPiece& final = piece.back();
  const double near_end = (reach + 1.5) * (reach + 1.5);
  std::vector<int> row_pieces, active;
  for (int y = top; y <= bottom; ++y) {
    row_pieces.assign(in_row.begin() + row_start[y - top], in_row.begin() + row_start[y - top + 1]);
    if (row_pieces.empty()) continue;
    std::sort(row_pieces.begin(), row_pieces.end(), [&](int a, int b) { return box[a].first_x < box[b].first_x; });
    const double py = y + 0.5;
    uint32_t* pixels = t.pixels + static_cast<int64_t>(y) * t.pitch;
    active.clear();
    size_t next = 0;
    for (int x = box[row_pieces[0]].first_x;; ++x) {
      std::erase_if(active, [&](int i) { return box[i].last_x < x; });
      if (active.empty()) {
        if (next == row_pieces.size()) break;
        x = std::max(x, box[row_pieces[next]].first_x);
      }
      while (next < row_pieces.size() && box[row_pieces[next]].first_x <= x) active.push_back(row_pieces[next++]);
      const double px = x + 0.5;
      double c = 0;
      for (const int i : active) c = std::max(c, piece_part(piece[i], reach, px, py));
      if (!closed && c > 0) {
        const double hx = px - head.x, hy = py - head.y, tx = px - tail.x, ty = py - tail.y;
        if (hx * hx + hy * hy < near_end) c *= std::clamp(hx * first.ux + hy * first.uy + 0.5, 0.0, 1.0);
        if (tx * tx + ty * ty < near_end) c *= std::clamp(0.5 - (tx * final.ux + ty * final.uy), 0.0, 1.0);
      }
      if (c > 0) cover(pixels + x, ink, c);
    }
  }
}

}  // namespace

void kp_wide_polyline(const KPFinePixels& t, uint32_t color, double width, const double* points, int count,
                      bool closed) {
  if (!t.pixels || t.width <= 0 || t.height <= 0 || !points || count < 2 || !(width > 0) || !std::isfinite(width))
    return;
  const std::vector<PolyPoint> v = polyline_points(points, count, closed);
  const int n = static_cast<int>(v.size());
  if (n < 2) return;
  const double reach = width / 2 + 0.5;
  // A polyline that cannot reach the image leaves it untouched.
  double left = v[0].x, right = left, top = v[0].y, bottom = top;
  for (const PolyPoint& p : v) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  if (right < -reach - 1 || bottom < -reach - 1 || left > t.width + reach + 1 || top > t.height + reach + 1) return;
  const Ink& ink = ink_of(color);
  const int pieces = closed ? n : n - 1;
  std::vector<PolyPiece> piece(static_cast<size_t>(pieces));
  for (int i = 0; i < pieces; ++i) {
    const PolyPoint& a = v[i];
    const PolyPoint& b = v[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
    const bool steep = std::fabs(dy) > std::fabs(dx);
    piece[i] = {a.x, a.y, dx / length, dy / length, length, (steep ? 2 : 0) + ((steep ? dy : dx) > 0 ? 1 : 0)};
  }
  // A closed polyline is taken from the start of a run.
  int from = 0;
  if (closed) {
    from = -1;
    for (int i = 0; i < pieces && from < 0; ++i)
      if (piece[i].kind != piece[(i + pieces - 1) % pieces].kind) from = i;
    if (from < 0) return;  // never the same way all round
  }
  // Where run meets run, at point i: across the mean of the ways of the
  // pieces before and after it.
  auto meeting = [&](int i) {
    const PolyPiece& a = piece[(i + pieces - 1) % pieces];
    const PolyPiece& b = piece[i % pieces];
    const double x = a.ux + b.ux, y = a.uy + b.uy, length = std::sqrt(x * x + y * y);
    return RunEnd{v[i % n], {x / length, y / length}, false};
  };
  // The runs, each as its first piece, its count of pieces and its ends.
  struct Run {
    int first, count;
    RunEnd start, end;
  };
  std::vector<Run> runs;
  for (int done = 0; done < pieces;) {
    const int s = (from + done) % pieces;
    int len = 1;
    while (done + len < pieces && piece[(s + len) % pieces].kind == piece[s].kind) ++len;
    const int e = s + len;  // the run ends at point e (mod n)
    const RunEnd start = !closed && s == 0 ? RunEnd{v[0], {piece[0].ux, piece[0].uy}, true} : meeting(s);
    const RunEnd end = !closed && e == n - 1 ? RunEnd{v[n - 1], {piece.back().ux, piece.back().uy}, true} : meeting(e);
    runs.push_back({s, len, start, end});
    done += len;
  }
  // The lines across a run's ends crossing within the stroke's reach of the
  // run (less a pixel to spare): the line bends there more sharply than
  // the runs can part.
  for (const Run& r : runs) {
    if (r.start.flat || r.end.flat) continue;
    // Where the line across the start, at + a (-way.y, way.x), meets the
    // one across the end.
    const double ax = -r.start.way.y, ay = r.start.way.x, bx = -r.end.way.y, by = r.end.way.x;
    const double det = ax * by - ay * bx;
    if (std::fabs(det) < 1e-12) continue;
    const double ex = r.end.at.x - r.start.at.x, ey = r.end.at.y - r.start.at.y;
    const double a = (ex * by - ey * bx) / det;
    const double cx = r.start.at.x + a * ax, cy = r.start.at.y + a * ay;
    for (int i = 0; i <= r.count; ++i) {
      const PolyPoint& p = v[(r.first + i) % n];
      if ((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) < (reach + 1) * (reach + 1)) {
        wide_rows(t, ink, reach, v, piece, closed);
        return;
      }
    }
  }
  std::vector<double> m, k;
  for (const Run& r : runs) {
    const bool steep = piece[r.first].kind >= 2, forward = piece[r.first].kind % 2 == 1;
    m.assign(static_cast<size_t>(r.count + 1), 0);
    k.assign(static_cast<size_t>(r.count + 1), 0);
    for (int i = 0; i <= r.count; ++i) {
      const PolyPoint& p = v[(r.first + i) % n];
      const int at = forward ? i : r.count - i;
      m[at] = steep ? p.y : p.x;
      k[at] = steep ? p.x : p.y;
    }
    if (steep)
      wide_run<true>(t, ink, reach, m.data(), k.data(), r.count + 1, r.start, r.end);
    else
      wide_run<false>(t, ink, reach, m.data(), k.data(), r.count + 1, r.start, r.end);
  }
}
