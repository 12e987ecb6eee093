/*
 * Creates, sizes and frees display devices and gives each a surface: a bitmap record selected into
 * its port, or pixel memory wrapped in a bitmap context. Devices from dd_create are kept in a set,
 * and destroy_display_device frees only those. It releases window, pixel memory, bitmap and font
 * before the port and clears the globals that point at the device. A figure's trace device is made
 * like static_display, shared with a mutually linked undo copy, and remade when size or kind stop
 * matching. The rest maps figure coordinates to device pixels through portRect, ratio and
 * orientation, draws shapes, images, icons and text, and reuses recent text fonts.
 */
#include "kernel/render/display_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/model/figure.h"
#include "kernel/render/colors.h"
#include "kernel/render/fonts.h"
#include "kernel/render/pixel_pen.h"

// Each callback is called only when set. Without get_dc a new port is made, without copy_bitmap
// the port copies the surface, and without view_bounds the static display's size is used.
DisplayDeviceHooks display_device_hooks;
// The two global devices; destroy_display_device clears whichever points at the device it frees,
// and dd_shift_origins moves both.
DisplayDevice* static_display = nullptr;
DisplayDevice* moving_display = nullptr;
uint8_t wide_lines_flag = 0;
// Nonzero makes dd_draw_text draw nothing and return 0.
uint8_t text_drawing_suspended = 0;
// When positive, dd_draw_text clips text to this width, and a positive left offset hides the
// leading characters whose combined width stays below it.
int32_t text_field_width = 0;
int32_t text_field_left_offset = 0;

