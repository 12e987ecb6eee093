/*
 * A frameless, always-on-top tool window lists the tools of a palette button's toolbox, or a
 * setting menu's attributes in one row, and a single process-wide controller fills, shows and
 * closes it. The controller owns the cells, and the view only points at them through setCells. The
 * controller's methods run in this order: createPullDownMenu closes any open list and takes the
 * new owner, appendPullDownMenu adds one cell per item, and pullDown lays out, places and shows
 * the window. Mouse events, or the controller's mouseDragged and mouseUp, then move the highlight,
 * which previews the tool on the owner. chooseAndClose closes the list through the controller and
 * only then hands the choice to the owner.
 */
#include "app/panels/tools_pull_down.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPalette>
#include <QTimer>
#include <cmath>

#include "kernel/window/figure_events.h"
#include "app/panels/tools_palette.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/toolbox.h"
#include "platform/kp_qt_bridge.h"

namespace {
// Offset of a list row's content from its left edge; rows are 40 wider than the widest cell, which
// leaves room for it.
constexpr int kTextIndent = 20;
// After the mouse leaves, the default highlight is first checked after this delay, then every
// kRecheckMs until the cursor is really outside.
constexpr int kLeaveCheckMs = 50;
constexpr int kRecheckMs = 100;
}  // namespace

// ------------------------------------------------------------------- view

NSGeoToolsPullDown::NSGeoToolsPullDown(NSGeoToolsPullDownController* controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      panel_(controller),
      defaultHighLightTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("toolsPullDown"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  defaultHighLightTimer_->setSingleShot(true);
  connect(defaultHighLightTimer_, &QTimer::timeout, this, [this] { setDefaultHighLight(); });
}

// The view never owns the cells. lastMouseIn_ is reset because it could point into the list that
// was just replaced.
void NSGeoToolsPullDown::setCells(std::vector<std::unique_ptr<NSKelvoMenuCell>>* cells, NSGeoToolsMenu* owner) {
  cells_ = cells;
  owner_ = owner;
  lastMouseIn_ = nullptr;
}

bool NSGeoToolsPullDown::isAttributeList() const { return owner_ && owner_->isSettingMenu(); }

void NSGeoToolsPullDown::setDefCel(int index) {
  defaultCel_ = index;
  highLightDef();
}

// For an attribute row with cells 20 and 30 wide and offsets 0 and 2, the width is 4+24+36=64 and
// the cells sit at x=0 and x=26, aligned to the bottom. A vertical list is 8 plus the sum of
// heights and offsets tall, and every row starts 4 below the top.
void NSGeoToolsPullDown::prepareRefresh() {
  if (!cells_) return;
  const int s = tools_palette_icon_size();
  double width = 0, height = 0;
  if (isAttributeList()) {
    width = 4;
    for (const auto& c : *cells_) width += c->cellSize().width() + 4 + c->offset();
    height = s + 8;
    double x = 0;
    for (const auto& c : *cells_) {
      const QSizeF size = c->cellSize();
      x += c->offset();
      c->setRect(QRectF(x, height - size.height(), size.width(), size.height()));
      x += size.width() + 4;
    }
  } else {
    double widest = 0;
    height = 8;
    for (const auto& c : *cells_) {
      widest = std::max(widest, c->cellSize().width());
      height += c->cellSize().height() + c->offset();
    }
    width = widest + 40;
    double a = 0;
    for (const auto& c : *cells_) {
      const double h = c->cellSize().height();
      c->setRect(QRectF(0, 4 + a, width, h));
      a += h + c->offset();
    }
  }
  // Every highlight is cleared so that the setDefCel that follows in pullDown lights the default
  // cell.
  for (const auto& c : *cells_) c->setHighlight(false);
  resize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
  update();
}

void NSGeoToolsPullDown::setHighlight(NSKelvoMenuCell* cell, bool on, bool redraw_only) {
  if (!cell) return;
  // redraw_only repaints even when the state is unchanged, and it never asks the owner for a
  // preview.
  if (cell->getHighlight() == on && !redraw_only) return;
  cell->setHighlight(on);
  update();
  // The palette button previews the tool under the mouse.
  if (!redraw_only && on && owner_) owner_->changeState(cell->tag());
}

// This acts only when no cell is lit. The index is clamped: with 5 cells a default of 7 lights
// cell 4 and -1 lights cell 0. The empty check keeps the clamp's upper bound from going below
// zero.
void NSGeoToolsPullDown::highLightDef() {
  if (!cells_ || cells_->empty()) return;
  for (const auto& c : *cells_)
    if (c->getHighlight()) return;
  const int index = std::clamp(defaultCel_, 0, static_cast<int>(cells_->size()) - 1);
  setHighlight((*cells_)[index].get(), true, false);
}

// Returns the first cell whose rectangle holds the point in widget coordinates, and null while the
// window is hidden.
NSKelvoMenuCell* NSGeoToolsPullDown::cellAtGlobal(const QPoint& global) const {
  if (!cells_ || !isVisible()) return nullptr;
  const QPoint local = mapFromGlobal(global);
  for (const auto& c : *cells_)
    if (c->getRect().contains(local)) return c.get();
  return nullptr;
}

// With clear_between false, as in mouseDragged, a point over no cell keeps the current highlight.
// With it true, no cell stays lit.
void NSGeoToolsPullDown::followMouse(const QPoint& global, bool clear_between) {
  if (!cells_) return;
  NSKelvoMenuCell* under = cellAtGlobal(global);
  if (!under && !clear_between) return;
  defaultHighLightTimer_->stop();
  lastMouseIn_ = under;
  for (const auto& c : *cells_) setHighlight(c.get(), c.get() == under, false);
}

// The default comes back only once the cursor is outside the widget; until then the timer polls
// again.
void NSGeoToolsPullDown::setDefaultHighLight() {
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
    lastMouseIn_ = nullptr;
    highLightDef();
  } else {
    defaultHighLightTimer_->start(kRecheckMs);
  }
}

