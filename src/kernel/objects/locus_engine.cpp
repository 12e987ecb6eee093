/*
 * Traces a locus or envelope by moving a driver point along its carrier and recomputing the
 * objects that depend on it, collecting where the traced object goes. locus_begin pushes a
 * locus_context onto a global stack that every other function here reads through g_top, and
 * locus_end pops it and puts back the driver, the chain and the traced object's te pointer, so the
 * two calls must pair. In curve mode run_curve walks the parameter one unit at a time and
 * locus_refine halves each interval until chords are short or straight enough, handing them to a
 * sink for drawing, hit-testing, nearest-point search or intersection. In family mode run_family
 * draws or hit-tests the traced object once per step. locus_compute ties these together and
 * loosens the stored split thresholds after slow runs, and locus_sample fills a buffer with evenly
 * spread points.
 */
#include "kernel/objects/locus_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/model/classes.h"
#include "kernel/model/memory.h"
#include "kernel/model/recompute.h"
#include "kernel/objects/grid_type.h"
#include "kernel/objects/inter_list.h"
#include "kernel/objects/locus_type.h"
#include "kernel/render/draw_object.h"
#include "kernel/render/object_colors.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/tools/hit_state.h"
#include "kernel/window/window_hooks.h"

// Set to 1 while locus_compute or locus_sample runs; each saves and restores the previous value,
// so nested runs keep the outer flag.
uint8_t locus_busy = 0;
// Budget of chain computations shared by all runs: -1 means unlimited because take_step never
// changes it, a positive count falls by one per computation, and 0 stops the run, so a run begun
// at 0 is stopped from the start.
int64_t locus_steps_left = -1;
// Best parameter and branch of the last locus_compute, copied from its context before the context
// is freed.
locus_run_outcome locus_last_run = {};

namespace {

// Innermost active run; each context links to the enclosing one through outer, so runs started
// during a run nest and unwind in order.
locus_context* g_top = nullptr;
// The range a sampling asks for instead of the locus's own point count.
int32_t g_count_override = 0;

// Initial best_distance of a run, before any chord has been found.
constexpr double kStartDistance = 30000;
// Capacity of the scratch copy and of the intersection output; a traced object with more values is
// cut to this many in the envelope copy.
constexpr int kValueSlots = 11;

bool at_infinity(const valeur& v) { return (v.infini_inexist_indetermine & VAL_AT_INFINITY) != 0; }
bool missing(const valeur& v) { return (v.infini_inexist_indetermine & VAL_NOT_EXIST) != 0; }
bool usable(const valeur& v) { return !at_infinity(v) && !missing(v) && std::isfinite(v.h) && std::isfinite(v.v); }

// Yields 0 for a null object or one without a type.
uint16_t type_of(const object* o) { return o && o->otype ? o->otype->id : 0; }

const construct_method* driver_method(const object* driver) {
  return driver ? class_method(driver->classe, driver->methode) : nullptr;
}

// A point moved along its object by keys or by the animation.
bool animation_running() { return interaction_state == 4 || interaction_state == 9; }

// Marks the first n branches missing and keeps their other flags.
void set_not_exist(valeur* vals, int n) {
  for (int i = 0; i < n; ++i) vals[i].infini_inexist_indetermine |= VAL_NOT_EXIST;
}

// Counts a computation of the chain against locus_steps_left: the last
// one left is made, and ends the run.
void take_step(locus_context& c) {
  if (locus_steps_left > 0) --locus_steps_left;
  // Checked after the decrement, so with 1 left this step is still computed and the run stops
  // after it.
  if (locus_steps_left == 0) c.stopped = true;
}

// Puts the driver at step t of `count` and recomputes the chain.
void place_driver(locus_context& c, double t) {
  // The step is counted before the work, so the step that empties the budget still moves the
  // driver.
  take_step(c);
  const construct_method* m = driver_method(c.driver);
  // m and point_on are non-null here because locus_begin only creates a context after
  // locus_structure_ok checked them.
  m->point_on(c.driver, c.count, t);
  // The chain is locus->parents in order, driver first and traced object last; locus_structure_ok
  // only accepts an order in which each object builds on an earlier one, so dependencies are
  // recomputed first.
  for (object** p = c.chain; p < c.chain_end; ++p) recompute_object(*p);
}

// The end of the parameter range: the nodes of the window a grid carrier
// was drawn in, else the locus's point count; 0 when there is no range.
int32_t parameter_count(const object* locus) {
  // The driver's first parent is the object it moves along.
  const object* carrier = locus->parents[0]->parents[0];
  if (type_of(carrier) == TYPE_GRID && carrier->data && GlobalSize(carrier->data) >= sizeof(grid_window)) {
    const auto* w = static_cast<const grid_window*>(carrier->data);
    // Computed in 64 bits so the product cannot overflow; e.g. i0 = 0, i1 = 10, j0 = 0, j1 = 5
    // gives 50 nodes.
    const int64_t nodes = (int64_t{w->i1} - w->i0) * (int64_t{w->j1} - w->j0);
    // Empty, reversed or oversized windows give 0, which makes locus_begin fail.
    return nodes >= 1 && nodes <= kLocusMaxGridNodes ? static_cast<int32_t>(nodes) : 0;
  }
  return locus->math.locus.nb_pts;
}

}  // namespace

