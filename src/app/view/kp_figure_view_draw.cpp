// Drawing of the figure view: the drawing lock, the shared static and
// moving layers, coordinate conversions and the composited paint event.
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <QPaintEvent>

#include "kernel/window/figure_scroll.h"
#include "kernel/render/drawing_passes.h"
#include "kernel/render/draw_object.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/window/figure_events.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "app/view/kp_figure_view.h"
#include "kernel/model/figure.h"
#include "kernel/render/display_device.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/render/still_layer.h"
#include "platform/kp_graf_port_qt.h"
#include "platform/kp_qt_bridge.h"

namespace {
KPContext* g_static_layer_ref = nullptr;
KPContext* g_moving_layer_ref = nullptr;
QSize g_layers_size;
// At zoom 1 each layer is the pixel bitmap of its shared device: the
// kernel's pixel pen writes into it and the device's port draws on the same
// memory, so the layer is the picture with no copy between the two. At any
// other zoom the layers are surfaces only the ports draw on.
bool g_pixel_layers = false;
// Whether the layers were made for zoom 1 (pixel bitmaps unless none could
// be had).
bool g_layers_for_zoom_one = false;

// The surfaces and layers hold device pixels: the size the view draws.
KPRectF bounds_of(const KPFigureView* v) {
  const QSize size = v->drawnSize();
  return {0, 0, double(size.width()), double(size.height())};
}

// Every pixel of the surface white.
void fill_white(KPContext* surface) {
  auto* row = static_cast<uint8_t*>(surface->pixels());
  for (int y = 0; y < surface->height(); ++y, row += surface->bytesPerRow())
    std::fill_n(reinterpret_cast<uint32_t*>(row), surface->width(), 0xFFFFFFFFu);
}

KPContext* context_of(DisplayDevice* device) {
  if (!device) return nullptr;
  if (device->viewLayer) return static_cast<KPContext*>(device->viewLayer);
  return device->dc ? device->dc->getContext() : nullptr;
}
}  // namespace

KPContext* shared_static_layer() { return g_static_layer_ref; }
KPContext* shared_moving_layer() { return g_moving_layer_ref; }

QSize KPFigureView::drawnSize() const {
  QSize size = this->size();
  if (const QScreen* shown_on = screen()) size = size.boundedTo(shown_on->virtualSize());
  return size;
}

int KPFigureView::sheetWidth() const { return static_cast<int>(std::ceil(drawnSize().width() / scale_)); }
int KPFigureView::sheetHeight() const { return static_cast<int>(std::ceil(drawnSize().height() / scale_)); }

void KPFigureView::ensureSurface() {
  const QSize size = drawnSize();
  if (surface_ && surface_->width() == size.width() && surface_->height() == size.height()) return;
  KPContext* old = surface_;
  const bool rebind = dc_ && (dc_->getContext() == old || !dc_->getContext());
  if (rebind) dc_->fixContext(nullptr, {}, {});
  delete old;
  // The memory of the last surface serves while it holds the size: a
  // window being resized makes a new surface at each step.
  surface_ = kp_hold_pixels(surfacePixels_, surfacePitch_, surfaceRows_, size.width(), size.height())
                 ? KPContext::createBitmapContext(surfacePixels_, size.width(), size.height(), surfacePitch_ * 4)
                 : nullptr;
  if (surface_) fill_white(surface_);
  // A new surface is blank: the next paint draws the figure on it, also one
  // that would have shown the surface as the kernel left the old one.
  figurePaintPending_ = true;
  if (rebind) dc_->fixContext(surface_, bounds_of(this), bounds_of(this));
}

