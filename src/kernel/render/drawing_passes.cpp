/*
 * Draws the current figure into display devices and answers small questions about its object list.
 * Objects are drawn in three passes (translucent, opaque, then plain points), from the figure's
 * own list or from a given list of moving objects. redraw_figure rebuilds the static device: it
 * drops the still layer, lays down the background, draws the objects and springs, then copies the
 * whole picture into the moving device. The background comes from the figure's background picture,
 * its colour and its trace device. Most entry points read the figure from
 * KPGeoDocument::currentInfo() and do nothing when there is none.
 */
#include "kernel/render/drawing_passes.h"

#include <cmath>
#include <cstring>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/exchange/bitmap_info.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/render/colors.h"
#include "kernel/render/display_device.h"
#include "kernel/render/draw_object.h"
#include "kernel/render/still_layer.h"
#include "kernel/tools/drag_state.h"
#include "kernel/tools/pick.h"
#include "kernel/window/springs.h"

// Used only for calculator-screen background pictures other than the TI-83 one, which are scaled
// by this over 29.
double screen_pixels_per_cm = 38.0;  // 96 dots per inch

namespace {

// Objects without a type are never points.
bool is_point(const object* o) { return o->otype && o->otype->id == TYPE_POINT; }

}  // namespace

void draw_figure_objects(DisplayDevice* dd, uint8_t layer) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (fig) draw_figure_objects_from(dd, layer, fig->first);
}

// The three passes: objects that are not opaque, opaque objects, then the
// plain points, so that points lie above everything.
bool object_drawn_in_pass(const object* o, int pass) {
  // A point carrying its own bitmap is not a plain point: its opaque setting puts it in the first
  // or second pass. Any pass number past the first two selects plain points.
  const bool plain_point = is_point(o) && !o->bitmap;
  switch (pass) {
    case kPassTranslucent:
      return !o->settings.opaque && !plain_point;
    case kPassOpaque:
      return o->settings.opaque && !plain_point;
    default:
      return plain_point;
  }
}

void draw_figure_pass(DisplayDevice* dd, uint8_t layer, object* from, int pass, bool still_only) {
  begin_layer_walk();
  for (object* o = from; o; o = o->next) {
    if (!figure_object_is_drawable(o, layer)) continue;
    // With still_only, objects flagged as moving are left out, so the picture holds only what
    // stays put.
    if (still_only && (o->state & OBJ_MOVING)) continue;
    if (object_drawn_in_pass(o, pass)) draw_figure_object(dd, o);
  }
}

void draw_figure_objects_from(DisplayDevice* dd, uint8_t layer, object* from, bool still_only) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  // An empty figure returns before any pass, so no layer walk is begun.
  if (!fig || fig->nbobj == 0) return;
  for (int pass = 0; pass < kPassCount; ++pass) draw_figure_pass(dd, layer, from, pass, still_only);
}

void draw_moving_pass(DisplayDevice* dd, const std::vector<object*>& moving, int pass) {
  if (!KPGeoDocument::currentInfo()) return;
  begin_layer_walk();
  // Each object is tested against kLayerMoving, in the order of the list given.
  for (object* o : moving)
    if (figure_object_is_drawable(o, kLayerMoving) && object_drawn_in_pass(o, pass)) draw_figure_object(dd, o);
}

void draw_moving_objects(DisplayDevice* dd, const std::vector<object*>& moving) {
  for (int pass = 0; pass < kPassCount; ++pass) draw_moving_pass(dd, moving, pass);
}

namespace {
uint64_t g_figure_redraws = 0;
}  // namespace

// Counts only the redraws that drew objects, not those that laid down the background alone.
uint64_t figure_redraw_count() { return g_figure_redraws; }

void redraw_figure(uint8_t draw_objects) {
  // Whatever made the figure be drawn again may have changed what the still
  // layer shows; a drag builds it again at its next step.
  drop_still_layer();
  if (!static_display) return;
  static_display->needToBeCleared = 1;
  // Records the figure the picture now holds, null when there is no current figure.
  static_display->drawnFigure = KPGeoDocument::currentInfo();
  draw_figure_background(static_display);
  if (draw_objects) {
    ++g_figure_redraws;
    draw_figure_objects(static_display, kLayerStatic);
    // Springs are left out while a drag is in progress.
    if (!drag_in_progress) draw_all_springs();
  }
  // The moving device starts from the whole static picture.
  if (moving_display) dd_copy_bitmap(moving_display, static_display, 0);
}

