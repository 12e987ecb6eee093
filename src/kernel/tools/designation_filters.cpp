/*
 * Decides, for each tool, whether the object under a point may be taken: every filter gets the
 * object and the packed mouse point and answers yes or no. Most share one rule
 * (`manip_tool_common`): refuse what is hidden, at infinity, never shown or undefined, then run
 * the type's hit test. Several filters also read `hit_part` after that test, follow a text to the
 * object it references, or look at the current figure's picked inputs. The appearance filter also
 * chooses the tool's cursors. Installed services replace the built-in colour and text tests.
 */
#include "kernel/tools/designation_filters.h"

#include <cstring>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/model/classes.h"
#include "kernel/text/labels.h"
#include "kernel/text/text_drawing.h"
#include "kernel/tools/cursors.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/window/figure_popup.h"

namespace {

// Filled by install_filter_services. When a slot is empty, the filters fall back to the object's
// own colour and `is_text_like_object`, and every locus is refused.
filter_services g_services;

// Bit of the second state word: a number shown in or sent to a text.
constexpr uint32_t kNumberInText = 2;
// Bit of a text object's state: it is being built from its references.
constexpr uint32_t kTextBeingBuilt = OBJ_WALK;
constexpr uint16_t kLabelPart = 257;  // hit parts above it are on the label
constexpr uint16_t kWholeText = 258;

// Gives 0 for a null object or one without a type, so comparisons against TYPE_ ids simply fail.
uint16_t type_id_of(const object* obj) { return obj && obj->otype ? obj->otype->id : 0; }

// An object whose type has no hit test is never hit. Code that reads `hit_part` relies on this
// call having run first.
bool hit(object* obj, int32_t packed) {
  if (!obj->otype || !obj->otype->hit_test) return false;
  tagPOINT p = point_from_packed(packed);
  return obj->otype->hit_test(obj, &p);
}

// What no tool but hide/show may take: hidden, at infinity, undefined or
// never shown. An undefined coordinate system stays pickable when asked.
bool refused(const object* obj, bool undefined_axes_ok) {
  // A final number of 0 counts as never shown.
  if (!obj->settings.visible || (obj->state & OBJ_AT_INFINITY) || obj->final_no == 0) return true;
  // Undefined objects are refused; only axes escape this, and only when the caller passes true
  // (`manip_tool_common`). `fix_free_filter` and `appearance_filter` pass false.
  return (obj->state & OBJ_UNDEFINED) && !(undefined_axes_ok && type_id_of(obj) == TYPE_AXES);
}

bool option_down() { return tool_modifier_down(8); }
bool shift_down() { return tool_modifier_down(3); }

// Hit parts above 257 lie on the object's label.
bool label_hit() { return hit_part > kLabelPart; }

// The outputs are zeroed first so they are defined even when the object has no label style and the
// call returns false.
bool label_style(const object* obj, uint32_t* color, uint8_t* thickness, uint8_t dots[2]) {
  *color = 0;
  *thickness = 0;
  dots[0] = dots[1] = 0;
  return object_label_style(obj, color, thickness, dots);
}

uint32_t effective_color(const object* obj) {
  return g_services.effective_color ? g_services.effective_color(obj) : obj->settings.Color;
}

bool is_text_like(const object* obj) {
  if (g_services.is_text_like) return g_services.is_text_like(obj);
  return is_text_like_object(obj);
}

// Only slots 1 and 2 are set; slot 0 is left as it was.
void set_cursors(kernel_cursor_slot second, kernel_cursor_slot third) {
  tool_cursors[1] = kernel_cursors[second];
  tool_cursors[2] = kernel_cursors[third];
}

// Falls back to the object itself when there is no hook or the text at `hit_part` references
// nothing.
object* referenced(object* obj) {
  const tool_hooks& h = tool_services();
  object* r = h.resolve_text_reference ? h.resolve_text_reference(obj, hit_part) : nullptr;
  return r ? r : obj;
}

bool has_parent(const object* obj, const object* parent) {
  for (int i = 0; obj && obj->parents && i < obj->nbparents; ++i)
    if (obj->parents[i] == parent) return true;
  return false;
}

// The picked inputs are a null-terminated array; the first circle in it wins.
object* first_picked_circle() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !fig->inputs || !fig->inputs->items) return nullptr;
  for (object** o = fig->inputs->items; *o; ++o)
    if (type_id_of(*o) == TYPE_CIRCLE) return *o;
  return nullptr;
}

}  // namespace