KPContext* KPFigureView::lockFixSaveContext() {
  if (isDeleting_) return nullptr;
  setGlobalDrowingWindow();
  if (locked_ > 0) {
    // Another view may have drawn since the outer lock (a window repainted
    // while a dialog ran): the shared layers come back to this view.
    if (const DisplayDevice* shared = getStaticDisplayDevice(); shared && shared->FigureView != this)
      if (InitViewLayers()) redrawLayers();
    ++locked_;
    return fixContext_;
  }
  // The view can draw once it has an area: its surface is off-screen.
  if (width() <= 0 || height() <= 0) return nullptr;
  ensureSurface();
  if (!surface_) return nullptr;
  fixContext_ = surface_;
  if (dc_) dc_->fixContext(fixContext_, bounds_of(this), bounds_of(this));
  if (InitViewLayers()) layersUndrawn_ = true;
  locked_ = 1;
  if (layersUndrawn_ && !leaveLayers_) redrawLayers();
  return fixContext_;
}

KPContext* KPFigureView::lockLeavingLayers() {
  leaveLayers_ = true;
  KPContext* context = lockFixSaveContext();
  leaveLayers_ = false;
  return context;
}

// The layers hold another view's picture, or none: the kernel copies them
// into this view without drawing them first (a click, a step of the view's
// timer), so they get this view's figure back at once. A view whose figure
// is not current draws it itself once locked (paintEvent).
void KPFigureView::redrawLayers() {
  layersUndrawn_ = false;
  if (!info_ || KPGeoDocument::currentInfo() != info_ || !originSet_ || !pdd_ || !pdd_->win || printing_) return;
  redraw_figure(2);
}

void KPFigureView::unlockView() {
  if (locked_ > 0) --locked_;
}

namespace {

// The shared devices leave their layers, which go with their memory.
void drop_view_layers() {
  for (DisplayDevice* shared : {KPFigureView::getStaticDisplayDevice(), KPFigureView::getMovingDisplayDevice()}) {
    if (!shared) continue;
    shared->viewLayer = nullptr;
    if (shared->bm) dd_unselect_bitmap(shared);
    else if (shared->dc) shared->dc->fixContext(nullptr, {}, {});
  }
  g_static_layer_ref = g_moving_layer_ref = nullptr;
  g_pixel_layers = false;
}

// The layer of a shared device at the size: at zoom 1 a pixel bitmap
// selected into it, whose memory its port draws on too; at any other its
// own surface. Each keeps the memory of the last one while it holds the
// size (a window being resized makes new layers at each step); new memory
// is white, kept memory holds some old picture until the figure is drawn
// on it. Null when none can be had.
KPContext* view_layer(DisplayDevice* device, const QSize& size, bool pixels) {
  if (!device || !device->dc) return nullptr;
  bool fresh = false;
  const bool made = pixels ? dd_fit_bitmap(device, size.width(), size.height(), &fresh)
                           : dd_fit_pixel_memory(device, size.width(), size.height(), &fresh);
  KPContext* layer = made ? device->dc->getContext() : nullptr;
  if (layer && fresh) fill_white(layer);
  return layer;
}

void make_view_layers(const QSize& size, bool pixels) {
  // Layers of the other kind go first.
  if (pixels != g_pixel_layers) drop_view_layers();
  g_pixel_layers = pixels;
  g_static_layer_ref = view_layer(KPFigureView::getStaticDisplayDevice(), size, pixels);
  g_moving_layer_ref = view_layer(KPFigureView::getMovingDisplayDevice(), size, pixels);
  if (g_static_layer_ref && g_moving_layer_ref) return;
  drop_view_layers();
  if (!pixels) return;
  g_static_layer_ref = view_layer(KPFigureView::getStaticDisplayDevice(), size, false);
  g_moving_layer_ref = view_layer(KPFigureView::getMovingDisplayDevice(), size, false);
}

}  // namespace

