/*
 * Computes a conic object from its five parent points, some of which may be at infinity, and
 * places points along the result. compute_conic snapshots the parents, puts any points at infinity
 * in the last slots, and classifies the conic. It then copies the shared workspace globals
 * (coefficients, axes u and v, params a and b, origin) into the conic's values. Both load
 * functions read those values back into the same globals. conic_point_at_step reloads them from
 * its first parent, so that parent must already have been computed.
 */
#include "kernel/conics/conic_object.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/conics/conic.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/tools/drag_state.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Language rows of the kind names.
constexpr int kRowLine = 225;
constexpr int kRowEllipse = 226;
constexpr int kRowCircle = 227;
constexpr int kRowHyperbola = 228;
constexpr int kRowRectHyperbola = 229;
constexpr int kRowParabola = 230;

// The kind and a marker live in single bytes of value 4's info, beside the numbers that h and v
// hold.
uint8_t* info_bytes(valeur& v) { return reinterpret_cast<uint8_t*>(&v.info); }
const uint8_t* info_bytes(const valeur& v) { return reinterpret_cast<const uint8_t*>(&v.info); }

void store_kind(object* conic, int16_t kind)
{
    // Only 8 bits are kept; conic_stored_kind sign-extends them, so kinds from -128 to 127
    // round-trip (-1 is stored as 255 and read back as -1).
    info_bytes(conic->valeurs[4])[3] = static_cast<uint8_t>(static_cast<int8_t>(kind));
}

void set_value(valeur& v, double h, double vv, double rayon)
{
    v.h = h;
    v.v = vv;
    v.info.rayon = rayon;
}

void set_kind_name(object* conic, int16_t kind)
{
    // A text the user gave (first byte 1) is never replaced.
    if (conic->str != nullptr && static_cast<uint8_t>(conic->str[0]) == 1) return;
    // Row 0 stands for "no name": the kinds listed without a row clear str to null.
    int row = 0;
    switch (kind) {
    case kConicParabola: row = kRowParabola; break;
    case kConicEllipse: row = kRowEllipse; break;
    case kConicHyperbola: row = kRowHyperbola; break;
    case kConicRectHyperbola: row = kRowRectHyperbola; break;
    case kConicCircle: row = kRowCircle; break;
    case kConicLine: row = kRowLine; break;
    case kConicPoint:
    case kConicImaginaryEllipse:
    case kConicCrossingLines:
    case kConicParallelLines:
    case kConicDoubleLine:
    case kConicNothing:
    case kConicNoPoint:
    case kConicEveryPoint: break;
    default: return;  // kinds 10 and 11 leave the name as it was
    }
    // The pointer itself, not a copy, is kept, since conic_kind_name recognises the name by
    // comparing pointers against the table rows.
    conic->str = row != 0 ? kernel_strings[row] : nullptr;
}

}  // namespace

const char* conic_kind_name(const object* conic)
{
    if (!conic || !conic->str) return nullptr;
    // Pointer comparison over the six kind rows: a user text or any other string gives null, and
    // so does an empty row.
    for (int row = kRowLine; row <= kRowParabola; ++row)
        if (conic->str == kernel_strings[row]) return *conic->str ? conic->str : nullptr;
    return nullptr;
}