locus_context* locus_current() { return g_top; }

// Searches every active run, not only the innermost, so a formula that failed in an outer run also
// counts as failed here.
bool locus_run_formula_failed(const object* calculation) {
  for (const locus_context* c = g_top; c; c = c->outer)
    for (int i = 0; i < c->failed_formula_count; ++i)
      if (c->failed_formulas[i] == calculation) return true;
  return false;
}

// Recorded only in the innermost run; once failed_formulas is full, further failures are not
// recorded.
void locus_run_note_formula_failed(const object* calculation) {
  locus_context* c = g_top;
  if (c && c->failed_formula_count < static_cast<int>(std::size(c->failed_formulas)))
    c->failed_formulas[c->failed_formula_count++] = calculation;
}

// Number of branches kept per parameter value, chosen by the traced object's type: 2 intersection
// values for circles, 4 for conics, 1 otherwise; malformed loci also get 1.
int locus_value_count(const object* locus) {
  if (!locus || !locus->parents || locus->nbparents < 1) return 1;
  switch (type_of(locus->parents[locus->nbparents - 1])) {
    case TYPE_CIRCLE:
      return 2;
    case TYPE_CONIC:
      return 4;
    default:
      return 1;
  }
}

bool locus_structure_ok(const object* locus) {
  if (!locus || !locus->parents || locus->nbparents < 2) return false;
  const int n = locus->nbparents;
  for (int k = 0; k < n; ++k)
    if (!locus->parents[k] || locus->parents[k] == locus) return false;
  object* driver = locus->parents[0];
  const construct_method* m = driver_method(driver);
  if (!m || !m->point_on || !driver->valeurs || driver->nbvaleurs < 1) return false;
  if (driver->nbparents < 1 || !driver->parents || !driver->parents[0]) return false;
  const object* traced = locus->parents[n - 1];
  if (!traced->valeurs || traced->nbvaleurs < 1) return false;
  const int16_t nb = locus->math.locus.nb_pts;
  // Grid carriers take their range from the grid window instead, so nb_pts is only checked for
  // other carriers.
  if (type_of(driver->parents[0]) != TYPE_GRID && (nb < 5 || nb > 1000)) {
    return false;
  }
  // The traced object must be reached from the driver through the chain.
  std::vector<char> reached(static_cast<size_t>(n), 0);
  reached[0] = 1;
  // An entry is reached when one of its own parents is an earlier reached entry; e.g. [D, A, T]
  // with A built on D and T on A reaches all three, but listing T before A leaves T unreached.
  for (int k = 1; k < n; ++k) {
    const object* o = locus->parents[k];
    for (int i = 0; i < o->nbparents && !reached[k]; ++i)
      for (int j = 0; j < k; ++j)
        if (reached[j] && o->parents && o->parents[i] == locus->parents[j]) {
          reached[k] = 1;
          break;
        }
  }
  // Only the last entry, the traced object, has to be reached; entries in between may be
  // unreached.
  return reached[static_cast<size_t>(n - 1)] != 0;
}

