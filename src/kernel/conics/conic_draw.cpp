/*
 * Draws one conic object through a shared workspace of globals: the equation coefficients conic_a
 * to conic_f, the centre and axis points, the kind, the drawing window and the branch flag.
 * draw_conic runs draw_conic_pass once, or twice for a selected conic. Each pass loads the
 * workspace from the object, derives the axis points, sets the window and dash, and calls
 * draw_conic_curve. draw_conic_curve draws degenerate kinds and circles directly and sends curves
 * through plot_curve to conic_plot_clipped. conic_plot_clipped takes the crossings with the window
 * edges from conic_clip_helper, pairs them, and traces each piece with trace_conic. conic_branch
 * picks the side of the chord each trace follows.
 */
#include "kernel/conics/conic_draw.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/conics/conic.h"
#include "kernel/conics/conic_object.h"
#include "kernel/conics/conic_stroke.h"
#include "kernel/conics/conic_tangents.h"
#include "kernel/conics/conic_trace.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/colors.h"
#include "kernel/render/display_device.h"
#include "kernel/render/object_colors.h"
#include "kernel/render/pixel_math.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/render/render_switches.h"
#include "kernel/render/stroke_engine.h"
#include "kernel/render/styled_primitives.h"
#include "kernel/tools/draw_feedback.h"

// Cleared by every draw_conic_curve call. Set to 1 when the parabola, hyperbola or ellipse being
// drawn takes one of the thin paths.
uint8_t conic_thin = 0;

