/*
 * Connects the geometry kernel's callback tables to the Qt shell: window, tool, designation, drag,
 * object-event, filter, cursor, main-command and file services. Each fill_ function sets the slots
 * of one table to shell functions or lambdas. Some tables are edited in place through the
 * reference the kernel returns. The window table is copied and then installed. The filter and
 * cursor tables start empty and are installed. Most lambdas look up the current figure view,
 * window, document or text editor only when the kernel calls them, and they return early or give a
 * neutral value when none exists. install_kernel_services runs every filler once.
 */
#include "app/shell/kernel_wiring.h"

#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "app/kernel_iface/kel_event_record.h"
#include "app/macros/macro_def_window.h"
#include "app/document/kp_document.h"
#include "app/panels/about_panel.h"
#include "app/panels/ambig_menu.h"
#include "app/panels/anim_panel.h"
#include "app/panels/calculator_panel.h"
#include "app/panels/color_palette_panel.h"
#include "app/panels/tool_menu_services.h"
#include "app/prefs/preferences_window.h"
#include "app/shell/application.h"
#include "app/shell/figure_window.h"
#include "app/view/kp_figure_view.h"
#include "kernel/exchange/ti9x_export.h"
#include "kernel/exchange/ti9x_import.h"
#include "kernel/exchange/ti_probe.h"
#include "kernel/files/text_family.h"
#include "kernel/measure/calculator.h"
#include "kernel/conics/conic_tangents.h"
#include "kernel/exchange/ti83_export.h"
#include "kernel/files/clipboard.h"
#include "kernel/files/file_dialogs.h"
#include "kernel/files/file_services.h"
#include "kernel/files/session_print.h"
#include "kernel/files/work_session.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_dialog.h"
#include "kernel/measure/plane_routines.h"
#include "kernel/model/figure.h"
#include "kernel/model/undo.h"
#include "kernel/prefs/preferences.h"
#include "kernel/objects/locus_type.h"
#include "kernel/render/display_device.h"
#include "kernel/render/drawing_passes.h"
#include "kernel/render/object_colors.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/text/labels.h"
#include "kernel/text/text_drawing.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/cursors.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/designation_filters.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/handler_helpers.h"
#include "kernel/tools/number_in_text.h"
#include "kernel/tools/pick.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/redefine_tool.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_handler.h"
#include "app/panels/tools_palette.h"
#include "app/panels/tools_pull_down.h"
#include "app/panels/figure_description_drawer.h"
#include "app/panels/replay_panel.h"
#include "app/panels/small_dialogs.h"
#include "kernel/window/replay.h"
#include "kernel/tools/tool_state.h"
#include <QApplication>
#include <QKeyEvent>
#include "kernel/prefs/default_attrs.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/apply_attributes.h"
#include "kernel/window/figure_events.h"
#include "kernel/window/object_events.h"
#include "kernel/window/main_commands.h"
#include "kernel/window/window_hooks.h"
#include "kernel/model/deletion.h"
#include "kernel/model/table.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_editing.h"
#include "kernel/render/colors.h"
#include "platform/ns_kelvo_text_view.h"
#include "platform/kelvo_wrap_machine.h"
#include "platform/kp_cursor.h"
#include "platform/kp_qt_bridge.h"

