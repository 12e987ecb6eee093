/*
 * Builds and runs the tools palette: one frameless, always-on-top window as large as the primary
 * screen's desktop, masked so that only a top toolbar and an optional left attribute bar show and
 * take the mouse. Each record in the kernel's tool_menus and attrib_menus lists gets an
 * NSGeoToolsMenu button, and the record's view field points back to that button. The buttons open
 * pull-down lists or a shared colour well, and they send the chosen tool to the sink or to the
 * current figure view. In the configuration mode the view follows a tool drag through an
 * application-wide event filter and moves the tool between toolboxes, rebuilding every button
 * afterwards. The kernel drives all this through the hooks that start_tools_palette installs, and
 * stop_tools_palette takes the panel down before the records are freed.
 */
#include "app/panels/tools_palette.h"

#include "app/panels/about_panel.h"
#include "app/panels/color_palette_panel.h"
#include "app/panels/help_pages.h"
#include "app/panels/shared_panels.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/document/kp_document.h"
#include "kernel/window/figure_events.h"
#include "app/panels/menu_cell.h"
#include "app/panels/tool_icon.h"
#include "app/panels/tool_icon_art.h"
#include "app/panels/tool_menu_services.h"
#include "app/panels/tools_config_window.h"
#include "app/panels/tools_pull_down.h"
#include "app/view/kp_figure_view.h"
#include "kernel/model/classes.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/colors.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/toolbox.h"
#include "platform/kernel_services.h"
#include "platform/kp_cursor.h"
#include "platform/kp_menu.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_settings.h"

// The button and its 1-based item last sent from the palette, or last set by the kernel through
// selectGeoToolByID. resetMenu selects them again without sending. The QPointer turns null when
// that button is deleted.
QPointer<NSGeoToolsMenu> last_tool_button;
int last_tool_item = 0;

namespace {

// When set, every tool action goes here instead of to the current figure view.
ToolActionSink g_sink = nullptr;
int (*g_icon_size_responder)() = nullptr;
// The single panel, made lazily by sharedPanel and cleared by the panel's destructor.
NSKelvoToolsPanel* g_panel = nullptr;
// One colour chooser shared by all colour buttons. It is made on the first colour pop-up and
// dropped by exitPopup.
QPointer<QColorDialog> g_color_well;
// True while the left button is held on a palette button. The hold timer reads it so that a
// timeout after release opens nothing.
bool g_mouse_down = false;
// One shared single-shot timer. Each press reconnects it, so only the latest pressed button can
// open its list.
QTimer* g_hold_timer = nullptr;

// Item ids of the icon-size pop-up and the kernel string rows of their titles.
constexpr int kIconSize16Item = 50000;
constexpr int kIconSize32Item = 50001;
constexpr int kRowIcons16 = 777;
constexpr int kRowIcons32 = 776;
// Id of the Trash record, whose icon slot 0 is its face rather than a tool.
constexpr uint16_t kTrashId = 999;
// The pen, fill and text colour menus (groups 1001 to 1003) and the rows of
// their tools' names ("Color", "Fill", "Text Color").
constexpr int kPenColorGroup = 1001;
constexpr int kRowPenColorName = 471;

// Bar and icon sizes follow the chosen icon size. With 32-pixel icons the top bar is 46 high and
// an icon box is 36 wide; with 16-pixel icons they are 30 and 20.
int icon_size() { return tools_palette_icon_size(); }
int bar_height() { return icon_size() + 14; }      // toolbar_bar_height, toolbar_left_offset
int icon_box() { return icon_size() + 4; }          // toolbar_icon_box

// Unpacks a 0xRRGGBB word, ignoring the top byte: 0x00FF8000 gives red 255, green 128, blue 0.
// color_word packs the same way, so the two round-trip for opaque colours.
QColor word_color(uint32_t word) { return QColor((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF); }
uint32_t color_word(const QColor& c) {
  return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
         static_cast<uint32_t>(c.blue());
}

// The sink takes precedence. Without one the action goes to the current figure view, and with
// neither it is dropped.
void send_tool_action(uint32_t tool_id, uint32_t color) {
  if (g_sink) {
    g_sink(tool_id, color);
    return;
  }
  if (KPFigureView* view = KPDocument::currentFigureView()) view->sendCurrentToolAction(tool_id, color, true);
}

void stop_hold_timer() {
  if (g_hold_timer) g_hold_timer->stop();
}

// Clearing all timeout connections before connecting this button means an earlier press can no
// longer fire. The QPointer skips the open if the button was deleted before the timeout.
void start_hold_timer(NSGeoToolsMenu* button) {
  if (!g_hold_timer) {
    g_hold_timer = new QTimer(qApp);
    g_hold_timer->setSingleShot(true);
  }
  g_hold_timer->stop();
  g_hold_timer->disconnect();
  QPointer<NSGeoToolsMenu> target(button);
  QObject::connect(g_hold_timer, &QTimer::timeout, [target] {
    if (target) target->openPopUpMenu();
  });
  g_hold_timer->start(kHoldToOpenMs);
}

// The Trash shows whether it holds tools.
void show_trash_face() {
  // Slot 0 of the Trash is its face: it shows full when slot 1 holds a tool, and empty otherwise.
  // The colour pop-up icon table is shared, so it is never written.
  if (trash_toolbox && trash_toolbox->icons && trash_toolbox->icons != kColorPopupIcons)
    trash_toolbox->icons[0] = const_cast<tool_icon*>(
        trash_tool_icon(trash_toolbox->icons[1] ? trash_face::Full : trash_face::Empty));
}

// Null when no pull-down list is open.
NSGeoToolsMenu* open_list_owner() {
  NSGeoToolsPullDownController* open = NSGeoToolsPullDownController::openPullDown();
  return open ? open->getOwner() : nullptr;
}

// Bevel rings of a button: light above and left when up, dark when pressed.
void draw_light_rect(QPainter& p, const QRectF& r, double alpha, bool up) {
  // A pressed button swaps the colours, so the dark edge is at the top-left.
  QColor first = up ? Qt::white : Qt::black, second = up ? Qt::black : Qt::white;
  first.setAlphaF(alpha);
  second.setAlphaF(alpha);
  p.setPen(first);
  p.drawLine(r.bottomLeft(), r.topLeft());
  p.drawLine(r.topLeft(), r.topRight());
  p.setPen(second);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.bottomRight(), r.topRight());
}

// Each ring is one pixel further in and fainter, with a floor of 0.15. For 2 rings the step is
// 0.5: the outer ring is drawn at alpha 0.5, and the inner one at 0 is raised to 0.15.
void draw_bezel(QPainter& p, QRectF r, int rings, bool up) {
  if (rings <= 0) return;
  double alpha = 1.0;
  const double step = 1.0 / rings;
  for (int i = 0; i < rings; ++i) {
    alpha -= step;
    r.adjust(1, 1, -1, -1);
    draw_light_rect(p, r, std::max(alpha, 0.15), up);
  }
}

}  // namespace

void set_tool_action_sink(ToolActionSink sink) { g_sink = sink; }