namespace {

// A traced object drawn without its label.
void redraw_marked_object(kelvo_win_info* fig, object* o) {
  if (!o->settings.marked) return;
  TErec* te = o->te;
  // Without its label record, draw_object draws no label; the record is put back afterwards.
  o->te = nullptr;
  draw_object(static_display, o);
  // Drawing into the trace device too keeps the traced object in the image it leaves behind.
  if (fig->trace_device) draw_object(fig->trace_device, o);
  o->te = te;
}

}  // namespace

void redraw_marked_objects() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return;
  for (object* o = fig->first; o; o = o->next) redraw_marked_object(fig, o);
}

void redraw_marked_objects(const std::vector<object*>& marked) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return;
  for (object* o : marked) redraw_marked_object(fig, o);
}

void draw_figure_background(DisplayDevice* dd) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !dd) return;
  // Three cases: a background picture (background drawn, picture over it), the default colour, or
  // another colour filled in; in the first and last, the trace pixels that are opaque come on top.
  if (fig->background) {
    dd_draw_background(dd);
    draw_background_picture(dd);
  } else if (fig->bgcolor == back_color) {
    // The trace layer stands for the background only where it covers the
    // device: a layer of another size (the window grew since the traces
    // began) would leave the old picture beyond it.
    if (!fig->trace_device || !trace_display_fits(fig->trace_device, dd)) dd_draw_background(dd);
    // With the default colour the trace image is copied whole, and the return skips the
    // opaque-pixel copy below.
    if (fig->trace_device) dd_copy_bitmap(dd, fig->trace_device, 0);
    return;
  } else {
    dd_fill_background(dd, fig->bgcolor);
  }
  if (fig->trace_device) copy_opaque_pixels(dd, fig->trace_device);
}

void refresh_figure_background(DisplayDevice* dd) {
  figure_changed = 1;
  draw_figure_background(dd);
}

void draw_background_picture(DisplayDevice* dd) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !dd || !fig->background || !fig->background->image) return;
  double scale = 1.0;
  const char* screen = fig->background->name ? is_ti_screen_bitmap_name(fig->background->name) : nullptr;
  // For the TI-83 screen the scale is the length of the axes' second value over 10: a value of
  // (30, 40) gives 50 / 10 = 5.
  if (screen && std::strcmp(screen, "TI-83 Screen") == 0) {
    object* axes = nullptr;
    for (object* o = fig->first; o && !axes; o = o->next)
      if (o->otype && o->otype->id == TYPE_AXES) axes = o;
    if (axes && axes->valeurs && axes->nbvaleurs >= 2)
      scale = std::hypot(axes->valeurs[1].h, axes->valeurs[1].v) / 10;
  } else if (screen) {
    // Any other calculator screen gets 38 / 29, about 1.31; a picture that is not a screen keeps
    // 1.0.
    scale = screen_pixels_per_cm / 29;
  }
  // A zero, negative, infinite or undefined scale (axes whose second value is zero, say) draws no
  // picture.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  blit_object_image(dd, 0, 0, static_cast<KPUniversalBitmap*>(fig->background->image), scale, 1);
}

bool figure_has_background() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return false;
  // A picture counts only with both an image and a name; otherwise only a colour other than the
  // default does.
  if (fig->background && fig->background->image && fig->background->name) return true;
  return fig->bgcolor != back_color;
}

bool figure_has_marked_object() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return false;
  for (object* o = fig->first; o; o = o->next)
    if (o->settings.marked) return true;
  return false;
}

object* find_referencing_text(const object* obj) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !obj) return nullptr;
  // The first text object whose inserted list refers to obj is returned.
  for (object* o = fig->first; o; o = o->next) {
    if (!o->otype || o->otype->id != TYPE_TEXT) continue;
    for (insert_object* r = o->inserted; r; r = r->next)
      if (r->obj == obj) return o;
  }
  return nullptr;
}