namespace {

// Turns the global current_figure_view handle into its view object; it gives whatever
// figure_view_of returns, so callers must handle null when no figure is open.
KPFigureView* current_view() { return figure_view_of(current_figure_view); }

// Gives the text editor only while it is shown. A hidden editor counts as none, so the selection
// and length hooks below report no editor (false, -1).
NSKelvoTextEditor* open_editor() {
  auto* editor = dynamic_cast<NSKelvoTextEditor*>(kp_qobject(text_edit_window));
  return editor && !editor->isHidden() ? editor : nullptr;
}

// Each editor op turns the handle back into an NSKelvoTextEditor and does nothing if it is not
// one. The editor op gives null when there is no current view or the view has no editor.
void install_text_editor() {
  TextEditorOps ops;
  ops.editor = []() -> HWND {
    KPFigureView* view = current_view();
    return view && view->textEditor() ? kp_hwnd(view->textEditor()) : nullptr;
  };
  ops.enter_object_edit = [](HWND editor, object* obj) {
    if (auto* e = dynamic_cast<NSKelvoTextEditor*>(kp_qobject(editor))) e->enterObjectEdit(obj);
  };
  ops.text_to_object = [](HWND editor, bool keep) {
    if (auto* e = dynamic_cast<NSKelvoTextEditor*>(kp_qobject(editor))) e->textToObject(keep);
  };
  ops.show = [](HWND editor, bool show) {
    if (auto* e = dynamic_cast<NSKelvoTextEditor*>(kp_qobject(editor))) e->kelvoShowWindow(show);
  };
  install_text_editor_ops(ops);
}

// Window pixels of the current view to figure coordinates, and back.
void view_to_figure(double* x, double* y) {
  KPFigureView* view = current_view();
  if (!view) return;
  // The view maps only integer points, so the fraction cut off by the cast is added back after
  // mapping. For example, x = 10.75 maps 10 and then adds 0.75. The cast truncates toward zero, so
  // -3.25 splits into -3 and -0.25, and the sum still restores the value.
  tagPOINT p{static_cast<int32_t>(*x), static_cast<int32_t>(*y)};
  const double fx = *x - p.x;
  const double fy = *y - p.y;
  view->globalToLocalDDM(&p);
  *x = p.x + fx;
  *y = p.y + fy;
}

// The same split-and-restore as view_to_figure, in the other direction; the drag table uses it as
// its figure_to_window.
void figure_to_view(double* x, double* y) {
  KPFigureView* view = current_view();
  if (!view) return;
  tagPOINT p{static_cast<int32_t>(*x), static_cast<int32_t>(*y)};
  const double fx = *x - p.x;
  const double fy = *y - p.y;
  view->localToGlobalDDM(&p);
  *x = p.x + fx;
  *y = p.y + fy;
}

// Draws the current figure's selection marks when a figure exists, then always draws the selection
// rectangle. advance is passed through: the blink hook uses 1 and the plain draw hook uses 0.
void draw_selection_marks(uint8_t advance) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (fig) draw_selected_list(fig->selection, advance, 1);
  draw_selection_rect();
}

// Accepts either a figure window's handle or its view's handle and gives the figure window; any
// other handle gives null.
KPFigureWindow* figure_window_of(HWND window) {
  QObject* o = kp_qobject(window);
  if (auto* w = dynamic_cast<KPFigureWindow*>(o)) return w;
  if (auto* v = dynamic_cast<KPFigureView*>(o)) return dynamic_cast<KPFigureWindow*>(v->window());
  return nullptr;
}

// The figure window that holds the current view, or null when there is no view or its top-level
// window is not a figure window.
KPFigureWindow* current_figure_window() {
  KPFigureView* view = current_view();
  return view ? dynamic_cast<KPFigureWindow*>(view->window()) : nullptr;
}