// Lets other code send a tool action along the same route as the palette's buttons.
void palette_tool_action(uint32_t tool_id, uint32_t color) { send_tool_action(tool_id, color); }

// =================================================================== panel

NSKelvoToolsPanel* NSKelvoToolsPanel::sharedPanel() {
  if (!g_panel) g_panel = new NSKelvoToolsPanel;
  return g_panel;
}

bool NSKelvoToolsPanel::exists() { return g_panel != nullptr; }

// The window never takes keyboard focus and starts fully transparent; startFade brings it in once
// the bars are built.
NSKelvoToolsPanel::NSKelvoToolsPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("toolsPalette"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowOpacity(0.0);
  view_ = new NSKelvoToolsPanelView(this);
  // The bars cover the desktop: they follow every change of the screens.
  for (QScreen* screen : QGuiApplication::screens()) followScreen(screen);
  auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    followScreen(screen);
    screenParametersChanged();
  });
  connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screenParametersChanged(); });
  connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { screenParametersChanged(); });
}

void NSKelvoToolsPanel::followScreen(QScreen* screen) {
  if (!screen) return;
  connect(screen, &QScreen::geometryChanged, this, &NSKelvoToolsPanel::screenParametersChanged, Qt::UniqueConnection);
  connect(screen, &QScreen::availableGeometryChanged, this, &NSKelvoToolsPanel::screenParametersChanged,
          Qt::UniqueConnection);
}

// Rebuilds the bars after any screen geometry change, keeping each button's state.
void NSKelvoToolsPanel::screenParametersChanged() {
  // One change comes as several signals: the bars are built once, when
  // they are all in.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // The zero timeout runs after the pending signals, and rebuildPending_ folds them into one
  // rebuild.
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    // tools_panel_window is set only by createToolsAndAttribsBars, so before the first build there
    // is nothing to rebuild.
    if (tools_panel_window != kp_hwnd(this)) return;  // never built yet: start-up builds them
    // The rebuild shows the window, so a hidden palette is hidden again afterwards.
    const bool hidden = isHidden();
    // The Trash of the configuration mode stays at the right end.
    if (config_mode && trash_toolbox)
      trash_toolbox->pos_a = NSKelvoToolsPanelView::getDesktopRect().width() - 2 * icon_size() - 24;
    view_->rebuildBarsKeepingState();
    if (hidden) hide();
  });
}

// Clears the kernel's window handle and the shared pointer only when they still name this panel.
NSKelvoToolsPanel::~NSKelvoToolsPanel() {
  if (fadeTimer_) fadeTimer_->stop();
  if (tools_panel_window == kp_hwnd(this)) tools_panel_window = nullptr;
  if (g_panel == this) g_panel = nullptr;
}

// Message 106 recomputes the shape, WM_USER is passed to sendUserMessage, and every other message
// is ignored. Each returns 0.
LRESULT NSKelvoToolsPanel::sendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == 106) view_->computeViewShape();
  else if (message == WM_USER) sendUserMessage(wparam, lparam);
  return 0;
}

// Code 101 selects the tool and sends it, 102 only shows it as selected, and 107 treats the value
// as an arrow key. Other codes do nothing.
LRESULT NSKelvoToolsPanel::sendUserMessage(WPARAM code, LPARAM value) {
  const auto id = static_cast<uint32_t>(value);
  if (code == 101) view_->selectGeoToolByID(id, true);
  else if (code == 102) view_->selectGeoToolByID(id, false);
  else if (code == 107) view_->selectGeoToolByArrowKey(static_cast<int>(value));
  return 0;
}

void NSKelvoToolsPanel::redoAllToolsFromMenusStruct() { view_->createToolsAndAttribsBars(); }

// Selects and sends the item of the tool's group button. Nothing happens when the group has no
// record or no button.
void NSKelvoToolsPanel::activeAttribByID(uint32_t tool_id) {
  menu* m = find_tool_menu(static_cast<int16_t>(tool_group(tool_id)));
  if (NSGeoToolsMenu* b = view_->buttonFor(m)) b->doSelect(tool_item(tool_id), true);
}

// Gives -1 when the group has no button, 1 when the button's selected index is the tool's 0-based
// item, and 0 otherwise.
int NSKelvoToolsPanel::getStateByID(uint32_t tool_id) const {
  menu* m = find_tool_menu(static_cast<int16_t>(tool_group(tool_id)));
  NSGeoToolsMenu* b = view_->buttonFor(m);
  if (!b) return -1;
  return b->getSelectedItemIndex() == tool_item(tool_id) - 1 ? 1 : 0;
}

// A record with one icon shows it for every item. Otherwise the item picks a slot of the icon
// list.
QImage NSKelvoToolsPanel::getImageByID(uint32_t tool_id) const {
  menu* m = find_tool_menu(static_cast<int16_t>(tool_group(tool_id)));
  if (!m) return {};
  const tool_icon* icon = tool_icon_from_field(m->single_icon);
  // Slot 0 of a normal toolbox is its face, so item 2 reads icons[2]. In the Trash, item 2 reads
  // icons[1].
  if (!icon && tool_icon_from_field(m->icons)) {
    // The slot is checked against the record: a slot past its entries has no icon.
    const int slot = m->id == kTrashId ? tool_item(tool_id) - 1 : tool_item(tool_id);
    if (slot >= 0 && slot < m->capacity && (slot == 0 || slot <= menu_entry_count(m)))
      icon = tool_icon_from_field(m->icons[slot]);
  }
  if (!icon) return {};
  return tool_icon_image(icon, icon_size(), back_color, light_gray_color, kNoListArrow);
}

// Runs at most one fade: once a fade has finished, later calls return at once. The opacity changes
// by 0.009 every 5 ms, which takes about 112 ticks from one end to the other.
void NSKelvoToolsPanel::startFade(bool fade_in) {
  if (fadeDone_) return;
  fadeAlpha_ = fade_in ? 0 : 1;
  fadeStep_ = fade_in ? 0.009 : -0.009;
  if (!fadeTimer_) {
    fadeTimer_ = new QTimer(this);
    connect(fadeTimer_, &QTimer::timeout, this, [this] { fadeTimerCallBack(); });
  }
  fadeTimer_->start(5);
}

// The opacity is set before the step. The fade stops on the tick after the value leaves 0..1, and
// the value is then pinned to the end it passed.
void NSKelvoToolsPanel::fadeTimerCallBack() {
  setWindowOpacity(fadeAlpha_);
  if (fadeAlpha_ < 0) {
    fadeDone_ = true;
    fadeTimer_->stop();
    fadeAlpha_ = 0;
  } else if (fadeAlpha_ > 1) {
    fadeAlpha_ = 1;
    fadeDone_ = true;
    fadeTimer_->stop();
  } else {
    fadeAlpha_ += fadeStep_;
  }
}

// ==================================================================== view

NSKelvoToolsPanelView::NSKelvoToolsPanelView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolsPaletteView"));
}

// Spans from the origin to the far corner of the primary screen's available area. An area at (0,
// 25) sized 1920 by 1055 gives 1920 by 1080. Without a screen the area is 800 by 600.
QRect NSKelvoToolsPanelView::getDesktopRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  return QRect(0, 0, visible.width() + visible.x(), visible.height() + visible.y());
}