bool KPFigureView::InitViewLayers() {
  const QSize size = drawnSize();
  // The pixel route draws one device pixel per figure pixel: zoom 1 only.
  const bool pixels = scale_ == 1.0f;
  const DisplayDevice* shared_static = getStaticDisplayDevice();
  bool foreign = shared_static && shared_static->FigureView != this;
  if (!g_static_layer_ref || g_layers_size != size || g_layers_for_zoom_one != pixels) {
    foreign = true;
    make_view_layers(size, pixels);
    // New layers are white, kept memory holds an old picture: neither is a
    // figure's until one is drawn on them.
    for (DisplayDevice* shared : {getStaticDisplayDevice(), getMovingDisplayDevice()})
      if (shared) shared->drawnFigure = nullptr;
    g_layers_size = size;
    g_layers_for_zoom_one = pixels;
    if (pdd_) {
      create_view_bitmap_context(pdd_);
      // The view's port draws on the view's surface, not on that copy.
      if (dc_) dc_->fixContext(fixContext_ ? fixContext_ : surface_, bounds_of(this), bounds_of(this));
    }
  }
  const std::pair<DisplayDevice*, KPContext*> pairs[] = {{getStaticDisplayDevice(), g_static_layer_ref},
                                                          {getMovingDisplayDevice(), g_moving_layer_ref}};
  for (const auto& [device, layer] : pairs) {
    if (!device) continue;
    device->viewLayer = layer;
    device->FigureView = this;
    // The shared devices draw at the zoom of the view they draw for.
    device->ratio = scale_;
    if (layer && device->dc) device->dc->fixContext(layer, bounds_of(this), bounds_of(this));
    intBounds(&device->portRect);
  }
  // The figure's traces are laid under the static layer pixel for pixel:
  // they take the view's size as the layers do (a window enlarged after a
  // point was traced), or the layer would keep its old picture beyond them.
  fit_trace_display(info_);
  // The pictures a drag's still layer is drawn on come with the layers,
  // not with the first press.
  prepare_still_layer(getMovingDisplayDevice());
  return foreign;
}

void KPFigureView::setGlobalDrowingWindow() {
  static_display = getStaticDisplayDevice();
  moving_display = getMovingDisplayDevice();
  for (DisplayDevice* shared : {static_display, moving_display}) {
    if (!shared) continue;
    shared->win = nullptr;
    shared->refcon = info_;
  }
}

void KPFigureView::intBounds(tagRECT* rect) const {
  if (!rect) return;
  rect->left = centerX_;
  rect->top = centerY_;
  rect->right = rect->left + sheetWidth();
  rect->bottom = rect->top + sheetHeight();
}

// Sheet points have y down; the figure point follows from the part of the
// figure the view shows.
void KPFigureView::globalToLocalDDM(tagPOINT* point) const {
  if (!point || !pdd_) return;
  point->x += pdd_->portRect.left;
  point->y += pdd_->portRect.top;
}

void KPFigureView::localToGlobalDDM(tagPOINT* point) const {
  if (!point || !pdd_) return;
  point->x -= pdd_->portRect.left;
  point->y -= pdd_->portRect.top;
}

void KPFigureView::setOrigin(double x, double y) {
  viewOriginX_ = x;
  viewOriginY_ = y;
  originSet_ = true;
}

// The sheet's origin goes to the middle of the view at the size it has now
// (a window opened on a file is laid out only after the figure was read).
void KPFigureView::centre() {
  if (sheetWidth() > 0 && sheetHeight() > 0) window_centre = {-(sheetWidth() / 2), -(sheetHeight() / 2)};
  centerX_ = window_centre.x;
  centerY_ = window_centre.y;
  printingOrigin_ = QPointF(window_centre.x, window_centre.y);
}

const void* KPFigureView::ownFigure() const { return pdd_ ? pdd_->refcon : nullptr; }

bool KPFigureView::layerHoldsOwnFigure(const DisplayDevice* layer) const {
  const void* own = ownFigure();
  return layer && layer->drawnFigure == own && KPGeoDocument::currentInfo() == own;
}