void install_filter_services(const filter_services& services) { g_services = services; }
const filter_services& installed_filter_services() { return g_services; }

bool manip_tool_common(object* obj, int32_t packed) {
  if (!obj || refused(obj, true)) return false;
  return hit(obj, packed);
}

bool locus_filter(object* obj, int32_t packed) { return manip_tool_common(obj, packed); }

bool redefinition_filter(object* obj, int32_t packed) {
  if (!obj) return false;
  // Objects numbered 1 or 2 are offered only while `designation_allows_base_objects` is set.
  if ((obj->num == 1 || obj->num == 2) && !designation_allows_base_objects) return false;
  if (obj->classe == &classe_point_polyreg || obj->classe == &classe_interset) return false;
  return manip_tool_common(obj, packed);
}

bool point_on_object_filter(object* obj, int32_t packed) {
  if (!obj) return false;
  // With no locus_is_valid service, every locus is refused here.
  if (type_id_of(obj) == TYPE_LOCUS && !(g_services.locus_is_valid && g_services.locus_is_valid(obj))) return false;
  return manip_tool_common(obj, packed);
}

bool fix_free_filter(object* obj, int32_t packed) {
  if (!obj || refused(obj, false)) return false;
  // Option alone offers only sticky objects, Option with Shift only non-sticky ones, and without
  // Option both kinds.
  if (option_down() && !shift_down() && !obj->settings.sticky) return false;
  if (option_down() && shift_down() && obj->settings.sticky) return false;
  return hit(obj, packed);
}

bool hide_show_filter(object* obj, int32_t packed) {
  // Unlike `refused`, this keeps hidden objects, so they can be shown again. It drops numbers
  // shown in texts and objects numbered below 3.
  if (!obj || (obj->state & (OBJ_AT_INFINITY | OBJ_UNDEFINED)) || obj->final_no == 0 || (obj->aux2 & kNumberInText) ||
      obj->num < 3)
    return false;
  // Same pattern on visibility: Option alone offers visible objects, Option with Shift hidden
  // ones.
  if (option_down() && !shift_down() && !obj->settings.visible) return false;
  if (option_down() && shift_down() && obj->settings.visible) return false;
  if (!hit(obj, packed)) return false;
  // Any part of a text past `kWholeText` is treated as the whole text.
  if (type_id_of(obj) == TYPE_TEXT && hit_part > kWholeText) hit_part = kWholeText;
  return true;
}