// With 32-pixel icons this is 52 minus twice the layout margin.
int NSKelvoToolsPanelView::getBarHeight() { return 6 - 2 * toolbox_layout.margin + bar_height(); }

// Figure windows start below the top bar. They also start right of the attribute bar when it
// shows, and at x 10 when it does not.
QPoint NSKelvoToolsPanelView::getFigureWindowPosition() {
  NSKelvoToolsPanelView* view = g_panel ? g_panel->view() : nullptr;
  const int x = view && view->sideBarVisible() ? icon_box() + 2 * toolbox_layout.margin : 10;
  return QPoint(x, getBarHeight());
}

// Only moves a window down, keeping its x, when its frame starts above the top bar.
void NSKelvoToolsPanelView::RepositionOfTheWindow(QWidget* window) {
  if (!window) return;
  const int y = getFigureWindowPosition().y();
  if (window->frameGeometry().top() < y) window->move(window->frameGeometry().left(), y);
}

void NSKelvoToolsPanelView::setIconSizeMenuResponder(int (*responder)()) { g_icon_size_responder = responder; }

// The record's view field is the only link from a record to its button.
NSGeoToolsMenu* NSKelvoToolsPanelView::buttonFor(const menu* m) const {
  return m ? static_cast<NSGeoToolsMenu*>(m->view) : nullptr;
}

namespace {
// A button whose record is dropped or freed: hidden, deleted later, and cut
// off from the record first.
void release_button(void* view) {
  // The record is detached first, so the button's destructor does not clear the view field of a
  // record that may be gone by then.
  auto* button = static_cast<NSGeoToolsMenu*>(view);
  button->detachRecord();
  button->hide();
  button->deleteLater();
}

// Clearing the field before release means no later lookup finds a button that is being deleted.
void drop_button(menu* m) {
  if (!m || !m->view) return;
  auto* button = static_cast<NSGeoToolsMenu*>(m->view);
  m->view = nullptr;
  release_button(button);
}
}  // namespace

// Creates a fresh button for every record, then shows and raises the window and starts the
// fade-in. Old buttons are deleted later, and an open list is closed first because its owner is
// about to go.
void NSKelvoToolsPanelView::createToolsAndAttribsBars() {
  NSGeoToolsPullDownController::destroyPullDown();
  const int s = icon_size();
  show_trash_face();
  // The Trash is on the toolbar only while it is configured: off it, its
  // button goes too.
  bool trash_listed = false;
  // The Trash is dropped only when it is missing from tool_menus; when it is listed, the loop
  // below replaces its button.
  for (menu** it = tool_menus; it && *it; ++it) trash_listed |= *it == trash_toolbox;
  if (!trash_listed) drop_button(trash_toolbox);
  int gaps = 0;
  for (menu** it = tool_menus; it && *it; ++it) {
    menu* m = *it;
    drop_button(m);
    // Gaps add up, including the current record's own: with gaps 0, 5 and 0, the second and third
    // buttons both sit 5 pixels right of their pos_a plus the bar height.
    gaps += m->gap;
    auto* b = new NSGeoToolsMenu(this, m, false);
    // Tool buttons are s + 6 square at y 2. Attribute buttons are s + 2 at pos_b, shown only while
    // the side bar is.
    b->setGeometry(m->pos_a + bar_height() + gaps, 2, s + 6, s + 6);
    b->show();
    m->view = b;
  }
  for (int k = 0; attrib_menus[k]; ++k) {
    menu* m = attrib_menus[k];
    drop_button(m);
    auto* b = new NSGeoToolsMenu(this, m, true);
    b->setGeometry(toolbox_layout.margin + 1, m->pos_b, s + 2, s + 2);
    b->setVisible(sideBarVisible_);
    m->view = b;
  }
  computeViewShape();
  update();
  QWidget* w = window();
  // Marks the panel as built; screenParametersChanged checks this before it rebuilds.
  tools_panel_window = kp_hwnd(w);
  w->show();
  w->raise();
  if (g_panel) g_panel->startFade(true);
}

// The old buttons are held by QPointer, and deleteLater keeps them alive through the rebuild, so
// each new button can copy the selection, highlight and colour of the one it replaces.
void NSKelvoToolsPanelView::rebuildBarsKeepingState() {
  std::vector<std::pair<menu*, QPointer<NSGeoToolsMenu>>> kept;
  auto keep = [&kept, this](menu* m) {
    if (NSGeoToolsMenu* b = buttonFor(m)) kept.emplace_back(m, b);
  };
  for (menu** it = tool_menus; it && *it; ++it) keep(*it);
  for (int k = 0; attrib_menus[k]; ++k) keep(attrib_menus[k]);
  const QPointer<NSGeoToolsMenu> last = last_tool_button;
  createToolsAndAttribsBars();
  // The old buttons are only on their way out: they still tell what they
  // showed.
  for (const auto& [record, old] : kept) {
    NSGeoToolsMenu* fresh = buttonFor(record);
    if (!old || !fresh) continue;
    fresh->takeStateOf(*old);
    // last_tool_button moves to the new button so that resetMenu does not point at a deleted one.
    if (old == last) last_tool_button = fresh;
  }
}

// The window always ends at the global origin with the desktop size: the translation cancels the
// available area's top-left.
void NSKelvoToolsPanelView::computeViewShape() {
  const QRect desktop = getDesktopRect();
  QScreen* screen = QGuiApplication::primaryScreen();
  QWidget* w = window();
  w->setGeometry(QRect(screen ? screen->availableGeometry().topLeft() - QPoint(0, 0) : QPoint(), desktop.size())
                     .translated(-(screen ? screen->availableGeometry().x() : 0),
                                 -(screen ? screen->availableGeometry().y() : 0)));
  setGeometry(0, 0, desktop.width(), desktop.height());
  topRect_ = QRect(0, 0, desktop.width(), bar_height());
  sideRect_ = QRect(0, 0, icon_box() + 2 * toolbox_layout.margin, desktop.height());
  viewShape_ = QRegion(topRect_);
  if (sideBarVisible_) viewShape_ = viewShape_.united(sideRect_);
  // Outside the bars the palette is transparent and lets the mouse through.
  w->setMask(viewShape_);
  update();
}

// The kernel's attribute window handle is set only while the bar shows.
void NSKelvoToolsPanelView::setSideBarVisibility(bool visible) {
  sideBarVisible_ = visible;
  attrib_palette_window = visible ? kp_hwnd(this) : nullptr;
  for (int k = 0; attrib_menus[k]; ++k)
    if (NSGeoToolsMenu* b = buttonFor(attrib_menus[k])) b->setVisible(visible);
  computeViewShape();
}

// Keeps the tool buttons a radio group: every one but the given button is turned off.
void NSKelvoToolsPanelView::radioChanged(NSGeoToolsMenu* button) {
  for (menu** it = tool_menus; it && *it; ++it)
    if (NSGeoToolsMenu* b = buttonFor(*it); b && b != button) b->turnOff();
}