// Works on a copy of the kernel's table and installs it at the end, so any slot this function does
// not set keeps what the kernel put there.
void fill_window_services() {
  // The kernel's own subsystems have filled their slots (the calculator's
  // evaluation) at registration: they are kept.
  window_hooks h = window_services();
  // The trace layer of the current figure: made when an object is marked
  // for tracing, dropped when none is left and when the sheet scrolls.
  h.create_static_display = [] { create_trace_display(KPGeoDocument::currentInfo()); };
  h.free_static_display = [] { free_trace_display(KPGeoDocument::currentInfo()); };
  h.replay_running = [] { return ::replay_running != 0; };
  h.is_figure_description_visible = [](HWND window) {
    KPFigureWindow* w = figure_window_of(window);
    return w && w->getFigureDescDataSource()->visible();
  };
  h.figure_description_select_object = [] {
    KPFigureWindow* w = current_figure_window();
    kelvo_win_info* fig = KPGeoDocument::currentInfo();
    // Acts only while the description drawer is shown, no saved selection is pending, and exactly
    // one object is selected. refresh(false) rebuilds the lines first, so lineOfObject can find
    // that object.
    if (!w || !fig || !w->getFigureDescDataSource()->visible() || !has_no_saved_selection()) return;
    if (objlist_count(fig->selection) != 1) return;
    NSFigureDescDataSource* source = w->getFigureDescDataSource();
    source->refresh(false);
    w->figureDescriptionSelectLine(source->lineOfObject(fig->selection->items[0]));
  };
  // Only codes 38 and 40 are forwarded, as an Up or Down key press to the description list. Other
  // keys, or a hidden drawer, are ignored.
  h.send_description_list = [](UINT, WPARAM key) {
    KPFigureWindow* w = current_figure_window();
    if (!w || !w->getFigureDescDataSource()->visible()) return;
    const int k = key == 38 ? Qt::Key_Up : key == 40 ? Qt::Key_Down : 0;  // the kernel's arrow-key codes
    if (!k) return;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w->getFigureDescDataView(), &press);
  };
  h.reset_palette_selections = &reset_palette_selections;
  h.place_description_panel = [](HWND) {
    // The drawer sits in the window's layout beside the view, 270 pixels
    // wide: it follows the window without being placed.
  };
  h.redefinition_waiting = redefinition_waiting;
  h.cancel_last_selection = [](int erase, int remove) {
    cancel_last_selection(static_cast<uint8_t>(erase), static_cast<uint8_t>(remove));
  };
  h.delete_objects = [](object** list) {
    // A null list goes to delete_objects unchanged.
    if (!list) {
      delete_objects(nullptr);
      return;
    }
    // Each deletion may take later entries along: delete only those still
    // in the figure.
    std::vector<object*> wanted;
    // The list ends at its first null entry; it is copied before anything is deleted.
    for (object** o = list; *o; ++o) wanted.push_back(*o);
    for (object* o : wanted) {
      // The figure is read again on each pass, and an entry is deleted only if it is still found
      // by walking the figure's object chain from first. An object taken along by an earlier
      // deletion is therefore not passed again.
      kelvo_win_info* fig = KPGeoDocument::currentInfo();
      for (object* live = fig ? fig->first : nullptr; live; live = live->next)
        if (live == o) {
          delete_objects(o);
          break;
        }
    }
  };
  // The drag and manipulation hooks below read or write the shell's globals pointer_drag_started,
  // drag_object and drag_kind directly.
  h.drag_armed = [] { return pointer_drag_started != 0; };
  h.dispatch_object_event = [](kel_EventRecord* event, object* obj) {
    return static_cast<int16_t>(dispatch_object_event(event, obj));
  };
  h.handle_manipulation_event = [](kel_EventRecord* event) { handle_manipulation_event(event, drag_object); };
  h.set_drag_kind = [](int kind) { drag_kind = static_cast<int16_t>(kind); };
  h.recompute_marked_objects = &recompute_marked_objects;
  h.start_spring_animation = &start_spring_animation;
  h.tools_window = [] { return tools_panel_window; };
  // Messages are dropped when there is no tools panel window.
  h.post_tools_palette = [](UINT message, WPARAM wparam, LPARAM lparam) {
    if (tools_panel_window) NSKelvoWrapMachine::cwmPostMessage(tools_panel_window, message, wparam, lparam);
  };
  h.open_pull_down = [] { return open_pull_down; };
  // Gives 0 when no pull-down list is open; otherwise it takes the list's current entry.
  h.take_pull_down_entry = []() -> uint32_t {
    NSGeoToolsPullDownController* list = NSGeoToolsPullDownController::openPullDown();
    return list ? list->takeCurrentEntry() : 0;
  };
  h.resume_figure_undo = &resume_figure_undo;
  // The window whose focus a press in a figure borrows and gives back on
  // release: only a panel being typed into (the calculator's formula) gets
  // it back, so that a click picks an object for it and typing goes on. A
  // figure window, or a panel of buttons, lends nothing: the press makes
  // the figure's own window active.
  h.focus_window = []() -> HWND {
    QWidget* active = QApplication::activeWindow();
    // No active window, or a figure window being active, gives null.
    if (!active || dynamic_cast<KPFigureWindow*>(active)) return nullptr;
    QWidget* typing = active->focusWidget();
    // Only line, rich-text and plain-text edit widgets count as typing; any other focused widget
    // gives null.
    const bool text_field = qobject_cast<QLineEdit*>(typing) || qobject_cast<QTextEdit*>(typing) ||
                            qobject_cast<QPlainTextEdit*>(typing);
    return text_field ? kp_hwnd(active) : nullptr;
  };
  h.palette_reorganising = [] { return config_mode != 0; };
  h.apply_macro = [](uint16_t method, int mode) {
    apply_macro(static_cast<int16_t>(method), static_cast<uint8_t>(mode));
  };
  h.prepare_macro_application = [] { prepare_macro_application(); };
  h.bind_macro_classes = &bind_macro_classes;
  h.session_record_action = &session_record_action;
  h.regenerate_text_object = [](object* obj, uint32_t character) {
    // The key goes to the label of the object, which becomes the active
    // text. A label holds Mac Roman bytes, as its file does: a character
    // goes in as its byte there, one Mac Roman lacks as '?' with the label's
    // rich text keeping it. The codes the view gives function keys (0xF700
    // on) are no characters.
    kelvo_win_info* fig = KPGeoDocument::currentInfo();
    if (!fig || !obj) return;
    // The object becomes the active text before the function-key check, so even a dropped key
    // still moves the active text to it.
    fig->cur_text = obj;
    if (character >= 0xF700 && character < 0xF800) return;
    type_character_into_label(character);
  };
  // Sets both regen_pending and needs_regen, whereas regenerate_rich_text below sets only
  // regen_pending. Refresh runs only when the text handle ops provide one.
  h.update_object_text_record = [](object* obj) {
    if (!obj || !obj->te) return;
    // A table draws its cells from its record as they are, in the frame
    // the user gave it: no text view to refresh, no frame to fit.
    if (obj->otype && obj->otype->id == TYPE_TABLE) return;
    obj->te->regen_pending = 1;
    obj->te->needs_regen = 1;
    if (text_handle_ops().refresh) text_handle_ops().refresh(obj, true);
  };
  h.has_displayed_text = &has_displayed_text;
  h.selected_number_in_active_text = &selected_number_in_active_text;
  h.is_current_text_tool_target = &is_current_text_tool_target;
  h.has_label_text = &object_has_label_text;
  // Fills a two-int range through the editor's kEditorGetSelection message. Each out pointer is
  // optional. When no editor is open it gives false and leaves the outputs untouched.
  h.text_editor_selection = [](int32_t* start, int32_t* end, int32_t* length) {
    NSKelvoTextEditor* editor = open_editor();
    if (!editor) return false;
    int32_t range[2] = {0, 0};
    editor->sendMessage(kEditorGetSelection, 0, reinterpret_cast<LPARAM>(range));
    if (start) *start = range[0];
    if (end) *end = range[1];
    if (length) *length = editor->stringLength();
    return true;
  };
  // Gives the editor's window handle only while open_editor finds it shown.
  h.text_editor_window = []() -> HWND { return open_editor() ? text_edit_window : nullptr; };
  h.conic_bounding_rect = &conic_bounding_rect;
  h.arc_bounding_rect = &arc_bounding_rect;
  h.is_value_object = &value_object_check;
  // Maps the integer point in place, without keeping any fraction, unlike view_to_figure. Without
  // a current view the point is left as it is.
  h.window_to_figure = [](tagPOINT* point) {
    if (KPFigureView* view = current_view()) view->globalToLocalDDM(point);
  };
  // Handles that figure_view_of does not resolve to a view leave bounds untouched or give null, in
  // this hook and in the two that follow.
  h.view_int_bounds = [](HWND window, tagRECT* bounds) {
    if (KPFigureView* view = figure_view_of(window)) view->intBounds(bounds);
  };
  h.window_figure = [](HWND window) -> kelvo_win_info* {
    KPFigureView* view = figure_view_of(window);
    return view ? view->info() : nullptr;
  };
  h.window_display_device = [](HWND window) -> DisplayDevice* {
    KPFigureView* view = figure_view_of(window);
    return view ? view->getDisplayDevice() : nullptr;
  };
  install_window_services(h);
}

