#include "kernel/conics/conic_stroke.h"

#include <algorithm>
#include <cmath>

#include "kernel/conics/conic.h"
#include "kernel/conics/conic_tangents.h"
#include "kernel/conics/conic_trace.h"
#include "kernel/render/colors.h"
#include "kernel/render/display_device.h"
#include "kernel/render/pixel_math.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/render/render_switches.h"
#include "kernel/render/styled_primitives.h"
#include "platform/kp_gdi_objects.h"
#include "platform/kp_graf_port.h"

int32_t trace_pen_x = 0, trace_pen_y = 0;
trace_slot slot_plot = pen_plot_polyline;
trace_slot slot_left = pen_step_left;
trace_slot slot_up = pen_step_up;
trace_slot slot_right = pen_step_right;
trace_slot slot_down = pen_step_down;
DisplayDevice* trace_device = nullptr;
int32_t trace_origin_x = 0, trace_origin_y = 0;
int16_t polyline_count = 0;
int16_t trace_dash_count = 0;
KPPen* gap_pen = nullptr;
void (*conic_polyline_observer)(int, int32_t, int32_t) = nullptr;
view_trace_pieces* view_trace = nullptr;

namespace {

// The background colour gap_pen was made with.
uint32_t gap_pen_color = 0;

int32_t resolution() { return conic_resolution > 0 ? conic_resolution : 1; }

// The device point of the pen. The origin term carries the orientation as
// the pen term does, for the opening move as for every vertex, so that a
// port whose y grows upwards starts the stroke where its vertices run.
void device_point(int32_t* X, int32_t* Y) {
  const DisplayDevice* dd = trace_device;
  if (dd->ratio == 1 && dd->orientation == 1 && resolution() == 1) {
    // The common screen case: whole numbers, the same result without the
    // divisions and the rounding.
    static constexpr auto limit = static_cast<int64_t>(kPixelLimit);
    const auto whole = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -limit, limit)); };
    *X = whole(int64_t{trace_pen_x} + trace_origin_x);
    *Y = whole(int64_t{trace_pen_y} + trace_origin_y);
    return;
  }
  const double r = dd->ratio, o = dd->orientation, n = resolution();
  *X = round_pixel(trace_pen_x * r / n + trace_origin_x * r);
  *Y = round_pixel(trace_pen_y * r * o / n + trace_origin_y * r * o);
}

KPPen* current_gap_pen() {
  if (gap_pen && gap_pen_color != back_color) {
    DeleteObject(gap_pen);
    gap_pen = nullptr;
  }
  if (!gap_pen) {
    gap_pen = pen_from_color(back_color);
    gap_pen_color = back_color;
  }
  return gap_pen;
}

bool strictly_inside(const DisplayDevice* dev, int32_t x, int32_t y) {
  const tagRECT& r = dev->portRect;
  return r.left < x && x < r.right - 1 && r.top < y && y < r.bottom - 1;
}

// A vertex at or beyond the dash on-length of an active dash.
bool in_gap() { return trace_dash_count >= pixel_pen.on_length && pixel_pen.dash_active; }

// A trace in a device's own pixels keeps a point of the curve for every
// fourth pixel the pen plots, or sooner where the curve has turned by more
// than 0.06 radians since the last point kept (kViewTurn2 is the square of
// that turn's sine), and always for the last pixel: the chords between
// them stray from the curve by less than a twentieth of a pixel.
constexpr int16_t kViewSpacing = 4;
constexpr double kViewTurn2 = 0.06 * 0.06;

// The half-gradient at the last point kept, and the pixel plotted last.
double view_normal_x = 0, view_normal_y = 0;
int32_t view_plot_x = 0, view_plot_y = 0;

// The half-gradient at the pen's pixel: the workspace is moved to the
// trace's start.
void pen_half_gradient(double* gx, double* gy) {
  const double dx = trace_pen_x - trace_start_x, dy = trace_pen_y - trace_start_y;
  *gx = conic_a * dx + conic_b * dy + conic_d;
  *gy = conic_b * dx + conic_c * dy + conic_e;
}