// Matches buttons by group id and selects the item's entry in each match.
void NSKelvoToolsPanelView::selectGeoToolByID(uint32_t tool_id, bool send) {
  for (menu** it = tool_menus; it && *it; ++it)
    if (static_cast<uint16_t>((*it)->id) == tool_group(tool_id))
      if (NSGeoToolsMenu* b = buttonFor(*it)) {
        b->doSelect(tool_item(tool_id), send);
        // The kernel made this tool the current one by itself (another
        // window brought to the front chooses the pointer): a list closed
        // without a choice afterwards shows this tool again, not the one
        // the palette sent last.
        if (!send && !config_mode) {
          last_tool_button = b;
          last_tool_item = tool_item(tool_id);
        }
      }
}

// Acts only when a tool button is selected, and closes any open list first.
void NSKelvoToolsPanelView::selectGeoToolByArrowKey(int key) {
  NSGeoToolsPullDownController::destroyPullDown();
  int index = -1;
  for (int i = 0; tool_menus && tool_menus[i]; ++i) {
    NSGeoToolsMenu* b = buttonFor(tool_menus[i]);
    if (b && b->kelvoMenuState() == 1) {
      index = i;
      break;
    }
  }
  if (index < 0) return;
  NSGeoToolsMenu* selected = buttonFor(tool_menus[index]);
  const int c = selected->getSelectedItemIndex();
  switch (key) {
    // Items are 1-based and c is 0-based, so doSelect(c) picks the entry above: c 2 selects item
    // 2, index 1.
    case kKeyUp:
      if (c >= 1) selected->doSelect(c, true);
      break;
    case kKeyDown:
      // With 3 entries and c 1, 3 > 2 holds and item 3, index 2, is selected; from the last entry
      // nothing happens.
      if (menu_entry_count(tool_menus[index]) > c + 1) selected->doSelect(c + 2, true);
      break;
    case kKeyLeft:
      // Item 65535 keeps the neighbour's current entry and only selects and sends it.
      if (index > 0)
        if (NSGeoToolsMenu* b = buttonFor(tool_menus[index - 1])) b->doSelect(65535, true);
      break;
    case kKeyRight:
      if (tool_menus[index + 1])
        if (NSGeoToolsMenu* b = buttonFor(tool_menus[index + 1])) b->doSelect(65535, true);
      break;
    default:
      break;
  }
}

// The responder, when set, answers instead of the pop-up. An answer that is neither item leaves
// the size unchanged.
void NSKelvoToolsPanelView::iconSizeMenu(const QPoint& global) {
  select_tool(0);
  int answer = 0;
  if (g_icon_size_responder) {
    answer = g_icon_size_responder();
  } else {
    KPMenusWrapper* popup = KPMenusWrapper::createPopupMenu();
    const tagPOINT at{global.x(), global.y()};
    popup->seTtheCreatorEvent(&at);
    popup->appendMenu(0, kIconSize16Item, kernel_string(kRowIcons16));
    popup->appendMenu(0, kIconSize32Item, kernel_string(kRowIcons32));
    answer = popup->trackPopUp(at, 4, nullptr, nullptr);
    popup->destroyMenu();
  }
  applyIconSizeChoice(answer);
}

// Acts only on a real change. The size is stored and saved, then the layout and the buttons are
// rebuilt in that order, since the positions depend on the size.
void NSKelvoToolsPanelView::applyIconSizeChoice(int item) {
  int size = 0;
  if (item == kIconSize16Item && icon_size() != 16) size = 16;
  if (item == kIconSize32Item && icon_size() != 32) size = 32;
  if (!size) return;
  set_tools_palette_icon_size(size);
  save_toolbar_icon_size();
  init_toolbox_layout();
  layout_toolboxes();
  createToolsAndAttribsBars();
}

// Dragging across the bars while the button is held: the button under the mouse is shown selected
// without sending. Its list opens when another button's list was open, or, for an attribute
// button, when no list is open but the colour well exists. Otherwise the move goes to the open
// list.
void NSKelvoToolsPanelView::mouseDraggedAt(const QPoint& global) {
  const QPoint local = mapFromGlobal(global);
  NSGeoToolsMenu* owner = open_list_owner();
  auto try_list = [&](menu* const* list, bool attribute) -> bool {
    for (int i = 0; list && list[i]; ++i) {
      NSGeoToolsMenu* b = buttonFor(list[i]);
      if (!b || !b->isVisible() || !b->geometry().contains(local)) continue;
      // Already selected: nothing changes, but the move is consumed here.
      if (b->kelvoMenuState() == 1) return true;
      b->select(false);
      if ((owner && owner != b) || (attribute && !owner && g_color_well)) {
        NSGeoToolsPullDownController::destroyPullDown();
        b->openPopUp();
      }
      return true;
    }
    return false;
  };
  if (try_list(tool_menus, false)) return;
  if (sideBarVisible_ && try_list(attrib_menus, true)) return;
  if (NSGeoToolsPullDownController* open = NSGeoToolsPullDownController::openPullDown()) open->mouseDragged(global);
}

NSGeoToolsMenu* NSKelvoToolsPanelView::toolboxButtonAt(const QPoint& local) const {
  for (int i = 0; tool_menus && tool_menus[i]; ++i)
    if (NSGeoToolsMenu* b = buttonFor(tool_menus[i]); b && b->isVisible() && b->geometry().contains(local)) return b;
  return nullptr;
}

// Starts a configuration-mode drag of a tool button's entry at the 0-based position. It does
// nothing for setting buttons, outside the mode, or for a position past the entries.
void NSKelvoToolsPanelView::goToEdition(NSGeoToolsMenu* button, int position) {
  if (!config_mode || !button || button->isSettingMenu() || !button->kelvoMenu()) return;
  if (position < 0 || position >= menu_entry_count(button->kelvoMenu())) return;
  stop_hold_timer();
  dragging_ = true;
  dropPending_ = false;
  drggingMenu_ = button->kelvoMenu();
  drggingIndex_ = position;
  dragOver_ = nullptr;
  // Application-wide, so a press or release anywhere reaches the drag.
  qApp->installEventFilter(this);
}

// Clears all drag state. The cursor is reset only if a drag was running.
void NSKelvoToolsPanelView::cancelToolDrag() {
  qApp->removeEventFilter(this);
  const bool was = dragging_;
  dragging_ = false;
  dropPending_ = false;
  dragOver_ = nullptr;
  drggingMenu_ = nullptr;
  drggingIndex_ = -1;
  if (was) KPCursor::setCursor(nullptr);
}

// Only one drop is queued per drag; cancelToolDrag clears dropPending_ so that a queued drop it
// outran does nothing.
void NSKelvoToolsPanelView::endDragLater(const QPoint& global) {
  // The drop may rebuild the buttons, one of which may be the receiver of
  // the event being filtered: it runs once that event is done.
  if (dropPending_) return;
  dropPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, global] {
        if (dropPending_) toolDroppedAt(global);
      },
      Qt::QueuedConnection);
}