bool appearance_filter(object* obj, int32_t packed) {
  if (!obj || refused(obj, false)) return false;
  const default_attr* a = current_attrs ? current_attrs : &no_class_attrs;
  const uint16_t mask = attribute_mask;
  const uint16_t t = type_id_of(obj);
  constexpr uint16_t kDirect = ATTR_THICKNESS | ATTR_DOT_STYLE | ATTR_COLOR | ATTR_FILL | ATTR_TEXT_COLOR | ATTR_TAKE_TEXT;
  // Style-only attributes: the object is offered only when its own style differs from the current
  // one. For example, a segment whose graph_type is not `line_style`. The hit test runs only after
  // that difference is found.
  if (!(mask & kDirect)) {
    set_cursors(CURSOR_PAINT, CURSOR_PAINT);
    const uint8_t g = obj->settings.graph_type;
    const bool differs =
        ((mask & ATTR_POINT_STYLE) && (t == TYPE_POINT || t == TYPE_LOCUS || t == TYPE_GRID) && g != a->point_style) ||
        ((mask & ATTR_LINE_STYLE) && t == TYPE_SEGMENT && g != a->line_style) ||
        ((mask & ATTR_LINE_STYLE) && (t == TYPE_LINE || t == TYPE_RAY) &&
         obj->settings.smartline_type != a->second_line_style) ||
        ((mask & ATTR_AXES_STYLE) && t == TYPE_AXES && obj->math.equa.typeunite != (a->axes_style & 3u)) ||
        ((mask & ATTR_ANGLE_MARK_STYLE) && t == TYPE_ANGLE && g != a->angle_mark_style);
    return differs && hit(obj, packed);
  }
  if (!hit(obj, packed)) return false;
  uint32_t label_color = 0;
  uint8_t label_thickness = 0;
  uint8_t label_dots[2] = {0, 0};
  // The label counts only when the object has a label style and the hit part lies on the label.
  const bool on_label = label_style(obj, &label_color, &label_thickness, label_dots) && label_hit();
  set_cursors(CURSOR_PAINT, CURSOR_PAINT);
  // The checks run in a fixed order, so when several attribute bits are set, the first one tested
  // decides: colour, then fill, text colour, take-text, thickness, dot style.
  if (mask & ATTR_COLOR) return on_label ? label_color != a->settings.Color : effective_color(obj) != a->settings.Color;
  if (mask & ATTR_FILL) {
    set_cursors(CURSOR_FILL, CURSOR_FILL);
    return on_label || is_fillable_object(obj);
  }
  if (mask & ATTR_TEXT_COLOR) return is_text_like(obj) || on_label;
  if (mask & ATTR_TAKE_TEXT) {
    set_cursors(CURSOR_TAKE, CURSOR_TAKE_AMONG);
    return is_text_like(obj) || on_label;
  }
  if (mask & ATTR_THICKNESS)
    return on_label ? label_thickness != a->settings.thickness : obj->settings.thickness != a->settings.thickness;
  if (mask & ATTR_DOT_STYLE) {
    const dot cur = a->settings.dot_style;
    // A label already drawn with the current dots is refused, and points never take a dot style.
    if (on_label && label_dots[0] == cur.lg && label_dots[1] == cur.cycle) return false;
    if (t == TYPE_POINT) return false;
    return !(obj->settings.dot_style.lg == cur.lg && obj->settings.dot_style.cycle == cur.cycle);
  }
  return false;
}

bool text_filter(object* obj, int32_t packed) {
  if (!obj) return false;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  object* text = fig ? fig->cur_text : nullptr;
  // While the current text is being built, a number is offered only if it is already one of that
  // text's parents.
  if (type_id_of(obj) == TYPE_NUMBER && text && (text->state & kTextBeingBuilt))
    return has_parent(text, obj) && manip_tool_common(obj, packed);
  // Otherwise only objects that have a `te` are offered.
  return obj->te && manip_tool_common(obj, packed);
}

namespace {

// The two objects an intersection point lies on: its own two parents, or,
// for a point of an intersection set, the set's two parents.
void intersected_objects(object* point, object** first, object** second) {
  // For a point of an intersection set, the crossed objects are the set's parents, not the
  // point's.
  object* holder = point;
  if (point->classe == &classe_ptint && point->nbparents > 0 && point->parents && point->parents[0] &&
      point->parents[0]->classe == &classe_interset)
    holder = point->parents[0];
  *first = holder->nbparents > 0 && holder->parents ? holder->parents[0] : nullptr;
  *second = holder->nbparents > 1 && holder->parents ? holder->parents[1] : nullptr;
}

// The circles through the point, as circle_of_point finds them: the first
// one and whether there are several.
object* circles_through(object* point, bool* several) {
  *several = false;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!point || !fig) return nullptr;
  object* found = nullptr;
  auto candidate = [&](object* c) {
    if (!c || type_id_of(c) != TYPE_CIRCLE) return;
    // Seeing the same circle again (for example, as a parent and also as a circle through the
    // point) does not count as several.
    if (found && found != c) *several = true;
    if (!found) found = c;
  };
  object* const first_parent = point->nbparents > 0 && point->parents ? point->parents[0] : nullptr;
  if (point->classe == &classe_ptsur) {
    candidate(first_parent);
  } else if (point->classe == &classe_ptint || point->classe == &classe_interset) {
    object *a = nullptr, *b = nullptr;
    intersected_objects(point, &a, &b);
    candidate(a);
    candidate(b);
  } else if (point->classe == &classe_compas3 && point->methode == 1) {
    candidate(first_parent);
  }
  // Also counts every circle in the figure whose second parent is this point.
  for (object* o = fig->first; o; o = o->next)
    if (type_id_of(o) == TYPE_CIRCLE && o->nbparents > 1 && o->parents && o->parents[1] == point) candidate(o);
  return found;
}

}  // namespace