void KPFigureView::figureCopyBitmapDD(DisplayDevice* destination, DisplayDevice* source) {
  if (!destination || !source || !destination->dc) return;
  const bool shared = destination == getStaticDisplayDevice() || destination == getMovingDisplayDevice();
  const bool from_layer = source == getStaticDisplayDevice() || source == getMovingDisplayDevice();
  if (!shared) {
    // While a page is printed the view's port draws on the paper: a snapshot
    // shown between two cells must not land there. The screen is brought
    // back once the print is over.
    if (destination == pdd_ && printing_) return;
    // The shared layers hold the figure drawn last, which may be another
    // window's (a window behind painted since, or a figure current for a
    // moment): the view never shows it, and draws its own figure instead.
    if (destination == pdd_ && from_layer && !layerHoldsOwnFigure(source)) {
      if (!painting_) invalidateFigure();
      return;
    }
    destination->dc->copySurface(context_of(source));
    destination->drawnFigure = source->drawnFigure;
    if (destination == pdd_) {
      showSurfaceOnly_ = true;
      update();
    }
    return;
  }
  kelvo_win_info* fig = static_cast<kelvo_win_info*>(destination->refcon);
  if (fig && fig->dd == source && source->bitmapContext)
    destination->dc->copySurface(source->bitmapContext);
  else
    destination->dc->copySurface(context_of(source));
  // The traces are the figure's own background: the layer still holds the
  // figure drawn over them. Any other copy brings the picture it holds.
  const kelvo_win_info* current = KPGeoDocument::currentInfo();
  if (!(current && source == current->trace_device)) destination->drawnFigure = source->drawnFigure;
}

QImage KPFigureView::viewImage() const { return surface_ ? kp_context_image(surface_).copy() : QImage(); }

void KPFigureView::invalidateFigure() {
  figurePaintPending_ = true;
  update();
}