bool locus_begin(object* locus) {
  if (!locus_structure_ok(locus)) return false;
  // GPTR memory starts zeroed, so sink, scratch_list, counters and the other fields not set below
  // start at zero or null.
  auto* c = static_cast<locus_context*>(GlobalAlloc(GPTR, sizeof(locus_context)));
  if (!c) return false;
  c->locus = locus;
  // A spent step budget makes the run stopped from the start.
  c->stopped = locus_steps_left == 0;
  c->driver = locus->parents[0];
  c->traced = locus->parents[locus->nbparents - 1];
  c->traced_te = c->traced->te;
  // te stays detached for the whole run; locus_restore_chain reattaches it only while recomputing,
  // and locus_end or the failure path below puts it back.
  c->traced->te = nullptr;
  // Shallow copy whose values point at scratch, used as the earlier family member when envelope
  // points are intersected.
  c->traced_copy = *c->traced;
  c->traced_copy.valeurs = c->scratch;
  c->chain = locus->parents;
  c->chain_end = locus->parents + locus->nbparents;
  c->carrier_type = type_of(c->driver->parents[0]);
  // Saved so locus_restore_chain can put the driver back where it was before the run.
  c->driver_value = c->driver->valeurs[0];
  c->driver_math = c->driver->math;
  // locus_sample sets g_count_override to impose its own range.
  c->count = g_count_override > 0 ? g_count_override : parameter_count(locus);
  if (c->count < 1) {
    // The context is never pushed on this path, so locus_end will not run and te must be put back
    // here.
    c->traced->te = c->traced_te;
    GlobalFreeAndNull(&c);
    return false;
  }
  c->traced_type = type_of(c->traced);
  c->nvals = locus_value_count(locus);
  // Parameter offset for envelope neighbours and the narrowest interval locus_refine still splits;
  // conics get a coarser one.
  c->eps = c->traced_type == TYPE_CONIC ? 0.01 : 0.001;
  c->intersect = c->traced->otype ? c->traced->otype->intersect : nullptr;
  c->best_distance = kStartDistance;
  c->no_chord = true;
  c->outer = g_top;
  // Pushed last, so a failed begin leaves the stack untouched.
  g_top = c;
  return true;
}

void locus_restore_chain() {
  // Reattaches te only while the chain is recomputed at the saved driver position, then detaches
  // it again because the run is still active.
  locus_context* c = g_top;
  if (!c) return;
  c->driver->valeurs[0] = c->driver_value;
  c->driver->math = c->driver_math;
  c->traced->te = c->traced_te;
  for (object** p = c->chain; p < c->chain_end; ++p) recompute_object(*p);
  c->traced->te = nullptr;
}

void locus_end() {
  locus_context* c = g_top;
  if (!c) return;
  // Called while this context is still on top, since locus_restore_chain acts on g_top.
  locus_restore_chain();
  c->traced->te = c->traced_te;
  if (c->scratch_list) {
    intersection_results_free(c->scratch_list);
    GlobalFreeAndNull(&c->scratch_list);
  }
  // Popped before freeing so g_top never points at freed memory.
  g_top = c->outer;
  GlobalFreeAndNull(&c);
}