// The point of the curve that the normal through the pen's pixel meets.
// The equation is quadratic along any line, so the crossing is exact: with
// u the unit normal, f(p + t u) = f + 2 |g| t + (u M u) t^2, g being the
// half-gradient and M the quadratic part. (Near a vertex sharper than a
// pixel the walk strays up to a pixel from the curve.) The pixel itself
// where that normal meets the curve no nearer than two pixels.
void pen_point_on_curve(double gx, double gy, double* x, double* y) {
  *x = trace_pen_x;
  *y = trace_pen_y;
  // The start of the trace lies on the curve: the form is the equation.
  const double f = conic_form_value(trace_pen_x - trace_start_x, trace_pen_y - trace_start_y);
  const double g = std::sqrt(gx * gx + gy * gy);
  if (!(g > 0) || !std::isfinite(g) || !std::isfinite(f)) return;
  const double ux = gx / g, uy = gy / g;
  const double q = conic_a * ux * ux + 2 * conic_b * ux * uy + conic_c * uy * uy;
  const double disc = g * g - q * f;
  if (!(disc >= 0)) return;
  const double t = -f / (g + std::sqrt(disc));
  if (!(std::fabs(t) <= 2)) return;
  *x += t * ux;
  *y += t * uy;
}

// A point of the piece being traced, reached by a line of `color`.
void add_view_point(double x, double y, uint32_t color) {
  view_trace_pieces& t = *view_trace;
  if (t.pieces.empty()) return;
  if (t.pieces.back().count >= 2 && t.pieces.back().color != color) {
    // The colour changes: a piece of its own from the point before.
    const double px = t.points[t.points.size() - 2], py = t.points.back();
    t.pieces.push_back({t.points.size() / 2, 1, color});
    t.points.push_back(px);
    t.points.push_back(py);
  }
  view_trace_pieces::piece& p = t.pieces.back();
  p.color = color;
  t.points.push_back(x);
  t.points.push_back(y);
  ++p.count;
}

// A plot of a trace in a device's own pixels: a point of the piece, or
// none (kept apart from the port's polyline, whose every plot it would
// slow down).
[[gnu::noinline]] void plot_view_point() {
  // The closing plot comes back to the pixel plotted last.
  const bool closing = trace_pen_x == view_plot_x && trace_pen_y == view_plot_y && polyline_count > 0;
  view_plot_x = trace_pen_x, view_plot_y = trace_pen_y;
  double gx, gy;
  pen_half_gradient(&gx, &gy);
  if (!closing && ++polyline_count < kViewSpacing) {
    const double cross = view_normal_x * gy - view_normal_y * gx, dot = view_normal_x * gx + view_normal_y * gy;
    const double lengths = (view_normal_x * view_normal_x + view_normal_y * view_normal_y) * (gx * gx + gy * gy);
    if (dot > 0 && cross * cross <= kViewTurn2 * lengths) return;
  }
  double x, y;
  pen_point_on_curve(gx, gy, &x, &y);
  add_view_point(x, y, in_gap() ? back_color : conic_color);
  view_normal_x = gx, view_normal_y = gy;
  polyline_count = 0;
}

}  // namespace

void pen_step_right() { ++trace_pen_x; }
void pen_step_left() { --trace_pen_x; }
void pen_step_down() { ++trace_pen_y; }
void pen_step_up() { --trace_pen_y; }

void bind_polyline_slots() {
  slot_plot = pen_plot_polyline;
  slot_left = pen_step_left;
  slot_up = pen_step_up;
  slot_right = pen_step_right;
  slot_down = pen_step_down;
}

