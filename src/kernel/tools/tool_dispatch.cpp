/*
 * Routes toolbox, menu and pop-up choices to their effect on the current figure.
 * dispatch_tool_action first ends the running tool through end_tool_action for toolbox groups,
 * unless keeps_current_tool spares it. It then sends the id by its group to the edit, palette,
 * colour or style handlers, or to tool_command, which makes a construction class or a class-less
 * toolbar row current. setup_current_tool then rebuilds the three accepted-type lists, the
 * designation filter, the cursors and the default attributes from interaction_state,
 * attribute_mask and current_class. The globals below carry that state between calls, and
 * g_before_construction remembers the figure as a construction starts so that end_tool_action can
 * give back its change mark and Undo item.
 */
#include "kernel/tools/tool_dispatch.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/deletion.h"
#include "kernel/model/memory.h"
#include "kernel/model/object_store.h"
#include "kernel/model/undo.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/colors.h"
#include "kernel/render/draw_object.h"
#include "kernel/render/object_colors.h"
#include "kernel/tools/apply_attributes.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/designation_filters.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/geometric_handlers.h"
#include "kernel/tools/previews.h"
#include "kernel/tools/redefine_tool.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_handler.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/toolbox.h"
#include "kernel/window/figure_events.h"
#include "platform/kp_menu.h"

// Kind of tool running; class_less_tool sets it from a toolbar row's kind, tool_command sets
// STATE_CONSTRUCTION, and end_tool_action puts it back to STATE_POINTER.
uint8_t interaction_state = STATE_POINTER;
// Changed only by a pointer row with a nonzero parameter; otherwise the last mode stays.
uint16_t drag_mode = DRAG_TRANSLATE;
// Attribute bits the appearance tool applies at a click; end_tool_action zeroes it, and so does
// setup_current_tool for any state other than STATE_APPEARANCE.
uint16_t attribute_mask = 0;
// Last id chosen from a toolbox group; dispatch_tool_action hands its earlier value to show_axes
// so the palette can go back to it.
uint32_t last_toolbox_tool = kPointerTool;
designation_filter_fn designation_filter = manip_tool_common;
// Set by setup_current_tool for each tool; with the pointer they are the arrow, take and
// take-among cursors, in that order.
HCURSOR tool_cursors[3] = {};
// Never null: show_help stores an empty string in place of a null one.
const char* current_help_text = "";
const char* current_help_page = "";
int16_t spring_pick_mode = 0;
uint8_t calculator_active = 0;
uint8_t manipulating = 0;
uint8_t spring_gesture_active = 0;
uint8_t scroll_drag_active = 0;
uint8_t rubber_band_tracking = 0;
uint8_t attribute_tool_armed = 0;
// 1 when the last size choice was smaller, 2 when larger.
uint16_t last_text_size_item = 0;