// Watches events without taking them: every event still reaches its receiver.
bool NSKelvoToolsPanelView::eventFilter(QObject* watched, QEvent* event) {
  // Windows are watched too: a release that no widget takes (the list it
  // began in was closed under the mouse) still reaches its window.
  (void)watched;
  if (!dragging_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A press ends the drag without a drop, unless a drop is already queued.
      if (!dropPending_) cancelToolDrag();
      break;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) endDragLater(mouse->globalPosition().toPoint());
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A move with the left button up means the release was missed, so it counts as a drop.
      if (!(mouse->buttons() & Qt::LeftButton)) endDragLater(mouse->globalPosition().toPoint());
      break;
    }
    default:
      break;
  }
  return false;
}

void NSKelvoToolsPanelView::toolDraggedTo(const QPoint& global) {
  if (!dragging_) return;
  const QPoint local = mapFromGlobal(global);
  if (NSGeoToolsMenu* b = toolboxButtonAt(local)) {
    // Entering a toolbox button opens its list for a precise drop.
    if (b != dragOver_) {
      dragOver_ = b;
      b->select(false);
      b->openPopUp();
    }
    return;
  }
  NSGeoToolsPullDownController* open = NSGeoToolsPullDownController::openPullDown();
  if (open && open->view()->isVisible() && open->view()->frameGeometry().contains(global)) {
    open->mouseDragged(global);
    return;
  }
  dragOver_ = nullptr;
  // Over an empty part of the top bar the cursor shows that a drop makes a new toolbox.
  if (topRect_.contains(local)) KPCursor::setCursorByName("ArrowAdd");
  else KPCursor::setCursor(nullptr);
}

// The drop depends on where it lands. On an open list the tool goes to the cell's position; on a
// toolbox button it goes first in that box; on the rest of the top bar it becomes a new toolbox;
// anywhere else only the list closes.
void NSKelvoToolsPanelView::toolDroppedAt(const QPoint& global) {
  if (!dragging_) return;
  qApp->removeEventFilter(this);
  dropPending_ = false;
  dragging_ = false;
  dragOver_ = nullptr;
  KPCursor::setCursor(nullptr);
  const QPoint local = mapFromGlobal(global);
  NSGeoToolsPullDownController* open = NSGeoToolsPullDownController::openPullDown();
  if (open && open->view()->isVisible() && open->view()->frameGeometry().contains(global)) {
    NSKelvoMenuCell* cell = open->view()->cellAtGlobal(global);
    if (!cell) cell = open->view()->lastMouseIn();
    // The position is the cell's 0-based index, or 0 when no cell is found.
    int position = 0;
    for (size_t k = 0; cell && k < open->cells().size(); ++k)
      if (open->cells()[k].get() == cell) position = static_cast<int>(k);
    // The owner is kept in a QPointer across the close, since closing the list may delete it.
    QPointer<NSGeoToolsMenu> owner = open->getOwner();
    NSGeoToolsPullDownController::destroyPullDown();
    if (owner && !owner->isSettingMenu()) droppedItem(owner, position);
  } else if (NSGeoToolsMenu* b = toolboxButtonAt(local)) {
    NSGeoToolsPullDownController::destroyPullDown();
    droppedItem(b, 0);
  } else if (topRect_.contains(local)) {
    makeToolboxFromDrag();
  } else {
    NSGeoToolsPullDownController::destroyPullDown();
  }
  drggingMenu_ = nullptr;
  drggingIndex_ = -1;
}

namespace {
// The dragged tool's record, when it still lists the tool.
bool dragged_tool(menu* source, int index, menu* const* list) {
  // The source must still be listed and the index inside its entries; a rebuild during the drag
  // can change either.
  bool listed = false;
  for (int i = 0; list && list[i]; ++i) listed |= list[i] == source;
  return listed && index >= 0 && index < menu_entry_count(source);
}
}  // namespace

// Dropping on the source toolbox itself does nothing.
void NSKelvoToolsPanelView::droppedItem(NSGeoToolsMenu* button, int position) {
  menu* target = button ? button->kelvoMenu() : nullptr;
  menu* source = drggingMenu_;
  if (!target || target == source || !dragged_tool(source, drggingIndex_, tool_menus)) return;
  // Slot 0 holds the face, so entry index i is slot i + 1; the insert position is 1-based too.
  void* icon = source->icons[drggingIndex_ + 1];
  const char* name = source->names[drggingIndex_ + 1];
  // The copy goes in first, so a failure leaves the tool where it was.
  if (!add_tool_to_toolbox(target, icon, name, static_cast<int16_t>(position + 1), 0)) return;
  // The record's own name pointer is passed, because remove_tool_menu_item matches names by
  // pointer, not by text.
  remove_tool_menu_item(source, name);
  createToolsAndAttribsBars();
}

// Makes a new toolbox from the dragged tool, just before the Trash. It does nothing when the Trash
// is not listed or is first.
void NSKelvoToolsPanelView::makeToolboxFromDrag() {
  NSGeoToolsPullDownController::destroyPullDown();
  menu* source = drggingMenu_;
  if (!dragged_tool(source, drggingIndex_, tool_menus)) return;
  int trash = 0;
  while (tool_menus[trash] && tool_menus[trash] != trash_toolbox) ++trash;
  if (!tool_menus[trash] || trash == 0) return;
  // The new id follows the toolbox before the Trash: id 7 gives 8.
  const int16_t id = static_cast<int16_t>(tool_menus[trash - 1]->id + 1);
  void* icon = source->icons[drggingIndex_ + 1];
  // Copied, since removing the tool from its source may free the record that holds the name.
  const std::string name = source->names[drggingIndex_ + 1];
  menu* box = new_tool_record(id, icon, name.c_str(), toolbox_layout.margin, toolbox_layout.margin, MENU_TOOLBOX);
  if (!box) return;
  if (!add_tool_to_toolbox(box, icon, name.c_str(), -1, 0)) {
    free_tool_record(&box);
    return;
  }
  remove_tool_menu_item(source, source->names[drggingIndex_ + 1]);
  // The Trash comes off the end, the new toolbox goes on, the Trash after it.
  int n = 0;
  while (tool_menus[n]) ++n;
  if (n > 0 && tool_menus[n - 1] == trash_toolbox) tool_menus[n - 1] = nullptr;
  append_toolbox(box);
  append_toolbox(trash_toolbox);
  // With a 1920-wide desktop and 32-pixel icons the Trash goes to 1920 - 46 - 32 - 10 = 1832.
  trash_toolbox->pos_a = getDesktopRect().width() - bar_height() - icon_size() - 10;
  createToolsAndAttribsBars();
}