// Evaluates the locus at parameter t into nvals branch values and, when drv is given, the driver's
// value at t; a traced point yields its own position, any other traced object yields envelope
// points. Returns false when nothing usable was found.
bool locus_eval_at(double t, valeur* vals, valeur* drv) {
  locus_context* c = g_top;
  if (!c) return false;
  if (c->stopped) {
    set_not_exist(vals, c->nvals);
    return false;
  }
  // Clears flags left by the previous evaluation.
  for (int i = 0; i < c->nvals; ++i) vals[i].infini_inexist_indetermine = 0;
  place_driver(*c, t);
  if (c->traced->state & OBJ_UNDEFINED) {
    set_not_exist(vals, c->nvals);
    return false;
  }
  if (drv) *drv = c->driver->valeurs[0];
  if (c->traced_type == TYPE_POINT) {
    // A point at infinity still counts as found; locus_needs_split then uses its h and v as a
    // direction.
    vals[0] = c->traced->valeurs[0];
    if (c->traced->state & OBJ_AT_INFINITY) vals[0].infini_inexist_indetermine |= VAL_AT_INFINITY;
    return true;
  }
  if (!c->intersect) {
    set_not_exist(vals, c->nvals);
    return false;
  }
  // Envelope: where the member at t meets its neighbour a little later.
  const int n = c->traced->nbvaleurs < kValueSlots ? c->traced->nbvaleurs : kValueSlots;
  std::memcpy(c->scratch, c->traced->valeurs, sizeof(valeur) * static_cast<size_t>(n));
  c->traced_copy.nbvaleurs = static_cast<int16_t>(n);
  c->traced_copy.state = c->traced->state;
  // The neighbour lies eps/10 later; the driver stays there afterwards, while drv already holds
  // the value at t.
  place_driver(*c, t + c->eps / 10);
  if (c->traced->state & OBJ_UNDEFINED) {
    set_not_exist(vals, c->nvals);
    return false;
  }
  valeur out[kValueSlots] = {};
  // Slots the intersection leaves unfilled stay missing.
  for (valeur& v : out) v.infini_inexist_indetermine = VAL_NOT_EXIST;
  // Any result other than 1 from the intersect function counts as failure.
  if (c->intersect(c->traced, &c->traced_copy, out, kIntersectRaw) != 1) {
    set_not_exist(vals, c->nvals);
    return false;
  }
  bool all_infinite = true;
  for (int i = 0; i < c->nvals; ++i) {
    vals[i] = out[i];
    if (!std::isfinite(vals[i].h) || !std::isfinite(vals[i].v)) vals[i].infini_inexist_indetermine |= VAL_NOT_EXIST;
    if (!at_infinity(vals[i])) all_infinite = false;
  }
  // Fails only when every branch is at infinity; a branch that is missing but not at infinity
  // still counts as found.
  return !all_infinite;
}

// Moves *t to the nearest parameter, in the direction of dt and within |dt|, where locus_eval_at
// succeeds, leaving vals and drv from that evaluation; returns false with *t unchanged when none
// is found or dt is NaN.
bool locus_find_valid(double* t, double dt, valeur* vals, valeur* drv) {
  locus_context* c = g_top;
  if (!c || !(dt == dt)) return false;
  if (locus_eval_at(*t, vals, drv)) return true;
  const double sign = dt < 0 ? -1.0 : 1.0;
  const double span = std::fabs(dt);
  // First up to five steps of eps right next to t, only while they stay inside the span.
  for (int k = 1; k <= 5 && k * c->eps < span; ++k)
    if (locus_eval_at(*t + sign * k * c->eps, vals, drv)) {
      *t += sign * k * c->eps;
      return true;
    }
  // Then coarse to fine: steps of span/10, and on each success it backs up one step and retries
  // with a tenth of the step, accepting once the step is below eps; e.g. span 1 and eps 0.001 go
  // through steps of 0.1, 0.01, 0.001 and 0.0001. A valid stretch narrower than the current step
  // can be stepped over.
  double o = 0, s = span / 10;
  while (o < span) {
    o += s;
    if (!locus_eval_at(*t + sign * o, vals, drv)) continue;
    if (s < c->eps) {
      *t += sign * o;
      return true;
    }
    o -= s;
    s /= 10;
  }
  return false;
}

// Decides whether the samples a, m, b of each branch, at the ends and middle of an interval, are
// too bent or too unevenly spaced to join with chords; da, dm, db are the driver values at the
// same parameters.
bool locus_needs_split(const valeur* a, const valeur* m, const valeur* b, const valeur* da, const valeur* dm,
                       const valeur* db) {
  locus_context* c = g_top;
  if (!c) return false;
  for (int i = 0; i < c->nvals; ++i) {
    const bool mid_finite = !at_infinity(m[i]) && !missing(m[i]);
    if (mid_finite && !missing(a[i]) && !missing(b[i])) {
      const bool ai = at_infinity(a[i]), bi = at_infinity(b[i]);
      // An end at infinity supplies its own h and v as the direction from the middle.
      const double ux = ai ? a[i].h : a[i].h - m[i].h, uy = ai ? a[i].v : a[i].v - m[i].v;
      const double wx = bi ? b[i].h : b[i].h - m[i].h, wy = bi ? b[i].v : b[i].v - m[i].v;
      const double uu = ux * ux + uy * uy, ww = wx * wx + wy * wy;
      // Both ends within a total squared length of 4 from the middle is close enough for this
      // branch.
      if (uu + ww <= 4) continue;
      // The middle coincides with one end while the other lies far away.
      if (!(uu > 0) || !(ww > 0)) return true;
      double d = ux * wx + uy * wy;
      // With an end at infinity the dot product is made negative, so only alignment counts, not
      // the side.
      if (ai || bi) d = -std::fabs(d);
      // Signed squared cosine of the angle at m: a = (-10,0), m = (0,0), b = (10,0) gives d =
      // -100, uu = ww = 100 and cosine -1, which passes; a right angle gives 0 and splits.
      const double cosine = std::fabs(d) * d / (uu * ww);
      if (!(cosine <= -c->threshold_a)) return true;
      const double px = da->h - dm->h, py = da->v - dm->v;
      const double qx = db->h - dm->h, qy = db->v - dm->v;
      const double p = px * px + py * py, q = qx * qx + qy * qy;
      // Compares how unevenly the curve and the driver advanced over the two halves; e.g. uu = 25,
      // ww = 100 with equal driver moves p = q gives ratio 4, which splits at threshold_b 3 but
      // not at 5 or 10.
      const double ratio = uu <= ww ? (ww / uu) * (p / q) : (uu / ww) * (q / p);
      // A NaN ratio splits unless the driver did not move on either side.
      if (ratio > c->threshold_b || (ratio != ratio && (p > 0 || q > 0))) return true;
    } else if (usable(a[i]) || usable(b[i])) {
      return true;
    }
  }
  return false;
}