namespace {

// Below this a central conic's parameter is taken as no curve at all.
constexpr double kTinyParameter = 9.999999999999999e-27;
// The dash of the second pass over a selected conic, drawn in its effective colour.
constexpr dot kHighlightDash = {3, 8};

// Point reflection through conic_origin: with origin (10,10), p = (13,14) maps to (7,6). For
// central conics it gives the opposite axis end.
dpoint mirror(const dpoint& p) { return dpoint{2 * conic_origin.x - p.x, 2 * conic_origin.y - p.y}; }

// The half-gradient of the workspace equation.
dpoint half_gradient(double x, double y) {
  // The equation is A x² + 2B xy + C y² + 2D x + 2E y + F = 0, as conic_clip_helper and
  // plot_curve's change of variables both assume.
  return dpoint{conic_a * x + conic_b * y + conic_d, conic_b * x + conic_c * y + conic_e};
}

// Squared length of the half-gradient; conic_plot_branch and the P/H pieces start a trace at
// whichever end has the smaller value.
double gradient_norm2(double x, double y) {
  const dpoint g = half_gradient(x, y);
  return g.x * g.x + g.y * g.y;
}

// T on the side of the chord P1 P2 where the piece runs.
bool on_arc_side(const dpoint& t, double x1, double y1, double x2, double y2) {
  // Sign of (t − P1) × (P2 − t). With P1 (0,0), P2 (2,0), t (1,1): k = 1·(0−1) − 1·(2−1) = −2, so
  // t counts only while conic_branch is 0.
  const double k = (t.x - x1) * (y2 - t.y) - (t.y - y1) * (x2 - t.x);
  return conic_branch ? k > 0 : k < 0;
}

// Tracing a piece from its other end reverses the direction, so the branch flag is flipped around
// such a trace to keep the same side.
void toggle_branch() { conic_branch = conic_branch ? 0 : 1; }

void trace(DisplayDevice* dev, const dpoint& a, const dpoint& b) { trace_conic(dev, a.x, a.y, b.x, b.y); }

// The preference style used by draw_degenerate_conic, whatever style the pass was given.
const dot& default_conic_style() { return default_attrs[ATTRS_CIRCLE_CONIC].settings.dot_style; }

// The whole line through two points.
void whole_line(DisplayDevice* dev, double x1, double y1, double x2, double y2, const dot* style) {
  // kExtentLine extends the segment through both points across the whole device.
  draw_segment_styled(dev, x1, y1, x2, y2, conic_color, conic_thick, style, kExtentLine);
}

// A x + B y + C = 0 through (-C/A, 0) and (-(100 B + C)/A, 100), or, with
// A = 0, through (0, -C/B) and (100, -(100 A + C)/B); nothing when both
// A and B are 0.
void line_of_equation(DisplayDevice* dev, double A, double B, double C, const dot* style) {
  // Example: A = 1, B = 0, C = −5 gives (5,0) and (5,100), the vertical line x = 5.
  if (A != 0)
    whole_line(dev, -C / A, 0, -(100 * B + C) / A, 100, style);
  else if (B != 0)
    whole_line(dev, 0, -C / B, 100, -(100 * A + C) / B, style);
}

// The running dash of a stroke made of several lines: each line starts
// the pattern afresh.
struct restarted_dash {
  // Member initialisers run before the constructor body, so the pen's dash state is read before
  // the constructor switches it off.
  bool active = pixel_pen.dash_active != 0;
  // An inactive dash keeps placeholder bytes {1,1}; restart then does nothing and each line stays
  // solid.
  uint8_t bytes[2] = {active ? pixel_pen.on_length : uint8_t{1}, active ? pixel_pen.period : uint8_t{1}};
  // Dash stays off until restart puts the saved pattern back, so a line not preceded by restart is
  // drawn solid.
  restarted_dash() { pixel_pen.dash_active = 0; }
  void restart() const {
    if (active) set_dash_pattern(bytes);
  }
};

// Writes into byte 2 of valeurs[4].info only when the object holds all its values.
// draw_conic_curve writes 255 first; only kinds that reach plot_curve overwrite it with the
// crossing count.
void store_clip_result(object* conic, int16_t r) {
  if (conic && conic->valeurs && conic->nbvaleurs >= kConicValueCount)
    reinterpret_cast<uint8_t*>(&conic->valeurs[4].info)[2] = static_cast<uint8_t>(r);
}

bool in_window(const dpoint& p) {
  // The window is half-open: right and bottom are exclusive, matching the −1 conic_clip_helper
  // applies to them.
  return conic_window[0] <= p.x && p.x < conic_window[2] && conic_window[1] <= p.y && p.y < conic_window[3];
}

// The workspace's curve and points and the drawing window, kept while a
// conic is traced in a device's own pixels.
struct traced_workspace {
  // Captures the workspace on construction; restore writes every captured field back.
  double a = conic_a, b = conic_b, c = conic_c, d = conic_d, e = conic_e, f = conic_f;
  double param_a = conic_param_a, param_b = conic_param_b;
  dpoint origin = conic_origin, axis_point = conic_axis_point, axis_point2 = conic_axis_point2;
  int32_t window[4] = {conic_window[0], conic_window[1], conic_window[2], conic_window[3]};
  void restore() const {
    conic_a = a, conic_b = b, conic_c = c, conic_d = d, conic_e = e, conic_f = f;
    conic_param_a = param_a, conic_param_b = param_b;
    conic_origin = origin, conic_axis_point = axis_point, conic_axis_point2 = axis_point2;
    for (int i = 0; i < 4; ++i) conic_window[i] = window[i];
  }
};

// A device that shows the figure at a scale other than 1 (a zoomed view's
// layers, a picture exported from one): the figure's pixels are not its
// own, and a curve traced in them and scaled would show their steps.
bool drawn_at_a_scale(const DisplayDevice* dev) {
  // Needs a device context, a finite positive ratio other than 1, and orientation 1; anything else
  // plots straight into the figure's coordinates.
  return dev->dc && dev->ratio != 1 && dev->ratio > 0 && std::isfinite(dev->ratio) && dev->orientation == 1;
}

// The curve's pieces inside the window, traced: at a scale other than 1 in
// the device's own pixels, each point moved onto the curve, and drawn as
// wide as the device's lines and circles of the conic's thickness.
int16_t plot_curve(DisplayDevice* dev, char shape) {
  // Unscaled devices plot directly; the rest of this function re-expresses the curve in device
  // pixels.
  if (!drawn_at_a_scale(dev)) return conic_plot_clipped(dev, shape);
  const traced_workspace kept;
  const double r = dev->ratio, L = dev->portRect.left, T = dev->portRect.top;
  // x' = (x - L) r, y' = (y - T) r: the equation in x', y'.
  const double A = conic_a, B = conic_b, C = conic_c, D = conic_d, E = conic_e;
  // Substituting x = x'/r + L, y = y'/r + T. Quadratic terms shrink by r², linear ones become (A L
  // + B T + D)/r and so on, and F collects every constant. With r = 2 and L = T = 0, A becomes
  // A/4.
  conic_a = A / (r * r), conic_b = B / (r * r), conic_c = C / (r * r);
  conic_d = (A * L + B * T + D) / r, conic_e = (B * L + C * T + E) / r;
  conic_f = A * L * L + 2 * B * L * T + C * T * T + 2 * D * L + 2 * E * T + conic_f;
  // The parameters scale as inverse squared lengths, since each semi-axis grows by r.
  conic_param_a /= r * r, conic_param_b /= r * r;
  auto to_device = [&](dpoint& p) { p = dpoint{(p.x - L) * r, (p.y - T) * r}; };
  to_device(conic_origin);
  to_device(conic_axis_point);
  to_device(conic_axis_point2);
  // With thickness 1 and ratio 2, width = round(3·2) = 6 pixels, and the margin below is 3 + 3 =
  // 6.
  const auto width = static_cast<uint32_t>(std::max(0, round_pixel((2 * conic_thick + 1) * r)));
  // The window grown by more than the stroke reaches: the pieces end where
  // their flat ends never show.
  const int32_t margin = static_cast<int32_t>(width / 2) + 3;
  // The device-pixel window runs from −margin to the scaled port size plus margin.
  conic_window[0] = -margin;
  conic_window[1] = -margin;
  conic_window[2] = static_cast<int32_t>(std::ceil((dev->portRect.right - L) * r)) + margin;
  conic_window[3] = static_cast<int32_t>(std::ceil((dev->portRect.bottom - T) * r)) + margin;
  // The width makes a thick conic: it is walked as a thin one, and, as a
  // thick one, without gaps.
  const uint8_t thick = conic_thick, dash = pixel_pen.dash_active;
  if (thick) pixel_pen.dash_active = 0;
  conic_thick = 0;
  // While view_trace points at pieces, conic_plot_clipped's traces are collected there rather than
  // drawn; write_view_trace paints them afterwards at the given width.
  view_trace_pieces pieces;
  view_trace = &pieces;
  const int16_t crossings = conic_plot_clipped(dev, shape);
  view_trace = nullptr;
  conic_thick = thick;
  pixel_pen.dash_active = dash;
  // The workspace and pen are restored before the pieces are written, so callers see the unscaled
  // curve again.
  kept.restore();
  write_view_trace(dev, pieces, width);
  return crossings;
}

}  // namespace