// Removes the entry whose name is the same pointer. It gives 1 only when this emptied and freed
// the toolbox; a missing name, the Trash, or a toolbox with entries left gives 0.
int remove_tool_menu_item(menu* m, const char* name) {
  int slot = 1;
  const int last = menu_entry_count(m);
  while (slot <= last && m->names[slot] != name) ++slot;
  if (slot > last) return 0;
  remove_toolbox_tool_at(m, static_cast<int16_t>(slot));
  if (m == trash_toolbox) {
    show_trash_face();
    return 0;
  }
  if (m->names[1]) {
    // The face follows the new first entry.
    set_toolbox_face(m, 1);
    return 0;
  }
  // The emptied toolbox leaves the toolbar, closing its gap.
  int k = 0;
  while (tool_menus && tool_menus[k] && tool_menus[k] != m) ++k;
  if (!tool_menus || !tool_menus[k]) return 0;
  if (menu* next = tool_menus[k + 1]) {
    // The toolboxes after it move left by the distance to the next one, minus five per gap unit of
    // the next: 100 and 150 with no gap move them 50. The Trash keeps its place.
    const int width = static_cast<int16_t>(next->pos_a - m->pos_a) - 5 * next->gap;
    // An inherited gap keeps the space the removed toolbox had before it.
    if (!next->gap && m->gap) next->gap = m->gap;
    for (int i = k + 1; tool_menus[i]; ++i)
      if (tool_menus[i] != trash_toolbox) tool_menus[i]->pos_a -= width;
  }
  // Shifts the list down over the removed toolbox, including its null end.
  for (int i = k; tool_menus[i]; ++i) tool_menus[i] = tool_menus[i + 1];
  rebuild_tools_panel();
  if (current_toolbar_menu == m) current_toolbar_menu = nullptr;
  // The record is freed last, after nothing refers to it.
  free_tool_record(&m);
  return 1;
}

void NSKelvoToolsPanelView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The configuration mode dims the whole view at half opacity before the bars are drawn.
  if (config_mode) p.fillRect(rect(), QColor(0, 0, 0, 128));
  QColor back;
  back.setRgbF(0.828125, 0.8125, 0.77734375, 0.9);
  QColor border;
  border.setRgbF(0.078125, 0.078125, 0.078125, 1.0);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath shape;
  shape.addRegion(viewShape_);
  // The bars are filled slightly translucent (alpha 0.9) and outlined in near-black along the
  // mask's outline.
  p.fillPath(shape.simplified(), back);
  p.setPen(border);
  p.drawPath(shape.simplified().translated(0, 0));
}

// A right click, or a left click with Meta, asks for the icon size. Any other press on the bars
// outside a button closes the list and calls select_tool(0).
void NSKelvoToolsPanelView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton ||
      (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier))) {
    iconSizeMenu(event->globalPosition().toPoint());
    return;
  }
  NSGeoToolsPullDownController::destroyPullDown();
  select_tool(0);
}

// Accepted so the wheel goes no further than the palette.
void NSKelvoToolsPanelView::wheelEvent(QWheelEvent* event) { event->accept(); }

// ================================================================= buttons

NSGeoToolsMenu::NSGeoToolsMenu(QWidget* parent, menu* record, bool setting)
    : QWidget(parent), kelvoMenu_(record), isSettingMenu_(setting) {
  setObjectName(QStringLiteral("toolGroup%1").arg(record ? record->id : 0));
}

// Clears every global and record that may still point here, and closes the list if it belongs to
// this button.
NSGeoToolsMenu::~NSGeoToolsMenu() {
  if (last_tool_button == this) last_tool_button = nullptr;
  if (kelvoMenu_ && kelvoMenu_->view == this) kelvoMenu_->view = nullptr;
  NSGeoToolsPullDownController* c = NSGeoToolsPullDownController::getPullDownMenu();
  if (c->getOwner() == this) c->destroyPullDownMenu();
}

// A colour button is a setting button whose record has no icon list.
bool NSGeoToolsMenu::isColorMenu() const {
  return isSettingMenu_ && kelvoMenu_ && !tool_icon_from_field(kelvoMenu_->icons);
}

void NSGeoToolsMenu::setColor(const QColor& color) {
  color_ = color;
  update();
}

// The Trash shows its face at slot 0 unless a list is open; every other toolbox shows its
// highlighted entry. An out-of-range slot shows no icon.
const tool_icon* NSGeoToolsMenu::shownIcon() const {
  if (!kelvoMenu_) return nullptr;
  if (const tool_icon* single = tool_icon_from_field(kelvoMenu_->single_icon)) return single;
  if (!tool_icon_from_field(kelvoMenu_->icons)) return nullptr;
  int slot;
  if (kelvoMenu_->id == static_cast<int16_t>(kTrashId)) slot = open_list_owner() ? curHighLightet_ + 1 : 0;
  else slot = curHighLightet_ + 1;
  // The slot must be one of the record's entries (the face at 0 included).
  if (slot < 0 || slot >= kelvoMenu_->capacity || (slot > 0 && slot > menu_entry_count(kelvoMenu_))) return nullptr;
  return tool_icon_from_field(kelvoMenu_->icons[slot]);
}