namespace {

// Message sent to the tools palette by send_palette; show_axes sends the select code with its own
// id, then the restore code with the previous tool.
constexpr UINT kPaletteMessage = 1024;
constexpr WPARAM kPaletteSelect = 102;
constexpr WPARAM kPaletteRestore = 101;
// Commands forwarded to the in-place text editor through send_text_editor.
constexpr UINT kEditorCut = 768;
constexpr UINT kEditorCopy = 769;
constexpr UINT kEditorPaste = 770;
constexpr UINT kEditorScaleText = 185;
constexpr UINT kEditorBackground = 1091;

// The dash patterns of the dot-style pop-up: solid, dots, dashes.
// Argument types of the class-less tools.
constexpr uint16_t kGeometricTypes[] = {1, 2, 3, 7, 8, 4, 5, 10, 11, 15, 14, 12, 9, 13};
constexpr uint16_t kButtonTargetTypes[] = {1, 2, 3, 7, 8, 4, 5, 10, 11, 15, 14, 12, 9, 13, 16, 20, 19, 18, 17, 22};

// Any hook may be missing, so each call site in this file checks the function pointer before
// calling it.
const tool_hooks& hooks() { return tool_services(); }

kelvo_win_info* figure() { return KPGeoDocument::currentInfo(); }

// Gives 0 for a null object or one with no type, so callers can compare with a type id without
// checking first.
uint16_t type_id_of(const object* obj) { return obj && obj->otype ? obj->otype->id : 0; }

// The figure's object under text handling, while it is being edited.
object* edited_text() {
  // Null with no figure, no current text, no editor record on it, or when that object is a table.
  kelvo_win_info* fig = figure();
  if (!fig || !fig->cur_text || !fig->cur_text->te || type_id_of(fig->cur_text) == TYPE_TABLE) return nullptr;
  return fig->cur_text;
}

void send_palette(WPARAM wparam, LPARAM lparam) {
  if (hooks().send_tools_palette) hooks().send_tools_palette(kPaletteMessage, wparam, lparam);
}

void show_help(const char* text, const char* page) {
  current_help_text = text ? text : "";
  current_help_page = page ? page : "";
  if (hooks().show_help_page) hooks().show_help_page(current_help_text, current_help_page);
}

void clear_accepted(designation_list* list) {
  // The lists are read up to the first entry with a zero code, so zeroing the first entry empties
  // the list while keeping its block and capacity.
  if (list->entries) list->entries[0] = designation_entry{};
}

// Adds each code with method index 0 and no text; the array overload below serves the fixed type
// tables.
void accept_types(std::initializer_list<uint16_t> codes) {
  for (uint16_t c : codes) append_accepted_type(&accepted_types, c, 0, nullptr);
}

template <std::size_t N>
void accept_types(const uint16_t (&codes)[N]) {
  for (uint16_t c : codes) append_accepted_type(&accepted_types, c, 0, nullptr);
}

default_attr* attrs() {
  // Falls back to the class-less defaults, so the style and colour pop-ups always have a record to
  // write into.
  if (!current_attrs) current_attrs = &no_class_attrs;
  return current_attrs;
}

// Pops the figure's picked list from its end, destroying what the current
// construction made. True when something was taken back.
// The figure as it stood while no construction was under way: a
// construction left half-way takes back, with the objects it made on the
// way, the mark of changes they set on a figure that had none, and gives
// back the Undo item as it was (greyed on a figure that offered no step,
// enabled when a step taken before, a drag saved since say, still waits).
struct figure_before_construction {
  kelvo_win_info* figure = nullptr;
  // Object count when noted; restoring needs the count back at exactly this value, so that nothing
  // the construction made remains.
  uint32_t objects = 0;
  // True when the figure had no change mark, so restoring clears the mark again.
  bool unchanged = false;
  // Whether Undo offered a step at that moment.
  bool offered_step = false;
  // Undo copy generation then; a different one later means a copy was taken meanwhile.
  uint32_t copy_generation = 0;
};
figure_before_construction g_before_construction;

void note_figure_before_construction(kelvo_win_info* fig) {
  // Records only while no arguments are picked, so reselecting a tool mid-construction keeps the
  // state noted at its start.
  if (!fig || objlist_count(fig->inputs) != 0) return;
  g_before_construction = {fig, fig->nbobj, (fig->wflags & kFigureChanged) == 0, undo_step_offered(fig),
                           undo_copy_generation()};
}

void restore_figure_before_construction(kelvo_win_info* fig) {
  const figure_before_construction& before = g_before_construction;
  // Example: 5 objects noted, the construction made 2 and popping destroyed both, back to 5, so
  // the state is given back; had one survived (6), nothing is restored.
  if (!fig || fig != before.figure || fig->nbobj != before.objects) return;
  if (before.unchanged) KPGeoDocument::_undo_dirty(fig);
  // A copy taken meanwhile holds the figure of that moment, no step.
  offer_undo_step(before.offered_step && undo_copy_generation() == before.copy_generation);
}

bool pop_picked_objects() {
  kelvo_win_info* fig = figure();
  if (!fig || !fig->inputs || !fig->inputs->items) return false;
  bool any = false;
  bool made_on_the_way = false;
  // Walks from the last pick to the first and empties every slot and tag, leaving the picked list
  // with no arguments.
  for (int i = objlist_count(fig->inputs) - 1; i >= 0; --i) {
    object* o = fig->inputs->items[i];
    fig->inputs->items[i] = nullptr;
    if (fig->inputs->tags) fig->inputs->tags[i] = 0;
    any = true;
    // A null slot still counts toward the result but has nothing to take back.
    if (!o) continue;
    if (o->state & OBJ_NEW) {
      // The set keeps no record of the point; a set left with none (made
      // for this point alone) goes too, or the next pick on the same two
      // objects would find an empty set.
      object* empty_set = detach_intersection_point(o);
      // The count is guarded at zero before each decrement.
      if (fig->nbobj) --fig->nbobj;
      destroy_object(o);
      made_on_the_way = true;
      if (empty_set) {
        // Earlier slots may hold the same set as a pick; they are nulled before it is freed, so
        // the loop never reaches a freed object.
        for (int j = 0; j < i; ++j)
          if (fig->inputs->items[j] == empty_set) fig->inputs->items[j] = nullptr;
        if (fig->nbobj) --fig->nbobj;
        destroy_object(empty_set);
      }
    } else {
      // Objects that existed before stay in the figure and only lose their picked mark.
      o->state &= ~OBJ_CHOSEN;
    }
  }
  // Only when something was destroyed; merely unpicking existing objects leaves the change mark
  // and Undo item alone.
  if (made_on_the_way) restore_figure_before_construction(fig);
  return any;
}

// Applies the attribute bits to the selection after a pop-up choice. A
// choice that has none (the text size and colour, applied to the selected
// texts by apply_style_change with their own undo step) changes nothing
// more: a second copy taken here would hold the changed figure, and Undo
// would give nothing back.
void apply_to_selection(uint16_t bits) {
  kelvo_win_info* fig = figure();
  // Acts only with the pointer; under another tool a pop-up choice sets just the defaults that
  // color_popup and style_popup wrote.
  if (bits == 0 || interaction_state != STATE_POINTER || !fig || !fig->selection) return;
  const bool any = objlist_count(fig->selection) > 0;
  // An empty selection takes no undo copy and leaves the document unmarked.
  if (any) save_undo_state(0);
  apply_attributes_to_objects(fig->selection->items, fig->selection->tags, bits, 0);
  if (any) set_document_dirty();
}

void sync_show_axes_entry();

// Items by number: 1 undo or redo, 2 cut, 3 copy, 4 paste, 6 select all, 7 replay of the
// construction, 8 redraw; any other item does nothing.
void edit_command(uint16_t item) {
  kelvo_win_info* fig = figure();
  const tool_hooks& h = hooks();
  switch (item) {
    case 1:
      // Marks and picks of the running class are cleared before select_tool(0) ends the tool and
      // the undo or redo runs.
      if (current_class) {
        reset_class_type_marks(current_class);
        if (fig) objlist_clear(fig->inputs);
      }
      select_tool(0);
      undo_or_redo();
      // The palette's Show/Hide Axes entry follows the axes given back.
      sync_show_axes_entry();
      // The axes may have been shown or hidden by the step given back, so both the palette entry
      // and the axes tool are brought in line.
      update_axes_tool_variant();
      return;
    case 2:
    case 3:
    case 4: {
      // While the calculator window exists in calculator mode, cut, copy and paste are left to it.
      if (tool_calculator_window_exists() && calculator_active) return;
      if (edited_text()) {
        // Only paste takes an undo copy for an edited text; cut and paste mark the document
        // changed, copy does not.
        if (item == 4) save_undo_state(0);
        if (h.send_text_editor) h.send_text_editor(item == 2 ? kEditorCut : item == 3 ? kEditorCopy : kEditorPaste, 0, 0);
        if (item != 3) set_document_dirty();
        return;
      }
      if (item == 3) {
        if (h.copy_to_clipboard) h.copy_to_clipboard(0);
        return;
      }
      // Paste into the figure needs a figure view.
      if (item == 4 && !current_figure_view) return;
      // Ending the tool first makes the undo copy hold a figure with no construction under way.
      select_tool(0);
      save_undo_state(0);
      if (item == 2 && h.cut_selection_command) h.cut_selection_command();
      if (item == 4 && h.paste_from_clipboard) h.paste_from_clipboard();
      set_document_dirty();
      return;
    }
    case 6:
      select_tool(0);
      select_all_objects();
      refresh_tool_menus();
      if (h.check_figure_timer) h.check_figure_timer();
      return;
    case 7:
      if (h.start_replay_construction) h.start_replay_construction();
      return;
    case 8:
      tool_redraw_figure(0, 3);
      if (fig && fig->dd) dd_draw_background(fig->dd);
      // With objects being moved, a second layered redraw is done in place of invalidating the
      // whole window.
      if (h.objects_being_moved && h.objects_being_moved())
        tool_redraw_figure(2, 4);
      else
        invalidate_current_figure_window();
      refresh_figure_description(current_figure_view);
      return;
    default:
      return;
  }
}

void palette_command(uint16_t item) {
  const tool_hooks& h = hooks();
  if (item == 3) {
    select_tool(0);
    select_tool(0);
  } else if (item == 1) {
    // Item 1 closes the attribute palette; when closing is unavailable or returns false, the
    // palette is refreshed instead, and its menu text is updated either way.
    if (!(h.close_attrib_palette && h.close_attrib_palette()) && h.refresh_attrib_palette) h.refresh_attrib_palette();
    if (h.update_attrib_palette_menu_text) h.update_attrib_palette_menu_text();
  }
}

// While a text is edited in place the colour pop-ups change it: the pen
// colour its frame, the fill its background (and the editor's, when the text
// is drawn filled), the text colour its record and the characters selected
// in the editor.
void color_edited_text(object* text, uint16_t group, uint32_t color) {
  // Group 1001 is the pen colour, 1002 the fill and any other group the text colour.
  if (group == 1001) {
    set_object_color(text, color);
  } else if (group == 1002) {
    set_object_fill_color(text, color);
    // The editor's background changes only for an opaque text, with the colour converted by
    // rgb_to_bgr_pal.
    if (text->settings.opaque && hooks().send_text_editor)
      hooks().send_text_editor(kEditorBackground, 0, static_cast<LPARAM>(rgb_to_bgr_pal(color)));
  } else {
    if (hooks().change_text_color) hooks().change_text_color(color);
    text->te->format.color = color;
  }
  invalidate_current_figure_window();
}

void color_popup(uint16_t group, uint32_t color) {
  kelvo_win_info* fig = figure();
  // An edited text takes the colour at once, leaving the defaults untouched and taking no undo
  // step here.
  if (object* text = edited_text()) {
    color_edited_text(text, group, color);
    return;
  }
  uint16_t bits = 0;
  if (group == 1001) {
    attrs()->settings.Color = color;
    bits = ATTR_COLOR;
  } else if (group == 1002) {
    attrs()->settings.FillColor = color;
    bits = ATTR_FILL;
  } else {
    // The text colour sets no attribute bit, so apply_to_selection below does nothing for it;
    // apply_style_change applies it, unless the selection holds the text under handling.
    attrs()->text_color = color;
    const bool holds_text = fig && fig->cur_text && objlist_find(fig->selection, fig->cur_text) >= 0;
    if (!holds_text && hooks().apply_style_change) hooks().apply_style_change(1003);
  }
  apply_to_selection(bits);
}

void style_popup(uint16_t group, uint16_t item) {
  if (item == 0) return;
  // Menu items count from 1 and styles from 0: item 3 gives style 2; item 0 was rejected above.
  const auto style = static_cast<uint8_t>(item - 1);
  uint16_t bits = 0;
  default_attr* a = attrs();
  switch (group) {
    case 1004: {
      // Entry 1 is "smaller", entry 2 "larger".
      const bool smaller = item == 1;
      last_text_size_item = item;
      if (object* text = edited_text()) {
        // The edited text's own size is stepped and the editor told to scale; the default size is
        // not touched in this case.
        text->te->format.size = step_text_size(text->te->format.size, smaller);
        if (hooks().send_text_editor)
          hooks().send_text_editor(kEditorScaleText, 1, smaller ? 80000000 : 125000000);
        return;
      }
      a->text_size = step_text_size(a->text_size, smaller);
      if (hooks().apply_style_change) hooks().apply_style_change(1004);
      break;
    }
    case 1005:
      a->settings.thickness = style;
      bits = ATTR_THICKNESS;
      break;
    case 1006:
      // Keeps the dash_table lookup within its kDashCount entries.
      if (style >= kDashCount) return;
      a->settings.dot_style = dash_table[style];
      bits = ATTR_DOT_STYLE;
      break;
    case 1007:
      a->point_style = style;
      bits = ATTR_POINT_STYLE;
      break;
    case 1008:
      // Keeps the upper four bits and puts the style in the lower four: 0x35 with item 3 (style 2)
      // becomes 0x32.
      a->angle_mark_style = static_cast<uint8_t>((a->angle_mark_style & 0xF0) | (style & 0x0F));
      bits = ATTR_ANGLE_MARK_STYLE;
      break;
    case 1009:
      a->line_style = style;
      bits = ATTR_LINE_STYLE;
      break;
    case 1010:
      a->second_line_style = style;
      bits = ATTR_SECOND_LINE_STYLE;
      break;
    case 1011:
      a->axes_style = style;
      bits = ATTR_AXES_STYLE;
      break;
    default:
      return;
  }
  apply_to_selection(bits);
}

// The Show Axes entry of the toolboxes shows the state of the figure's axes.
void sync_show_axes_entry() {
  kelvo_win_info* fig = figure();
  // The first object is taken as the origin and the second as the axes; with fewer than two
  // objects nothing changes.
  if (!fig || !fig->first || !fig->first->next) return;
  // Index 1 when the axes are visible, choosing the name and icon of that state.
  const int shown = fig->first->next->settings.visible ? 1 : 0;
  toolbar_table[ROW_SHOW_AXES - 1].name = show_axes_names[shown];
  toolbar_table[ROW_SHOW_AXES - 1].icon = show_axes_icons[shown];
  // The menu entry still carries the other state's name, so it is found by that name and then
  // renamed.
  const uint32_t id = find_tool_id_by_name(show_axes_names[1 - shown]);
  if (!id) return;
  menu* m = find_tool_menu(static_cast<int16_t>(tool_group(id)));
  const int item = tool_item(id);
  const std::size_t n = std::strlen(show_axes_names[shown]);
  // The menu owns its names: a fresh block holds the new name and the old block is freed.
  char* name = alloc_block<char>(static_cast<uint32_t>(n + 1));
  if (!name) return;
  std::memcpy(name, show_axes_names[shown], n);
  GlobalFreeAndNull(&m->names[item]);
  m->names[item] = name;
  m->icons[item] = show_axes_icons[shown];
}

void show_axes(uint32_t id, uint32_t previous_tool) {
  kelvo_win_info* fig = figure();
  if (fig && fig->first && fig->first->next) {
    object* origin = fig->first;
    object* axes = origin->next;
    object* list[3] = {origin, axes, nullptr};
    // When origin and axes differ in visibility only the axes object is passed; otherwise both
    // are.
    if ((origin->settings.visible != 0) != (axes->settings.visible != 0)) {
      list[0] = axes;
      list[1] = nullptr;
    }
    // Showing or hiding the axes is an undo step of its own.
    save_undo_state(0);
    apply_attributes_to_objects(list, nullptr, ATTR_HIDE_SHOW, 0);
    set_document_dirty();
    sync_show_axes_entry();
  }
  // Show Axes acts as a one-shot command: the tool in use before it becomes current again and the
  // palette is told to select it back.
  last_toolbox_tool = previous_tool;
  send_palette(kPaletteSelect, static_cast<LPARAM>(id));
  send_palette(kPaletteRestore, static_cast<LPARAM>(previous_tool));
}

void class_less_tool(const toolbar_row& row, int16_t index) {
  kelvo_win_info* fig = figure();
  const tool_hooks& h = hooks();
  // Set before any branch, including the macro row that returns early through select_tool(0).
  interaction_state = row.kind;
  switch (row.kind) {
    case STATE_POINTER:
      if (row.parameter) drag_mode = row.parameter;
      break;
    case STATE_TRACE:
      // Trace starts with a selection of the objects whose marked setting is on; end_tool_action
      // clears that selection again.
      clear_selection();
      if (fig && fig->selection)
        for (object* o = fig->first; o; o = o->next)
          if (o->settings.marked) objlist_add(fig->selection, o, 0);
      break;
    case STATE_FIX_FREE:
      invalidate_current_figure_window();
      attribute_tool_armed = 1;
      break;
    case STATE_APPEARANCE:
      if (row.parameter) attribute_mask = row.parameter;
      if (attribute_mask == ATTR_HIDE_SHOW) {
        // With modifier 8 held and a non-empty selection, hide/show is applied to the selection at
        // once as one undo step.
        if (tool_modifier_down(8) && fig && objlist_count(fig->selection) > 0) {
          save_undo_state(0);
          if (h.apply_attributes_to_selection) h.apply_attributes_to_selection(1);
          set_document_dirty();
        }
        tool_redraw_figure(0, 8);
        invalidate_current_figure_window();
      } else if (h.set_palette_flags) {
        std::string name = row.name ? row.name : "";
        while (!name.empty() && name.back() == '.') name.pop_back();
        h.set_palette_flags(attribute_mask, name.c_str());
      }
      attribute_tool_armed = 1;
      break;
    case STATE_MACRO:
      // Parameter 3 defines a macro, offers a save dialog when the hooks ask for one for its last
      // method, then returns to the pointer, skipping the help and setup below.
      if (row.parameter == 3) {
        construct_class* cls = h.define_macro ? h.define_macro() : nullptr;
        if (cls) {
          const int n = class_method_count(cls);
          const construct_method* last = n ? class_method(cls, n - 1) : nullptr;
          if (last && last->def && h.macro_asks_save && h.macro_asks_save(last->def) && h.save_file_as_dialog)
            h.save_file_as_dialog(2, cls);
        }
        select_tool(0);
        return;
      }
      // Other macro rows show list4 for parameter 2 and list3 otherwise.
      if (fig) install_selection_list(row.parameter == 2 ? fig->list4 : fig->list3);
      break;
    default:
      break;
  }
  (void)index;
  show_help(row.help_text, row.help_page);
  setup_current_tool(nullptr);
}

void tool_command(uint32_t id, uint32_t previous_tool) {
  kelvo_win_info* fig = figure();
  const tool_hooks& h = hooks();
  show_tool_name(id);
  // A class id makes a construction tool; current_class is set before setup_current_tool reads it.
  if (construct_class* cls = find_class_by_name(nullptr, id)) {
    current_class = cls;
    // In calculator mode the calculator's list stays the one shown.
    if (fig) install_selection_list(cls == &classe_calculate && calculator_active && fig->list3 ? fig->list3 : fig->inputs);
    interaction_state = STATE_CONSTRUCTION;
    show_help(cls->help_text, cls->help_page);
    // The table tool takes the text under handling as its edited object.
    if (cls == &classe_table && fig && fig->cur_text && h.switch_text_edit_object)
      h.switch_text_edit_object(fig->cur_text);
    if (cls == &classe_spring) {
      tool_redraw_figure(0, 7);
      invalidate_current_figure_window();
      if (h.open_anim_panel) h.open_anim_panel();
    }
    setup_current_tool(cls);
    return;
  }
  const int16_t index = find_toolbar_index_by_name(nullptr, id);
  // Row indexes count from 1 with 0 meaning not found; an id matching neither a class nor a row
  // falls back to the pointer of the first toolbox.
  if (!index) {
    if (h.select_tool_item) h.select_tool_item(kFirstToolbox, 1);
    last_toolbox_tool = kPointerTool;
    return;
  }
  const toolbar_row& row = toolbar_table[index - 1];
  if (row.kind == STATE_SHOW_AXES)
    show_axes(id, previous_tool);
  else
    class_less_tool(row, index);
}

// Ids whose choice leaves the running tool in place, so dispatch_tool_action does not call
// end_tool_action for them.
bool keeps_current_tool(uint32_t id) {
  switch (id) {
    case make_tool_id(2, 1):
    case make_tool_id(2, 2):
    case make_tool_id(2, 3):
    case make_tool_id(2, 4):
    case make_tool_id(2, 8):
    case make_tool_id(3, 1):
    case make_tool_id(4, 1):
      return true;
    case make_tool_id(2, 7):
      // This row keeps the tool only while the hide/show appearance tool is current.
      return attribute_mask == ATTR_HIDE_SHOW;
    default:
      // The formula tool chosen again while the calculator is open in
      // calculator mode keeps the formula being typed.
      if (calculator_active && current_class == &classe_calculate &&
          find_class_by_name(nullptr, id) == &classe_calculate)
        return true;
      return false;
  }
}

}  // namespace