void NSGeoToolsPullDown::chooseAndClose() {
  defaultHighLightTimer_->stop();
  // The list closes before the chosen tool acts: a tool that runs a dialog
  // (Define Macro) would otherwise have the list drawn over it until the
  // dialog ends.
  const QPointer<NSGeoToolsMenu> owner = owner_;
  const bool chosen = lastMouseIn_ != nullptr;
  // The item is read before closing, because destroyPullDownMenu clears the cells that
  // lastMouseIn_ points into. With no hovered cell, the default index plus one is sent, the same
  // numbering takeCurrentEntry uses.
  const int item = chosen ? lastMouseIn_->tag() : defaultCel_ + 1;
  panel_->destroyPullDownMenu();
  if (owner) owner->doSelect(item, chosen);
}

void NSGeoToolsPullDown::prepareEnd() {
  defaultHighLightTimer_->stop();
  lastMouseIn_ = nullptr;
}

void NSGeoToolsPullDown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette palette = QApplication::palette();
  painter.fillRect(rect(), palette.color(QPalette::Button));
  painter.setPen(Qt::black);
  // The rectangle is shrunk by one so that the right and bottom frame lines fall inside the
  // widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!cells_) return;
  const bool attribute = isAttributeList();
  for (const auto& c : *cells_) {
    const QRectF r = c->getRect();
    if (attribute) {
      // Attribute cells are drawn 4 right and 4 up from their layout rectangles, with no row fill.
      c->drawWithFrame(painter, r.translated(4, -4));
    } else {
      painter.fillRect(r, c->getHighlight() ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button));
      c->drawWithFrame(painter, r.translated(kTextIndent, 0));
    }
  }
}

namespace {
// The palette view of the listed toolbox while it drags a tool.
NSKelvoToolsPanelView* dragging_palette(NSGeoToolsMenu* owner) {
  auto* view = owner ? qobject_cast<NSKelvoToolsPanelView*>(owner->parentWidget()) : nullptr;
  return view && view->toolDragActive() ? view : nullptr;
}
}  // namespace

void NSGeoToolsPullDown::mouseMoveEvent(QMouseEvent* event) {
  // While the palette drags a tool, moves go to the palette and the highlight stays as it is.
  if (NSKelvoToolsPanelView* palette = dragging_palette(owner_)) {
    palette->toolDraggedTo(event->globalPosition().toPoint());
    return;
  }
  followMouse(event->globalPosition().toPoint(), true);
}

void NSGeoToolsPullDown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (NSKelvoToolsPanelView* palette = dragging_palette(owner_)) {
    palette->toolDroppedAt(event->globalPosition().toPoint());
    return;
  }
  // Releasing over no cell clears lastMouseIn_, so chooseAndClose sends the default item.
  followMouse(event->globalPosition().toPoint(), true);
  chooseAndClose();
}

// In the configuration mode a press on an item of a toolbox list drags that
// tool; otherwise a press does nothing and the release chooses.
void NSGeoToolsPullDown::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Presses start a drag only in the configuration mode, with the left button, on a toolbox list
  // rather than a setting menu.
  if (!config_mode || event->button() != Qt::LeftButton || !owner_ || owner_->isSettingMenu() || !cells_) return;
  NSKelvoMenuCell* cell = cellAtGlobal(event->globalPosition().toPoint());
  if (!cell) cell = lastMouseIn_;
  if (!cell) return;
  int position = 0;
  while (position < static_cast<int>(cells_->size()) && (*cells_)[position].get() != cell) ++position;
  defaultHighLightTimer_->stop();
  lastMouseIn_ = nullptr;
  if (auto* view = qobject_cast<NSKelvoToolsPanelView*>(owner_->parentWidget())) view->goToEdition(owner_, position);
}