void NSGeoToolsMenu::paintEvent(QPaintEvent*) {
  if (!kelvoMenu_) return;
  QPainter p(this);
  const int s = icon_size();
  // Selected buttons use the back colour and others light grey; the icon is drawn against the same
  // colour.
  const uint32_t background = kelvoMenuState_ == 1 ? back_color : light_gray_color;
  p.fillRect(rect(), word_color(background));
  if (const tool_icon* icon = shownIcon()) {
    QImage image = tool_icon_image(icon, s, back_color, background & 0xFFFFFF,
                                   isSettingMenu_ ? kListArrowRight : kListArrowDown);
    if (isColorMenu()) {
      // The colour of the menu shows in a band along the icon's foot: an
      // overlay tinted with the colour where it is opaque, laid on the icon.
      QImage overlay(image.size(), QImage::Format_ARGB32_Premultiplied);
      overlay.fill(Qt::transparent);
      {
        QPainter band(&overlay);
        // With 32-pixel icons the band is (1, 23, 28, 8); with 16-pixel icons it is (1, 11, 12,
        // 4). Only its opaque pixels take the colour.
        band.fillRect(QRect(1, s - s / 4 - 1, s - 4, s / 4), Qt::black);
      }
      QPainter tint(&image);
      tint.drawImage(0, 0, tinted_image_with_color(overlay, color_));
    }
    p.drawImage(QPoint(2, 2), image);
  }
  // Tool buttons get 2 rings at 32 pixels and 1 at 16; setting buttons get 1 and 0 (31 / 16 and 15
  // / 16). The bevel is raised unless the button is selected.
  draw_bezel(p, QRectF(rect()), (isSettingMenu_ ? s - 1 : s) / 16, kelvoMenuState_ != 1);
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Indices from the old button are clamped to this record's entries, with at least one slot: an
// index of 4 into 3 entries becomes 0. Setting buttons never keep a selected state.
void NSGeoToolsMenu::takeStateOf(const NSGeoToolsMenu& other) {
  const int entries = menu_entry_count(kelvoMenu_);
  auto in_range = [entries](int index) { return index >= 0 && index < std::max(entries, 1) ? index : 0; };
  curSelect_ = in_range(other.curSelect_);
  curHighLightet_ = in_range(other.curHighLightet_);
  kelvoMenuState_ = isSettingMenu_ ? 0 : other.kelvoMenuState_;
  color_ = other.color_;
  update();
}

// Returns whether the button was newly turned on. Only tool buttons enter the radio group. Nothing
// is sent in the configuration mode or without send.
bool NSGeoToolsMenu::select(bool send) {
  bool changed = false;
  if (kelvoMenuState_ != 1) {
    if (!isSettingMenu_) kelvoMenuState_ = 1;
    update();
    if (!isSettingMenu_)
      if (auto* view = qobject_cast<NSKelvoToolsPanelView*>(parentWidget())) view->radioChanged(this);
    changed = true;
  }
  if (!send || config_mode) return changed;
  // The send may rebuild the palette and delete this button; last_tool_button is set again only if
  // the button survived.
  last_tool_button = nullptr;
  const uint32_t id = make_tool_id(static_cast<uint16_t>(kelvoMenu_->id), static_cast<uint16_t>(curSelect_ + 1));
  QPointer<NSGeoToolsMenu> self(this);
  send_tool_action(id, color_word(color_));
  if (!self) return changed;
  last_tool_button = this;
  last_tool_item = curSelect_ + 1;
  return changed;
}

// Items are 1-based. 65535 keeps the current entry and only selects it again.
void NSGeoToolsMenu::doSelect(int item, bool send) {
  if (item != 65535) curSelect_ = item - 1;
  changeState(item);
  select(send);
}

// Repaints only when the highlight actually changes.
void NSGeoToolsMenu::changeState(int item) {
  if (curHighLightet_ != item - 1) {
    update();
    if (item != 65535) curHighLightet_ = item - 1;
  }
}

void NSGeoToolsMenu::turnOff() {
  if (kelvoMenuState_ == 0) return;
  kelvoMenuState_ = 0;
  update();
}

// Shows the last sent tool again without sending it, for a list that closed without a choice.
void NSGeoToolsMenu::resetMenu() {
  if (last_tool_button) last_tool_button->doSelect(last_tool_item, false);
}

// The hold timer's target: the list opens only if the left button is still down and this button is
// selected or is a setting button.
void NSGeoToolsMenu::openPopUpMenu() {
  if (kelvoMenuState_ != 1 && !isSettingMenu_) return;
  if (g_mouse_down) openPopUp();
}

void NSGeoToolsMenu::openPopUp() {
  // A colour button opens the shared well instead of a list. It is placed at this button's right
  // edge and sends each colour change through changeColor.
  if (isColorMenu()) {
    NSGeoToolsPullDownController::createPullDownMenu(this);
    if (!g_color_well) {
      g_color_well = new QColorDialog;
      g_color_well->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
      // A panel beside the figure: a text being edited stays open.
      g_color_well->setWindowFlag(Qt::Tool);
      g_color_well->setWindowFlag(Qt::WindowStaysOnTopHint);
      close_chooser_on_escape(g_color_well);
      choose_shown_colour_on_click(g_color_well);
    }
    // One well serves the pen, fill and text colour menus: its title names
    // what this one sets (the tool's name in the language), so that it is
    // not taken for the Format menu's colour panel, which sets the text
    // colour.
    const int group = kelvoMenu_ ? kelvoMenu_->id : 0;
    // Groups 1001 to 1003 take rows 471 to 473 as their titles.
    if (group >= kPenColorGroup && group <= kPenColorGroup + 2)
      g_color_well->setWindowTitle(kp_qstring(kernel_string(kRowPenColorName + group - kPenColorGroup)));
    // Drops this button's earlier connection so that one change is not handled twice.
    g_color_well->disconnect(this);
    g_color_well->setCurrentColor(color_);
    QObject::connect(g_color_well, &QColorDialog::currentColorChanged, this,
                     [this](const QColor& c) { changeColor(c); });
    g_color_well->move(mapToGlobal(QPoint(width(), 0)));
    g_color_well->show();
    return;
  }
  // A second open for the same owner is ignored.
  if (open_list_owner() == this) return;
  NSGeoToolsPullDownController* c = NSGeoToolsPullDownController::createPullDownMenu(this);
  menu* m = kelvoMenu_;
  // Entry k is offset by three times the record's flag at k + 1, or by nothing when the record has
  // no flags.
  auto offset_of = [m](int k) { return m->item_flags ? 3 * m->item_flags[k + 1] : 0; };
  if (!isSettingMenu_) {
    if (!m->names) return;
    for (int k = 1; m->names[k]; ++k) c->appendPullDownMenu(k, m->names[k], nullptr, offset_of(k));
    // Tool lists drop below the button and setting lists open to its right, both starting at the
    // current entry.
    c->pullDown(mapToGlobal(QPoint(0, height() + toolbox_layout.margin + 3)), curSelect_);
  } else {
    if (!tool_icon_from_field(m->icons)) return;
    for (int k = 1; m->icons[k]; ++k) c->appendPullDownMenu(k, nullptr, tool_icon_from_field(m->icons[k]), offset_of(k));
    c->pullDown(mapToGlobal(QPoint(width() + 5, -1)), curSelect_);
  }
}

// Deletes the shared well; the next colour pop-up makes a new one.
void NSGeoToolsMenu::exitPopup() {
  if (!g_color_well) return;
  g_color_well->disconnect(this);
  g_color_well->hide();
  g_color_well->deleteLater();
  g_color_well = nullptr;
}

// Sends the colour with the button's current tool before showing it on the button.
void NSGeoToolsMenu::changeColor(const QColor& color) {
  const uint32_t id = make_tool_id(static_cast<uint16_t>(kelvoMenu_->id), static_cast<uint16_t>(curSelect_ + 1));
  send_tool_action(id, color_word(color));
  setColor(color);
}

// The right button, or any press with Meta, opens the icon-size choice instead.
void NSGeoToolsMenu::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton || (event->modifiers() & Qt::MetaModifier)) {
    if (auto* view = qobject_cast<NSKelvoToolsPanelView*>(parentWidget()))
      view->iconSizeMenu(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  g_mouse_down = true;
  pressGlobal_ = event->globalPosition().toPoint();
  // Only tool buttons in the configuration mode can start a tool drag.
  dragArmed_ = config_mode && !isSettingMenu_;
  // Setting buttons open their list only when held. A tool button that was not selected yet is
  // selected without sending, and its list also waits for the hold.
  if (isSettingMenu_) {
    NSGeoToolsPullDownController::destroyPullDown();
    start_hold_timer(this);
    return;
  }
  if (select(false)) {
    start_hold_timer(this);
    return;
  }
  // The selected toolbox: a click opens its list, a second one closes it.
  if (open_list_owner() != this) openPopUp();
  else NSGeoToolsPullDownController::destroyPullDown();
}

// On release the button either drops the dragged tool, lets the open list take the release, or
// sends the selection when no list stays open. Colour buttons never send here.
void NSGeoToolsMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  g_mouse_down = false;
  dragArmed_ = false;
  const QPoint global = event->globalPosition().toPoint();
  auto* view = qobject_cast<NSKelvoToolsPanelView*>(parentWidget());
  if (view && view->toolDragActive()) {
    // The drop may rebuild the palette: this button is then on its way out.
    view->toolDroppedAt(global);
    return;
  }
  NSGeoToolsPullDownController* open = NSGeoToolsPullDownController::openPullDown();
  if (open && open->view()->isVisible() && open->view()->frameGeometry().contains(global)) {
    open->mouseUp(global);
    return;
  }
  // Released away from the bars (over a figure, say): the list takes the
  // release, as a menu released away from it does, and closes. The
  // palette's window covers the desktop, but only its bars are the palette.
  const bool on_bars = view && view->viewShape().contains(view->mapFromGlobal(global));
  if (open && !on_bars) open->mouseUp(global);
  if (!NSGeoToolsPullDownController::openPullDown() && !isColorMenu()) select(true);
}