namespace {

// The line through the two finite defining points of a kind-14 conic.
void store_single_line(object* conic)
{
    const valeur* pts[5];
    int finite[5];
    int nfinite = 0;
    int p = 0, q = 0;
    // p and q are decimal codes of the finite and infinite indices; finite 0, 2, 3 and infinite 1,
    // 4 give p = 23 (index 0 leaves no digit) and q = 14.
    for (int i = 0; i < 5; ++i) {
        pts[i] = &conic->parents[i]->valeurs[0];
        if (conic->parents[i]->state & OBJ_AT_INFINITY) {
            q = 10 * q + i;
        } else {
            p = 10 * p + i;
            finite[nfinite++] = i;
        }
    }
    // Fewer than two finite points leave no line to store.
    if (nfinite < 2) {
        store_kind(conic, kConicCoincidence);
        conic->state |= OBJ_UNDEFINED;
        return;
    }
    const double x1 = pts[finite[0]]->h, y1 = pts[finite[0]]->v;
    const double x2 = pts[finite[1]]->h, y2 = pts[finite[1]]->v;
    // The first two finite points count as one when their coordinates differ by less than 1e-06 in
    // total.
    if (std::fabs(x2 - x1) + std::fabs(y2 - y1) < 1e-06) {
        store_kind(conic, kConicCoincidence);
        conic->state |= OBJ_UNDEFINED;
        return;
    }
    // For (0,0) and (1,0) this gives A = 0, B = -1, C = 0, i.e. -y = 0; the workspace globals
    // conic_a and conic_b are overwritten.
    conic_a = y2 - y1;
    conic_b = x1 - x2;
    set_value(conic->valeurs[0], conic_a, conic_b, -x1 * conic_a - y1 * conic_b);
    // The code of the group of three comes first.
    if (nfinite == 2) {
        conic_param_a = q;
        conic_param_b = p;
    } else {
        conic_param_a = p;
        conic_param_b = q;
    }
    // Here the codes are stored as doubles in rayon, not as the 32-bit integers used for kinds 1,
    // 2 and 8.
    conic->valeurs[2].info.rayon = conic_param_a;
    conic->valeurs[3].info.rayon = conic_param_b;
}

} // namespace

int16_t conic_stored_kind(const valeur* values)
{
    return static_cast<int16_t>(static_cast<int8_t>(info_bytes(values[4])[3]));
}

// Only the coefficients and kind are loaded; the axes, params and origin in the workspace keep
// whatever they held.
void conic_load_equation(const valeur* values)
{
    conic_a = values[0].h;
    conic_b = values[0].v;
    conic_c = values[0].info.rayon;
    conic_d = values[1].h;
    conic_e = values[1].v;
    conic_f = values[1].info.rayon;
    conic_kind = conic_stored_kind(values);
}

void conic_load_workspace(const valeur* values)
{
    conic_load_equation(values);
    conic_axis_u = dpoint{values[2].h, values[2].v};
    conic_param_a = values[2].info.rayon;
    conic_axis_v = dpoint{values[3].h, values[3].v};
    conic_param_b = values[3].info.rayon;
    conic_origin = dpoint{values[4].h, values[4].v};
}