void dispatch_tool_action(uint32_t id, uint32_t value) {
  // Hide/show, fix/free and the spring tool each redraw the figure when chosen; any choice made
  // while one of them is current redraws it again and refreshes the axes tool first.
  if ((interaction_state == STATE_APPEARANCE && attribute_mask == ATTR_HIDE_SHOW) ||
      interaction_state == STATE_FIX_FREE || current_class == &classe_spring) {
    tool_redraw_figure(0, 2);
    invalidate_current_figure_window();
    update_axes_tool_variant();
  }
  // Taken before the update below, so show_axes can return to the tool in use before Show Axes.
  const uint32_t previous_tool = last_toolbox_tool;
  uint16_t group = tool_group(id);
  // Only groups from kFirstToolbox to 1000 are toolbox tools; groups above 1000 neither record the
  // id nor end the running tool.
  if (group >= kFirstToolbox && group <= 1000) last_toolbox_tool = id;
  if (group <= 1000 && !keeps_current_tool(id)) end_tool_action();
  // Id 0 stands for the pointer: the palette shows it and setup runs with no class before dispatch
  // goes on with the pointer's id.
  if (id == 0) {
    send_palette(kPaletteSelect, static_cast<LPARAM>(kPointerTool));
    id = kPointerTool;
    group = tool_group(id);
    last_toolbox_tool = kPointerTool;
    setup_current_tool(nullptr);
  }
  const uint16_t item = tool_item(id);
  if (group == 0) return;
  // Group 1 returns to the pointer by dispatching id 0 again.
  if (group == 1) {
    select_tool(0);
    return;
  }
  // The rest is matched in this order; groups above kLastAttributeMenu are ignored and whatever
  // remains is treated as a tool id.
  if (group == kGroupEdit) return edit_command(item);
  if (group == kGroupPalette) return palette_command(item);
  if (group >= 1001 && group <= 1003) return color_popup(group, value);
  if (group >= 1004 && group <= kLastAttributeMenu) return style_popup(group, item);
  if (group > kLastAttributeMenu) return;
  tool_command(id, previous_tool);
}