namespace {

// Hands the interval to the sink, branch by branch.
bool emit_interval(double t0, double t1, const valeur* a, const valeur* b, bool chord) {
  // Passes each branch's chord to the sink, carrying a dash phase per branch from chord to chord
  // so dashes continue; returns true when a sink other than nearest reports success, which ends
  // the run.
  locus_context* c = g_top;
  for (int i = 0; i < c->nvals; ++i) {
    pixel_pen.dash_start_phase = c->dash_phase[i];
    c->branch = i;
    const bool a_gone = at_infinity(a[i]) || missing(a[i]);
    const bool b_gone = at_infinity(b[i]) || missing(b[i]);
    // no_chord is cleared as soon as any chord has at least one end present.
    if (!(a_gone && b_gone)) c->no_chord = false;
    // Copies, so the sink cannot change the caller's samples a and b.
    valeur va = a[i], vb = b[i];
    if (c->sink && c->sink(&va, &vb, chord)) {
      if (c->kind != locus_sink_kind::nearest) return true;
      // A nearer chord: remember where on it, and look at the rest.
      c->best_param = t0 + (t1 - t0) * c->best_fraction;
    }
    // Remembered for this branch's next chord.
    c->dash_phase[i] = static_cast<uint8_t>(pixel_pen.phase_a);
  }
  return false;
}

}  // namespace

// Draws or tests the curve between t0 and t1 from end samples a, b and driver values da, db,
// halving the interval until chords are short or straight enough; returns true as soon as a sink
// ends the run.
bool locus_refine(double t0, double t1, const valeur* a, const valeur* b, const valeur* da, const valeur* db) {
  locus_context* c = g_top;
  if (!c || c->stopped) return false;
  double dmax = 0;
  int missing_count = 0;
  // Largest per-branch Manhattan distance between the ends, where a gone or NaN end counts as 50;
  // the loop stops once dmax reaches 2, since more cannot avoid the midpoint.
  for (int i = 0; i < c->nvals && dmax < 2; ++i) {
    if (at_infinity(a[i]) || at_infinity(b[i])) {
      dmax = std::max(dmax, 50.0);
    } else if (missing(a[i]) || missing(b[i])) {
      dmax = std::max(dmax, 50.0);
      ++missing_count;
    } else {
      const double d = std::fabs(a[i].h - b[i].h) + std::fabs(a[i].v - b[i].v);
      dmax = std::max(dmax, d == d ? d : 50.0);
    }
  }
  bool all_missing = missing_count == c->nvals;
  // E.g. a = (0,0) and b = (1,1) give 2, short enough to emit as a chord without a midpoint.
  if (dmax <= 2) return emit_interval(t0, t1, a, b, true);

  const double tm = (t0 + t1) / 2;
  valeur mid[kLocusMaxBranches] = {};
  valeur dmid{};
  bool mid_missing = false;
  // A failed middle is handled like all branches missing.
  if (!locus_eval_at(tm, mid, &dmid)) all_missing = mid_missing = true;
  // The bend test runs only when the locus's lkpt flag is set; otherwise only missing values force
  // a split.
  const bool split = all_missing || (c->locus->math.locus.lkpt && locus_needs_split(a, mid, b, da, &dmid, db));
  if (!split) return emit_interval(t0, t1, a, b, t1 - t0 > c->eps);
  // An interval that still needs splitting but is no wider than eps is dropped, which bounds the
  // recursion depth.
  if (t1 - t0 <= c->eps) return false;
  if (!mid_missing) {
    // Left half first, so chords reach the sink in parameter order.
    if (locus_refine(t0, tm, a, mid, da, &dmid)) return true;
    return locus_refine(tm, t1, mid, b, &dmid, db);
  }
  // With no middle value, the valid points nearest the middle on each side bound two
  // sub-intervals, and the stretch between them is left out.
  double tl = tm;
  if (locus_find_valid(&tl, -(tm - t0), mid, &dmid) && locus_refine(t0, tl, a, mid, da, &dmid)) return true;
  double tr = tm;
  if (locus_find_valid(&tr, tm - t0, mid, &dmid) && locus_refine(tr, t1, mid, b, &dmid, db)) return true;
  return false;
}

