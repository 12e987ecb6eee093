#include "kernel/prefs/hit_distance.h"

#include <cmath>

#include "kernel/render/display_device.h"

// The factory "Tolerance" of two tenths of a centimetre at 38 pixels per
// centimetre, truncated, until the preferences are read.
int16_t pick_tolerance = 7;

namespace {

double view_zoom() {
  const double r = moving_display ? moving_display->ratio : 1.0;
  return r > 0 && std::isfinite(r) ? r : 1.0;
}

}  // namespace

double pick_reach(double screen_pixels) {
  const double zoom = view_zoom();
  return screen_pixels / zoom + (zoom > 1 ? 1 : 0);
}