// Chooses a tool as the palette would, with no pop-up value.
void select_tool(uint32_t tool_id) { dispatch_tool_action(tool_id, 0); }

// Appends before the zero terminator, growing the block by 20 when fewer than two slots are free,
// so the entry and a new terminator both fit; capacity 20 with 19 entries grows to 40, and a list
// with no block gets capacity plus 20. A failed allocation drops the code and leaves the list as
// it was.
void append_accepted_type(designation_list* list, uint16_t code, uint16_t method_index, const char* text) {
  if (!list) return;
  int count = 0;
  if (list->entries)
    while (count < list->capacity && list->entries[count].code) ++count;
  if (!list->entries || count >= list->capacity - 1) {
    const auto capacity = static_cast<int16_t>(list->capacity + 20);
    designation_entry* grown = alloc_block<designation_entry>(static_cast<uint32_t>(capacity));
    if (!grown) return;
    if (list->entries) std::memcpy(grown, list->entries, count * sizeof(designation_entry));
    GlobalFreeAndNull(&list->entries);
    list->entries = grown;
    list->capacity = capacity;
  }
  list->entries[count] = designation_entry{code, text, method_index};
  list->entries[count + 1] = designation_entry{};
}

// Stops at the first zero code or at the capacity, whichever comes first.
bool accepted_list_has(const designation_list* list, uint16_t code) {
  if (!list || !list->entries) return false;
  for (int i = 0; i < list->capacity && list->entries[i].code; ++i)
    if (list->entries[i].code == code) return true;
  return false;
}

