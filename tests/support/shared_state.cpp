// The listener that fails a test leaving shared state changed, and the table
// of the kernel's and the platform's globals it watches. Scratch globals that
// every use writes before it reads (the solvers' roots, the conic's
// coefficients, a trace's working values) are not in the table: what a test
// leaves there changes nothing a later test computes.
#include "support/shared_state.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/conics/conic_stroke.h"
#include "kernel/files/clipboard.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/file_dialogs.h"
#include "kernel/files/file_paths.h"
#include "kernel/files/file_services.h"
#include "kernel/files/file_state.h"
#include "kernel/files/object_reader.h"
#include "kernel/files/object_writer.h"
#include "kernel/files/session_print.h"
#include "kernel/files/text_convert.h"
#include "kernel/files/text_family.h"
#include "kernel/files/work_session.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_dialog.h"
#include "kernel/macros/macro_records.h"
#include "kernel/measure/calculator.h"
#include "kernel/measure/calculator_window.h"
#include "kernel/measure/equation_text.h"
#include "kernel/measure/formula.h"
#include "kernel/measure/unit_factor.h"
#include "kernel/model/classes.h"
#include "kernel/model/compute_axes.h"
#include "kernel/model/memory.h"
#include "kernel/model/undo.h"
#include "kernel/model/units.h"
#include "kernel/model/version_info.h"
#include "kernel/objects/intersection_set.h"
#include "kernel/objects/locus_engine.h"
#include "kernel/objects/straight_types.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/prefs/hit_distance.h"
#include "kernel/prefs/preferences.h"
#include "kernel/render/color_palette.h"
#include "kernel/render/colors.h"
#include "kernel/render/display_device.h"
#include "kernel/render/draw_object.h"
#include "kernel/render/drawing_passes.h"
#include "kernel/render/fonts.h"
#include "kernel/render/pixel_pen.h"
#include "kernel/render/render_switches.h"
#include "kernel/render/styled_primitives.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_editing.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/cursors.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/designation_filters.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/drag_state.h"
#include "kernel/tools/geometric_handlers.h"
#include "kernel/tools/pick.h"
#include "kernel/tools/previews.h"
#include "kernel/tools/redefine_tool.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_handler.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_state.h"
#include "kernel/tools/toolbox.h"
#include "kernel/window/anim_panel.h"
#include "kernel/window/drag_free.h"
#include "kernel/window/figure_events.h"
#include "kernel/window/figure_popup.h"
#include "kernel/window/main_commands.h"
#include "kernel/window/object_events.h"
#include "kernel/window/replay.h"
#include "kernel/window/window_hooks.h"
#include "platform/kelvo_wrap_machine.h"
#include "platform/kp_dialog.h"
#include "platform/kp_files.h"
#include "platform/kp_timer.h"

#if defined(__SANITIZE_ADDRESS__)
// Set when the build runs under the address sanitizer, detected here through the compiler's own
// macro; readable() then asks the sanitizer whether memory is still live.
#define KELVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The second route to the same switch, through __has_feature, for compilers that report the
// sanitizer that way instead of through the macro above.
#define KELVO_TEST_ASAN 1
#endif
#endif
#ifdef KELVO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace shared_state {

// Tells a live block from one given back, so the readers below can print "given back" instead of
// reading freed memory. Null is never readable. With the sanitizer, the region counts as readable
// only if none of its `size` bytes is poisoned, that is freed or part of a redzone. Without it,
// every non-null pointer counts as readable, so the "given back" texts never appear.
bool readable(const void* p, std::size_t size) {
  if (!p) return false;
#ifdef KELVO_TEST_ASAN
  return __asan_region_is_poisoned(const_cast<void*>(p), size) == nullptr;
#else
  (void)size;
  return true;
#endif
}

