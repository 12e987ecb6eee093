/*
 * Implements the conic object's hit test, its projection of a point onto the curve, and its
 * intersections with straight objects, circles, arcs and other conics. The hit test and the
 * projection first load the conic's stored values into shared globals (kind, coefficients, frame
 * origin and axes, parameters), then branch on the kind and read those globals right away.
 * conic_intersect checks the selector, whose low 16 bits name a part of the other object and whose
 * high 16 bits name a root, then hands straight objects to intersect_straight and curved ones to
 * intersect_curve. Both report in one of three ways, depending on the selector: through the shared
 * probe position and index, through an intersection list, or into a plain array of values.
 */
#include "kernel/conics/conic_type.h"

#include <cfloat>
#include <cmath>

#include "kernel/conics/conic.h"
#include "kernel/conics/conic_object.h"
#include "kernel/conics/solvers.h"
#include "kernel/model/classes.h"
#include "kernel/objects/circle_types.h"
#include "kernel/objects/inter_list.h"
#include "kernel/objects/intersections.h"
#include "kernel/objects/straight_types.h"
#include "kernel/prefs/hit_distance.h"
#include "kernel/text/labels.h"
#include "kernel/tools/hit_state.h"

namespace {

// Manhattan distance within which a probe finds an intersection.
constexpr double kProbeDistance = 16;

// Each value carries flag bits in infini_inexist_indetermine; these helpers test the at-infinity
// and does-not-exist bits, and mark_missing only adds its bit, leaving the others as they were.
bool at_infinity(const valeur& v) { return (v.infini_inexist_indetermine & VAL_AT_INFINITY) != 0; }
bool missing(const valeur& v) { return (v.infini_inexist_indetermine & VAL_NOT_EXIST) != 0; }
void mark_missing(valeur& v) { v.infini_inexist_indetermine |= VAL_NOT_EXIST; }

// Yields 0 for a null object or one with no type record, so callers can compare it without their
// own null checks.
uint16_t type_id(const object* o) { return o && o->otype ? o->otype->id : 0; }

bool has_values(const object* conic)
{
    // Hit testing, projection and intersection all give up on a conic with fewer than
    // kConicValueCount values.
    return conic->valeurs != nullptr && conic->nbvaleurs >= kConicValueCount;
}

// The value of the conic's parent i, or null.
const valeur* parent_value(const object* conic, int i)
{
    // Only the parent's first value is returned; the hit test and projection of a circle measure
    // the radius from the centre to it.
    if (conic->parents == nullptr || i >= conic->nbparents) return nullptr;
    const object* p = conic->parents[i];
    return p != nullptr && p->valeurs != nullptr ? &p->valeurs[0] : nullptr;
}

// The first defining point that is not at infinity, or null.
const valeur* first_finite_parent(const object* conic)
{
    if (conic->parents == nullptr) return nullptr;
    // At most the first five parents are looked at, and the parent's object state, not its value's
    // flags, decides whether it is at infinity.
    for (int i = 0; i < conic->nbparents && i < 5; ++i) {
        const object* p = conic->parents[i];
        if (p != nullptr && p->valeurs != nullptr && !(p->state & OBJ_AT_INFINITY)) return &p->valeurs[0];
    }
    return nullptr;
}

// A result that can be reported near the probe position.
bool near_probe(const valeur& r)
{
    // The two coordinate gaps together must be below 16 (Manhattan distance); missing or infinite
    // results never match.
    return !missing(r) && !at_infinity(r) &&
           std::fabs(r.h - intersect_probe.h) + std::fabs(r.v - intersect_probe.v) < kProbeDistance;
}

// The foot of (x, y) on the line a x + b y + c = 0 (s = a^2 + b^2).
dpoint line_foot(double a, double b, double c, double s, double x, double y)
{
    // k = b x − a y is the position along the line; for y = 0 (a = 0, b = 1, c = 0, s = 1) the
    // point (x, y) gives k = x and the foot (x, 0).
    const double k = b * x - a * y;
    return dpoint{(k * b - a * c) / s, (-b * c - k * a) / s};
}

// Straight kinds form the id range TYPE_SEGMENT to TYPE_AXES; the sided kinds are the part of that
// range up to 6, whose parts are bounded by two stored points.
bool is_straight_type(uint16_t t) { return t >= TYPE_SEGMENT && t <= TYPE_AXES; }
bool is_sided_type(uint16_t t) { return t >= TYPE_SEGMENT && t <= 6; }

// Straight part k of the other object as {point, direction}; false when the
// part has an end at infinity or the values are missing.
bool conic_straight_part(const object* other, int k, valeur line[2], valeur side[2])
{
    const uint16_t t = type_id(other);
    const valeur* v = other->valeurs;
    if (v == nullptr) return false;
    // Clearing the direction first leaves its flag bits empty, since only its h and v are filled
    // for sided and axes objects.
    line[1] = valeur{};
    if (is_sided_type(t)) {
        // Part k of a sided object is the side between values k and k + 1; side keeps those two
        // points for clipping, and is set even when an end at infinity then makes the function
        // fail.
        if (other->nbvaleurs < k + 2) return false;
        side[0] = v[k];
        side[1] = v[k + 1];
        if (at_infinity(v[k]) || at_infinity(v[k + 1])) return false;
        // Sides run from value k + 1 to value k: root order on saved
        // figures depends on it.
        line[0] = v[k];
        line[1].h = v[k].h - v[k + 1].h;
        line[1].v = v[k].v - v[k + 1].v;
        return true;
    }
    // An axes object has its origin in value 0 and one direction per axis, so part 0 uses value 1
    // and part 1 uses value 2.
    if (t == TYPE_AXES) {
        if (other->nbvaleurs < k + 2) return false;
        line[0] = v[0];
        line[1].h = v[k + 1].h;
        line[1].v = v[k + 1].v;
        return true;
    }
    // Any other straight kind is read as a point in value 0 and a direction in value 1, and has a
    // single part.
    if (other->nbvaleurs < 2) return false;
    line[0] = v[0];
    line[1] = v[1];
    return true;
}

// Intersects the conic with one part of a straight object, or with every part for the special
// selectors, and returns 1 when some result exists, else 2. Special selectors look at both roots
// of each part; a plain call looks only at res[0].
int32_t intersect_straight(object* conic, object* other, void* result, uint32_t selector, uint32_t part,
                           uint32_t number)
{
    const uint16_t t = type_id(other);
    const bool all = selector == kIntersectAll, probe = selector == kIntersectProbe,
               raw = selector == kIntersectRaw;
    const bool special = all || probe || raw;
    const int sides = intersection_side_count(other);
    // A plain selector handles just the requested part; special ones loop over all
    // intersection_side_count parts.
    const int k0 = special ? 0 : static_cast<int>(part);
    const int k1 = special ? sides : k0 + 1;
    auto* out = static_cast<valeur*>(result);
    int32_t code = 2;
    for (int k = k0; k < k1; ++k) {
        valeur res[2] = {};
        valeur line[2], side[2];
        if (!conic_straight_part(other, k, line, side)) {
            mark_missing(res[0]);
            mark_missing(res[1]);
        } else {
            // A zero return means no intersection: a plain call loses its one result, a special
            // call loses both.
            if (straight_conic_intersection(line, conic->valeurs, res, number) == 0) {
                mark_missing(res[0]);
                if (special) mark_missing(res[1]);
            }
            for (int r = 0; r < (special ? 2 : 1); ++r) {
                // Roots are clipped to the object's extent: a root outside a sided part's two end
                // points, or behind a ray's origin, counts as missing.
                if ((is_sided_type(t) && point_outside_segment(&res[r], side)) ||
                    (t == TYPE_RAY && point_before_ray_origin(&res[r], line)))
                    mark_missing(res[r]);
            }
        }
        // A probe stops at the first result near intersect_probe and stores it there, with the
        // part in the low 16 bits and the root (0 or 1) in bit 16 of intersect_probe_index. A
        // probe that finds nothing skips the code update below on every part, so it returns 2.
        if (probe) {
            for (int r = 0; r < 2; ++r)
                if (near_probe(res[r])) {
                    intersect_probe = res[r];
                    intersect_probe_index = static_cast<uint32_t>(k) | (r != 0 ? 0x10000u : 0u);
                    return 1;
                }
            continue;
        }
        // code becomes 1 as soon as any part yields a result and is never reset, so one hit among
        // many parts is enough.
        if (!missing(res[0]) || (special && !missing(res[1]))) code = 1;
        if (all) {
            // Each surviving root joins the list under the same part-and-root index a probe would
            // record.
            for (int r = 0; r < 2; ++r)
                if (!missing(res[r]))
                    intersection_results_add(static_cast<inter_list*>(result),
                                             static_cast<uint32_t>(k) | (r != 0 ? 0x10000u : 0u), &res[r]);
        } else if (raw) {
            // Raw output writes both roots, missing ones included with their flags, so the caller
            // can tell which root failed.
            if (out != nullptr) {
                out[0] = res[0];
                out[1] = res[1];
            }
        } else if (out != nullptr) {
            out[0] = res[0];
        }
    }
    return code;
}

// Intersects the conic with another conic, a circle or an arc, where there is only part 0 and up
// to four roots. Returns 1 with a result, else 2, including when the other object lacks values or
// the solver finds nothing.
int32_t intersect_curve(object* conic, object* other, void* result, uint32_t selector, uint32_t number)
{
    const uint16_t t = type_id(other);
    const bool all = selector == kIntersectAll, probe = selector == kIntersectProbe,
               raw = selector == kIntersectRaw;
    const bool special = all || probe || raw;
    // Arc clipping checks all four roots for special selectors and only res[0] for a plain call,
    // matching what each one reports.
    const int wanted = special ? 4 : 1;
    valeur res[4] = {};
    if (t == TYPE_CONIC) {
        if (!has_values(other)) return 2;
        if (conic_conic_intersection(conic->valeurs, other->valeurs, res, number) == 0) return 2;
    } else {
        // An arc must have at least four values and any other curve two before it is turned into a
        // circle record.
        if (other->valeurs == nullptr || other->nbvaleurs < (t == TYPE_ARC ? 4 : 2)) return 2;
        valeur circle[2];
        round_circle_record(other, circle);
        if (circle_conic_intersection(circle, conic->valeurs, res, number) == 0) return 2;
        if (t == TYPE_ARC)
            for (int r = 0; r < wanted; ++r)
                if (point_outside_arc(&res[r], other->valeurs)) mark_missing(res[r]);
    }
    if (probe) {
        for (int r = 0; r < 4; ++r)
            if (near_probe(res[r])) {
                intersect_probe = res[r];
                // The root number goes in the high 16 bits; the part is always 0 here.
                intersect_probe_index = static_cast<uint32_t>(r) << 16;
                return 1;
            }
        return 2;
    }
    // A plain call counts only res[0]; special calls succeed if any of the four roots exists.
    bool any = !missing(res[0]);
    for (int r = 1; special && r < 4; ++r) any = any || !missing(res[r]);
    if (!any) return 2;
    auto* out = static_cast<valeur*>(result);
    if (all) {
        for (int r = 0; r < 4; ++r)
            if (!missing(res[r]))
                intersection_results_add(static_cast<inter_list*>(result), static_cast<uint32_t>(r) << 16, &res[r]);
    } else if (raw) {
        if (out != nullptr)
            for (int r = 0; r < 4; ++r) out[r] = res[r];
    } else if (out != nullptr) {
        out[0] = res[0];
    }
    return 1;
}

} // namespace