namespace {

// Devices made by dd_create; destroy_display_device ignores anything else.
std::unordered_set<DisplayDevice*>& live_devices() {
  // Built on first use, so it exists before any device is made or destroyed.
  static std::unordered_set<DisplayDevice*> set;
  return set;
}

// The ratio of the device whose text font was selected last.
double text_scale = 1.0;

// Index 0 serves 16-pixel icons and index 1 32-pixel ones; dd_draw_icon makes each on first use
// and keeps it.
DisplayDevice* icon_devices[2] = {};

// Rounds halves towards plus infinity: 2.5 gives 3, and -2.5 gives -2.
int32_t round_half_up(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

}  // namespace

// Orientation 1 and ratio 1 make dd_x and dd_y plain offsets from the port origin until a caller
// changes them.
DisplayDevice* dd_create() {
  auto* dd = new DisplayDevice{};
  dd->orientation = 1;
  dd->ratio = 1.0;
  live_devices().insert(dd);
  return dd;
}

// Returns 1 only when it attached a port just now, so the caller can delete that port again, as
// copy_opaque_pixels does. It returns 0 for a null device or one that already had a port. The
// window hook is tried first, then a new port, and the colours are set up for whichever port
// results.
int ensure_display_dc(DisplayDevice* dd) {
  if (!dd || dd->dc) return 0;
  if (dd->win && display_device_hooks.get_dc) dd->dc = display_device_hooks.get_dc(dd->win);
  if (!dd->dc) dd->dc = KPGrafPort::createCGDC();
  init_colors_for_dc(dd->dc);
  return 1;
}

namespace {

// The port is detached first when it still draws into the context, so it is not left on the
// deleted context or the freed memory; pitch and rows are zeroed along with the pointer.
void release_bitmap_context(DisplayDevice* dd) {
  if (dd->dc && dd->bitmapContext && dd->dc->getContext() == dd->bitmapContext) dd->dc->fixContext(nullptr, {}, {});
  delete dd->bitmapContext;
  dd->bitmapContext = nullptr;
  std::free(dd->bitamapData);
  dd->bitamapData = nullptr;
  dd->bitmapPitch = dd->bitmapRows = 0;
}

}  // namespace

// Unknown or already destroyed devices fail the erase and are left alone, so a second destroy does
// nothing. The window, pixel memory, bitmap and font are released before DeleteObject on the port
// because their release goes through dd->dc.
void destroy_display_device(DisplayDevice* dd) {
  if (!dd || live_devices().erase(dd) == 0) return;
  if (dd->win && display_device_hooks.destroy_window) display_device_hooks.destroy_window(dd->win);
  dd->win = nullptr;
  release_bitmap_context(dd);
  dd_unselect_bitmap(dd);
  dd_release_font(dd);
  DeleteObject(dd->dc);
  dd->dc = nullptr;
  if (static_display == dd) static_display = nullptr;
  if (moving_display == dd) moving_display = nullptr;
  for (auto*& icon : icon_devices)
    if (icon == dd) icon = nullptr;
  delete dd;
}

// The row width is rounded up to a multiple of pixel_unit (0 counts as 1), and pitch counts those
// units. Width 10 with pixel_unit 4 gives pitch 3 and a section 12 pixels wide, while width stays
// 10. Returns null for a missing device, a non-positive size or a failed section; otherwise the
// caller owns the new record.
KPBitmap* create_dib_record(DisplayDevice* dd, int32_t width, int32_t height) {
  if (!dd || width <= 0 || height <= 0) return nullptr;
  init_color_table();
  const int32_t unit = pixel_unit ? pixel_unit : 1;
  const int32_t pitch = (width + unit - 1) / unit;
  tagBITMAPINFO info = *shared_bitmap_info;
  info.bmiHeader.biWidth = pitch * unit;
  info.bmiHeader.biHeight = -height;
  void* pixels = nullptr;
  KPUniversalBitmap* bitmap = CreateDIBSection(dd->dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* record = new KPBitmap{};
  record->bitmap = bitmap;
  record->pixels = static_cast<uint32_t*>(pixels);
  record->width = width;
  record->height = height;
  record->pitch = pitch;
  return record;
}

// Frees the bitmap the device held, selects the new one and keeps the object it replaced in the
// record for dd_unselect_bitmap. The device owns the record from here, and portRect takes the
// bitmap's size while keeping its origin.
void dd_select_bitmap(DisplayDevice* dd, KPBitmap* bitmap) {
  if (!dd || !bitmap) return;
  dd_unselect_bitmap(dd);
  if (dd->dc) bitmap->previous = dd->dc->selectObject(bitmap->bitmap);
  dd->bm = bitmap;
  dd->portRect.right = dd->portRect.left + bitmap->width;
  dd->portRect.bottom = dd->portRect.top + bitmap->height;
}

// Puts the port's previous object back, detaches the port if it still draws into this bitmap, then
// deletes both the bitmap and its record.
void dd_unselect_bitmap(DisplayDevice* dd) {
  if (!dd || !dd->bm) return;
  if (dd->dc) {
    if (dd->bm->previous) dd->dc->selectObject(dd->bm->previous);
    // The port must not keep drawing into the memory released below.
    if (dd->dc->getSelectedBitmap() == dd->bm->bitmap) dd->dc->fixContext(nullptr, {}, {});
  }
  DeleteObject(dd->bm->bitmap);
  delete dd->bm;
  dd->bm = nullptr;
}

// Reshapes the current bitmap in place when it can, so its pixels and port selection survive.
// Otherwise it makes a bitmap of kp_pixel_room's size for each side, selects it and reshapes it to
// the exact size by calling itself again. fresh is set only when a new bitmap was made.
bool dd_fit_bitmap(DisplayDevice* dd, int32_t width, int32_t height, bool* fresh) {
  if (fresh) *fresh = false;
  if (!dd || width <= 0 || height <= 0) return false;
  KPBitmap* bm = dd->bm;
  if (bm && bm->bitmap && bm->pixels && bm->bitmap->reshape(width, height)) {
    bm->width = width;
    bm->height = height;
    // The port draws on the bitmap at its new size.
    if (dd->dc && dd->dc->getSelectedBitmap() == bm->bitmap) {
      dd->dc->fixContext(nullptr, {}, {});
      dd->dc->selectObject(bm->bitmap);
    }
    dd->portRect.right = dd->portRect.left + width;
    dd->portRect.bottom = dd->portRect.top + height;
    return true;
  }
  // A picture that cannot be made (too large for memory) leaves the old one,
  // which the size just asked for does not fit: no second try with it.
  KPBitmap* made = create_dib_record(dd, kp_pixel_room(width), kp_pixel_room(height));
  if (!made) return false;
  dd_select_bitmap(dd, made);
  if (!dd->bm || !dd->bm->pixels || !dd_fit_bitmap(dd, width, height)) return false;
  if (fresh) *fresh = true;
  return true;
}

// Drops the old context, detaching the port first if it uses it, and lets kp_hold_pixels keep or
// replace the device's pixel memory for the new size. It then wraps that memory in a context of
// bitmapPitch*4 bytes per row and attaches it to the port. On failure the device is left with no
// context.
bool dd_fit_pixel_memory(DisplayDevice* dd, int32_t width, int32_t height, bool* fresh) {
  if (fresh) *fresh = false;
  if (!dd || !dd->dc) return false;
  if (dd->bitmapContext && dd->dc->getContext() == dd->bitmapContext) dd->dc->fixContext(nullptr, {}, {});
  delete dd->bitmapContext;
  dd->bitmapContext = nullptr;
  if (!kp_hold_pixels(dd->bitamapData, dd->bitmapPitch, dd->bitmapRows, width, height, fresh)) return false;
  dd->bitmapContext = KPContext::createBitmapContext(dd->bitamapData, width, height, dd->bitmapPitch * 4);
  if (!dd->bitmapContext) return false;
  dd->dc->fixContext(dd->bitmapContext, {}, {});
  return true;
}

// The size comes from the view_bounds hook, scaled by ratio: bounds of 400 by 300 at ratio 2 give
// 800 by 600. When the hook is absent or fails, static_display's port size is taken as is. With no
// static display either the size stays 0 and the context is released.
void create_view_bitmap_context(DisplayDevice* dd) {
  if (!dd || !dd->dc) return;
  int width = 0;
  int height = 0;
  if (!(display_device_hooks.view_bounds && display_device_hooks.view_bounds(dd, &width, &height)) &&
      static_display && static_display->dc) {
    width = static_cast<int>(static_display->dc->getWidth());
    height = static_cast<int>(static_display->dc->getHeight());
  } else if (dd->ratio > 0 && dd->ratio != 1.0) {
    // The view's bounds are in figure pixels; the bitmap holds device pixels.
    width = static_cast<int>(std::ceil(width * dd->ratio));
    height = static_cast<int>(std::ceil(height * dd->ratio));
  }
  // The memory of the last one is kept while it holds the size (a window
  // being resized makes a new context at each step).
  if (width <= 0 || height <= 0 || !dd_fit_pixel_memory(dd, width, height)) {
    release_bitmap_context(dd);
    return;
  }
  // Gives the port the same state create_trace_display sets on a new trace bitmap, then fills the
  // whole surface with back_color.
  dd->dc->selectObject(KPGrafPort::getStockObject(5));
  dd->dc->setROP2(13);
  dd->dc->setPolyFillMode(2);
  dd_fill_background(dd, back_color);
}

// A null device reports the origin 0,0.
void dd_get_origin(const DisplayDevice* dd, int32_t* x, int32_t* y) {
  if (x) *x = dd ? dd->portRect.left : 0;
  if (y) *y = dd ? dd->portRect.top : 0;
}

int dd_true() { return 1; }

// Moves portRect to x,y, keeping its width and height. A null device is ignored, which
// dd_shift_origins relies on for devices not yet made.
void dd_move_origin(DisplayDevice* dd, int32_t x, int32_t y) {
  if (!dd) return;
  const int32_t w = dd->portRect.right - dd->portRect.left;
  const int32_t h = dd->portRect.bottom - dd->portRect.top;
  dd->portRect = {x, y, x + w, y + h};
}

// The trace device of the current figure, if any, moves with the two global ones.
void dd_shift_origins(int32_t x, int32_t y) {
  dd_move_origin(moving_display, x, y);
  dd_move_origin(static_display, x, y);
  if (kelvo_win_info* fig = KPGeoDocument::currentInfo()) dd_move_origin(fig->trace_device, x, y);
}

// like must not be null. Every field is copied, then each handle to a window, port, bitmap, font
// or pixel memory is cleared, so the copy shares none and destroying either never frees the
// other's. The copy gets a port of its own and stays registered under the address dd_create put in
// the set.
DisplayDevice* dd_create_like(const DisplayDevice* like) {
  DisplayDevice* dd = dd_create();
  *dd = *like;
  dd->FigureView = nullptr;
  dd->viewLayer = nullptr;
  dd->win = dd->textwin = dd->temp_txt_win = nullptr;
  dd->dc = nullptr;
  dd->bm = nullptr;
  dd->ft = nullptr;
  dd->bitamapData = nullptr;
  dd->bitmapContext = nullptr;
  dd->bitmapPitch = dd->bitmapRows = 0;
  ensure_display_dc(dd);
  return dd;
}

namespace {

// The picture a device draws on: its layer, else its port's surface.
const KPContext* surface_of(const DisplayDevice* dd) {
  if (!dd) return nullptr;
  if (dd->viewLayer) return static_cast<const KPContext*>(dd->viewLayer);
  return dd->dc ? dd->dc->getContext() : nullptr;
}

bool has_pixels(const DisplayDevice* dd) { return dd && dd->bm && dd->bm->pixels; }

// The figure and its undo copy show the same traces: they share the device.
kelvo_win_info* trace_partner(const kelvo_win_info* fig) {
  // Only a mutual link to another figure counts: fig->undo->undo must be fig.
  kelvo_win_info* partner = fig ? fig->undo : nullptr;
  return partner && partner != fig && partner->undo == fig ? partner : nullptr;
}

}  // namespace

// True only when both devices have a surface of the same width and height and both or neither draw
// on a pixel bitmap.
bool trace_display_fits(const DisplayDevice* trace, const DisplayDevice* layer) {
  const KPContext* t = surface_of(trace);
  const KPContext* l = surface_of(layer);
  return t && l && t->width() == l->width() && t->height() == l->height() && has_pixels(trace) == has_pixels(layer);
}

// Does nothing when fig already has a trace device or there is no static display. A device that
// ends up with no port or no surface is destroyed and fig keeps none, and a partner that already
// has its own trace device keeps it.
void create_trace_display(kelvo_win_info* fig) {
  if (!fig || fig->trace_device || !static_display) return;
  DisplayDevice* dd = dd_create_like(static_display);
  const KPBitmap* shared = static_display->bm;
  if (dd->dc && shared && shared->pixels) {
    // Over a pixel layer the trace layer is a pixel bitmap of the same size:
    // traced objects take the pixel route there too, and the layer's pixels
    // go onto the static layer index for index.
    dd_select_bitmap(dd, create_dib_record(dd, shared->width, shared->height));
    // The select set right and bottom from the bitmap size; the whole rectangle is then taken from
    // static_display as it is.
    dd->portRect = static_display->portRect;
    if (dd->bm) {
      dd->dc->selectObject(KPGrafPort::getStockObject(5));
      dd->dc->setROP2(13);
      dd->dc->setPolyFillMode(2);
      dd_draw_background(dd);
    }
  } else if (dd->dc) {
    create_view_bitmap_context(dd);
  }
  if (!dd->dc || !(dd->bitmapContext || (dd->bm && dd->bm->pixels))) {
    destroy_display_device(dd);
    return;
  }
  fig->trace_device = dd;
  if (kelvo_win_info* partner = trace_partner(fig); partner && !partner->trace_device) partner->trace_device = dd;
}

// Keeps the trace device while it fits static_display. Otherwise the old one is detached from fig
// and from a partner sharing it before create_trace_display runs. That call would do nothing while
// fig still had a device, and the partner would keep the old one. The old device is destroyed only
// after its picture may have been copied into the new one.
void fit_trace_display(kelvo_win_info* fig) {
  if (!fig || !fig->trace_device || !static_display || !surface_of(static_display)) return;
  DisplayDevice* old = fig->trace_device;
  if (trace_display_fits(old, static_display)) return;
  kelvo_win_info* partner = trace_partner(fig);
  fig->trace_device = nullptr;
  if (partner && partner->trace_device == old) partner->trace_device = nullptr;
  create_trace_display(fig);
  // The traces stay where they were on the sheet when the view's corner
  // has not moved (a window enlarged or made smaller); otherwise they go,
  // as after a scroll.
  DisplayDevice* fresh = fig->trace_device;
  if (fresh && fresh->dc && old->dc && has_pixels(fresh) == has_pixels(old) &&
      fresh->portRect.left == old->portRect.left && fresh->portRect.top == old->portRect.top)
    fresh->dc->copySurface(surface_of(old));
  destroy_display_device(old);
}

void free_trace_display(kelvo_win_info* fig) {
  if (!fig) return;
  // The undo copy must not keep the device that goes: an Undo would draw
  // from it, and freeing the copy would free it again.
  if (kelvo_win_info* partner = trace_partner(fig); partner && partner->trace_device == fig->trace_device)
    partner->trace_device = nullptr;
  // A null trace device is ignored by destroy_display_device.
  destroy_display_device(fig->trace_device);
  fig->trace_device = nullptr;
}

// Counts each copy into target; the copy_bitmap hook, when set, does the whole copy in place of
// the port.
void dd_copy_bitmap(DisplayDevice* target, DisplayDevice* source, int) {
  if (!target || !source) return;
  ++target->picturesCopiedIn;
  if (display_device_hooks.copy_bitmap) {
    display_device_hooks.copy_bitmap(target, source);
    return;
  }
  if (target->dc && source->dc) target->dc->copySurface(source->dc->getContext());
}

void dd_fill_background(DisplayDevice* dd, uint32_t color) {
  if (dd && dd->dc) dd->dc->drawBackground(rgb_to_bgr_pal(color));
}

void dd_draw_background(DisplayDevice* dd) { dd_fill_background(dd, back_color); }

// When both devices hold pixel bitmaps, copies every source pixel whose colour is not back_color
// over the overlap and returns the overlap's pixel count. A 100 by 50 source onto an 80 by 60
// target copies within 80 by 50 and returns 4000. Otherwise the whole source image is drawn
// through target's port and 0 is returned, as it is when the source has no pixels.
int32_t copy_opaque_pixels(DisplayDevice* target, DisplayDevice* source) {
  if (!target || !source || !source->bm || !source->bm->pixels) return 0;
  if (target->bm && target->bm->pixels) {
    // Row by row over the part both hold: the two may differ in size.
    const KPBitmap& t = *target->bm;
    const KPBitmap& s = *source->bm;
    const int32_t width = std::min(t.width, s.width);
    const int32_t height = std::min(t.height, s.height);
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* from = s.pixels + int64_t{s.pitch} * y;
      uint32_t* to = t.pixels + int64_t{t.pitch} * y;
      for (int32_t x = 0; x < width; ++x)
        if (color_of_pixel(from[x]) != back_color) to[x] = from[x];
    }
    return width > 0 && height > 0 ? width * height : 0;
  }
  // A port made here is deleted again below, leaving target as it was.
  const int made = ensure_display_dc(target);
  dc_draw_image_rect(target->dc, 0, 0, source->bm->width, source->bm->height, source->bm->bitmap, 0);
  if (made) {
    DeleteObject(target->dc);
    target->dc = nullptr;
  }
  return 0;
}

// dd must not be null. Example: portRect.left 100 and ratio 2 turn x 110.3 into
// round_half_up(20.6) = 21.
int32_t dd_x(const DisplayDevice* dd, double x) { return round_half_up((x - dd->portRect.left) * dd->ratio); }
// orientation multiplies only the vertical mapping; dd_create sets it to 1.
int32_t dd_y(const DisplayDevice* dd, double y) {
  return round_half_up((y - dd->portRect.top) * dd->ratio * dd->orientation);
}

// The corners are figure coordinates mapped through dd_x and dd_y; opaque chooses between the fill
// and the other path of dc_fill_or_xor_rect.
void dd_rect_scaled(DisplayDevice* dd, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color,
                    int opaque) {
  if (!dd || !dd->dc) return;
  const tagRECT r{dd_x(dd, left), dd_y(dd, top), dd_x(dd, right), dd_y(dd, bottom)};
  dc_fill_or_xor_rect(dd->dc, &r, color, opaque);
}

void dd_rect_scaled_r(DisplayDevice* dd, const tagRECT* rect, uint32_t color, int opaque) {
  if (rect) dd_rect_scaled(dd, rect->left, rect->top, rect->right, rect->bottom, color, opaque);
}

void dd_frame_rect_scaled(DisplayDevice* dd, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t color) {
  if (!dd || !dd->dc) return;
  dc_frame_rect_xy(dd->dc, dd_x(dd, left), dd_y(dd, top), dd_x(dd, right), dd_y(dd, bottom), color);
}

void dd_frame_rect_scaled_r(DisplayDevice* dd, const tagRECT* rect, uint32_t color) {
  if (rect) dd_frame_rect_scaled(dd, rect->left, rect->top, rect->right, rect->bottom, color);
}

namespace {

// Selects an object for the length of a scope, then puts the previous one
// back and releases the object when it was made for the scope.
class Selection {
 public:
  // Selects object on construction and keeps what it replaced. The destructor puts that back, when
  // there was one, and then deletes the object if it is owned; pass owned false for stock objects.
  Selection(KPGrafPort* dc, KPGdiObject* object, bool owned) : dc_(dc), object_(object), owned_(owned) {
    previous_ = dc_->selectObject(object_);
  }
  ~Selection() {
    if (previous_) dc_->selectObject(previous_);
    if (owned_) DeleteObject(object_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  KPGrafPort* dc_;
  KPGdiObject* object_;
  KPGdiObject* previous_ = nullptr;
  bool owned_;
};

}  // namespace

// Each helper returns a new object made from a converted colour word, and the caller owns it; the
// pen is 1 wide.
KPBrush* brush_from_color(uint32_t color) { return KPBrush::createSolidBrush(rgb_to_bgr_pal(color)); }
KPPen* pen_from_color(uint32_t color) { return KPPen::createPen(0, 1.0f, rgb_to_bgr_pal(color)); }

void dc_frame_rect(KPGrafPort* dc, const tagRECT* rect, uint32_t color) {
  if (!dc || !rect) return;
  // Callers pass colour words; the pen wants a device colour reference.
  Selection pen(dc, KPPen::createPen(0, 1.0f, rgb_to_bgr_pal(color)), true);
  dc->frameRect(rect);
}

void dc_frame_rect_xy(KPGrafPort* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
  const tagRECT r{left, top, right, bottom};
  dc_frame_rect(dc, &r, color);
}

// With opaque set, fills rect with the brush. Otherwise draws rect as a polygon under raster mode
// 9 with a pen of style 5 in the same colour. The inner scope deletes that pen before the old
// raster mode is restored, while the brush stays selected until the function returns.
void dc_fill_or_xor_rect(KPGrafPort* dc, const tagRECT* rect, uint32_t color, int opaque) {
  if (!dc || !rect) return;
  Selection brush(dc, brush_from_color(color), true);
  if (opaque) {
    dc->fillRect(rect);
    return;
  }
  const int rop = dc->setROP2(9);
  {
    Selection pen(dc, KPPen::createPen(5, 1.0f, rgb_to_bgr_pal(color)), true);
    const tagPOINT points[4] = {{rect->left, rect->top}, {rect->right, rect->top}, {rect->right, rect->bottom},
                                {rect->left, rect->bottom}};
    dc->polygon(points, 4);
  }
  dc->setROP2(rop);
}

void dc_fill_or_xor_rect_xy(KPGrafPort* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            uint32_t color, int opaque) {
  const tagRECT r{left, top, right, bottom};
  dc_fill_or_xor_rect(dc, &r, color, opaque);
}

// Fill and outline share one colour; the ellipse box reaches radius on each side of x,y, so radius
// 3 spans x-3 to x+3.
void dc_disc(KPGrafPort* dc, int32_t x, int32_t y, int32_t radius, uint32_t color) {
  if (!dc) return;
  Selection brush(dc, brush_from_color(color), true);
  Selection pen(dc, pen_from_color(color), true);
  dc->ellipse(x - radius, y - radius, x + radius, y + radius);
}

// Outline only: a stock object is selected in place of a made brush, and since it is not owned it
// is not deleted.
void dc_circle(KPGrafPort* dc, int32_t x, int32_t y, int32_t radius, uint32_t color) {
  if (!dc) return;
  Selection brush(dc, KPGrafPort::getStockObject(5), false);
  Selection pen(dc, pen_from_color(color), true);
  dc->ellipse(x - radius, y - radius, x + radius, y + radius);
}

// Fewer than two points draw nothing. -1 marks that the raster mode was left alone on the opaque
// path, so only a changed mode is put back, after which the fill mode is restored.
void dc_polygon(KPGrafPort* dc, const tagPOINT* points, int count, uint32_t color, int opaque) {
  if (!dc || !points || count < 2) return;
  Selection brush(dc, brush_from_color(color), true);
  Selection pen(dc, pen_from_color(color), true);
  const int mode = dc->setPolyFillMode(1);
  const int rop = opaque ? -1 : dc->setROP2(9);
  dc->polygon(points, count);
  if (rop != -1) dc->setROP2(rop);
  dc->setPolyFillMode(mode);
}

void dc_line(KPGrafPort* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!dc) return;
  Selection pen(dc, pen_from_color(color), true);
  dc->moveToEx(x1, y1, nullptr);
  dc->lineTo(x2, y2);
}

void dc_pixel(KPGrafPort* dc, int32_t x, int32_t y, uint32_t color) {
  // The port's setPixel strokes with its current pen; a one-pixel fill sets
  // exactly that pixel in the colour.
  dc_fill_or_xor_rect_xy(dc, x, y, x + 1, y + 1, color, 1);
}

// opaque chooses raster mode 13 and anything else mode 9, the same two values set on ports and in
// dc_fill_or_xor_rect above.
void dc_draw_image_rect(KPGrafPort* dc, int32_t x, int32_t y, int32_t width, int32_t height,
                        const KPUniversalBitmap* image, int opaque) {
  if (dc && image) dc->drawImageRect(image, x, y, width, height, opaque ? 13 : 9);
}

// x,y is the image's centre in figure coordinates, and nothing is drawn when its size cannot be
// read or its box misses portRect. Scaled: a 20 by 10 image at ratio 2 and scale 1 has half sizes
// 20 and 10, so at x 150 with port left 100 its left edge is 80 + round_half_up(1) = 81, 40 wide.
// Unscaled, the same image goes at 50 - 10 = 40, 20 wide.
void blit_object_image(DisplayDevice* dd, int32_t x, int32_t y, const KPUniversalBitmap* image, double scale,
                       int opaque) {
  if (!dd || !dd->dc || !image) return;
  tagBITMAP info{};
  if (!KPGetObject::getObject(const_cast<KPUniversalBitmap*>(image), sizeof info, &info)) return;
  const double r = dd->ratio;
  const double ry = dd->ratio * dd->orientation;
  const bool scaled = r != 1.0 || ry != 1.0 || scale != 1.0;
  const int32_t hw = scaled ? round_half_up(info.bmWidth * r * scale / 2) : info.bmWidth / 2;
  const int32_t hh = scaled ? round_half_up(info.bmHeight * ry * scale / 2) : info.bmHeight / 2;
  const tagRECT& port = dd->portRect;
  if (!(x + hw > port.left && y + hh > port.top && port.right > x - hw && port.bottom > y - hh)) return;
  if (scaled) {
    const int32_t left = round_half_up((x - port.left) * r) - hw;
    const int32_t top = round_half_up((y - port.top) * ry) - hh;
    dc_draw_image_rect(dd->dc, round_half_up(r * scale / 2) + left, round_half_up(ry * scale / 2) + top, 2 * hw,
                       2 * hh, image, opaque);
  } else {
    dc_draw_image_rect(dd->dc, round_half_up(x - port.left) - hw, round_half_up(y - port.top) - hh, info.bmWidth,
                       info.bmHeight, image, opaque);
  }
}

// Any size other than 32 gives the 16-pixel device; either is null until dd_draw_icon has drawn an
// icon of that size.
DisplayDevice* dd_icon_device(int size) { return icon_devices[size == 32 ? 1 : 0]; }

// Only the port origin is subtracted; the position is not scaled by ratio.
void dd_draw_icon_at(DisplayDevice* dd, int32_t x, int32_t y, int size, const uint8_t* icon, uint32_t background,
                     uint32_t foreground, int mark) {
  if (!dd) return;
  dd_draw_icon(dd->dc, x - dd->portRect.left, y - dd->portRect.top, size, icon, background, foreground, mark);
}

// Paints the icon into a kept bitmap of its size, then draws that onto dc at x,y. icon holds one
// palette index per pixel: 256 bytes for the 16-pixel image, then 1024 bytes for the 32-pixel one
// at offset 256. Sizes other than 16 and 32 draw nothing.
void dd_draw_icon(KPGrafPort* dc, int32_t x, int32_t y, int size, const uint8_t* icon, uint32_t background,
                  uint32_t foreground, int mark) {
  if (!icon || (size != 16 && size != 32)) return;
  init_color_table();
  DisplayDevice*& device = icon_devices[size == 32 ? 1 : 0];
  if (!device) {
    device = dd_create();
    ensure_display_dc(device);
    dd_select_bitmap(device, create_dib_record(device, size, size));
  }
  if (!device->bm || !device->bm->pixels) return;
  uint32_t* px = device->bm->pixels;
  const int pitch = device->bm->pitch;
  const uint8_t* bytes = icon + (size == 16 ? 0 : 256);
  for (int row = 0; row < size; ++row)
    for (int col = 0; col < size; ++col) px[row * pitch + col] = color_by_index(bytes[row * size + col]);
  auto set = [&](int row, int col) { px[row * pitch + col] = default_color; };
  // Mark 1 is stamped in default_color before recolouring, so it comes out in foreground; mark 2
  // is stamped afterwards, so it stays default_color.
  if (mark == 1) {
    if (size == 16) {
      for (int c = 13; c <= 15; ++c) set(14, c);
      set(15, 14);
    } else {
      for (int c = 27; c <= 31; ++c) set(29, c);
      for (int c = 28; c <= 30; ++c) set(30, c);
      set(31, 29);
    }
  }
  // Pixels in back_color take background and pixels in default_color take foreground, each only
  // when the caller asked for a different colour.
  for (int row = 0; row < size; ++row)
    for (int col = 0; col < size; ++col) {
      uint32_t& p = px[row * pitch + col];
      if (background != back_color && p == back_color) p = background;
      else if (foreground != default_color && p == default_color) p = foreground;
    }
  if (mark == 2) {
    if (size == 16) {
      set(13, 14);
      set(14, 14);
      set(14, 15);
      set(15, 14);
    } else {
      for (int r = 27; r <= 31; ++r) set(r, 28);
      for (int r = 28; r <= 30; ++r) set(r, 29);
      set(29, 30);
    }
  }
  // Colour words become the bitmap's pixel format last, after every colour comparison.
  for (int row = 0; row < size; ++row)
    for (int col = 0; col < size; ++col) px[row * pitch + col] = pixel_of_color(px[row * pitch + col]);
  // The prepared icon goes where the caller asked for it.
  dc_draw_image_rect(dc, x, y, size, size, device->bm->bitmap, 1);
}

// Measures at most the first n characters, stopping at a NUL, with the port's current font. Empty
// text, n of 0 or less, or no port give 0.
int32_t dd_text_width_n(const DisplayDevice* dd, const char* text, int32_t n) {
  if (!dd || !dd->dc || !text || !*text || n <= 0) return 0;
  const std::string copy(text, strnlen(text, static_cast<size_t>(n)));
  return static_cast<int32_t>(dd->dc->stringWidth(copy));
}

int32_t dd_text_width(const DisplayDevice* dd, const char* text) {
  return text ? dd_text_width_n(dd, text, static_cast<int32_t>(std::strlen(text))) : 0;
}

// y is the baseline in figure coordinates: ascent is taken off, put back for the scaling, and
// taken off again after it. The rectangle is 10000 wide unless text_field_width clips it, and its
// scaled right edge is capped at 32000. The return value is the rectangle's width, not the text's.
int32_t dd_draw_text(DisplayDevice* dd, int32_t x, int32_t y, const char* text, uint32_t color) {
  if (!dd || !dd->dc || !text || !*text || text_drawing_suspended) return 0;
  KPGrafPort* dc = dd->dc;
  if (dd->ft) dc->selectObject(dd->ft);
  const int32_t ascent = dd->fi.ascent;
  x -= dd->portRect.left;
  y -= dd->portRect.top + ascent;
  figure_changed = 1;
  tagRECT r{x, y, x + 10000, y};
  const auto length = static_cast<int32_t>(std::strlen(text));
  int32_t skip = 0;
  if (text_field_width > 0) {
    r.right = x + text_field_width;
    // Skips characters until the prefix width reaches the offset. With 6-pixel characters and
    // offset 15 the loop stops at skip 3 with w 18, so the field's left edge moves 18 right and
    // drawing starts at the fourth character.
    if (text_field_left_offset > 0) {
      int32_t w = 0;
      while (skip < length && (w = dd_text_width_n(dd, text, skip)) < text_field_left_offset) ++skip;
      r.left += w;
    }
  }
  r.top += ascent;
  r.bottom += ascent;
  const int32_t old_left = r.left;
  const int32_t old_right = r.right;
  const int32_t old_top = r.top;
  const int32_t old_bottom = r.bottom;
  r.left = round_half_up(old_left * dd->ratio);
  r.top = round_half_up(old_top * dd->ratio * dd->orientation);
  // Widths scale by text_scale, the ratio the current font was made for, while positions scale by
  // the device ratio.
  r.right = std::min(round_half_up(r.left + (old_right - old_left) * text_scale), 32000);
  r.bottom = round_half_up(r.top + (old_bottom - old_top) * dd->orientation * text_scale);
  r.top -= ascent;
  r.bottom -= ascent;
  // Background mode and text colour are put back once the text is drawn.
  const int mode = dc->setBkMode(1);
  const uint32_t previous = dc->setKelvoTextColor(rgb_to_bgr_pal(color));
  dc->kelvoDrawText(text + skip, length - skip, &r, 2096);
  dc->setBkMode(mode);
  dc->setKelvoTextColor(previous);
  return r.right - r.left;
}

namespace {

// What a device was last given by dd_select_text_font: its font, the
// record it was made from and the metrics it gave.
struct SelectedTextFont {
  const DisplayDevice* dd = nullptr;
  const KPGrafPort* dc = nullptr;
  const KPFont* ft = nullptr;
  tagLOGFONT record{};
  uint32_t generation = 0;
  KPFontInfo fi{};
};
// Four slots shared by all devices: a device reuses its own slot, and any other takes the next one
// in turn, overwriting what it held.
SelectedTextFont selected_text_fonts[4];
size_t next_selected_text_font = 0;

// The device still holds the font it was last given from the same record
// (a number's frame asks for its font's line height at each one read): it
// is selected again as a new one would be, without making the font and
// measuring it again.
bool reselect_text_font(DisplayDevice* dd, const tagLOGFONT& record) {
  for (const SelectedTextFont& s : selected_text_fonts) {
    // Reuse needs the same device, port and font, the same font table generation, a byte-identical
    // record, and metrics in dd->fi unchanged since they were stored.
    if (s.dd != dd || s.dc != dd->dc || s.ft != dd->ft || !dd->ft || s.generation != font_table_generation() ||
        std::memcmp(&s.record, &record, sizeof record) != 0 || std::memcmp(&s.fi, &dd->fi, sizeof s.fi) != 0)
      continue;
    // The selection dd_release_font and a new font would leave.
    KPGrafPort* dc = dd->dc;
    dc->selectObject(KPGrafPort::getStockObject(13));
    if (dc->getCurrentFont() == dd->ft) dc->setCurrentFont(nullptr);
    if (dc->getTextFont() == dd->ft) dc->currentDrawTextFont(nullptr);
    dc->selectObject(dd->ft);
    return true;
  }
  return false;
}

}  // namespace

void dd_select_text_font(DisplayDevice* dd, const car_info* info) {
  if (dd) dd_select_text_font_at(dd, info, dd->ratio);
}

// The record's height is scaled by ratio and rounded: 12 at ratio 1.5 becomes 18. text_scale
// follows ratio whether the font is reused or made anew. A new font replaces and releases the
// device's old one, its metrics fill dd->fi with leading 0, and only a font actually made is
// remembered for reuse.
void dd_select_text_font_at(DisplayDevice* dd, const car_info* info, double ratio) {
  if (!dd || !dd->dc) return;
  tagLOGFONT record;
  font_info_to_logfont(dd->dc, info, &record);
  record.lfHeight = static_cast<int32_t>(std::lround(record.lfHeight * ratio));
  if (reselect_text_font(dd, record)) {
    text_scale = ratio;
    return;
  }
  dd_release_font(dd);
  dd->ft = CreateFontIndirect(&record);
  dd->dc->selectObject(dd->ft);
  tagTEXTMETRIC metrics{};
  GetTextMetrics(dd->dc, &metrics);
  dd->fi.ascent = metrics.tmAscent;
  dd->fi.descent = metrics.tmDescent;
  dd->fi.leading = 0;
  dd->fi.widMax = metrics.tmMaxCharWidth;
  dd->fi.highline = metrics.tmHeight;
  GetTextCapMetrics(dd->dc, &dd->fi.cap_height, &dd->fi.exact_ascent);
  text_scale = ratio;
  if (dd->ft) {
    SelectedTextFont* slot = nullptr;
    for (SelectedTextFont& s : selected_text_fonts)
      if (s.dd == dd) slot = &s;
    if (!slot) {
      slot = &selected_text_fonts[next_selected_text_font];
      next_selected_text_font = (next_selected_text_font + 1) % std::size(selected_text_fonts);
    }
    *slot = {dd, dd->dc, dd->ft, {}, font_table_generation(), dd->fi};
    std::memcpy(&slot->record, &record, sizeof record);
  }
}

// Makes the device's font the port's draw-text font while this object lives and keeps the one it
// replaced; does nothing without a port or a font.
dd_selected_text_font::dd_selected_text_font(DisplayDevice* dd) {
  if (!dd || !dd->dc || !dd->ft) return;
  dc_ = dd->dc;
  previous_ = dc_->drawTextFont();
  dc_->currentDrawTextFont(dd->ft);
}

dd_selected_text_font::~dd_selected_text_font() {
  // A font released meanwhile took itself off the port (dd_release_font).
  if (dc_ && dc_->drawTextFont()) dc_->currentDrawTextFont(previous_);
}

// Sets the port's draw-text font from the font table by id, leaving dd->ft alone.
void dd_set_text_font(DisplayDevice* dd, uint16_t font_id) {
  if (dd && dd->dc) dd->dc->currentDrawTextFont(font_get_nsfont(font_id));
}

// Stock object 13 is selected first, and the port's current and draw-text font references are
// cleared, so the port keeps no pointer to the font deleted below.
void dd_release_font(DisplayDevice* dd) {
  if (!dd || !dd->ft) return;
  if (dd->dc) {
    // Only the device's own font is released: the replaced object may be a
    // shared font of the font table.
    dd->dc->selectObject(KPGrafPort::getStockObject(13));
    if (dd->dc->getCurrentFont() == dd->ft) dd->dc->setCurrentFont(nullptr);
    if (dd->dc->getTextFont() == dd->ft) dd->dc->currentDrawTextFont(nullptr);
  }
  DeleteObject(dd->ft);
  dd->ft = nullptr;
}