void NSGeoToolsPullDown::leaveEvent(QEvent*) {
  if (lastMouseIn_) setHighlight(lastMouseIn_, false, false);
  defaultHighLightTimer_->start(kLeaveCheckMs);
}

// ------------------------------------------------------------- controller

NSGeoToolsPullDownController* NSGeoToolsPullDownController::getPullDownMenu() {
  // Created on first call; every static entry point reaches the same controller and its single
  // view.
  static NSGeoToolsPullDownController* controller = new NSGeoToolsPullDownController;
  return controller;
}

NSGeoToolsPullDownController::NSGeoToolsPullDownController() : view_(new NSGeoToolsPullDown(this)) {}

NSGeoToolsPullDownController::~NSGeoToolsPullDownController() { delete view_; }

NSGeoToolsPullDownController* NSGeoToolsPullDownController::openPullDown() {
  // open_pull_down is set only by pullDown and cleared by destroyPullDownMenu, so this is non-null
  // only while a list is shown.
  return open_pull_down ? getPullDownMenu() : nullptr;
}

NSGeoToolsPullDownController* NSGeoToolsPullDownController::createPullDownMenu(NSGeoToolsMenu* button) {
  NSGeoToolsPullDownController* c = getPullDownMenu();
  c->destroyPullDownMenu();
  c->initMenuCells(button);
  return c;
}

NSGeoToolsMenu* NSGeoToolsPullDownController::getOwner() const { return owner_; }

void NSGeoToolsPullDownController::destroyPullDown() { getPullDownMenu()->destroyPullDownMenu(); }

void NSGeoToolsPullDownController::initMenuCells(NSGeoToolsMenu* button) {
  cells_.clear();
  owner_ = button;
  view_->setCells(&cells_, button);
}

// A name gives a text cell in the application font, and a null name gives an icon cell. offset is
// the gap after a cell in a list, or before it in a row.
void NSGeoToolsPullDownController::appendPullDownMenu(int item, const char* name, const tool_icon* icon, int offset) {
  std::unique_ptr<NSKelvoMenuCell> cell;
  if (name) cell = std::make_unique<NSKelvoMenuCell>(kp_qstring(name), QApplication::font());
  else cell = std::make_unique<NSKelvoMenuCell>(icon);
  cell->setTag(item);
  cell->setOffset(offset);
  cells_.push_back(std::move(cell));
}

void NSGeoToolsPullDownController::pullDown(QPoint point, int current_index) {
  popup_tracking = 1;
  view_->prepareRefresh();
  const QRect desktop = NSKelvoToolsPanelView::getDesktopRect();
  // Only the right edge is kept on screen. For example, with a desktop 1920 wide and a view 200
  // wide, x=1800 becomes 1720.
  if (point.x() + view_->width() > desktop.width()) point.setX(desktop.width() - view_->width());
  view_->move(point);
  view_->show();
  view_->raise();
  // This comes after show so that lighting the default cell also previews it on the owner.
  view_->setDefCel(current_index);
  open_pull_down = kp_hwnd(this);
}

void NSGeoToolsPullDownController::destroyPullDownMenu() {
  // The owner is told first, while owner_ is still set. The view drops its pointer before cells_
  // is cleared, so it never holds freed cells.
  if (owner_) owner_->exitPopup();
  view_->hide();
  view_->prepareEnd();
  view_->setCells(nullptr, nullptr);
  cells_.clear();
  owner_ = nullptr;
  popup_tracking = 0;
  open_pull_down = nullptr;
}

void NSGeoToolsPullDownController::mouseUp(const QPoint& global) {
  view_->followMouse(global, true);
  view_->chooseAndClose();
}

void NSGeoToolsPullDownController::mouseDragged(const QPoint& global) { view_->followMouse(global, false); }

void NSGeoToolsPullDownController::resetOwnerMenu() {
  if (owner_) owner_->resetMenu();
}

uint32_t NSGeoToolsPullDownController::takeCurrentEntry() {
  // Returns 0 when there is no owner, when the owner is a setting menu, or when it has no menu.
  // Otherwise it forgets the hovered cell and builds the id from the menu's id and the default
  // index plus one.
  if (!owner_ || owner_->isSettingMenu() || !owner_->kelvoMenu()) return 0;
  view_->forgetMouseIn();
  return make_tool_id(static_cast<uint16_t>(owner_->kelvoMenu()->id), static_cast<uint16_t>(view_->defaultCel() + 1));
}

LRESULT NSGeoToolsPullDownController::sendMessage(UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    // The owner's menu is reset before destroyPullDownMenu clears owner_. Messages other than
    // WM_CLOSE are ignored, and the result is always 0.
    resetOwnerMenu();
    destroyPullDownMenu();
  }
  return 0;
}