void locus_load_thresholds(const object* locus, double out[3]) {
  // Thresholds stored by locus_compute after a slow run take precedence over the defaults; slots
  // are hit, draw and animation.
  if (locus && locus->data) {
    std::memcpy(out, locus->data, sizeof(double) * 3);
    return;
  }
  out[0] = kLocusHitThreshold;
  out[1] = kLocusDrawThreshold;
  out[2] = kLocusAnimThreshold;
}

namespace {

// The driven range of the curve mode, interval by interval.
bool run_curve(locus_context& c) {
  // Walks the parameter from 0 to count in unit steps, skipping stretches where the locus does not
  // exist, and refines each valid interval; true means a sink ended the run.
  valeur a[kLocusMaxBranches] = {}, b[kLocusMaxBranches] = {};
  valeur da{}, db{};
  double t = 0;
  while (!locus_find_valid(&t, 1, a, &da) && t < c.count && !c.stopped) t += 1;
  while (t < c.count && !c.stopped) {
    // The last interval is cut at count.
    const double t1 = std::min(t + 1, static_cast<double>(c.count));
    double tb = t1;
    // The end is searched backwards from t1, so an interval whose far end is invalid shrinks to
    // its last valid point.
    if (locus_find_valid(&tb, -1, b, &db) && locus_refine(t, tb, a, b, &da, &db)) return true;
    // When the end stayed at t + 1, its samples become the next start without another evaluation.
    if (t + 1 == tb) {
      std::memcpy(a, b, sizeof a);
      da = db;
      t = tb;
      continue;
    }
    // Otherwise the next start is searched from the following unit.
    t += 1;
    if (t < c.count)
      while (!locus_find_valid(&t, 1, a, &da) && t < c.count && !c.stopped) t += 1;
  }
  return false;
}

// The family mode: the traced object drawn or hit-tested once per step.
bool run_family(locus_context& c) {
  // Draws or hit-tests the traced object at each of count parameter steps, stopping at the first
  // hit; the traced object's style and the objects recomputed outside the chain are put back
  // afterwards.
  object* traced = c.traced;
  const bool drawing = c.kind == locus_sink_kind::draw;
  const object_settings saved_settings = traced->settings;
  const int16_t saved_final = traced->final_no;
  if (drawing) {
    // For drawing the member borrows the locus's style, but keeps its own opacity and colours
    // where parametric colours set them, and is made visible with the locus's final_no.
    const object_settings own = traced->settings;
    traced->settings = c.locus->settings;
    if (traced->pcolor || traced->pfill) traced->settings.opaque = own.opaque;
    if (traced->pcolor) traced->settings.Color = own.Color;
    if (traced->pfill) traced->settings.FillColor = own.FillColor;
    if (c.dashed) traced->settings.dot_style = dot{c.dash_on, c.dash_period};
    traced->settings.visible = 1;
    traced->final_no = c.locus->final_no;
  }
  // Objects that drive the traced object's colours are recomputed too.
  uint32_t n = c.driver->num;
  // n becomes the highest number among the driver and the colour components, so components
  // numbered after the driver are recomputed as well.
  for (param_color* pc : {traced->pcolor, traced->pfill}) {
    if (!pc) continue;
    for (object* o : {pc->red, pc->green, pc->blue})
      if (o && o->num > n) n = o->num;
  }
  const bool whole_list = n != c.driver->num;
  // The range is widened to the traced object so it is recomputed too.
  if (whole_list && traced->num > n) n = traced->num;

  bool hit = false;
  for (int32_t k = 0; k < c.count && !hit && !c.stopped; ++k) {
    if (whole_list) {
      take_step(c);
      driver_method(c.driver)->point_on(c.driver, c.count, k);
      // Walks the object list from the driver through next until an object numbered above n.
      for (object* o = c.driver; o && o->num <= n; o = o->next) recompute_object(o);
    } else {
      place_driver(c, k);
    }
    if (c.kind == locus_sink_kind::hit) {
      // A copy, so hit_test cannot alter the point used for the following members.
      tagPOINT p = c.hit;
      if (traced->otype && traced->otype->hit_test && traced->otype->hit_test(traced, &p)) hit = true;
    } else if (drawing) {
      const uint8_t graph = traced->settings.graph_type;
      const uint32_t state = traced->state;
      // Non-point members are drawn with graph_type 0 and with the locus's erase flag, both
      // restored right after.
      if (c.traced_type != TYPE_POINT) traced->settings.graph_type = 0;
      traced->state = (traced->state & ~OBJ_ERASE) | (c.locus->state & OBJ_ERASE);
      draw_object(c.dd, traced);
      traced->settings.graph_type = graph;
      traced->state = (traced->state & ~OBJ_ERASE) | (state & OBJ_ERASE);
    }
  }
  if (drawing) {
    traced->settings = saved_settings;
    // visible is normalized to 0 or 1.
    traced->settings.visible = saved_settings.visible ? 1 : 0;
    traced->final_no = saved_final;
  }
  // locus_restore_chain recomputes only the chain, so the wider range recomputed during the loop
  // is put back here.
  if (whole_list) {
    // Put back what the wider recomputation moved beyond the chain.
    c.driver->valeurs[0] = c.driver_value;
    c.driver->math = c.driver_math;
    for (object* o = c.driver; o && o->num <= n; o = o->next) recompute_object(o);
  }
  return hit;
}

}  // namespace