// ------------------------------------------------------------ crossings

int16_t conic_clip_helper(double xs[8], double ys[8], const object* conic) {
  // Uses the workspace equation unless an object is given. In that case the coefficients come from
  // its first two values, and an object short of values gives no crossings.
  double A = conic_a, B = conic_b, C = conic_c, D = conic_d, E = conic_e, F = conic_f;
  if (conic) {
    if (!conic->valeurs || conic->nbvaleurs < kConicValueCount) return 0;
    const valeur* v = conic->valeurs;
    A = v[0].h, B = v[0].v, C = v[0].info.rayon, D = v[1].h, E = v[1].v, F = v[1].info.rayon;
  }
  // R and Bm are the last pixel inside the exclusive right and bottom bounds.
  const double L = conic_window[0], T = conic_window[1], R = conic_window[2] - 1.0, Bm = conic_window[3] - 1.0;
  int16_t n = 0;
  auto record = [&](bool horizontal, double k, double w) {
    // At most two crossings per edge, so eight slots; any further crossing is dropped.
    if (n >= 8) return;
    xs[n] = horizontal ? w : k;
    ys[n] = horizontal ? k : w;
    ++n;
  };
  // Edges: 0 top, 1 right, 2 bottom, 3 left.
  for (int edge = 0; edge < 4; ++edge) {
    const bool horizontal = edge == 0 || edge == 2;
    const double k = edge == 0 ? T : edge == 1 ? R : edge == 2 ? Bm : L;
    const double lo = horizontal ? L : T, hi = horizontal ? R : Bm;
    double a, b, c;
    // On y = k the equation becomes A w² + 2(kB + D) w + (k²C + 2kE + F) = 0, so a, b, c are the
    // halved quadratic's coefficients; vertical edges swap the roles.
    if (horizontal) {
      a = A;
      b = k * B + D;
      c = k * k * C + 2 * k * E + F;
    } else {
      a = C;
      b = k * B + E;
      c = k * k * A + 2 * k * D + F;
    }
    // The half-gradient at the point w of this edge.
    auto gradient = [&](double w) {
      const double x = horizontal ? w : k, y = horizontal ? k : w;
      return dpoint{A * x + B * y + D, B * x + C * y + E};
    };
    // The interval is open, so a crossing exactly at either end of an edge is left to the corner
    // rules.
    auto inside = [&](double w) { return lo < w && w < hi; };
    if (a != 0) {
      const double delta = b * b - a * c;
      if (std::fabs(delta) >= 1e-06) {
        // Clearly negative discriminant: this edge's line misses the conic.
        if (!(delta > 0)) continue;
        // Negating a and b makes a positive, so w_minus is the smaller root.
        if (a < 0) {
          a = -a;
          b = -b;
        }
        const double root = std::sqrt(delta);
        const double w_minus = (-b - root) / a, w_plus = (root - b) / a;
        // Top and right list the smaller root first, bottom and left the larger, so crossings run
        // in one direction around the window. Example: centre (10,0), radius 5 (D = −10, F = 75)
        // on the top edge y = 0 gives w = 5 then 15.
        const double first = edge <= 1 ? w_minus : w_plus;
        const double second = edge <= 1 ? w_plus : w_minus;
        bool corner = false;
        // A root exactly at the edge's low end counts only when the gradient's signs match this
        // edge's case.
        if (first == lo) {
          const dpoint g = gradient(first);
          switch (edge) {
            case 0: corner = -g.y > 0 && g.x > 0; break;
            case 1: corner = -g.y < 0 && g.x > 0; break;
            case 2: corner = -g.y < 0 && g.x < 0; break;
            default: corner = -g.y > 0 && g.x < 0; break;
          }
        }
        if (inside(first) || corner) record(horizontal, k, first);
        if (inside(second)) record(horizontal, k, second);
      } else {
        // The conic touches the edge's line.
        const double w = -b / a;
        if (inside(w)) {
          // A tangency inside the edge is recorded twice, keeping the crossings in pairs for
          // conic_plot_clipped.
          record(horizontal, k, w);
          record(horizontal, k, w);
        } else if (w == lo) {
          const dpoint g = gradient(w);
          bool counted;
          switch (edge) {
            case 0: counted = g.y > 0; break;
            case 1: counted = g.x < 0; break;
            case 2: counted = g.y < 0; break;
            default: counted = g.x > 0; break;
          }
          if (counted) record(horizontal, k, w);
        }
      }
    } else if (b != 0) {
      // With no quadratic term, 2b w + c = 0 gives the single crossing w = −c/(2b).
      const double w = (c / b) / -2;
      if (inside(w)) record(horizontal, k, w);
    }
  }
  return n;
}