int compute_conic(object* conic)
{
    // Precondition: at least five parents and room for all eleven values; otherwise the conic is
    // just marked undefined.
    if (conic->nbparents < 5 || conic->nbvaleurs < kConicValueCount || conic->parents == nullptr ||
        conic->valeurs == nullptr) {
        conic->state |= OBJ_UNDEFINED;
        return 0;
    }
    int directions[5];
    int ndir = 0;
    for (int i = 0; i < 5; ++i) {
        // Values 6..10 keep a copy of each parent's position for later comparison.
        conic->valeurs[6 + i] = conic->parents[i]->valeurs[0];
        // Indices of parents at infinity are collected in ascending order.
        if (conic->parents[i]->state & OBJ_AT_INFINITY) directions[ndir++] = i;
    }
    double x[5], y[5];
    for (int i = 0; i < 5; ++i) {
        x[i] = conic->parents[i]->valeurs[0].h;
        y[i] = conic->parents[i]->valeurs[0].v;
    }
    auto exchange = [&](int i, int j) {
        std::swap(x[i], x[j]);
        std::swap(y[i], y[j]);
    };

    int16_t kind;
    if (ndir == 0) {
        kind = conic_through_five_points(x, y, 0);
    } else if (ndir <= 2) {
        // The directions go last.
        if (ndir == 1) {
            // Swapping keeps the pairs of x and y together; for example, direction 1 trades places
            // with the point in slot 4.
            if (directions[0] != 4) exchange(directions[0], 4);
        } else if (directions[1] == 4) {
            if (directions[0] != 3) exchange(directions[0], 3);
        } else {
            exchange(directions[0], 4);
            if (directions[1] != 3) exchange(directions[1], 3);
        }
        // The count tells the solver that the last ndir slots hold directions.
        kind = conic_through_five_points(x, y, static_cast<int16_t>(ndir));
    } else if (ndir == 3) {
        kind = kConicLine;
        // Three directions make a line unless two of them are parallel, which is detected when
        // their cross product is below 1e-06.
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pr : pairs) {
            int i = directions[pr[0]], j = directions[pr[1]];
            if (std::fabs(x[i] * y[j] - x[j] * y[i]) < 1e-06) {
                kind = kConicCoincidence;
                break;
            }
        }
    } else {
        kind = kConicAlignment;
    }
    conic_kind = kind;
    store_kind(conic, kind);
    set_kind_name(conic, kind);

    if (kind == kConicCoincidence || kind == kConicAlignment) {
        conic->state |= OBJ_UNDEFINED;
        return 0;
    }
    // This path does not write the 255 marker or update value 5.
    if (kind == kConicLine) {
        store_single_line(conic);
        return 0;
    }

    // Orientation sign: it flips with the first axis, so that points on
    // the conic keep their side while the figure is changed step by step.
    // During a drag the previous axis follows at once and nothing flips.
    valeur& previous = conic->valeurs[5];
    // Setting the previous axis to the current one makes the sign test below positive, so there is
    // no flip.
    if (drag_in_progress) {
        previous.h = conic_axis_u.x;
        previous.v = conic_axis_u.y;
    }
    // A flip needs the first axis's x to change sign while the axis is nearer horizontal; 1
    // becomes -1, and any other value becomes 1.
    if (previous.h * conic_axis_u.x < 0 && std::fabs(conic_axis_u.x) > std::fabs(conic_axis_u.y))
        conic->math.conic_info = conic->math.conic_info == 1 ? static_cast<uint32_t>(-1) : 1u;

    set_value(conic->valeurs[0], conic_a, conic_b, conic_c);
    set_value(conic->valeurs[1], conic_d, conic_e, conic_f);
    conic->valeurs[2].h = conic_axis_u.x;
    conic->valeurs[2].v = conic_axis_u.y;
    conic->valeurs[3].h = conic_axis_v.x;
    conic->valeurs[3].v = conic_axis_v.y;
    // For these kinds the params are digit codes, truncated into the integer field.
    if (kind == kConicCrossingLines || kind == kConicParallelLines || kind == kConicDoubleLine) {
        conic->valeurs[2].info.entier = static_cast<int32_t>(conic_param_a);
        conic->valeurs[3].info.entier = static_cast<int32_t>(conic_param_b);
    } else {
        conic->valeurs[2].info.rayon = conic_param_a;
        conic->valeurs[3].info.rayon = conic_param_b;
    }
    conic->valeurs[4].h = conic_origin.x;
    conic->valeurs[4].v = conic_origin.y;
    info_bytes(conic->valeurs[4])[2] = 255;
    // Value 5 keeps this axis for the next computation's sign test.
    previous.h = conic_axis_u.x;
    previous.v = conic_axis_u.y;
    return 0;
}