// Runs one locus computation: hit-testing hit, finding the point nearest target, intersecting into
// result, or drawing to dd, chosen in that order of precedence from the arguments; returns whether
// a sink reported success.
bool locus_compute(object* locus, const locus_intersect_request* req, const tagPOINT* hit, valeur* target,
                   valeur* result, DisplayDevice* dd) {
  if (!locus || !locus_structure_ok(locus)) return false;
  object* driver = locus->parents[0];
  // Nothing is computed while the carrier is undefined.
  if (driver->parents[0]->state & OBJ_UNDEFINED) return false;

  const uint32_t start = window_tick_count();
  const uint8_t busy = locus_busy;
  locus_busy = 1;
  locus->state &= ~OBJ_UNDEFINED;
  double thresholds[3];
  locus_load_thresholds(locus, thresholds);
  const bool anim = animation_running();
  locus_sink_kind kind = locus_sink_kind::draw;
  if (hit) kind = locus_sink_kind::hit;
  else if (target) kind = locus_sink_kind::nearest;
  else if (result) kind = locus_sink_kind::intersect;
  // Cleared here and marked missing at the end when no chord was produced.
  if (target) target->infini_inexist_indetermine = 0;
  if (result) result->infini_inexist_indetermine = 0;

  if (kind == locus_sink_kind::draw) {
    const valeur& v = driver->valeurs[0];
    const double s = v.h * v.h + v.v * v.v;
    // Seeds rand from the driver's squared distance from the origin modulo 2^32, so rand use while
    // drawing repeats for the same driver position; a non-finite value seeds 0.
    std::srand(std::isfinite(s) ? static_cast<unsigned>(std::fmod(s, 4294967296.0)) : 0u);
  }

  bool found = false;
  const bool begun = locus_begin(locus);
  locus_context* c = begun ? g_top : nullptr;
  if (c) {
    c->kind = kind;
    c->dd = dd;
    if (hit) c->hit = *hit;
    c->target = target;
    c->result = result;
    if (req) c->request = *req;
    // Hit tests use the hit threshold with ratio limit 10; drawing uses the draw threshold with
    // limit 3, or during animation the animation threshold with limit 5.
    if (kind == locus_sink_kind::hit) {
      c->threshold_a = thresholds[0];
      c->threshold_b = 10;
    } else {
      c->threshold_a = anim ? thresholds[2] : thresholds[1];
      c->threshold_b = anim ? 5 : 3;
    }
    c->sink = locus_sink_for(kind);
    if (kind == locus_sink_kind::draw) locus_prepare_drawing(*c);

    // Curve mode for a traced point, or for envelopes and nearest or intersection requests when
    // the traced type can intersect; other traced objects are drawn or hit-tested member by
    // member, and nearest or intersection requests outside curve mode find nothing.
    const bool curve = c->traced_type == TYPE_POINT ||
                       ((locus->math.locus.envelop || target || result) && c->intersect);
    if (curve) {
      found = run_curve(*c);
    } else if (kind == locus_sink_kind::draw || kind == locus_sink_kind::hit) {
      found = run_family(*c);
    }
  }
  // Read before locus_end frees the context; without a context no chord was produced.
  const bool no_chord = c ? c->no_chord : true;
  if (c) locus_last_run = {c->best_param, c->branch_found};
  locus_busy = busy;
  // begun is true only when this call pushed a context, so locus_end pops exactly that one.
  if (begun) locus_end();
  if (no_chord) {
    if (target) target->infini_inexist_indetermine |= VAL_NOT_EXIST;
    if (result) result->infini_inexist_indetermine |= VAL_NOT_EXIST;
  }

  // A draw or hit test outside animation that ran longer than kLocusSlowRunMs lowers this locus's
  // thresholds by 5, 2 and 3 percent, so later runs split less; the unsigned difference stays
  // right across tick wraparound.
  if ((kind == locus_sink_kind::draw || kind == locus_sink_kind::hit) && !anim &&
      static_cast<uint32_t>(window_tick_count() - start) > kLocusSlowRunMs) {
    static constexpr double kFactors[3] = {0.95, 0.98, 0.97};
    if (!locus->data) {
      // The first slow run copies the thresholds into locus->data, which locus_load_thresholds
      // then prefers; later slow runs compound the factors.
      locus->data = GlobalAlloc(GPTR, sizeof(double) * 3);
      if (locus->data) std::memcpy(locus->data, thresholds, sizeof thresholds);
    }
    if (locus->data) {
      auto* d = static_cast<double*>(locus->data);
      for (int i = 0; i < 3; ++i) d[i] *= kFactors[i];
    }
  }
  return found;
}