dpoint conic_frame_coordinates(double x, double y)
{
    const double dx = x - conic_origin.x, dy = y - conic_origin.y;
    return dpoint{conic_axis_v.y * dx - conic_axis_v.x * dy, conic_axis_u.x * dy - conic_axis_u.y * dx};
}

// Maps frame coordinates back to the figure: the origin, plus X times the first axis, plus Y times
// the second.
dpoint conic_frame_point(double X, double Y)
{
    return dpoint{conic_origin.x + X * conic_axis_u.x + Y * conic_axis_v.x,
                  conic_origin.y + X * conic_axis_u.y + Y * conic_axis_v.y};
}

// Returns true when p is on the conic's label or within pick_distance of the curve; hit_part is
// cleared first, and infinite or undefined conics are never hit.
bool conic_hit_test(object* conic, tagPOINT* p)
{
    hit_part = 0;
    if (conic->state & (OBJ_AT_INFINITY | OBJ_UNDEFINED)) return false;
    if (hit_test_object_label(conic, p)) return true;
    if (!has_values(conic)) return false;
    // Fills the shared kind, coefficient, frame and parameter globals that every case below reads.
    conic_load_workspace(conic->valeurs);
    const double T = pick_distance();
    const double x = p->x, y = p->y;
    const double A = conic_a, B = conic_b, C = conic_c, D = conic_d, E = conic_e, F = conic_f;
    const double la = conic_param_a, lb = conic_param_b;
    switch (conic_kind) {
    case kConicParallelLines:
    case kConicDoubleLine:
    case kConicCrossingLines:
    case kConicLine: {
        // For the line kinds, A x + B y + C and D x + E y + F are the two lines; the test T²(A² +
        // B²) > e1² checks that the distance is below T without a square root.
        const double e1 = A * x + B * y + C;
        if (T * T * (A * A + B * B) > e1 * e1) return true;
        // Double lines and single lines have only the first line to test.
        if (conic_kind == kConicDoubleLine || conic_kind == kConicLine) return false;
        const double e2 = D * x + E * y + F;
        return T * T > e2 * e2 / (D * D + E * E);
    }
    case kConicParabola: {
        // In the frame the parabola is X = Y² / (2 la). The first test uses the horizontal gap;
        // the second approximates the vertical gap by |Y² − 2 la X| / (2|Y|) and is tried only for
        // X ≥ 0.
        const dpoint f = conic_frame_coordinates(x, y);
        if (std::fabs(f.x - f.y * f.y / la / 2) < T) return true;
        if (f.x < 0) return false;
        return std::fabs(f.y * f.y - 2 * la * f.x) < 2 * T * std::fabs(f.y);
    }
    case kConicPoint: return std::fabs(x - conic_origin.x) + std::fabs(y - conic_origin.y) < T;
    case kConicEllipse:
    case kConicHyperbola:
    case kConicRectHyperbola: {
        // The central kinds satisfy la X² + lb Y² = 1 in the frame; w is the X² the curve has at
        // this Y, and |X² − w| < 2T|X| approximates a horizontal gap below T.
        const dpoint f = conic_frame_coordinates(x, y);
        const double w = (1 - lb * f.y * f.y) / la;
        if (w > 0 && std::fabs(f.x * f.x - w) < 2 * T * std::fabs(f.x)) return true;
        // The vertical test needs Y² = (1 − la X²) / lb. Flipping the sign when lb < 0 and then
        // dividing by |lb| gives the same quotient, and a negative w2 then means there is no curve
        // point at this X.
        double w2 = 1 - la * f.x * f.x;
        if (lb < 0) w2 = -w2;
        if (w2 < 0) return false;
        return std::fabs(f.y * f.y - w2 / std::fabs(lb)) < 2 * T * std::fabs(f.y);
    }
    case kConicCircle: {
        const valeur* p0 = parent_value(conic, 0);
        if (p0 == nullptr) return false;
        // With T = 3 and radius vector (10, 0), a point at distance 11 gives |121 − 100| = 21 < 30
        // and hits, and one at 12 gives 44 and misses. Because |rx| + |ry| ≥ r, the band widens
        // when the radius vector is diagonal.
        const double rx = p0->h - conic_origin.x, ry = p0->v - conic_origin.y;
        const double dx = x - conic_origin.x, dy = y - conic_origin.y;
        return std::fabs(dx * dx + dy * dy - rx * rx - ry * ry) < T * (std::fabs(rx) + std::fabs(ry));
    }
    case kConicEveryPoint: return true;
    default: return false;
    }
}