void open_conic_polyline(DisplayDevice* dev, double x0, double y0) {
  trace_device = dev;
  trace_origin_x = -dev->portRect.left;
  trace_origin_y = -dev->portRect.top;
  trace_pen_x = round_pixel(x0);
  trace_pen_y = round_pixel(y0);
  polyline_count = 0;
  if (view_trace) {
    view_trace->pieces.push_back({view_trace->points.size() / 2, 1, conic_color});
    view_trace->points.push_back(x0);
    view_trace->points.push_back(y0);
    // The workspace is moved to the start: its half-gradient there.
    view_normal_x = conic_d, view_normal_y = conic_e;
    view_plot_x = trace_pen_x, view_plot_y = trace_pen_y;
    return;
  }
  int32_t X, Y;
  device_point(&X, &Y);
  if (dev->dc) dev->dc->moveToEx(X, Y, nullptr);
  if (conic_polyline_observer) conic_polyline_observer(0, X, Y);
}

void pen_plot_polyline() {
  if (conic_polyline_observer) conic_polyline_observer(2, trace_pen_x, trace_pen_y);
  if (view_trace) {
    plot_view_point();
    return;
  }
  if (++polyline_count <= resolution()) return;
  DisplayDevice* dd = trace_device;
  if (!dd) return;
  KPGdiObject* kept = nullptr;
  if (in_gap() && dd->dc) kept = dd->dc->selectObject(current_gap_pen());
  int32_t X, Y;
  device_point(&X, &Y);
  if (dd->dc) dd->dc->lineTo(X, Y);
  if (conic_polyline_observer) conic_polyline_observer(1, X, Y);
  polyline_count = 0;
  if (kept) dd->dc->selectObject(kept);
}

namespace {

// Ends nearer than this (in the device's pixels) are one point of the
// curve: two pieces traced to a point of it from either side end at its
// pixel or at one beside it.
constexpr double kMeeting = 1.5;

bool meet(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]) <= kMeeting; }

}  // namespace

void write_view_trace(DisplayDevice* dev, const view_trace_pieces& trace, uint32_t width) {
  if (!dev || !dev->dc) return;
  const size_t n = trace.pieces.size();
  std::vector<bool> used(n, false);
  std::vector<double> chain, run;
  auto point = [&](size_t piece, size_t i) { return &trace.points[2 * (trace.pieces[piece].first + i)]; };
  // Piece j joined on at either end of the chain, either way round, when
  // one of its ends meets one of the chain's.
  auto join = [&](size_t j) {
    const size_t count = trace.pieces[j].count;
    const double* head = point(j, 0);
    const double* tail = point(j, count - 1);
    const double* back = &chain[chain.size() - 2];
    bool at_back = true, reversed = false;
    if (meet(back, head)) {
    } else if (meet(back, tail)) {
      reversed = true;
    } else if (meet(chain.data(), tail)) {
      at_back = false;
    } else if (meet(chain.data(), head)) {
      at_back = false, reversed = true;
    } else {
      return false;
    }
    run.clear();
    for (size_t i = 0; i < count; ++i) {
      const double* q = point(j, reversed ? count - 1 - i : i);
      run.insert(run.end(), q, q + 2);
    }
    chain.insert(at_back ? chain.end() : chain.begin(), run.begin(), run.end());
    return true;
  };
  for (size_t first = 0; first < n; ++first) {
    if (used[first] || trace.pieces[first].count < 2) continue;
    used[first] = true;
    const uint32_t color = trace.pieces[first].color;
    chain.assign(point(first, 0), point(first, 0) + 2 * trace.pieces[first].count);
    for (bool grown = true; grown;) {
      grown = false;
      for (size_t j = 0; j < n; ++j) {
        if (used[j] || trace.pieces[j].color != color || trace.pieces[j].count < 2 || !join(j)) continue;
        used[j] = true;
        grown = true;
      }
    }
    const size_t count = chain.size() / 2;
    const bool closed = count >= 4 && meet(chain.data(), &chain[chain.size() - 2]);
    const tagLOGBRUSH brush{0, rgb_to_bgr_pal(color), 0, 0};
    KPPen* pen = KPPen::extCreatePen(kGeometricFlatMitre, width, &brush, 0, nullptr);
    KPGdiObject* previous = dev->dc->selectObject(pen);
    dev->dc->strokePolyline(chain.data(), static_cast<int>(count), closed);
    if (previous) dev->dc->selectObject(previous);
    DeleteObject(pen);
  }
}