void conic_point_at_step(object* point, int16_t n, double t)
{
    if (point->nbparents < 1 || point->parents == nullptr || point->valeurs == nullptr) return;
    // Reads the values the conic's last computation stored, replacing the whole workspace.
    const valeur* cv = point->parents[0]->valeurs;
    conic_load_workspace(cv);
    const int16_t kind = conic_kind;
    const double a = conic_param_a, b = conic_param_b;
    // Cleared first; the unparametrised cases set it again.
    point->state &= ~OBJ_UNDEFINED;
    double X = 0, Y = 0;
    // Each of the two branches gets h of the n steps.
    const int h = n / 2;
    switch (kind) {
    case kConicEllipse: {
        // In the frame the ellipse is a X^2 + b Y^2 = 1, and t from 0 to n goes once round.
        double theta = 2 * kPi * t / n;
        X = std::sqrt(1 / a) * std::cos(theta);
        Y = std::sqrt(1 / b) * std::sin(theta);
        break;
    }
    case kConicPoint:
    // These kinds leave X = Y = 0, placing the point at the frame's origin.
    case kConicCrossingLines: break;
    case kConicParabola: {
        if (h <= 0) {
            point->state |= OBJ_UNDEFINED;
            return;
        }
        // Example: n = 8, h = 4, t = 5.6 gives i = 6, branch 1, i % h = 2, so m = 4 - 2 = 2; the
        // second branch runs back over the same angles.
        const int i = static_cast<int>(std::floor(t + 0.5));
        const int branch = i / h;
        int m = i % h;
        if (branch != 0) m = h - m;
        if (m == 0) {
            Y = 0;
            // The first step of branch 0 is sent out along the axis to the largest float.
            X = branch == 0 ? 3.4028234663852886e+38 : 0;
        } else {
            const double phi = (m + 0.5) * kPi / h;
            if (std::fabs(phi - kPi / 2) <= 1e-10) {
                // The vertical line X = a meets Y^2 = 2aX at Y = a times the square root of 2.
                X = a;
                Y = a * 1.4142135623730951;
            } else {
                // The line Y = tau (X - a) meets Y^2 = 2 a X where
                // tau^2 X^2 + 2 c X + a^2 tau^2 = 0; take the root with Y >= 0.
                const double tau = std::tan(phi);
                const double t2 = tau * tau;
                // Substituting Y = tau (X - a) gives tau^2 X^2 - 2a(tau^2 + 1) X + a^2 tau^2 = 0,
                // so c is -a(tau^2 + 1).
                const double c = -a * (t2 + 1);
                const double root = std::sqrt(c * c - t2 * t2 * a * a);
                X = (root - c) / t2;
                Y = (X - a) * tau;
                if (Y < 0) {
                    X = (-c - root) / t2;
                    Y = (X - a) * tau;
                }
            }
        }
        // The second branch is the mirror image across the frame's X axis.
        if (branch != 0) Y = -Y;
        break;
    }
    case kConicHyperbola:
    case kConicRectHyperbola: {
        if (h <= 0) {
            point->state |= OBJ_UNDEFINED;
            return;
        }
        // For a X^2 + b Y^2 = 1 with a > 0 and b < 0, the semi-axes are alpha and beta, and c =
        // sqrt(alpha^2 + beta^2) is the focal distance.
        const double alpha = std::sqrt(1 / a);
        const double beta = std::sqrt(-1 / b);
        const double c = std::sqrt(1 / a - 1 / b);
        const int i = static_cast<int>(std::floor(t + 0.5));
        const int branch = i / h;
        const int m = i % h;
        const double phi0 = std::atan(beta / alpha);
        // The line direction psi + pi/2 runs from phi0 to 2 pi - phi0, the span between the
        // asymptote directions, sampled at half-steps.
        const double psi = (m + 0.5) * 2 * (kPi - phi0) / h + phi0 - kPi / 2;
        // A vertical line through the focus meets the curve at Y = ±beta^2 / alpha, the semi-latus
        // rectum.
        if (2 * m < h && std::fabs(psi) < 1e-10) {
            X = c;
            Y = beta * beta / alpha;
        } else if (2 * m > h && std::fabs(psi - kPi) < 1e-10) {
            X = c;
            Y = -beta * beta / alpha;
        } else {
            // The line through the focus (c, 0) at angle psi + pi/2 meets
            // the curve where P X^2 + 2 Q X + R = 0.
            const double tau = std::tan(psi + kPi / 2);
            const double t2 = tau * tau;
            double P = b * t2 + a;
            double Q = -c * b * t2;
            const double R = b * t2 * c * c - 1;
            const double w = std::sqrt(Q * Q - P * R);
            if (P != 0) {
                // Negating both P and Q keeps the two roots, but swaps which sign of w gives which
                // one.
                if (P < 0) {
                    P = -P;
                    Q = -Q;
                }
                const bool minus = (2 * m >= h && beta <= alpha * tau && tau > 0) ||
                                   (2 * m < h && tau <= 0 && -beta > alpha * tau);
                const double sigma = minus ? -1.0 : 1.0;
                X = (sigma * w - Q) / P;
                Y = (X - c) * tau;
            } else if (m != 0) {
                X = R / (-2 * Q);
                Y = (X - c) * tau;
            } else {
                // With no crossing, the point is put far out along the asymptote, 10^7 times alpha
                // and beta.
                X = 10000000 * alpha;
                Y = 10000000 * beta;
            }
        }
        // The second branch is the mirror image across the frame's Y axis.
        if (branch != 0) X = -X;
        break;
    }
    // Any other kind leaves the point's position unchanged.
    default: point->state |= OBJ_UNDEFINED; return;
    }
    valeur& pos = point->valeurs[0];
    // Frame to figure: the origin plus X times u plus Y times v.
    pos.h = conic_origin.x + X * conic_axis_u.x + Y * conic_axis_v.x;
    pos.v = conic_origin.y + X * conic_axis_u.y + Y * conic_axis_v.y;
}