void NSGeoToolsMenu::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  auto* view = qobject_cast<NSKelvoToolsPanelView*>(parentWidget());
  if (!view) return;
  const QPoint global = event->globalPosition().toPoint();
  if (view->toolDragActive()) {
    view->toolDraggedTo(global);
    return;
  }
  // In the configuration mode moving off the press drags the shown tool,
  // unless the mouse went into this button's own list (a press there
  // drags the item under it).
  NSGeoToolsPullDownController* open = NSGeoToolsPullDownController::openPullDown();
  const bool in_own_list = open && open->getOwner() == this && open->view()->frameGeometry().contains(global);
  // The drag starts once the press has moved the system's drag distance, measured as a Manhattan
  // length.
  if (dragArmed_ && config_mode && !in_own_list &&
      (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
    dragArmed_ = false;
    if (open && open->getOwner() == this) NSGeoToolsPullDownController::destroyPullDown();
    view->goToEdition(this, curSelect_);
    view->toolDraggedTo(global);
    return;
  }
  view->mouseDraggedAt(global);
}

// While a tool list is open, entering another tool button moves the open list to that button.
// Setting buttons neither take nor give it.
void NSGeoToolsMenu::enterEvent(QEnterEvent*) {
  NSGeoToolsMenu* owner = open_list_owner();
  if (owner && owner != this && !isSettingMenu_ && !owner->isSettingMenu()) {
    select(false);
    openPopUp();
  }
}

// ========================================================== kernel entries

void set_attrib_menu_value(int16_t index, uint32_t value) {
  // Indices 0 to 2 are colour buttons and take a 0xRRGGBB word; higher ones take a 1-based item
  // and select it without sending. Any index out of range or without a button is ignored.
  if (index < 0 || index >= kAttributeMenuCount || !attrib_menus[index]) return;
  NSGeoToolsMenu* b = static_cast<NSGeoToolsMenu*>(attrib_menus[index]->view);
  if (!b) return;
  if (index > 2) b->doSelect(static_cast<int>(value), false);
  else b->setColor(word_color(value));
}

// Copies the current pen, fill and text colours onto the three colour buttons, dropping the top
// byte.
void show_tool_colors() {
  const default_attr* a = current_attrs;
  if (!a) return;
  const uint32_t colors[3] = {a->settings.Color, a->settings.FillColor, a->text_color};
  for (int16_t k = 0; k < 3; ++k)
    if (attrib_menus[k] && attrib_menus[k]->view)
      static_cast<NSGeoToolsMenu*>(attrib_menus[k]->view)->setColor(word_color(colors[k] & 0xFFFFFF));
}

void save_toolbar_icon_size() {
  // Any size other than 16 is saved as 32x32.
  KPPreferencesWrapper::SetUserDefault("Toolbar Icon Size", icon_size() == 16 ? "16x16" : "32x32", nullptr);
}

// Copies raw icon bytes into the kernel's attribute icon table, overwriting it in place.
void install_tool_icons() {
  set_toolbar_row_icons();
  auto bytes = [](const tool_icon* icon) { return reinterpret_cast<const uint8_t*>(icon); };
  for (int i = 0; i < kAttributeIconCount; ++i)
    std::memcpy(attribute_icon_table[i], bytes(attribute_tool_icon(i)), sizeof(tool_icon));
}

namespace {
// The icons the attribute records and the Trash carry in the kernel's own
// slots, once the records exist.
void install_record_icons() {
  // Overwrites in place the icon storage the kernel already allocated for these records; slots
  // that are missing are skipped.
  const char* colour_faces[3] = {"Pen Colour Menu", "Fill Colour Menu", "Text Colour Menu"};
  for (int k = 0; k < 3 && attrib_menus[k]; ++k)
    if (attrib_menus[k]->single_icon && tool_icon_from_field(attrib_menus[k]->single_icon))
      std::memcpy(attrib_menus[k]->single_icon, builtin_tool_icon(colour_faces[k]), sizeof(tool_icon));
  if (menu* size = attrib_menus[3]; size && tool_icon_from_field(size->icons)) {
    const char* faces[2] = {"Smaller Text", "Larger Text"};
    for (int k = 1; k <= 2 && size->icons[k]; ++k) std::memcpy(size->icons[k], builtin_tool_icon(faces[k - 1]), sizeof(tool_icon));
    // Slot 0 gets the smaller face only when it is a slot of its own; when it shares icons[1],
    // that slot was already written.
    if (size->icons[0] && size->icons[0] != size->icons[1])
      std::memcpy(size->icons[0], builtin_tool_icon(faces[0]), sizeof(tool_icon));
  }
}
}  // namespace

// The order matters: icons, then records, then their icons, then the services and hooks, and only
// then the panel. The final call selects the pointer tool without sending it.
void start_tools_palette() {
  install_tool_icons();
  if (!tool_menus) build_all_toolboxes();
  install_record_icons();
  install_tool_menu_services();
  install_toolbox_view_release(&release_button);
  ToolsPaletteHooks hooks;
  hooks.do_select = [](void* button, int item, bool send) { static_cast<NSGeoToolsMenu*>(button)->doSelect(item, send); };
  hooks.set_attrib_menu_value = &set_attrib_menu_value;
  hooks.redo_all_tools = [] { NSKelvoToolsPanel::sharedPanel()->redoAllToolsFromMenusStruct(); };
  hooks.update_color_palette_panel = [] { show_color_palette(nullptr); };
  hooks.show_attribute_bar = [](bool shown) {
    NSKelvoToolsPanel::sharedPanel()->view()->setSideBarVisibility(shown);
    // The palette grown by its attribute bar keeps the figure windows below it.
    if (shown) KPDocument::repositionDocs();
  };
  install_tools_palette_hooks(hooks);
  install_color_palette_services();
  NSKelvoToolsPanel* panel = NSKelvoToolsPanel::sharedPanel();
  panel->view()->setSideBarVisibility(true);
  panel->redoAllToolsFromMenusStruct();
  panel->sendUserMessage(102, static_cast<LPARAM>(kPointerTool));
}

void stop_tools_palette() {
  // The panels that show the toolboxes go before the records they show.
  NSToolsWindowController::destroy();
  NSShowPalette::destroy();
  NSGeoToolsPullDownController::destroyPullDown();
  delete g_panel;
  // Runs the pending deletions now, so that buttons and the well released earlier are gone before
  // the records are freed.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  free_all_toolboxes();
  free_attribute_menus();
  free_tool_record(&trash_toolbox);
}