void plot_pixel_inner(DisplayDevice* dev, int32_t x, int32_t y) {
  if (strictly_inside(dev, x, y)) slot_plot();
}

void plot_block_3x3(DisplayDevice* dev, int32_t x, int32_t y) {
  const bool inside = strictly_inside(dev, x, y);
  int32_t px = x - 1, py = y - 1;
  auto plot = [&] {
    if (inside)
      slot_plot();
    else
      plot_pixel_inner(dev, px, py);
  };
  auto move = [&](trace_slot slot, int dx, int dy) {
    slot();
    px += dx;
    py += dy;
  };
  slot_left();
  slot_up();
  plot();
  move(slot_right, 1, 0);
  plot();
  move(slot_right, 1, 0);
  plot();
  move(slot_down, 0, 1);
  plot();
  move(slot_left, -1, 0);
  plot();
  move(slot_left, -1, 0);
  plot();
  move(slot_down, 0, 1);
  plot();
  move(slot_right, 1, 0);
  plot();
  move(slot_right, 1, 0);
  plot();
  slot_left();
  slot_up();
}

namespace {

// The walk of a step: R L U D move the pen, P plots, and t b l r plot only
// when the pixel's Y > top, Y < bottom - 1, X > left, X < right - 1. The
// first walk runs when the guard holds; a diagonal step runs its `other`
// walk when it does not, then its `then` walk in both cases.
struct thick_walk {
  char guard;
  const char* first;
  const char* other;
  const char* then;
};

// Indexed by (sx + 1) * 3 + (sy + 1).
constexpr thick_walk kWalks[9] = {
    {'l', "LDPUPUtR", "U", "tRtLD"},  // (-1, -1)
    {'l', "LDbUPUtRD", nullptr, nullptr},  // (-1, 0)
    {'b', "RDPLPLlU", "L", "lUlRD"},  // (-1, +1)
    {'t', "LUlRPRrLD", nullptr, nullptr},  // (0, -1)
    {0, nullptr, nullptr, nullptr},  // (0, 0)
    {'b', "RDrLPLlRU", nullptr, nullptr},  // (0, +1)
    {'t', "LUPRPRrD", "R", "rDrLU"},  // (+1, -1)
    {'r', "RUtDPDbLU", nullptr, nullptr},  // (+1, 0)
    {'r', "RUPDPDbL", "D", "bLbRU"},  // (+1, +1)
};

}  // namespace

void plot_thick_step(DisplayDevice* dev, int sx, int sy, double X, double Y) {
  if (sx < -1 || sx > 1 || sy < -1 || sy > 1) return;
  const thick_walk& w = kWalks[(sx + 1) * 3 + (sy + 1)];
  if (!w.first) return;
  const tagRECT& r = dev->portRect;
  auto holds = [&](char c) {
    switch (c) {
      case 't': return Y > r.top;
      case 'b': return Y < r.bottom - 1;
      case 'l': return X > r.left;
      case 'r': return X < r.right - 1;
      default: return true;
    }
  };
  auto run = [&](const char* s) {
    for (; s && *s; ++s) {
      switch (*s) {
        case 'L': slot_left(); break;
        case 'R': slot_right(); break;
        case 'U': slot_up(); break;
        case 'D': slot_down(); break;
        case 'P': slot_plot(); break;
        default:
          if (holds(*s)) slot_plot();
      }
    }
  };
  const bool diagonal = sx != 0 && sy != 0;
  const bool go = holds(w.guard);
  if (!diagonal) {
    if (go) run(w.first);
    return;
  }
  run(go ? w.first : w.other);
  run(w.then);
}