// Fills *buffer with up to n points spread over the locus, nvals values each, allocating n * nvals
// values when *buffer is null; returns how many slots were filled.
int16_t locus_sample(object* locus, int16_t n, valeur** buffer) {
  if (!locus || !buffer || n <= 0) return 0;
  const uint8_t busy = locus_busy;
  locus_busy = 1;
  // The locus must be one that exists; the range is the one asked for.
  g_count_override = n;
  const bool begun = locus_begin(locus);
  g_count_override = 0;
  if (!begun) {
    locus_busy = busy;
    return 0;
  }
  locus_context* c = g_top;
  const int nvals = c->nvals;
  if (!*buffer) *buffer = static_cast<valeur*>(GlobalAlloc(GPTR, static_cast<uint32_t>(sizeof(valeur) * n * nvals)));
  int16_t k = 0;
  if (*buffer) {
    // Starts just past 0 with unit steps.
    double t = 0.1, dt = 1;
    while (t < c->count && k < n) {
      valeur* slot = *buffer + static_cast<ptrdiff_t>(k) * nvals;
      bool ok = false;
      while (t < c->count) {
        if (locus_find_valid(&t, dt, slot, nullptr)) {
          ok = true;
          break;
        }
        t += dt;
      }
      // Stops when no valid point remains before count.
      if (!ok || !(t < c->count)) break;
      // The rest of the range is shared among the remaining slots; e.g. n = 10 and a first point
      // at t = 0.1 give dt = 0.99, so the next search starts at 1.09.
      dt = (c->count - t) / (n - k);
      ++k;
      t += dt;
    }
  }
  locus_busy = busy;
  locus_end();
  return k;
}