// Methods and argument arrays end at a null or zero entry; repeat markers, one-of arguments and
// codes of 16384 or more are skipped, and a code already listed takes the later method's index, so
// the last method using it wins.
void add_class_accepted_types(designation_list* list, construct_class* cls) {
  if (!list || !cls) return;
  for (int m = 0; cls->methods && cls->methods[m]; ++m) {
    const construct_method* method = cls->methods[m];
    for (const TYPEOBJ* a = method->args; a && *a; ++a) {
      if (*a == ARG_REPEAT || (*a & ARG_ONE_OF) || *a >= 16384) continue;
      const auto code = static_cast<uint16_t>(*a & 0x3FFF);
      designation_entry* found = nullptr;
      for (int i = 0; list->entries && i < list->capacity && list->entries[i].code; ++i)
        if (list->entries[i].code == code) {
          found = &list->entries[i];
          break;
        }
      if (found)
        found->method_index = static_cast<uint32_t>(m);
      else
        append_accepted_type(list, code, static_cast<uint16_t>(m),
                             method_argument_text(method, static_cast<int>(a - method->args)));
    }
  }
}

// Reads interaction_state, attribute_mask and current_class, so callers set those before calling
// it.
void setup_current_tool(construct_class* cls) {
  const tool_hooks& h = hooks();
  kelvo_win_info* fig = figure();
  // Noted first, while the picked list still shows whether a construction is under way.
  note_figure_before_construction(fig);
  if (h.delete_empty_text_objects) h.delete_empty_text_objects();
  if (h.designation_tool_changed) h.designation_tool_changed();
  // Cleared only when all three lists have blocks; otherwise new types are added after what the
  // lists hold.
  if (accepted_types.entries && accepted_types_on_object.entries && accepted_types_intersection.entries) {
    clear_accepted(&accepted_types);
    clear_accepted(&accepted_types_on_object);
    clear_accepted(&accepted_types_intersection);
  }

  if (!cls) {
    current_attrs = &no_class_attrs;
    const uint8_t s = interaction_state;
    // Fix/free accepts only type 1; fill and text-colour appearance tools take the listed types
    // plus every argument type of the label class.
    if (s == STATE_FIX_FREE) {
      accept_types({1});
    } else if (s == STATE_APPEARANCE && (attribute_mask & ATTR_FILL)) {
      accept_types({11, 10, 4, 5, 16, 18, 20, 51});
      add_class_accepted_types(&accepted_types, &classe_label);
    } else if (s == STATE_APPEARANCE && (attribute_mask & ATTR_TEXT_COLOR)) {
      accept_types({16, 18, 20, 51});
      add_class_accepted_types(&accepted_types, &classe_label);
    } else if (s == STATE_COLOR_NUMBER) {
      accept_types({17});
    } else {
      accept_types(kGeometricTypes);
    }
    // Trace, fix/free and colour-number tools take none of these extra types; the macro tool takes
    // them without 20.
    if (s != STATE_TRACE && s != STATE_FIX_FREE && s != STATE_COLOR_NUMBER) {
      accept_types({16});
      if (s != STATE_MACRO) accept_types({20});
      accept_types({19, 18, 17, 22, 51});
    }
    switch (s) {
      case STATE_POINTER:
      case STATE_COLOR_NUMBER:
      case STATE_MACRO:
      case STATE_TRACE:
      case STATE_ANIMATION:
      case STATE_MULTI_ANIMATION:
        designation_filter = manip_tool_common;
        break;
      default:
        // Hide/show wins over fix/free, and any other non-listed state gets the appearance filter.
        designation_filter = attribute_mask == ATTR_HIDE_SHOW ? hide_show_filter
                             : s == STATE_FIX_FREE            ? fix_free_filter
                                                              : appearance_filter;
        break;
    }
    if (s == STATE_APPEARANCE && attribute_mask != ATTR_HIDE_SHOW) {
      // An appearance tool shows the fill cursor when it applies a fill and the paint cursor
      // otherwise.
      tool_cursors[1] = tool_cursors[2] =
          kernel_cursors[(attribute_mask & ATTR_FILL) ? CURSOR_FILL : CURSOR_PAINT];
      tool_cursors[0] = kernel_cursors[CURSOR_APPEARANCE];
    } else {
      tool_cursors[0] = kernel_cursors[CURSOR_ARROW];
      tool_cursors[1] = kernel_cursors[CURSOR_TAKE];
      tool_cursors[2] = kernel_cursors[CURSOR_TAKE_AMONG];
    }
  } else {
    // Defaults of the class's own type, with 0 for a class that has none.
    current_attrs = get_default_attrs(cls->ctype ? cls->ctype->id : 0, cls);
    // With exactly one axes object in the figure, every axes argument of the equation tool's
    // methods is marked matched in the class itself.
    if (cls == &classe_equation && count_objects_of_type(TYPE_AXES) == 1)
      for (int m = 0; cls->methods && cls->methods[m]; ++m)
        for (TYPEOBJ* a = cls->methods[m]->args; a && *a; ++a)
          if (*a == TYPE_AXES) *a |= ARG_MATCHED;
    add_class_accepted_types(&accepted_types, cls);
    accept_transformation_kinds_in_any_order(&accepted_types, cls);

    if (cls == &classe_text) {
      // The text tool also accepts types 17 and 19 and the label's types while a plain text is
      // under handling.
      if (fig && type_id_of(fig->cur_text) == TYPE_TEXT) {
        accept_types({17, 19});
        add_class_accepted_types(&accepted_types, &classe_label);
      }
      tool_cursors[0] = tool_cursors[1] = tool_cursors[2] = kernel_cursors[CURSOR_TEXT];
    } else if (cls == &classe_label) {
      tool_cursors[1] = tool_cursors[2] = kernel_cursors[CURSOR_TEXT];
      tool_cursors[0] = kernel_cursors[CURSOR_APPEARANCE];
    } else if (cls == &classe_nombre) {
      tool_cursors[0] = tool_cursors[1] = tool_cursors[2] = kernel_cursors[CURSOR_TEXT];
    } else if (cls == &classe_ptsur) {
      tool_cursors[1] = tool_cursors[2] = kernel_cursors[CURSOR_POINT_ON_OBJECT];
      tool_cursors[0] = kernel_cursors[CURSOR_CONSTRUCT];
    } else {
      tool_cursors[1] = kernel_cursors[CURSOR_TAKE];
      tool_cursors[2] = kernel_cursors[CURSOR_TAKE_AMONG];
      const bool measuring = cls == &classe_redefine || cls == &classe_length || cls == &classe_aire ||
                             cls == &classe_pente || cls == &classe_angleMes;
      tool_cursors[0] = kernel_cursors[measuring ? CURSOR_APPEARANCE : CURSOR_CONSTRUCT];
    }

    if (cls == &classe_nombre) accept_types({17, 19, 16});
    if (cls == &classe_table) accept_types({20});
    // Spring mode 2 replaces every accepted type with type 21 alone and keeps the on-object and
    // intersection lists empty below.
    if (cls == &classe_spring && spring_pick_mode == 2) {
      clear_accepted(&accepted_types);
      clear_accepted(&accepted_types_on_object);
      clear_accepted(&accepted_types_intersection);
      accept_types({21});
      tool_cursors[0] = kernel_cursors[CURSOR_ARROW];
    }
    // Once a button is the first pick, the button tool also accepts these types as its targets.
    if (cls == &classe_button && fig && objlist_count(fig->inputs) > 0 &&
        type_id_of(fig->inputs->items[0]) == TYPE_BUTTON)
      accept_types(kButtonTargetTypes);
    if (cls == &classe_calculate && !calculator_active && h.open_calculator) h.open_calculator(nullptr);

    // These tools, and the regular polygon once two objects are picked, leave the on-object and
    // intersection lists empty; other tools fill them when they accept points and
    // manage_point_on_object is on.
    const bool no_implicit_points = cls == &classe_length || cls == &classe_equation || cls == &classe_label ||
                                    cls == &classe_compas3 || cls == &classe_redefine ||
                                    (cls == &classe_polyreg && fig && objlist_count(fig->inputs) == 2);
    if (!no_implicit_points && (accepted_list_has(&accepted_types, TYPE_POINT) || cls == &classe_point) &&
        manage_point_on_object && !(cls == &classe_spring && spring_pick_mode == 2)) {
      add_class_accepted_types(&accepted_types_on_object, &classe_ptsur);
      add_class_accepted_types(&accepted_types_intersection, &classe_interset);
    }

    if (cls == &classe_calculate) {
      designation_filter = formula_filter;
    } else if (cls == &classe_exp_num_app) {
      designation_filter = expression_filter;
      // A first pick that is an expression has its formula variables collected for the expression
      // tool.
      if (fig && objlist_count(fig->inputs) > 0 && type_id_of(fig->inputs->items[0]) == TYPE_EXPRESSION &&
          h.collect_formula_variables)
        h.collect_formula_variables(fig->inputs->items[0]);
    } else if (cls == &classe_redefine) {
      designation_filter = redefinition_filter;
    } else if (cls == &classe_compas3) {
      designation_filter = transfer_filter;
    } else if (cls == &classe_text) {
      designation_filter = text_filter;
    } else if (cls == &classe_ptsur) {
      designation_filter = point_on_object_filter;
    } else if (cls == &classe_locus) {
      designation_filter = locus_filter;
    } else if (cls == &classe_table) {
      designation_filter = table_filter;
    } else {
      designation_filter = manip_tool_common;
    }
  }
  // The pop-ups are loaded from the defaults just chosen.
  if (h.load_attrs_into_menus) h.load_attrs_into_menus(current_attrs);
  // The menus the palette shows say what an appearance tool applies at a
  // click. Any other tool applies no attribute of its own: a choice in the
  // palette then applies what was chosen to the selection, not also the
  // rows an appearance tool used before left shown (a fill chosen with the
  // pointer after the Dotted tool would dot the outline too).
  if (interaction_state != STATE_APPEARANCE) attribute_mask = 0;
}