// Hashes the bytes into a short text, so that large values can be compared from one snapshot to
// the next. Each byte is xored into a 64-bit word, which is then multiplied by a fixed constant,
// wrapping on overflow. Equal byte runs always give equal texts. Zero bytes give the starting
// value.
std::string fingerprint(const void* bytes, std::size_t size) {
  uint64_t h = 1469598103934665603ull;
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ull;
  // "%016llx" always writes exactly 16 hex digits. With the terminator that is 17 bytes, so 20 is
  // enough and snprintf never truncates.
  char out[20];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

namespace {

// Hashes only the string's bytes, so an empty text and a zero-size block give the same
// fingerprint.
std::string fingerprint_text(const std::string& s) { return fingerprint(s.data(), s.size()); }

// ---- Readers of the values that are more than one word ----

// A display device: where it is and its zoom, which the hit distance reads.
std::string device(const DisplayDevice* dd) {
  // A null device, a freed one and a live one print differently, so a test that destroys or swaps
  // the device shows up as a change.
  if (!dd) return "null";
  // The check covers the whole DisplayDevice before `ratio` is read from it.
  if (!readable(dd, sizeof *dd)) return "given back " + hex(dd);
  return hex(dd) + " (ratio " + shown(dd->ratio) + ")";
}

// A window handle: whether there is one, and whether it is gone. Windows
// made again (the palette after a test took it down) are the same window.
std::string window(const void* hwnd) {
  // Only the first pointer-size bytes are checked, since the handle's real size is not known here.
  if (!hwnd) return "null";
  if (!readable(hwnd, sizeof(void*))) return "given back " + hex(hwnd);
  // Any live window gives this same text. A window made again at a new address therefore compares
  // equal, and only null against present, or present against freed, counts as a change.
  return "a window";
}

// Unlike window(), this keeps the address, so a different live figure being current counts as a
// change.
std::string figure(const kelvo_win_info* fig) {
  if (!fig) return "null";
  if (!readable(fig, sizeof(void*))) return "given back " + hex(fig);
  return hex(fig);
}

// A kernel list: its objects and whether it holds arrays (blocks a later
// count of live blocks would see).
std::string object_list(const dyn_array_object& list) {
  // With no array, the capacity still tells a list that was never set up ("empty") from one whose
  // arrays were dropped but whose capacity is still set.
  if (!list.items) return list.capacity ? "no arrays, capacity " + std::to_string(list.capacity) : "empty";
  if (!readable(list.items, sizeof(object*))) return "arrays given back " + hex(list.items);
  // Only the count is shown. Two lists holding different objects but the same number of them
  // compare equal.
  return std::to_string(objlist_count(&list)) + " objects, arrays held";
}

std::string designation_table(const designation_list& list) {
  if (!list.entries) return "empty";
  if (!readable(list.entries, sizeof *list.entries)) return "entries given back " + hex(list.entries);
  std::string codes;
  // The walk stops at the first zero code or at `capacity`, whichever comes first. So a table of
  // entries {3, 7, 0, 9} prints "codes { 3 7 }".
  for (int i = 0; i < list.capacity && list.entries[i].code; ++i) codes += std::to_string(list.entries[i].code) + " ";
  return "codes { " + codes + "}, entries held";
}

std::string class_name(const construct_class* cls) {
  if (!cls) return "null";
  if (!readable(cls, sizeof *cls)) return "given back " + hex(cls);
  // The English name is preferred, then the short name, then "?". The address is added so that a
  // class freed and registered again at a new place is seen.
  return std::string(cls->english_name ? cls->english_name : cls->short_name ? cls->short_name : "?") + " " + hex(cls);
}

// The class list: its classes by name, the macro classes among them, and
// the marks tools leave on argument codes.
std::string classes() {
  // class_list is read as a null-terminated array of class pointers.
  if (!class_list) return "none";
  std::string names;
  int marked = 0;
  for (construct_class** c = class_list; *c; ++c) {
    // Only macro classes are named, so a test that leaves a macro registered is told which one.
    if (is_macro_class(*c)) names += std::string(" macro ") + ((*c)->short_name ? (*c)->short_name : "?");
    // The loop condition declares `method`, so it ends at the first index where class_method
    // answers null. Argument codes end at a zero code.
    for (int m = 0; const construct_method* method = class_method(*c, m); ++m)
      for (const TYPEOBJ* code = method->args; code && *code; ++code) marked += *code >= 0x4000;
  }
  // Any argument code of 0x4000 or more counts as marked. A tool that leaves such a mark on a code
  // and never clears it changes this count.
  return std::to_string(class_list_count()) + " classes" + names + ", " + std::to_string(marked) + " marked codes";
}

// What the built-in classes and the types carry besides their language
// texts: their operations and numbers, which tests replace for a while.
std::string class_operations() {
  // The function-pointer fields and value counts are gathered as their raw bytes. Function
  // addresses stay fixed for the run, so replacing any one of these operations changes the
  // fingerprint even when it is later set back wrongly.
  std::string bytes;
  auto add = [&bytes](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
  for (type* t : type_slots) {
    add(&t->draw, sizeof t->draw);
    add(&t->hit_test, sizeof t->hit_test);
    add(&t->point_on, sizeof t->point_on);
    add(&t->intersect, sizeof t->intersect);
  }
  // Only draw and hit_test are taken for these two types, not point_on or intersect.
  for (type* t : {&type_interset, &type_button}) {
    add(&t->draw, sizeof t->draw);
    add(&t->hit_test, sizeof t->hit_test);
  }
  for (construct_class* c : {&classe_point, &classe_ptsur, &classe_interset, &classe_segment, &classe_droite,
                             &classe_cercle, &classe_polyreg, &classe_point_polyreg, &classe_text, &classe_nombre,
                             &classe_calculate, &classe_locus, &classe_label, &classe_button, &classe_table}) {
    add(&c->nbvals, sizeof c->nbvals);
    add(&c->select, sizeof c->select);
    add(&c->fil, sizeof c->fil);
  }
  // The '#' prefix marks the text as a hash; only equality of these texts means anything.
  return "#" + fingerprint_text(bytes);
}

// The kernel's texts: how many rows a language filled and what they say.
std::string kernel_texts() {
  std::string all;
  int filled = 0;
  // A missing row adds '\1' and a present row adds its text followed by '\0'. "ab" then "c"
  // therefore hashes differently from "a" then "bc", and an empty row differs from a missing one.
  for (const char* row : kernel_strings) {
    if (!row) {
      all += '\1';
      continue;
    }
    ++filled;
    all += row;
    all += '\0';
  }
  // These word tables are joined with no separator, only '\1' for a null entry, so they are weaker
  // than the rows above at telling a moved boundary apart.
  for (const char* word : method_argument_words) all += word ? word : "\1";
  for (const char* word : argument_description_words) all += word ? word : "\1";
  for (const char* word : session_menu_texts) all += word ? word : "\1";
  return std::to_string(filled) + " rows filled, #" + fingerprint_text(all);
}

std::string settings() {
  // Opens the user-scope INI store under the application's organisation and name. A test that
  // writes there leaves a change in the key count or in the hash of every "key=value" line.
  const QSettings store(QSettings::IniFormat, QSettings::UserScope, "Kelvo", "Kelvo Nova");
  std::string all;
  const QStringList keys = store.allKeys();
  // Keys come in the order allKeys() gives, so the same settings always produce the same text.
  for (const QString& key : keys) all += (key + '=' + store.value(key).toString() + '\n').toStdString();
  return std::to_string(keys.size()) + " keys, #" + fingerprint_text(all);
}

std::string cursors() {
  int held = 0;
  // Only non-null cursor slots are counted. The cursors_loaded flag is shown next to the count, so
  // loading cursors without holding them, or the reverse, also shows.
  for (HCURSOR c : kernel_cursors) held += c != nullptr;
  return std::to_string(held) + " cursors held, loaded " + shown(cursors_loaded);
}

std::string toolboxes() {
  int n = 0;
  // tool_menus is read as a null-terminated array and may itself be null, which counts as zero
  // toolboxes.
  if (tool_menus)
    while (tool_menus[n]) ++n;
  int attributes = 0;
  for (menu* m : attrib_menus) attributes += m != nullptr;
  return std::to_string(n) + " toolboxes, " + std::to_string(attributes) + " attribute menus, " +
         (trash_toolbox ? "a trash" : "no trash");
}

// The preferences and the default attributes name their fonts by ids of
// the font table, which is kept for the run and may be started over (a
// font's id changes then, not the font): they are compared without them.
std::string preferences() {
  // The comparison works on a copy, so zeroing the font ids leaves the live preferences untouched.
  prefs_rec p = prefs;
  for (text_style_pref& t : p.texts) t.font = 0;
  p.cursor_text.font = p.menu_text.font = 0;
  return shown(p);
}
// The result is written as "{a, b, ...}" on purpose, so that difference() can print only the
// attributes that changed.
std::string default_attributes() {
  std::string out = "{";
  for (const default_attr& a : default_attrs) {
    default_attr d = a;
    d.text_font = 0;
    out += (out.size() > 1 ? ", " : "") + shown(d);
  }
  return out + "}";
}

// The texts from here on are the "give it back through" part of a failure message. Several watched
// entries share one text because one reset routine puts them all back.
constexpr const char* kDevices =
    "the fixture that set it puts back the device it found (destroy_display_device() of its own; the figure "
    "window's lock_view/unlock_view for a window's)";
constexpr const char* kFigure =
    "free_figure_info() of the figure and of its undo copy, then KPGeoDocument::setCurrentInfo(nullptr) (or "
    "close the document that holds it)";
constexpr const char* kConstruction = "reset_construction_state() (tools/tool_state)";
constexpr const char* kToolAction = "end_tool_action() (tools/tool_dispatch) with the tool's figure current";
constexpr const char* kLists = "free_object_lists() (model/figure)";
constexpr const char* kUndo = "reset_undo_state() (model/undo), once the test's figures are freed";
constexpr const char* kFileImage = "free_file_image() (files/text_family), which calls reset_file_detection()";
constexpr const char* kSeparators = "reset_locale_separators() (files/text_convert)";
constexpr const char* kKernelStrings = "lang_reset_kernel_strings() (text/kernel_strings), or kelvo::lang::free_language()";
constexpr const char* kPrefs =
    "init_default_attrs(nullptr) (prefs/default_attrs) reads the preferences again (from the settings as the test "
    "found them)";
constexpr const char* kPicks = "clear_pick_marks() (tools/pick)";
constexpr const char* kToolboxes =
    "free_all_toolboxes(), free_attribute_menus(), free_tool_record(&trash_toolbox) (tools/toolbox), or "
    "stop_tools_palette() for the application's palette";
// Used for service records whose install routine takes an empty record as the "nothing installed"
// value.
constexpr const char* kHooksBack = "install the empty record again (the install routine with {})";
// Used where no reset routine exists: the only way back is to restore the value that was saved.
constexpr const char* kValueBack = "the test or its fixture puts back the value it found (a scope that saves and restores it)";
// Used as the "kept" reason: registration may set these once per run, and the listener then also
// accepts that value.
constexpr const char* kWired = "the class registration wires the same functions into it every time";
constexpr const char* kDesignation = "reset_designation_state() (tools/designation)";
constexpr const char* kDrag = "reset_drag_state() (tools/drag_start), after releasing the drag the test began";

// The preferences: registration reads them (init_default_attrs) and they
// stay for the run; a test that changes them reads them again.
constexpr const char* kPrefsKept = "the class registration reads the preferences and they stay for the run";

// Not watched, on purpose:
// - the font table: kept for the run, since objects and styles name fonts by
//   their ids; a free moves font_table_generation(), which every cache of ids
//   follows, and a test may free it (free_font_table()).
// - values every use writes before it reads them: the conic tracer's device
//   and pen (trace_device, the trace_* and conic_* values), the solvers'
//   roots, dash_hold (each segment drawn sets it), the equations' precision
//   (each equation's text sets it), macro_application_refused (each
//   application sets it), the pick state of a press (pivot_known,
//   pick_from_selection: each press sets them), key_manipulation (each
//   gesture sets it).
// - drag_object: read only while a gesture runs (manipulating or
//   spring_gesture_active, both watched).
// - win_pos_from_file: a window takes it only after reading its file, and
//   the read starts without one.
const watched kKernelTable[] = {
    // ---- Display devices and drawing (render/...) ----
    {"moving_display", [] { return device(moving_display); }, kDevices},
    {"static_display", [] { return device(static_display); }, kDevices},
    SHARED_HOOKS(display_device_hooks, "display_device_hooks = DisplayDeviceHooks{} (render/display_device)"),
    SHARED_GLOBAL(current_window_device, kValueBack),
    SHARED_GLOBAL(view_trace, kValueBack),
    SHARED_GLOBAL(conic_polyline_observer, kValueBack),
    SHARED_GLOBAL(wide_lines_flag, "the scope wide_lines_cleared, or the value found"),
    SHARED_GLOBAL(text_drawing_suspended, kValueBack),
    SHARED_GLOBAL(text_field_width, kValueBack),
    SHARED_GLOBAL(text_field_left_offset, kValueBack),
    SHARED_GLOBAL(screen_pixels_per_cm, "set_screen_resolution() with the resolution found (render/fonts)"),
    SHARED_GLOBAL(screen_pixels_per_inch, "set_screen_resolution() with the resolution found (render/fonts)"),
    SHARED_GLOBAL(thicken_strokes, kValueBack),
    SHARED_GLOBAL(render_switch_a, kValueBack),
    SHARED_GLOBAL(render_switch_b, kValueBack),
    SHARED_GLOBAL(conic_resolution, kValueBack),
    SHARED_GLOBAL(back_color, "init_color_table() (render/colors)"),
    SHARED_GLOBAL(default_color, "init_color_table() (render/colors)"),
    SHARED_GLOBAL(line_dash_styles, kValueBack),

    // ---- The current figure and its view (app/kernel_iface) ----
    {"KPGeoDocument::currentInfo()", [] { return figure(KPGeoDocument::currentInfo()); }, kFigure},
    SHARED_HOOKS(KPGeoDocument::installedHooks(), "KPGeoDocument::installHooks({})"),
    SHARED_GLOBAL(current_figure_view, "current_figure_view = nullptr once the view the test set is gone"),
    SHARED_HOOKS(figure_view_hooks(), "install_figure_view_hooks({})"),
    SHARED_HOOKS(installed_invalidate_hook(), "install_invalidate_hook({})"),
    {"kp_current_figure_window()", [] { return window(kp_current_figure_window()); }, "kp_set_current_figure_window(nullptr) (platform/kelvo_wrap_machine)"},
    // The table of star polygons is a cache of two blocks, built at its first
    // use and kept for the run.
    {"kernel_live_blocks()", [] { return shown(kernel_live_blocks() - (star_polygon_count() > 0 ? 2 : 0)); },
     "give back every block the test made: the figures (free_figure_info of each and of its undo copy), the "
     "global lists (free_object_lists), the file image (free_file_image), the classes (free_construct_classes)"},

    // ---- The tool (tools/tool_state, tools/tool_dispatch, tools/tool_handler) ----
    {"current_class", [] { return class_name(current_class); }, kConstruction},
    SHARED_GLOBAL(interaction_state, kConstruction),
    SHARED_GLOBAL(drag_mode, kConstruction),
    SHARED_GLOBAL(last_toolbox_tool, kConstruction),
    SHARED_GLOBAL(attribute_mask, kConstruction),
    SHARED_GLOBAL(attribute_tool_armed, kConstruction),
    SHARED_GLOBAL(spring_pick_mode, kConstruction),
    SHARED_GLOBAL(calculator_active, kConstruction),
    SHARED_GLOBAL(tool_cursors, kConstruction),
    SHARED_GLOBAL(current_help_text, kConstruction),
    SHARED_GLOBAL(current_default_attrs, kConstruction),
    SHARED_GLOBAL(rubber_points, kConstruction),
    SHARED_GLOBAL(variable_nb_values, kConstruction),
    SHARED_GLOBAL(pending_extra, kConstruction),
    SHARED_GLOBAL(pending_spring_data, kConstruction),
    SHARED_GLOBAL(designation_filter, kConstruction),
    SHARED_GLOBAL(auto_point, kConstruction),
    SHARED_GLOBAL(mark_arguments, kConstruction),
    SHARED_GLOBAL(nested_active, kConstruction),
    SHARED_GLOBAL(nested_from_redefinition, kConstruction),
    SHARED_GLOBAL(pending_crossing, kConstruction),
    SHARED_GLOBAL(suspended_tool_count(), "pop_tool_argument_state() until it answers false (tools/tool_handler)"),
    SHARED_GLOBAL(placing_text, kToolAction),
    SHARED_GLOBAL(double_click, kToolAction),
    SHARED_GLOBAL(designation_allows_base_objects, kValueBack),
    {"designation_args", [] { return designation_table(designation_args); }, kLists},
    {"designation_carriers", [] { return designation_table(designation_carriers); }, kLists},
    {"designation_intersectables", [] { return designation_table(designation_intersectables); }, kLists},

    // ---- Service records. The class registration wires the subsystems'
    // services and operations into them once (the same every time) and they
    // stay for the run; what a test installs goes with the test ----
    {"tool_services()", [] { return hooks(tool_services()); }, "install_tool_services(tool_hooks{}) (tools/tool_hooks)", kWired},
    {"designation_hooks()", [] { return hooks(designation_hooks()); }, "put back the record the test found", kWired},
    {"drag_hooks()", [] { return hooks(drag_hooks()); }, kHooksBack, kWired},
    {"window_services()", [] { return hooks(window_services()); }, "install_window_services(window_hooks{}) (window/window_hooks)", kWired},
    {"object_event_hooks()", [] { return hooks(object_event_hooks()); }, kHooksBack, kWired},
    {"main_command_services()", [] { return hooks(main_command_services()); }, kHooksBack, kWired},
    SHARED_HOOKS(anim_panel_hooks(), kHooksBack),
    SHARED_HOOKS(figure_popup_hooks(), kHooksBack),
    SHARED_HOOKS(macro_dialog_services(), kHooksBack),
    SHARED_HOOKS(files_services(), "install_file_services(file_services{}) (files/file_services)"),
    SHARED_HOOKS(session_services(), kHooksBack),
    SHARED_HOOKS(session_print_services(), kHooksBack),
    SHARED_HOOKS(text_handle_ops(), "install_text_handle_ops({}) (text/text_record)"),
    SHARED_HOOKS(text_editor_ops(), "install_text_editor_ops({}) (text/text_editing)"),
    SHARED_HOOKS(installed_palette_window_ops(), "install_palette_window_ops({}) (render/color_palette)"),
    SHARED_HOOKS(installed_filter_services(), "install_filter_services({}) (tools/designation_filters)"),
    SHARED_HOOKS(installed_cursor_environment(), "install_cursor_environment({}) (tools/cursors)"),
    SHARED_HOOKS(installed_attribute_menu_ops(), "install_attribute_menu_ops({}) (prefs/default_attrs)"),
    {"value_key_command", [] { return shown(value_key_command); }, kValueBack, kWired},
    {"the types' and built-in classes' operations", class_operations, "put back the operation the test replaced",
     kWired},

    // ---- What the designation under the cursor leaves (tools/designation) ----
    SHARED_GLOBAL(ambiguous_designation, kDesignation),
    SHARED_GLOBAL(pending_point_kind, kDesignation),
    SHARED_GLOBAL(pending_multi_point, kDesignation),
    SHARED_GLOBAL(pending_multi_point_kind, kDesignation),
    SHARED_GLOBAL(designated_crossing, kDesignation),
    SHARED_GLOBAL(designation_force, kDesignation),
    SHARED_GLOBAL(last_mouse, kDesignation),
    SHARED_GLOBAL(designation_cursor_id, kDesignation),
    SHARED_GLOBAL(designation_hint_off, kDesignation),
    SHARED_GLOBAL(highlighted_object, kDesignation),
    SHARED_GLOBAL(generic_match, kDesignation),
    SHARED_GLOBAL(reference_match, kDesignation),

    // ---- The selection and the global lists (model/figure, tools/...) ----
    {"picked", [] { return object_list(picked); }, kLists},
    {"carrier_candidates", [] { return object_list(carrier_candidates); }, kLists},
    {"intersection_candidates", [] { return object_list(intersection_candidates); }, kLists},
    {"highlight_list", [] { return object_list(highlight_list); }, kLists},
    {"ambiguity_candidates", [] { return object_list(ambiguity_candidates); }, kLists},
    {"points_on_objects", [] { return object_list(points_on_objects); }, kLists},
    SHARED_GLOBAL(saved_selection, "restore_selection_list() (tools/tool_state)"),
    SHARED_GLOBAL(selection_rect_shown, "remove_selection_rect() (tools/selection), from end_tool_action()"),
    SHARED_GLOBAL(first_hit, kPicks),
    SHARED_GLOBAL(pick_list, kPicks),

    // ---- Gestures (tools/drag_start, tools/pick, window/...) ----
    SHARED_GLOBAL(manipulating, kDrag),
    SHARED_GLOBAL(drag_in_progress, kDrag),
    SHARED_GLOBAL(moving_layer_ready, kDrag),
    SHARED_GLOBAL(label_drag, kDrag),
    SHARED_GLOBAL(object_drag, kDrag),
    SHARED_GLOBAL(drag_kind, kDrag),
    SHARED_GLOBAL(hit_part, kDrag),
    SHARED_GLOBAL(step_interval, kDrag),
    SHARED_GLOBAL(spring_gesture_active, kToolAction),
    SHARED_GLOBAL(scroll_drag_active, kToolAction),
    SHARED_GLOBAL(rubber_band_tracking, kToolAction),
    SHARED_GLOBAL(anim_records, "stop_spring_animation() or abandon_spring_animation() (tools/drag_start)"),
    SHARED_GLOBAL(animation_running, "stop_spring_animation() or abandon_spring_animation() (tools/drag_start)"),
    SHARED_GLOBAL(pending_key_flag, kValueBack),
    SHARED_GLOBAL(mouse_tracking, "the release of the press the test began"),
    {"capture_window", [] { return window(capture_window); }, "the release of the press the test began"},
    SHARED_GLOBAL(popup_tracking, kValueBack),
    SHARED_GLOBAL(config_mode, kValueBack),
    SHARED_GLOBAL(figure_window_active, kValueBack),
    SHARED_GLOBAL(in_mouse_up, kValueBack),
    {"open_pull_down", [] { return window(open_pull_down); }, kValueBack},
    {"tools_panel_window", [] { return window(tools_panel_window); }, kValueBack},
    SHARED_GLOBAL(redefined_object, "reset_redefinition() (tools/redefine_tool)"),
    SHARED_GLOBAL(redefine_choose, "reset_redefinition() (tools/redefine_tool)"),
    SHARED_GLOBAL(replay_running, "end_replay_construction() or reset_replay() (window/replay)"),
    SHARED_GLOBAL(replay_current, "end_replay_construction() or reset_replay() (window/replay)"),
    SHARED_GLOBAL(run_replay_construction_panel, kValueBack),
    {"anim_panel", [] { return window(anim_panel); }, "stop_anim_panel() (window/anim_panel)"},
    {"application_window", [] { return window(application_window); }, kValueBack},
    SHARED_GLOBAL(closing_all_documents, kValueBack),
    SHARED_GLOBAL(quit_requested, kValueBack),
    {"text_edit_window", [] { return window(text_edit_window); }, kValueBack},
    SHARED_GLOBAL(text_refs, kValueBack),
    SHARED_GLOBAL(value_text_option, kValueBack),

    // ---- Undo (model/undo) ----
    SHARED_GLOBAL(remembered_object_count, kUndo),
    SHARED_GLOBAL(undo_available, kUndo),
    SHARED_GLOBAL(undo_offers_undo, kUndo),
    SHARED_GLOBAL(undo_state_word, kUndo),

    // ---- Units, files, separators, texts (model/units, files/..., text/...) ----
    SHARED_GLOBAL(pixels_per_unit, "reset_pixels_per_unit() (model/units)"),
    SHARED_GLOBAL(file_buffer, kFileImage),
    SHARED_GLOBAL(file_buffer_len, kFileImage),
    SHARED_GLOBAL(file_class, kFileImage),
    SHARED_GLOBAL(file_platform, kFileImage),
    SHARED_GLOBAL(file_version, kFileImage),
    SHARED_GLOBAL(file_mac_header, kFileImage),
    SHARED_GLOBAL(file_resolution, "the end of txt_read_figure() (files/object_reader)"),
    SHARED_GLOBAL(reading_file, kValueBack),
    SHARED_GLOBAL(renumber_lock, kValueBack),
    SHARED_GLOBAL(rich_text_mode, kValueBack),
    SHARED_GLOBAL(session_printing, kValueBack),
    SHARED_GLOBAL(save_format_code, "save_format_code = 0 (files/file_dialogs)"),
    SHARED_GLOBAL(reopen_flag, "reopen_flag = 0 (files/file_dialogs)"),
    SHARED_GLOBAL(remembered_directory, "forget_remembered_directory() (files/file_paths)"),
    SHARED_GLOBAL(paste_restart, "reset_paste_offset() (files/clipboard)"),
    SHARED_GLOBAL(paste_dx, "reset_paste_offset() (files/clipboard)"),
    SHARED_GLOBAL(paste_dy, "reset_paste_offset() (files/clipboard)"),
    SHARED_GLOBAL(decimal_separator, kSeparators),
    SHARED_GLOBAL(second_separator, kSeparators),
    SHARED_GLOBAL(list_separator, kSeparators),
    SHARED_GLOBAL(separator_chars, kKernelStrings),
    {"kernel_strings", kernel_texts, kKernelStrings},
    {"resource_folder()", [] { return shown(resource_folder()); }, "set_resource_folder() with the folder found",
     "the application sets the folder of its resources once, at start-up"},

    // ---- Loci, measures, macros ----
    SHARED_GLOBAL(locus_steps_left, "locus_steps_left = -1, no limit (objects/locus_engine)"),
    SHARED_GLOBAL(locus_busy, kValueBack),
    SHARED_GLOBAL(current_calculation, kValueBack),
    SHARED_GLOBAL(formula_questions_off, kValueBack),
    {"calculator_window", [] { return window(calculator_window); }, "free_calculator_panel() (app/panels/calculator_panel)"},
    SHARED_GLOBAL(calculator.edited, "closing the calculator (kCalcClose) or free_calculator_panel()"),
    SHARED_GLOBAL(calculator.open, "closing the calculator (kCalcClose) or free_calculator_panel()"),
    SHARED_GLOBAL(applying_macro, kValueBack),
    SHARED_GLOBAL(validate_macro_password, kValueBack),
    SHARED_GLOBAL(optional_classes, "free_construct_classes() (model/registration)"),
    SHARED_GLOBAL(macro_dialog_def, kValueBack),

    // ---- Classes, toolboxes, cursors (model/registration, tools/...) ----
    {"class_list", classes, "free_construct_classes(), or free_macro_classes() to keep the registered list"},
    {"the toolboxes", toolboxes, kToolboxes},
    {"the kernel cursors", cursors, "free_cursors() (tools/cursors)"},
    SHARED_GLOBAL(current_cursor, "free_cursors() (tools/cursors)"),

    // ---- Preferences (prefs/default_attrs, prefs/preferences) ----
    {"default_attrs", default_attributes, kPrefs, kPrefsKept},
    {"kernel_default_attrs", [] { return shown(kernel_default_attrs); }, kPrefs, kPrefsKept},
    {"prefs", preferences, kPrefs, kPrefsKept},
    {"dash_table", [] { return shown(dash_table); }, kPrefs, kPrefsKept},
    {"pick_tolerance", [] { return shown(pick_tolerance); }, kPrefs, kPrefsKept},
    {"manage_infinity", [] { return shown(manage_infinity); }, kPrefs, kPrefsKept},
    {"manage_point_on_object", [] { return shown(manage_point_on_object); }, kPrefs, kPrefsKept},
    {"bitmap_copy", [] { return shown(bitmap_copy); }, kPrefs, kPrefsKept},
    SHARED_GLOBAL(angle_unit_pref, kPrefs),
    SHARED_GLOBAL(toolbar_icon_size, kPrefs),
    SHARED_GLOBAL(prefs_smartline_lengths, kPrefs),
    SHARED_GLOBAL(graduation_spacing, kValueBack),
    SHARED_GLOBAL(fill_enabled, kValueBack),
    SHARED_GLOBAL(segment_marks_off, kValueBack),
    {"preference_store()", [] { return hex(&preference_store()); }, "set_preference_store(nullptr) (prefs/preferences)"},
    {"the settings", settings,
     "a test that writes preferences writes them to a store of its own (set_preference_store), or removes what it "
     "wrote"},

    // ---- The platform: timers, posted messages ----
    SHARED_GLOBAL(KPTimer::testClockRuns(), "KPTimer::useTestClock(false)"),
    SHARED_GLOBAL(KPTimer::timerCount(), "KillTimer() of every timer the test started (or close its window)"),
    SHARED_GLOBAL(NSKelvoWrapMachine::pendingPostedMessages(),
                  "let the posted messages run (the event loop) or close the windows they go to"),
};

// The texts of two values, short: a list (`{a, b, ...}`) by the entries
// that differ, anything else whole.
std::pair<std::string, std::string> difference(const std::string& a, const std::string& b) {
  // Splits a braced list into its top-level entries on ", ", tracking brace depth so that nested
  // lists stay whole. For example, "{a, {b, c}, d}" gives "a", "{b, c}" and "d".
  auto entries = [](const std::string& s) {
    std::vector<std::string> out;
    // Text that is not wrapped in braces gives no entries, and the caller then shows it whole.
    if (s.size() < 2 || s.front() != '{' || s.back() != '}') return out;
    size_t from = 1;
    int depth = 0;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      depth += s[i] == '{' ? 1 : s[i] == '}' ? -1 : 0;
      if (depth == 0 && s.compare(i, 2, ", ") == 0) {
        out.push_back(s.substr(from, i - from));
        from = i + 2;
      }
    }
    // The last entry runs up to, but not into, the closing brace. "{}" therefore yields one empty
    // entry.
    out.push_back(s.substr(from, s.size() - 1 - from));
    return out;
  };
  const std::vector<std::string> x = entries(a), y = entries(b);
  // Short pairs (under 200 characters together), non-lists and lists of different lengths are
  // returned whole, since trimming them would hide the change.
  if (a.size() + b.size() < 200 || x.empty() || x.size() != y.size()) return {a, b};
  std::string p, q;
  // Only the positions that differ are kept, each tagged with its index. For example, "{1, 2, 3}"
  // against "{1, 5, 3}" gives "[1] 2" and "[1] 5" when the texts are long enough.
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) {
      p += "[" + std::to_string(i) + "] " + x[i] + "  ";
      q += "[" + std::to_string(i) + "] " + y[i] + "  ";
    }
  return {p, q};
}

// Snapshots every watched value as text at program, suite and test boundaries, and reports each
// value whose text changed.
struct listener : ::testing::EmptyTestEventListener {
  using snapshot = std::vector<std::string>;

  // The tables live in a function-local static, so watch() may add to them before the listener
  // exists. The kernel table is always the first table.
  static std::vector<std::span<const watched>>& tables() {
    static std::vector<std::span<const watched>> all{std::span<const watched>(kKernelTable)};
    return all;
  }
  // Pairs of a watched name and a reason. A name listed here is treated as kept for the run even
  // if its table entry says otherwise.
  static std::vector<std::pair<std::string, const char*>>& kept_here() {
    static std::vector<std::pair<std::string, const char*>> kept;
    return kept;
  }
  // Names listed here are skipped when the list is built, so they are never read or compared.
  static std::vector<std::string>& left_out_here() {
    static std::vector<std::string> left_out;
    return left_out;
  }

  // Snapshots follow the order of list_, so index i means the same global in every snapshot.
  static snapshot read_all(const std::vector<const watched*>& list) {
    snapshot s;
    s.reserve(list.size());
    for (const watched* w : list) s.push_back(w->read());
    return s;
  }

  // The watch list is built once, here. Calls to watch(), keep() or leave_out() made after the
  // program has started therefore have no effect. start_ holds the values as the program began.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    for (const auto& t : tables())
      for (const watched& w : t) {
        if (std::find(left_out_here().begin(), left_out_here().end(), w.name) != left_out_here().end()) continue;
        list_.push_back(&w);
        const char* kept = w.kept;
        // A later keep() for the same name wins over earlier ones and over the table's own reason.
        for (const auto& [name, reason] : kept_here())
          if (name == w.name) kept = reason;
        kept_.push_back(kept);
      }
    start_ = read_all(list_);
    // An empty set_up_ entry means "no set-up value seen yet". differences() fills it the first
    // time a kept global leaves its start-up value.
    set_up_.assign(list_.size(), std::string());
  }
  void OnTestSuiteStart(const ::testing::TestSuite&) override {
    suite_start_ = read_all(list_);
    // Cleared so that the first test of this suite records its "before" snapshot.
    first_before_.clear();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    before_ = read_all(list_);
    if (first_before_.empty()) first_before_ = before_;
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    last_after_ = read_all(list_);
    // Each test is judged against the state just before it, not against start-up, so one test's
    // leftover is reported once, by that test alone.
    compare(before_, last_after_, "the test", "before the test", "after it");
  }
  void OnTestSuiteEnd(const ::testing::TestSuite&) override {
    // A suite that ran no test is skipped; without a first "before" there is nothing to separate
    // the tests' changes from the suite's.
    if (first_before_.empty()) return;
    const snapshot end = read_all(list_);
    // The tests were checked one by one: what is left is what the suite's
    // own set-up and tear-down did.
    snapshot from = suite_start_;
    // Where the value did not change between suite start and the first test, nor between the last
    // test and suite end, any change came from the tests themselves and was already reported.
    // Setting `from` to the end value silences it here, so only changes made by the suite's own
    // set-up or tear-down fail.
    for (size_t i = 0; i < list_.size(); ++i)
      if (first_before_[i] == suite_start_[i] && end[i] == last_after_[i]) from[i] = end[i];
    compare(from, end, "the test suite's SetUpTestSuite/TearDownTestSuite", "before the suite", "after it");
  }

  // Each difference becomes its own non-fatal failure of the current test or suite.
  void compare(const snapshot& before, const snapshot& after, const char* who, const char* when_before,
               const char* when_after) {
    for (const std::string& message : differences(before, after, who, when_before, when_after))
      ADD_FAILURE() << message;
  }

  std::vector<std::string> differences(const snapshot& before, const snapshot& after, const char* who,
                                       const char* when_before, const char* when_after) {
    std::vector<std::string> messages;
    for (size_t i = 0; i < list_.size(); ++i) {
      // A non-null reason marks a global that may stay as set up for the whole run.
      const char* kept = kept_[i];
      // A global kept for the run has, besides that of start-up, the one
      // value the process set it up to.
      if (kept && set_up_[i].empty())
        for (const std::string* v : {&before[i], &after[i]})
          if (*v != start_[i] && set_up_[i].empty()) set_up_[i] = *v;
      // A value passes if it is unchanged, back at its start-up value, or, for a kept global,
      // equal to its recorded set-up value. For example, a kept value that went from A at start to
      // B during registration may be left at A or at B, but not at C.
      if (after[i] == before[i] || after[i] == start_[i] || (kept && after[i] == set_up_[i])) continue;
      const auto [was, is] = difference(before[i], after[i]);
      std::string message = std::string(who) + " left the shared state `" + list_[i]->name + "` changed\n  " +
                            when_before + ": " + was + "\n  " + when_after + ":  " + is +
                            "\n  give it back in the fixture's tear-down through its owner: " + list_[i]->restore;
      if (kept) {
        const auto [at_start, set_up] = difference(start_[i], set_up_[i]);
        message += std::string("\n  it is kept for the run (") + kept + "): it may also be left as at start-up (" +
                   at_start + ") or as set up (" + set_up + ")";
      } else {
        // For globals that are not kept, start-up is the only other value allowed, so only it is
        // shown.
        message += "\n  or leave it as at start-up: " + difference(start_[i], after[i]).first;
      }
      messages.push_back(message);
    }
    return messages;
  }

  // Compares the current state with the running test's "before" snapshot without failing anything,
  // so a test can check its leftovers while it runs.
  std::vector<std::string> leftovers_now() {
    return differences(before_, read_all(list_), "the test", "before the test", "now");
  }

  // The watched entries, in the order every snapshot follows.
  std::vector<const watched*> list_;
  // Runs parallel to list_: the effective "kept" reason for each entry, or null.
  std::vector<const char*> kept_;
  // start_ is taken once per run, suite_start_ and first_before_ once per suite, and before_ and
  // last_after_ once per test.
  snapshot start_, set_up_, suite_start_, first_before_, before_, last_after_;
};

}  // namespace

// Adds another table of globals. It counts only if called before the test program starts.
void watch(std::span<const watched> table) { listener::tables().push_back(table); }

// Marks a watched name as kept for the run, with the reason that failure messages give. It counts
// only if called before the test program starts.
void keep(const char* name, const char* reason) { listener::kept_here().emplace_back(name, reason); }

// Stops a watched name from being read at all. It counts only if called before the test program
// starts.
void leave_out(const char* name) { listener::left_out_here().emplace_back(name); }

namespace {
// Null until install_listener() runs, which leftovers() checks.
listener* g_listener = nullptr;
}  // namespace

void install_listener() {
  // The listener list that Append adds to takes ownership, so this object is never deleted here.
  // Calling install_listener twice would add a second listener and report every failure twice.
  g_listener = new listener;
  ::testing::UnitTest::GetInstance()->listeners().Append(g_listener);
}

// Without an installed listener there is no "before" snapshot, so no leftovers are reported.
std::vector<std::string> leftovers() { return g_listener ? g_listener->leftovers_now() : std::vector<std::string>{}; }

}  // namespace shared_state