// ------------------------------------------------------------ pieces

void conic_plot_branch(DisplayDevice* dev, double x1, double y1, double x2, double y2, uint8_t direct) {
  const dpoint p1{x1, y1}, p2{x2, y2};
  // An arc bulging past an axis end is split there, since a single trace between its ends would
  // take the wrong way round.
  const dpoint k = conic_axis_point2, k2 = mirror(conic_axis_point2);
  for (const dpoint& t : {k, k2}) {
    if (on_arc_side(t, x1, y1, x2, y2)) {
      // The first half runs P1 → t on the current side; the second starts at P2, so the branch is
      // flipped for it and flipped back after.
      trace(dev, p1, t);
      toggle_branch();
      trace(dev, p2, t);
      toggle_branch();
      return;
    }
  }
  // Unless direct, the trace starts at the end with the smaller gradient; reversing flips the
  // branch for that one trace.
  if (!direct && gradient_norm2(x2, y2) <= gradient_norm2(x1, y1)) {
    toggle_branch();
    trace(dev, p2, p1);
    toggle_branch();
    return;
  }
  trace(dev, p1, p2);
}

int16_t conic_plot_clipped(DisplayDevice* dev, char shape) {
  double xs[8], ys[8];
  const int16_t n = conic_clip_helper(xs, ys, nullptr);
  // Cleared before and after, so each call's traces begin a new series.
  trace_series_started = 0;
  const dpoint K = conic_axis_point, Km = mirror(conic_axis_point);
  if (n == 0) {
    // With no crossing an ellipse lies wholly inside or wholly outside; its axis end K being
    // inside decides.
    if (conic_kind == kConicEllipse && in_window(K)) {
      conic_branch = 1;
      // A thin ellipse is traced as four quarter arcs between the ends of its two axes, two on
      // each branch setting.
      if (shape == 'E') {
        const dpoint K2 = conic_axis_point2, K2m = mirror(conic_axis_point2);
        trace(dev, K, K2);
        trace(dev, Km, K2m);
        conic_branch = 0;
        trace(dev, Km, K2);
        trace(dev, K, K2m);
      } else {
        trace(dev, K, K);
      }
    }
    trace_series_started = 0;
    return 0;
  }

  // The first crossing's edge tells on which side of it the visible piece
  // runs.
  dpoint g = half_gradient(xs[0], ys[0]);
  // The edge of the first crossing and the gradient's sign there set the branch; a first crossing
  // on the left edge always takes 0.
  if (ys[0] == conic_window[1])
    conic_branch = g.x >= 0;
  else if (xs[0] == conic_window[2] - 1.0)
    conic_branch = g.y >= 0;
  else if (ys[0] == conic_window[3] - 1.0)
    conic_branch = g.x < 0;
  else
    conic_branch = 0;
  // The partner is the next crossing for branch 1 and the last one for branch 0. The gradient,
  // flipped for branch 0, points toward it or away from it, and that sets step.
  const int partner = conic_branch ? (n > 1 ? 1 : 0) : n - 1;
  if (!conic_branch) g = dpoint{-g.x, -g.y};
  const int step = g.y * (ys[partner] - ys[0]) + g.x * (xs[partner] - xs[0]) >= 0 ? -1 : 1;

  // Example with 4 crossings: step −1 pairs (0,3) and (2,1), wrapping index −1 to n−1; step +1
  // pairs (0,1) and (2,3).
  for (int i = 0; i < n; i += 2) {
    int j = i + step;
    if (j == -1) j = n - 1;
    // An odd count (a tangency rounded into one crossing) leaves the last
    // crossing without a partner.
    if (j < 0 || j >= n) continue;
    const double x1 = xs[i], y1 = ys[i], x2 = xs[j], y2 = ys[j];
    const dpoint p1{x1, y1}, p2{x2, y2};
    if (shape == 'E') {
      // Whether each end of the major axis lies on the piece's side of the chord.
      const bool k_in = on_arc_side(K, x1, y1, x2, y2), km_in = on_arc_side(Km, x1, y1, x2, y2);
      if (k_in && km_in) {
        // With both ends on the piece, the sign of s tells which is met first from P1. The piece
        // is then traced P1 to that end, across to the other, and on to P2.
        const double s = (K.x - x1) * (Km.y - K.y) - (K.y - y1) * (Km.x - K.x);
        if (conic_branch ? s > 0 : s < 0) {
          toggle_branch();
          conic_plot_branch(dev, K.x, K.y, x1, y1, 1);
          toggle_branch();
          conic_plot_branch(dev, K.x, K.y, Km.x, Km.y, 1);
          conic_plot_branch(dev, Km.x, Km.y, x2, y2, 1);
        } else {
          toggle_branch();
          conic_plot_branch(dev, Km.x, Km.y, x1, y1, 1);
          toggle_branch();
          conic_plot_branch(dev, Km.x, Km.y, K.x, K.y, 1);
          conic_plot_branch(dev, K.x, K.y, x2, y2, 1);
        }
      } else if (k_in || km_in) {
        const dpoint t = k_in ? K : Km;
        toggle_branch();
        conic_plot_branch(dev, t.x, t.y, x1, y1, 1);
        toggle_branch();
        conic_plot_branch(dev, t.x, t.y, x2, y2, 1);
      } else {
        conic_plot_branch(dev, x1, y1, x2, y2, 0);
      }
    } else if (shape == 'P' || shape == 'H') {
      // For a parabola t is the axis point; draw_conic_pass sets it to conic_origin.
      dpoint t = K;
      // A hyperbola takes whichever axis end lies on its side of P1's oriented gradient.
      if (shape == 'H') {
        dpoint g1 = half_gradient(x1, y1);
        if (!conic_branch) g1 = dpoint{-g1.x, -g1.y};
        const double s = g1.y * (K.y - y1) + g1.x * (K.x - x1);
        t = (conic_branch ? s <= 0 : s > 0) ? K : Km;
      }
      if (on_arc_side(t, x1, y1, x2, y2)) {
        toggle_branch();
        trace(dev, t, p1);
        toggle_branch();
        trace(dev, t, p2);
      } else if (gradient_norm2(x2, y2) <= gradient_norm2(x1, y1)) {
        toggle_branch();
        trace(dev, p2, p1);
        toggle_branch();
      } else {
        trace(dev, p1, p2);
      }
    } else {
      // Lowercase shapes, the curves that are not thin, trace each pair directly.
      trace(dev, p1, p2);
    }
  }
  trace_series_started = 0;
  return n;
}