// Edits the kernel's tool table in place. It also sets shell entries that lie outside the table:
// the replay construction panel runner, the animation panel and the calculator panel opener.
void fill_tool_services() {
  tool_hooks& h = tool_services();
  h.start_replay_construction = &start_replay_construction;
  run_replay_construction_panel = &run_replay_construction_panel_qt;
  install_anim_panel();
  set_calculator_panel_opener(open_calculator_panel);
  h.copy_to_clipboard = [](int) { copy_to_clipboard(); };
  h.cut_selection_command = &cut_selection_command;
  h.paste_from_clipboard = &paste_from_clipboard;
  h.define_macro = &define_macro;
  h.macro_asks_save = &macro_asks_save;
  // The second argument is ignored; copy_static_display runs after every redraw.
  h.redraw_figure = [](int mode, int) {
    redraw_figure(static_cast<uint8_t>(mode));
    copy_static_display();
  };
  // The hint beside the cursor belonged to the tool that ends: it goes
  // from the view at once, not at the next move.
  h.designation_tool_changed = [] {
    draw_designation_text(nullptr, tagPOINT{}, 0);
    flush_moving_display(2);
  };
  h.objects_being_moved = [] { return manipulating != 0; };
  h.check_figure_timer = [] {
    if (KPFigureView* view = current_view()) view->CheckFigureTimer();
  };
  // True only when a current view exists and it has a display device.
  h.view_has_display_device = [] {
    KPFigureView* view = current_view();
    return view && view->getDisplayDevice();
  };
  h.clear_pick_marks = &clear_pick_marks;
  h.close_pending_popup = &ambig_popup_close_open;
  // The figure window takes the keys again; the calculator panel floats
  // above it as before.
  h.bring_main_window_to_front = [] {
    if (KPFigureWindow* window = KPDocument::currentWindow()) {
      window->raise();
      window->activateWindow();
    }
    if (KPCalculatorPanel* panel = calculator_panel(); panel && panel->isVisible()) panel->raise();
  };
  h.delete_empty_text_objects = &delete_empty_text_objects;
  h.switch_text_edit_object = [](object* obj) { ::switch_text_edit_object(obj); };
  // Gives false when there is no text editor window; otherwise it sends the message and gives
  // true, whatever the editor answers.
  h.send_text_editor = [](UINT message, WPARAM wparam, LPARAM lparam) {
    if (!text_edit_window) return false;
    NSKelvoWrapMachine::sendMessage(text_edit_window, message, wparam, lparam);
    return true;
  };
  h.change_text_color = [](uint32_t color) {
    // Does nothing unless the editor is shown. 0xFEFEFE replaces the colour only when it equals
    // back_color exactly.
    NSKelvoTextEditor* editor = open_editor();
    // A text in the background's colour would vanish.
    if (editor) editor->changeTextColor(color == back_color ? 0xFEFEFE : color, 0, 0);
  };
  h.hide_pending_button_targets = &hide_pending_button_targets;
  h.pop_tool_argument_state = &pop_tool_argument_state;
  h.resolve_text_reference = &resolve_text_reference;
  h.save_file_as_dialog = [](int kind, construct_class* cls) {
    save_file_as_dialog(kp_current_figure_window(), kind, cls);
  };
  h.display_tool_name = [](const char* name) {
    // The tool is the program's, not one window's: every window names it,
    // so that none behind keeps a name the language no longer gives.
    for (KPDocument* doc : KPDocument::liveDocuments())
      if (KPFigureWindow* window = doc->figureWindow()) window->setToolNameFieldContent(kp_qstring(name ? name : ""));
  };
  h.show_help_page = [](const char* text, const char* page) {
    // Every figure window shows the page; its field shows only while the
    // tools help is on.
    for (KPDocument* doc : KPDocument::liveDocuments())
      if (KPFigureWindow* window = doc->figureWindow()) window->showHelpPage(kp_qstring(text ? text : ""), page);
  };
  // The attribute pop-ups show the record of the chosen tool; the attribute
  // mask follows the menus the colour palette shows.
  h.load_attrs_into_menus = &load_attrs_into_menus;
  h.apply_attributes_to_selection = &apply_attributes_to_selection;
  h.apply_style_change = &apply_style_change;
  attribute_menu_ops menus;
  menus.show = [](int menu, uint32_t value) { set_attrib_menu_value(static_cast<int16_t>(menu), value); };
  // The index is bounds-checked against kAttributeMenuCount before attrib_menu_shown is read, so
  // an out-of-range menu reports inactive.
  menus.active = [](int menu) { return menu >= 0 && menu < kAttributeMenuCount && attrib_menu_shown[menu] != 0; };
  install_attribute_menu_ops(menus);
}

