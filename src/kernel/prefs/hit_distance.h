// The hit distance of the hit tests. `pick_tolerance` is the "Tolerance"
// preference in tenths of a centimetre at the screen's resolution,
// truncated, in pixels of the screen, set at start-up and whenever the
// preferences are read again. The hit tests measure in figure units, so
// they take it through `pick_distance()`, which turns it into units of the
// view being pointed in: a click picks what it picks at 100 % at every
// zoom. Every test compares strictly below it.
#pragma once

#include <cstdint>

extern int16_t pick_tolerance;

// A reach of the pointer given in pixels of the screen, in figure units of
// the view being pointed in (the moving device's zoom; 1 without one).
// Zoomed in, the pointer reaches the kernel at the nearest figure unit,
// half a unit off each way at most: that unit is added, so that a press on
// a point is never further from it than the reach.
double pick_reach(double screen_pixels);

// The hit distance in figure units of the view being pointed in.
inline double pick_distance() { return pick_reach(pick_tolerance); }