void plot_conic_pixel(DisplayDevice* dev, double x, double y, uint32_t color) {
  const tagRECT& r = dev->portRect;
  // Points outside the port are skipped; the point is then rounded to the nearest pixel.
  if (!(r.left <= x && x < r.right && r.top <= y && y < r.bottom)) return;
  const auto px = static_cast<int32_t>(std::floor(x + 0.5)), py = static_cast<int32_t>(std::floor(y + 0.5));
  // Only an unscaled device bitmap is written through the pixel pen; otherwise the point goes
  // through the DC with the device's coordinate mapping.
  if (dev->bm && dev->bm->pixels && dev->ratio == 1) {
    begin_pixel_stroke(dev, px, py, color);
    pen_plot_pixel_a();
  } else if (dev->dc) {
    dc_pixel(dev->dc, dd_x(dev, px), dd_y(dev, py), color);
  }
}

void draw_degenerate_conic(DisplayDevice* dev) {
  const dot* style = &default_conic_style();
  switch (conic_kind) {
    // A double line stores its single line as a, b, c.
    case kConicDoubleLine:
      line_of_equation(dev, conic_a, conic_b, conic_c, style);
      return;
    case kConicPoint:
      plot_conic_pixel(dev, conic_origin.x, conic_origin.y, conic_color);
      return;
    case kConicLine:
      // The general equation 2D x + 2E y + F = 0.
      if (conic_d != 0) whole_line(dev, conic_f / (-2 * conic_d), 0, (200 * conic_e + conic_f) / (-2 * conic_d), 100, style);
      if (conic_e != 0) whole_line(dev, 0, conic_f / (-2 * conic_e), 100, (200 * conic_d + conic_f) / (-2 * conic_e), style);
      return;
    default:
      return;
  }
}