// Leaves *out_x and *out_y untouched when there is no projection, so callers keep what they passed
// in; the line number is dropped.
void conic_project_point(object* conic, double x, double y, double* out_x, double* out_y)
{
    dpoint p;
    int line = 0;
    if (!conic_project(conic, x, y, &p, &line)) return;
    *out_x = p.x;
    *out_y = p.y;
}

// Writes the conic point nearest (x, y) into *out and returns true, or returns false and leaves
// *out alone. *line is set to 1 on every call and becomes 2 only when the second line of a pair is
// nearer.
bool conic_project(object* conic, double x, double y, dpoint* out, int* line)
{
    *line = 1;
    if (conic->state & (OBJ_AT_INFINITY | OBJ_UNDEFINED)) return false;
    if (!has_values(conic)) return false;
    // Uses conic_load_equation rather than the hit test's loader; only the kind and coefficient
    // globals are read from it below.
    conic_load_equation(conic->valeurs);
    const double A = conic_a, B = conic_b, C = conic_c, D = conic_d, E = conic_e, F = conic_f;
    dpoint result;
    switch (conic_kind) {
    case kConicParallelLines:
    case kConicDoubleLine:
    case kConicCrossingLines:
    case kConicLine: {
        const double s1 = A * A + B * B, s2 = D * D + E * E;
        const double e1 = A * x + B * y + C;
        double q2 = DBL_MAX;
        if (conic_kind != kConicLine) {
            const double e2 = D * x + E * y + F;
            q2 = e2 * e2 / s2;
        }
        // Ties go to line 1.
        if (conic_kind == kConicDoubleLine || e1 * e1 / s1 <= q2) {
            result = line_foot(A, B, C, s1, x, y);
        } else {
            result = line_foot(D, E, F, s2, x, y);
            *line = 2;
        }
        break;
    }
    // The point, like the circle centre below, is read directly from value 4 of the conic.
    case kConicPoint: result = dpoint{conic->valeurs[4].h, conic->valeurs[4].v}; break;
    case kConicCircle: {
        const valeur* p0 = parent_value(conic, 0);
        if (p0 == nullptr) return false;
        const double cx = conic->valeurs[4].h, cy = conic->valeurs[4].v;
        const double r = std::hypot(p0->h - cx, p0->v - cy);
        const double d = std::hypot(x - cx, y - cy);
        // A probe at the centre has no direction, so it gets the point one radius to the right of
        // the centre.
        if (d <= 1e-10)
            result = dpoint{cx + r, cy};
        else
            result = dpoint{cx + r * (x - cx) / d, cy + r * (y - cy) / d};
        break;
    }
    case kConicEveryPoint: result = dpoint{x, y}; break;
    case kConicParabola:
    case kConicEllipse:
    case kConicHyperbola:
    case kConicRectHyperbola: {
        // The lines through a point P0 of the conic meet it again at
        // P0 + s(m) (1, m); the slopes of the nearest and farthest of
        // these points from (x, y) solve a quartic.
        const valeur* p0 = first_finite_parent(conic);
        // With every defining point at infinity there is no P0 and no projection.
        if (p0 == nullptr) return false;
        const double x0 = p0->h, y0 = p0->v;
        const double G = -(A * x0 + B * y0 + D), H = -(B * x0 + C * y0 + E);
        const double dx = x - x0, dy = y - y0;
        const double k = 2 * H * B - G * C;
        const double a4 = H * dx * C * C + (2 * H - dy * C) * k;
        const double a3 = 2 * (G * dx * C * C - H * C * (H - dx * B) + (G - dy * B) * k + H * A * (2 * H - dy * C));
        const double a2 = 6 * (G * H * (A - C) + (G * dx * C - H * dy * A) * B);
        const double a1 = 2 * ((H - dx * B) * (H * A - 2 * G * B) - G * C * (2 * G - dx * A) - H * dy * A * A +
                               G * A * (G - dy * B));
        const double a0 = (2 * G - dx * A) * (H * A - 2 * G * B) - G * dy * A * A;
        solve_quartic(a4, a3, a2, a1, a0);
        double best = DBL_MAX;
        dpoint chosen{0, 0};
        for (int slot = 0; slot < 4; ++slot) {
            dpoint cand;
            const double m = quartic_roots[slot];
            // A root flagged as missing or infinite stands for the vertical direction, where x =
            // x0 gives the second point at (0, 2H / C); with C = 0 it is skipped.
            if (m == HUGE_VAL || quartic_root_kind[slot] == kRootNone) {
                // The vertical line through P0.
                if (C == 0) continue;
                cand = dpoint{0, 2 * H / C};
            } else {
                const double den = A + 2 * B * m + C * m * m;
                // A zero denominator gives no finite second point along that slope, so the slope
                // is skipped.
                if (den == 0) continue;
                const double s = 2 * (G + m * H) / den;
                cand = dpoint{s, m * s};
            }
            const double d2 = (cand.x - dx) * (cand.x - dx) + (cand.y - dy) * (cand.y - dy);
            // Keeps the candidate nearest the probe by squared distance; if every slot is skipped,
            // chosen stays (0, 0) and the result is P0 itself.
            if (d2 < best) {
                best = d2;
                chosen = cand;
            }
        }
        result = dpoint{x0 + chosen.x, y0 + chosen.y};
        break;
    }
    default: return false;
    }
    // A degenerate equation (a line pair with a null normal) has no foot.
    if (!std::isfinite(result.x) || !std::isfinite(result.y)) return false;
    *out = result;
    return true;
}