// Edits the kernel's designation table in place; most slots read shell globals such as
// moving_display, selection_rect_shown, mouse_tracking and manipulating.
void fill_designation_services() {
  designation_services& h = designation_hooks();
  h.has_display_device = [] { return moving_display != nullptr; };
  h.blink_selection = [] {
    // When blink_selection_marks gives false nothing is drawn and the hook gives false; otherwise
    // the marks are drawn with advance 1.
    if (!blink_selection_marks()) return false;
    draw_selection_marks(1);
    return true;
  };
  h.draw_selection_marks = [] { draw_selection_marks(0); };
  h.selection_marks_shown = [] { return selection_rect_shown != 0; };
  h.button_down = [] { return mouse_tracking != 0; };
  h.drag_in_progress = [] { return manipulating != 0; };
  h.object_would_move = &object_would_move;
  h.mouse_speed_below = &is_mouse_speed_below;
  h.refresh_moving_layer = &refresh_moving_layer;
  h.show_cursor = [](int id) { KPCursor::setCursorByID(id); };
  h.setup_tool = &setup_current_tool;
  // The click is kept in window pixels; its readers want figure coordinates.
  h.saved_click = [](tagPOINT* p) {
    get_saved_mouse_point(p);
    if (KPFigureView* view = current_view()) view->globalToLocalDDM(p);
    // Gives true even when there is no view; the point then stays in window pixels.
    return true;
  };
  h.circle_of_point = &circle_of_point;
  h.table_hit_cell = [](const tagPOINT* p, object* table, uint16_t* row, uint16_t* column) {
    // A null table passes a null record to table_hit_cell.
    table_hit_cell(p, table ? table->te : nullptr, row, column);
  };
  h.popup_tracking = [] { return popup_tracking != 0; };
  h.locus_is_valid = [](object* locus) { return locus_is_valid(locus); };
}