// ------------------------------------------------------------ drawing

void draw_conic_curve(DisplayDevice* dev, object* conic, const dot* style) {
  conic_thick = conic ? conic->settings.thickness : default_attrs[ATTRS_CIRCLE_CONIC].settings.thickness;
  // thicken_strokes widens every conic by one step on top of its own thickness.
  if (thicken_strokes) ++conic_thick;
  store_clip_result(conic, 255);
  conic_thin = 0;
  switch (conic_kind) {
    case kConicCoincidence:
    case kConicAlignment:
    case kConicEveryPoint:
    case kConicNothing:
    case kConicImaginaryEllipse:
      return;
    case kConicParallelLines:
    case kConicCrossingLines: {
      const restarted_dash dash;
      // The two lines are stored as (a, b, c) and (d, e, f). Each restarts the dash so its pattern
      // starts at its own beginning.
      const double line[2][3] = {{conic_a, conic_b, conic_c}, {conic_d, conic_e, conic_f}};
      for (const auto& l : line) {
        dash.restart();
        const double A = l[0], B = l[1], C = l[2];
        // With B ≠ 0 the line is drawn through x = 0 and x = 10; with only A, it is the vertical x
        // = −C/A.
        if (B != 0)
          whole_line(dev, 0, -C / B, 10, -(10 * A + C) / B, style);
        else if (A != 0)
          whole_line(dev, -C / A, 0, -C / A, 100, style);
      }
      return;
    }
    case kConicDoubleLine:
    case kConicPoint:
      draw_degenerate_conic(dev);
      return;
    case kConicParabola: {
      // A parameter of at most 1 takes the thin tracing path, shape 'P'.
      const bool thin = conic_param_a <= 1.0;
      if (thin) conic_thin = 1;
      store_clip_result(conic, plot_curve(dev, thin ? 'P' : 'p'));
      return;
    }
    case kConicCircle: {
      // The radius is the distance from the centre to the point stored in conic_axis_point, so a
      // non-finite point or centre draws nothing.
      const double r = std::hypot(conic_axis_point.x - conic_origin.x, conic_axis_point.y - conic_origin.y);
      if (!std::isfinite(r) || !std::isfinite(conic_origin.x) || !std::isfinite(conic_origin.y)) return;
      valeur centre{};
      centre.h = conic_origin.x;
      centre.v = conic_origin.y;
      valeur through{};
      through.h = conic_axis_point.x;
      through.v = conic_axis_point.y;
      through.info.rayon = r;
      draw_stroke_twice(dev, &centre, &through, nullptr, nullptr, conic_color, back_color, conic_thick, style,
                        kStrokeFullCircle);
      return;
    }
    case kConicLine:
      line_of_equation(dev, conic_a, conic_b, conic_c, style);
      return;
    default:
      break;
  }

  // Ellipses, hyperbolas and any other code.
  const double l1 = conic_param_a, l2 = conic_param_b;
  // Either parameter near zero or NaN fails this test and nothing is drawn.
  if (!(std::fabs(l1) >= kTinyParameter && std::fabs(l2) >= kTinyParameter)) return;
  const bool ellipse = conic_kind == kConicEllipse;
  // Semi-axes from the parameters; a hyperbola's second parameter is negative, hence the −1/l2.
  // Example: l1 = 1/25, l2 = 1/9 give a = 5, b = 3.
  const double a = std::sqrt(1 / l1), b = ellipse ? std::sqrt(1 / l2) : std::sqrt(-1 / l2);
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  conic_axis_point = dpoint{conic_origin.x + a * conic_axis_u.x, conic_origin.y + a * conic_axis_u.y};
  conic_axis_point2 = dpoint{conic_origin.x + b * conic_axis_v.x, conic_origin.y + b * conic_axis_v.y};
  // b²/a and a²/b are the radii of curvature at the axis ends, so q is the tightest one in pixels.
  // With a = 5 and b = 3, q = 1.8 and the ellipse is drawn as 'e'. With a = 5 and b = 1, q = 0.2
  // and it takes 'E'.
  const double q = l2 <= 0 ? b * b / a : std::fmin(a * a / b, b * b / a);

  if (conic_kind == kConicHyperbola || conic_kind == kConicRectHyperbola) {
    if (q <= 1.0 || a <= 2.0) {
      conic_thin = 1;
      double xs[8], ys[8];
      // A thin hyperbola with no window crossing draws nothing, even the asymptotes below.
      if (conic_clip_helper(xs, ys, nullptr) == 0) return;
      const restarted_dash dash;
      if (q <= 1.0) {
        store_clip_result(conic, plot_curve(dev, 'H'));
        return;
      }
      // Sharper than a pixel at the vertices: the asymptotes.
      const double cx = conic_origin.x, cy = conic_origin.y;
      const double A = conic_a, B = conic_b, C = conic_c;
      dash.restart();
      // The asymptote slopes m solve C m² + 2B m + A = 0, giving m = (−B ± √(B² − AC))/C. Example:
      // A = 1, B = 0, C = −1 gives slopes ∓1.
      if (std::fabs(C) > 1e-10) {
        const double s = std::sqrt(B * B - A * C);
        whole_line(dev, cx, cy, cx + 100, cy + 100 * (s - B) / C, style);
        dash.restart();
        whole_line(dev, cx, cy, cx + 100, cy + 100 * (-B - s) / C, style);
      } else {
        // With C ≈ 0, one asymptote is vertical and the other has slope −A/(2B).
        whole_line(dev, cx, cy, cx, cy + 100, style);
        dash.restart();
        if (B != 0) whole_line(dev, cx, cy, cx + 100, cy + 100 * (-A / (2 * B)), style);
      }
      return;
    }
    store_clip_result(conic, plot_curve(dev, 'h'));
    return;
  }
  if (q <= 1.0) {
    // Other central codes whose tightest vertex radius is under a pixel draw nothing.
    if (!ellipse) return;
    conic_thin = 1;
    // A minor semi-axis under one pixel is drawn as the segment between the two major-axis ends.
    if (b >= 1.0) {
      store_clip_result(conic, plot_curve(dev, 'E'));
    } else {
      // Thinner than a pixel: the major axis.
      const dpoint other = mirror(conic_axis_point);
      draw_segment_styled(dev, conic_axis_point.x, conic_axis_point.y, other.x, other.y, conic_color, conic_thick,
                          style, kExtentSegment);
    }
    return;
  }
  store_clip_result(conic, plot_curve(dev, 'e'));
}