// Returns 3 for a type outside the TYPE_SEGMENT to TYPE_CONIC range, 4 for a part or root the
// other object cannot have, 2 when there is nothing, and 1 with results. Special selectors ignore
// part and root and ask for every root.
int32_t conic_intersect(object* conic, object* other, void* result, uint32_t selector)
{
    const uint16_t t = type_id(other);
    if (t < TYPE_SEGMENT || t > TYPE_CONIC) return 3;
    const int sides = intersection_side_count(other);
    const bool special = selector == kIntersectAll || selector == kIntersectProbe || selector == kIntersectRaw;
    // An all-results list is opened with a null entry under index 0 before anything else, even
    // when the conic then turns out to have no values.
    if (selector == kIntersectAll) intersection_results_add(static_cast<inter_list*>(result), 0, nullptr);
    // A plain selector packs the part in its low 16 bits and the root number in its high 16 bits:
    // selector 0x10001 asks for part 1, root 1.
    uint32_t part = selector & 0xFFFF, number = selector >> 16;
    if (special) {
        part = 0;
        number = kAllRoots;
    } else {
        const bool straight = is_straight_type(t);
        // Straight objects have parts 0 to sides − 1 and roots 0 and 1; lines, rays and curved
        // objects have only part 0; no object has a root above 3.
        if (straight && static_cast<int>(part) > sides - 1) return 4;
        if ((t == TYPE_LINE || t == TYPE_RAY || t >= TYPE_CIRCLE) && part != 0) return 4;
        if (straight && number > 1) return 4;
        if (number > 3) return 4;
    }
    if (!has_values(conic)) return 2;
    if (is_straight_type(t)) return intersect_straight(conic, other, result, selector, part, number);
    return intersect_curve(conic, other, result, selector, number);
}