object* circle_of_point(object* point) {
  bool several = false;
  object* found = circles_through(point, &several);
  // Null both when no circle passes through the point and when several do.
  return several ? nullptr : found;
}

bool transfer_filter(object* obj, int32_t packed) {
  if (!obj) return false;
  // Objects other than points follow the common rule only.
  if (type_id_of(obj) != TYPE_POINT) return manip_tool_common(obj, packed);
  if (!manip_tool_common(obj, packed)) return false;
  object* c = first_picked_circle();
  if (!c) {
    // No circle picked yet: the point is taken by a plain click. On one
    // circle the value goes along that circle; on none, or where several
    // circles pass, the next click places it from the point (a circle
    // clicked first chooses the circle instead). The Option key is not
    // needed: window systems keep Option-clicks for themselves.
    return true;
  }
  // Once a circle is picked, a point is offered only if it lies on that circle: as a point on it,
  // as the compass point of method 1 on it, as its second parent, or as a crossing of it.
  object* const p0 = obj->nbparents > 0 && obj->parents ? obj->parents[0] : nullptr;
  if (obj->classe == &classe_ptsur && p0 == c) return true;
  if (obj->classe == &classe_compas3 && obj->methode == 1 && p0 == c) return true;
  if (c->nbparents == 2 && c->parents && c->parents[1] == obj) return true;
  if (obj->classe != &classe_ptint) return false;
  object *a = nullptr, *b = nullptr;
  intersected_objects(obj, &a, &b);
  return a == c || b == c;
}

bool formula_filter(object* obj, int32_t packed) {
  if (!manip_tool_common(obj, packed)) return false;
  object* r = referenced(obj);
  if (type_id_of(r) != TYPE_NUMBER) return false;
  const tool_hooks& h = tool_services();
  object* edited = h.calculator_edited_object ? h.calculator_edited_object() : nullptr;
  // A number is refused if it is the object being edited, or if it has the edited object as a
  // direct parent.
  return !edited || (r != edited && !has_parent(r, edited));
}

bool table_filter(object* obj, int32_t packed) {
  if (!manip_tool_common(obj, packed)) return false;
  // A number the table would not take as a column is not offered: the
  // click would promise a column and add none.
  object* r = referenced(obj);
  return type_id_of(r) != TYPE_NUMBER || is_measure_object(r);
}

bool expression_filter(object* obj, int32_t packed) {
  if (!manip_tool_common(obj, packed)) return false;
  object* r = referenced(obj);
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  // Before anything is picked, only expressions are offered. After that, a number is offered only
  // while a variable waits for it, and axes only while the expression waits for them.
  const bool nothing_picked = !fig || objlist_count(fig->inputs) == 0;
  const uint16_t t = type_id_of(r);
  if (nothing_picked) return t == TYPE_EXPRESSION;
  const tool_hooks& h = tool_services();
  if (t == TYPE_NUMBER) return h.expression_has_pending_variable && h.expression_has_pending_variable();
  if (t == TYPE_AXES) return h.expression_waits_for_axes && h.expression_waits_for_axes();
  return false;
}