void KPFigureView::invalidateFigure(const QRect& rect) {
  figurePaintPending_ = true;
  update(QRectF(QPointF(rect.topLeft()) * scale_, QSizeF(rect.size()) * scale_).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void KPFigureView::paintEvent(QPaintEvent* event) {
  struct Painting {
    bool& flag;
    explicit Painting(bool& f) : flag(f) { flag = true; }
    ~Painting() { flag = false; }
  } painting(painting_);
  // A paint that only follows a layer copied into the surface shows it as
  // it is: drawing the figure again would wipe what the kernel put on top
  // (a rubber band, the selection marks, a drag in progress).
  const bool surface_only = showSurfaceOnly_ && !figurePaintPending_ && surface_ &&
                            surface_->width() == width() && surface_->height() == height();
  showSurfaceOnly_ = false;
  figurePaintPending_ = false;
  if (finishingScroll_) {
    finishingScroll_ = 0;
  } else if (surface_only) {
  } else if (lockLeavingLayers()) {
    // The paint draws the whole figure into the layers on its way into the
    // view, unless an object is being moved (the drag's steps show it).
    const uint64_t drawn = figure_redraw_count();
    const QRectF painted = QRectF(event->rect());
    invalidateRect_ = QRectF(painted.topLeft() / scale_, painted.size() / scale_).toAlignedRect();
    if (centrePending_ && pdd_) {
      centre();
      recentre_pending = 0;
      centrePending_ = false;
      putKnobsAtOrigin();
    }
    intBounds(&view_rect);
    if (pdd_) {
      intBounds(&pdd_->portRect);
      setGlobalDrowingWindow();
      if (firstTime_ && dc_) {
        dc_->selectObject(KPGrafPort::getStockObject(5));
        dc_->setROP2(13);
        dc_->setPolyFillMode(2);
        firstTime_ = 0;
      }
      // The figure is brought in once the scroll bars have placed the view.
      if (originSet_ && pdd_->win) {
        // The animation runs in the current window only: a window behind
        // asked to paint takes the branch below and shows its own figure.
        // So does a view made the current one before its figure is (its
        // activation not yet come back from the window manager): the
        // current figure is another window's; and one that is not the
        // kernel's current window, for which the kernel's paint draws
        // nothing.
        const bool current = current_figure_view == kp_hwnd(this) && KPGeoDocument::currentInfo() == info_ &&
                             kp_current_figure_window() == kp_hwnd(this);
        if (current && (interaction_state == STATE_ANIMATION || interaction_state == STATE_MULTI_ANIMATION) &&
            moving_display) {
          int32_t left = 0;
          int32_t top = 0;
          dd_get_origin(pdd_, &left, &top);
          dd_shift_origins(left, top);
          redraw_figure(2);
          draw_figure_objects(moving_display, kLayerMoving);
          figure_changed = 1;
          flush_moving_display(24);
        } else if (!current && static_display) {
          // A view that is not current shows its own figure: current for the
          // time of the copy only. An animation or a drag going on in the
          // current view gets its layers back at its next step (a view finds
          // the shared layers were drawn for another and draws them again).
          kelvo_win_info* current = KPGeoDocument::currentInfo();
          KPGeoDocument::setCurrentInfo(info_);
          static_display->needToBeCleared = 1;
          redraw_figure(2);
          dd_copy_bitmap(pdd_, static_display, 17);
          KPGeoDocument::setCurrentInfo(current);
        } else {
          figure_paint(kp_hwnd(this));
          // The selection's marks go over the figure drawn again: the
          // figure's timer, which makes them blink, waits while a dialog
          // (the preferences' Apply) or another program has the keys, and
          // the selection would seem lost until then.
          if (current && !manipulating && info_ && objlist_count(info_->selection) > 0 &&
              designation_hooks().draw_selection_marks) {
            designation_hooks().draw_selection_marks();
            figure_changed = 1;
            flush_moving_display(2);
          }
        }
      }
    }
    if (figure_redraw_count() != drawn) layersUndrawn_ = false;
    if (layersUndrawn_) redrawLayers();
    unlockView();
  }
  QPainter painter(this);
  // The kernel drew the surface at the view's zoom, pixel for pixel; its
  // pixels are read where they are. What it does not cover is white.
  const QRect drawn = surface_ ? QRect(0, 0, surface_->width(), surface_->height()) : QRect();
  for (const QRect& rest : QRegion(event->rect()).subtracted(drawn)) painter.fillRect(rest, Qt::white);
  if (surface_) painter.drawImage(QPoint(0, 0), kp_context_pixels(surface_));
  drawRectTextEditor(painter);
}

namespace {

// The left side, the bottom and the right side of a rectangle, the sides
// stopping `gap` below its top.
void stroke_open_frame(QPainter& painter, const QRectF& r, double gap) {
  const QPointF points[] = {QPointF(r.left(), r.top() + gap), r.bottomLeft(), r.bottomRight(),
                            QPointF(r.right(), r.top() + gap)};
  painter.drawPolyline(points, 4);
}

}  // namespace

void KPFigureView::drawRectTextEditor(QPainter& painter) {
  if (!textEditor_ || textEditor_->isHidden()) return;
  textEditor_->placeOverFrame();
  const QRectF r = QRectF(textEditor_->geometry());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  static constexpr struct {
    double d, grey, gap;
  } kShadow[] = {{8, 0.95, 14},  {7, 0.94, 10.5}, {6, 0.925, 8.5}, {5, 0.9, 6.5},
                 {4, 0.875, 5},  {3, 0.82, 3.5},  {2, 0.73, 2.2},  {1, 0.55, 1.1}};
  for (const auto& s : kShadow) {
    painter.setPen(QPen(QColor::fromRgbF(s.grey, s.grey, s.grey), 1));
    stroke_open_frame(painter, r.adjusted(-s.d, -s.d, s.d, s.d), s.gap);
  }
  painter.setPen(QPen(QColor::fromRgbF(0.4, 0.4, 0.4), 0.5));
  painter.drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
  painter.setPen(QPen(QColor::fromRgbF(0.45, 0.45, 0.45), 0.5));
  const QRectF g = r.adjusted(-8, -8, 8, 8);
  const double mx = g.center().x() - 3.5, my = g.center().y() - 3.5;
  const QPointF handles[] = {g.topLeft(),
                             QPointF(mx, g.top()),
                             QPointF(g.right() - 7, g.top()),
                             QPointF(g.right() - 7, my),
                             QPointF(g.right() - 7, g.bottom() - 7),
                             QPointF(mx, g.bottom() - 7),
                             QPointF(g.left(), g.bottom() - 7),
                             QPointF(g.left(), my)};
  for (const QPointF& h : handles) painter.drawRect(QRectF(h, QSizeF(7, 7)));
  painter.restore();
}