void end_tool_action() {
  const tool_hooks& h = hooks();
  kelvo_win_info* fig = figure();
  // Read before the flags are cleared at the end, as is redraw below.
  const bool was_dragging = manipulating || spring_gesture_active;
  // An object being placed (a button's frame, a check's box) follows the
  // mouse on the moving layer with no argument taken: it goes with the tool.
  bool redraw = manipulating || spring_gesture_active || scroll_drag_active || rubber_band_tracking ||
                (!current_class && interaction_state == STATE_TRACE) || (current_class && placing_text);

  if (current_class == &classe_button && h.hide_pending_button_targets) h.hide_pending_button_targets();
  if (interaction_state == STATE_MULTI_ANIMATION || interaction_state == STATE_ANIMATION) {
    // The animation forgets the object it had chosen.
    drag_object = nullptr;
    redraw = true;
  }
  // Springs running when another tool is chosen stop with the tool: a run
  // left marked running would keep the next Animate from starting them.
  abandon_spring_animation();

  if (h.clear_pick_marks) h.clear_pick_marks();
  reset_tool_handler_flags();
  // A removed selection rectangle also calls for a redraw.
  if (remove_selection_rect()) redraw = true;
  if (h.close_pending_popup) h.close_pending_popup();
  if (h.switch_text_edit_object) h.switch_text_edit_object(nullptr);
  // What the tool made is whole once the tool ends: a name or a text typed
  // into it later is an undo step of its own.
  forget_undo_step_of(fig);
  if (h.delete_empty_text_objects) h.delete_empty_text_objects();
  if (tool_calculator_window_exists() && calculator_active && h.bring_main_window_to_front)
    h.bring_main_window_to_front();
  if (h.calculator_forget_object) h.calculator_forget_object();
  if (h.close_designation_windows) h.close_designation_windows();

  // Picks are taken back layer by layer: after the current picks, each argument state popped by
  // pop_tool_argument_state has its marks reset and its picks taken back; calculator_active is
  // held at 1 meanwhile and then restored.
  if (current_class) {
    const uint8_t old_calculator = calculator_active;
    calculator_active = 1;
    reset_class_type_marks(current_class);
    if (pop_picked_objects()) redraw = true;
    while (h.pop_tool_argument_state && h.pop_tool_argument_state()) {
      reset_class_type_marks(current_class);
      if (pop_picked_objects()) redraw = true;
    }
    // A redefinition left half-way waits for its object again next time.
    if (current_class == &classe_redefine) reset_redefinition();
    calculator_active = old_calculator;
  }

  // Drops the selection that class_less_tool built for the trace tool.
  if (interaction_state == STATE_TRACE) clear_selection();

  interaction_state = STATE_POINTER;
  attribute_mask = 0;
  current_class = nullptr;
  if (h.reset_construction_progress) h.reset_construction_progress();
  restore_selection_list();

  // Ending any tool leaves calculator mode, with the calculator's object and evaluation reset when
  // its window exists.
  if (calculator_active) {
    if (tool_calculator_window_exists()) {
      if (h.calculator_forget_object) h.calculator_forget_object();
      if (h.calculator_reset_evaluation) h.calculator_reset_evaluation();
    }
    calculator_active = 0;
  }
  // After a drag the first slot of the picked list is emptied as well.
  if (was_dragging && fig && fig->inputs && fig->inputs->items) fig->inputs->items[0] = nullptr;
  // All gesture flags are cleared together, after was_dragging and redraw were read from them.
  manipulating = spring_gesture_active = scroll_drag_active = rubber_band_tracking = 0;
  if (redraw && current_figure_view) invalidate_current_figure_window();
}