// Edits the kernel's drag table in place.
void fill_drag_services() {
  drag_services& h = drag_hooks();
  h.selection_contains_item = &selection_contains_item;
  h.figure_to_window = &figure_to_view;
  h.link_number_to_text = &link_number_to_text;
  h.selected_number_in_active_text = [] { return selected_number_in_active_text(nullptr); };
  h.selection_rect_shown = [] { return selection_rect_shown != 0; };
  // Moves only the stored rectangle; nothing is redrawn here.
  h.shift_selection_rect = [](int32_t dx, int32_t dy) {
    selection_rect.left += dx;
    selection_rect.right += dx;
    selection_rect.top += dy;
    selection_rect.bottom += dy;
  };
}

// Edits the kernel's object-event table in place; window_to_figure here keeps fractions through
// view_to_figure.
void fill_object_event_services() {
  object_event_services& h = object_event_hooks();
  h.window_to_figure = &view_to_figure;
  h.link_number_to_text = &link_number_to_text;
  h.is_labelable_object = [](object* obj) { return is_labelable_object(obj); };
  h.place_object_label = [](object* obj) { place_object_label(obj, 1); };
  h.selected_number_in_active_text = [] { return selected_number_in_active_text(nullptr); };
  h.table_hit_cell = [](object* table, double x, double y, int16_t* row, int16_t* column) {
    // floor, not truncation, so a point just left of or above zero goes to -1. For example, -0.5
    // becomes -1, where a cast would give 0.
    const tagPOINT p{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
    uint16_t r = 0, c = 0;
    // Row and column start at 0 and are narrowed from 16-bit unsigned to signed after the lookup.
    table_hit_cell(&p, table ? table->te : nullptr, &r, &c);
    *row = static_cast<int16_t>(r);
    *column = static_cast<int16_t>(c);
  };
  h.regenerate_rich_text = [](object* obj) {
    if (!obj || !obj->te) return;
    obj->te->regen_pending = 1;
    if (text_handle_ops().refresh) text_handle_ops().refresh(obj, true);
  };
  h.locus_change_nb_points = [](object* locus, bool more) {
    // more passes 1; otherwise 65535 is passed.
    return locus_change_nb_points(locus, more ? uint16_t{1} : uint16_t{65535});
  };
}

// Built from an empty table, so every slot it does not set stays at its default when installed.
void fill_filter_services() {
  filter_services f;
  f.effective_color = &object_effective_color;
  f.is_text_like = &is_text_like_object;
  f.locus_is_valid = &locus_is_valid;
  install_filter_services(f);
}

void fill_cursor_environment() {
  cursor_environment env;
  // Gives false with no view or no output. Otherwise it reports the cursor in view-local pixels
  // and the whole view as the frame from (0, 0), with no auxiliary window and no help area.
  env.figure_window_mouse = [](figure_window_mouse* out) {
    KPFigureView* view = current_view();
    if (!view || !out) return false;
    const QPoint p = view->mapFromGlobal(QCursor::pos());
    out->in_aux_window = false;
    out->mouse = tagPOINT{p.x(), p.y()};
    out->frame = tagRECT{0, 0, view->width(), view->height()};
    out->help_shown = false;
    out->help_height = 0;
    return true;
  };
  env.in_link_text_field = &NSLinkTextField::inside;
  env.splash_visible = &splash_on_show;
  install_cursor_environment(env);
}

// Edits the kernel's main-command table in place, and also fills slots of the session and
// session-print tables.
void fill_main_command_services() {
  main_command_hooks& h = main_command_services();
  h.open_document_path = [](const char* path) {
    // A null path opens an untitled document; the result is true when a document was made.
    if (!path) return KPDocument::openUntitledDocument() != nullptr;
    return KPDocument::openDocument(QString::fromUtf8(path)) != nullptr;
  };
  h.close_all_documents = [] {
    // Walks a copy of the document list, because closing a document changes the live one.
    const std::vector<KPDocument*> documents = KPDocument::liveDocuments();
    for (KPDocument* doc : documents) {
      const auto& live = KPDocument::liveDocuments();
      // A document already gone from the live list, for example closed along with another, is
      // skipped.
      if (std::find(live.begin(), live.end(), doc) == live.end()) continue;
      // Stops at the first document that refuses to close; the ones after it stay open.
      if (!doc->shouldClose()) return;
      doc->close();
    }
  };
  h.clear_command = [] { clear_command(); };
  h.apply_window_placement = &apply_window_placement;
  h.run_preferences_dialog = [] { run_preferences_window(); };
  h.session_start_recording = &session_start_recording;
  h.session_stop_recording = &session_stop_recording;
  h.session_load_snapshot = [](char which) { session_load_snapshot(which); };
  h.session_open = [] { session_open(716); };
  session_services().show_snapshot = &KPDocument::showSessionSnapshot;
  h.session_print = &session_print;
  session_print_hooks& print = session_print_services();
  print.run_dialog = [](const char* name, session_dialog_procedure procedure) {
    return run_print_session_dialog_qt(nullptr, name, kp_current_figure_window(), procedure);
  };
  // The session's own window is printed, whichever window asked.
  static constexpr auto session_document = []() -> KPDocument* {
    // Uses the document owning the session window when that window is a figure window; otherwise
    // it falls back to the current document.
    if (auto* window = dynamic_cast<KPFigureWindow*>(kp_qobject(session_window())))
      if (KPDocument* doc = KPDocument::FindDocumentWith_Window(window)) return doc;
    return KPDocument::currentDocument();
  };
  print.printer_landscape = [] {
    KPDocument* doc = session_document();
    // False when there is no document or its page layout is not landscape.
    return doc && doc->printInfo()->pageLayout().orientation() == QPageLayout::Landscape;
  };
  print.print_current_view = [] {
    if (KPDocument* doc = session_document()) doc->printDocument();
  };
  // Width and height are left untouched when the handle is not a figure view.
  print.printable_size = [](HWND view, double* width, double* height) {
    if (KPFigureView* v = figure_view_of(view)) {
      *width = v->calculatePrintWidth();
      *height = v->calculatePrintHeight();
    }
  };
  h.regenerate_rtf_if_needed = [](object* obj) {
    if (text_handle_ops().regenerate_text) text_handle_ops().regenerate_text(obj);
  };
  h.text_editor_length = []() -> int32_t {
    NSKelvoTextEditor* editor = open_editor();
    return editor ? editor->stringLength() : -1;
  };
  // The object's text view pointer is cleared even when no release op is installed.
  h.release_text_view = [](object* obj) {
    if (!obj || !obj->te || !obj->te->text_view) return;
    if (text_handle_ops().release_view) text_handle_ops().release_view(obj->te->text_view);
    obj->te->text_view = nullptr;
  };
  h.start_auto_animation = [] {
    if (KPFigureView* view = current_view()) view->autoanimate();
  };
  h.last_click_point = [] {
    // The press is kept in the view's pixels; the pop-up wants the screen's.
    KPFigureView* view = current_view();
    // Without a view the press point is given as it is, in view pixels.
    if (!view) return press_point;
    const QPoint global = view->mapToGlobal(QPoint(press_point.x, press_point.y));
    return tagPOINT{global.x(), global.y()};
  };
  h.unit_popup_menu = &unit_popup_menu;
  h.blink_selection_marks = &blink_selection_marks;
  h.draw_selection_rect = [] { draw_selection_rect(); };
  h.draw_selected_list = [](dyn_array_object* list, int mode, int flags) {
    draw_selected_list(list, static_cast<uint8_t>(mode), static_cast<uint8_t>(flags));
  };
}

// Edits the kernel's file table in place.
void fill_file_services() {
  file_services& h = files_services();
  h.rebuild_tools_panel = &rebuild_tools_panel;
  h.import_preferences_file = &import_preferences_file;
  h.ti83_export_figure = &ti83_export_figure;
  h.ti9x_export_figure = &ti9x_export_figure;
  // Parses whatever file_buffer and file_buffer_len hold at call time.
  h.ti9x_read_macro_file = [] { return ti9x_read_macro_file(file_buffer, file_buffer_len); };
  h.ti9x_read_error = [] { return ti9x_import_error().c_str(); };
  // Walks a copy of the document list and skips documents without a view; it stops as soon as
  // visit gives false.
  h.enum_figure_windows = [](bool (*visit)(HWND window, kelvo_win_info* fig, void* context), void* context) {
    const std::vector<KPDocument*> documents = KPDocument::liveDocuments();
    for (KPDocument* doc : documents) {
      KPFigureView* view = doc->figureView();
      if (view && !visit(kp_hwnd(view), view->info(), context)) return;
    }
  };
  h.window_figure = [](HWND window) -> kelvo_win_info* {
    KPFigureView* view = figure_view_of(window);
    return view ? view->info() : nullptr;
  };
  // Null when no application object is running.
  h.main_application = []() -> HWND {
    DUVirIdazididovi* app = DUVirIdazididovi::running();
    return app ? kp_hwnd(app) : nullptr;
  };
}

}  // namespace

// Calls each filler once. Their lambdas look up the current view, window or editor only when
// called, so they can be installed before any figure exists.
void install_kernel_services() {
  install_kelvo_text_view();
  install_text_editor();
  fill_main_command_services();
  fill_file_services();
  fill_window_services();
  fill_tool_services();
  fill_designation_services();
  fill_drag_services();
  fill_object_event_services();
  fill_filter_services();
  fill_cursor_environment();
  install_hexagon_ops();
  KPMacroDefWindow::installKernelServices();
}