void draw_conic_pass(DisplayDevice* dev, object* conic, const dot* style, uint32_t color) {
  if (!dev || !conic || !conic->valeurs || conic->nbvaleurs < kConicValueCount) return;
  conic_load_workspace(conic->valeurs);
  conic_color = color;
  switch (conic_kind) {
    case kConicParabola:
      // A parabola's tracing point is its stored origin.
      conic_axis_point = conic_origin;
      break;
    case kConicEllipse:
    case kConicHyperbola:
    case kConicRectHyperbola: {
      // Axis ends from the parameters. Unlike draw_conic_curve, the absolute value is taken here
      // for any central kind.
      const double a = 1 / std::sqrt(conic_param_a), b = 1 / std::sqrt(std::fabs(conic_param_b));
      conic_axis_point = dpoint{conic_origin.x + a * conic_axis_u.x, conic_origin.y + a * conic_axis_u.y};
      conic_axis_point2 = dpoint{conic_origin.x + b * conic_axis_v.x, conic_origin.y + b * conic_axis_v.y};
      break;
    }
    case kConicCircle:
      // A circle needs its first parent's first value, the point its radius runs to; without it
      // nothing is drawn.
      if (conic->nbparents < 1 || !conic->parents || !conic->parents[0] || !conic->parents[0]->valeurs) return;
      conic_axis_point = dpoint{conic->parents[0]->valeurs[0].h, conic->parents[0]->valeurs[0].v};
      break;
    default:
      break;
  }
  const tagRECT& r = dev->portRect;
  const bool own_bitmap = dev->bm && dev->bm->pixels;
  // Devices with their own pixels keep a window of 1:1. Others scale it by conic_resolution, and a
  // value of 0 or below counts as 1.
  const int32_t k = own_bitmap ? 1 : (conic_resolution > 0 ? conic_resolution : 1);
  conic_window[0] = r.left * k;
  conic_window[1] = r.top * k;
  conic_window[2] = r.right * k;
  conic_window[3] = r.bottom * k;
  // The pass's dash is set before drawing and switched off after, so it does not leak into later
  // strokes.
  set_dash_pattern(style ? &style->lg : nullptr);
  draw_conic_curve(dev, conic, style);
  pixel_pen.dash_active = 0;
}

void draw_conic(DisplayDevice* dev, object* conic) {
  if (!dev || !conic) return;
  const dot style = conic->settings.dot_style;
  // A selected conic is drawn first in its own style in back_color, then again with the highlight
  // dash in its effective colour.
  if (selection_drawing) {
    draw_conic_pass(dev, conic, &style, back_color);
    draw_conic_pass(dev, conic, &kHighlightDash, object_effective_color(conic));
    return;
  }
  draw_conic_pass(dev, conic, &style, object_effective_color(conic));
}
