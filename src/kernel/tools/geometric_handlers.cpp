/*
 * Selection handlers of the construction tools, with the helpers they share and the binding that
 * installs them. Each click reaches a handler through a class's select slot. The handler either
 * adds the picked object to the figure's input list and answers true with *method once a method's
 * arguments are complete, or builds the result itself and answers false. Nested builds, such as
 * the images a transformation makes or a regular polygon's vertices, run between
 * suspend_current_tool and pop_tool_argument_state so that the outer tool's arguments come back
 * afterwards. Measures and property checks remember their method in saved_method and use
 * placing_text for the click that places their text.
 */
#include "kernel/tools/geometric_handlers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/conics/conic_tool.h"
#include "kernel/measure/calculator.h"
#include "kernel/model/compute_axes.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/memory.h"
#include "kernel/model/object_store.h"
#include "kernel/model/recompute.h"
#include "kernel/model/undo.h"
#include "kernel/model/units.h"
#include "kernel/objects/intersection_set.h"
#include "kernel/render/display_device.h"
#include "kernel/render/draw_object.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/cursors.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/designation_filters.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_ids.h"
#include "platform/kp_cursor.h"
#include "kernel/tools/previews.h"
#include "kernel/tools/redefine_tool.h"
#include "kernel/tools/spring_handler.h"
#include "kernel/tools/text_tool_handlers.h"
#include "kernel/tools/tool_handler.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_dialog.h"

// Method kept between the click that completes a measure transfer or property check and the click
// that places its text.
uint16_t saved_method = 0;
// Read by the polygon handler: a double click closes the polygon once it has at least three
// vertices.
uint8_t double_click = 0;
// place_new_measure_text sets the corner, and measure_tool_handler then makes the rectangle 50 by
// 20.
tagRECT measure_text_rect{};

namespace {

// Modifier passed to modifierKeyDown. While it is held, the line tool allows automatic points even
// after its first argument.
constexpr uint16_t kOptionKey = 8;
// The polygon handler completes by itself when variable_nb_values reaches this, which is 127
// vertices.
constexpr int kMaxPolygonValues = 128;
// Bits of a measure's second state word set by the measure tool.
constexpr uint32_t kMeasureInText = 2 | 4;

// Type id of an object, or 0 for null or for an object without a type.
uint16_t type_of(const object* o) { return o && o->otype ? o->otype->id : 0; }
kelvo_win_info* figure() { return KPGeoDocument::currentInfo(); }
// With no current figure there are no arguments. Indices at or past the count give null or tag 0.
int argument_total() { return figure() ? objlist_count(figure()->inputs) : 0; }
object* argument(int i) { return i < argument_total() ? figure()->inputs->items[i] : nullptr; }
uint16_t argument_tag(int i) { return i < argument_total() ? figure()->inputs->tags[i] : 0; }

// First object of the last designation, with its tag when asked. Null when nothing was picked.
object* head_of_picked(uint16_t* tag = nullptr) {
  if (!picked.items || !picked.items[0]) return nullptr;
  if (tag) *tag = picked.tags ? picked.tags[0] : 0;
  return picked.items[0];
}

// The OBJ_CHOSEN mark is what the polygon handler tests to refuse a vertex that was already
// clicked.
void append_argument(object* o, uint16_t tag) {
  objlist_add(figure()->inputs, o, tag);
  o->state |= OBJ_CHOSEN;
}

// Uses the window's static device when the hook gives one, and static_display otherwise.
DisplayDevice* static_device() {
  if (display_device_hooks.window_static_device)
    if (DisplayDevice* dd = display_device_hooks.window_static_device()) return dd;
  return static_display;
}

// Builds with the current class and inputs. made receives create_object's answer on whether an
// object was created.
object* build(uint16_t method, uint16_t* made = nullptr) {
  uint16_t created = 0;
  object* o = create_object(method, &created, 1, 1, 0);
  if (made) *made = created;
  return o;
}

// Sets ARG_MATCHED on one argument code of a method. A missing method, code list or position is
// skipped.
void mark_code(construct_class* cls, int method, int position) {
  construct_method* m = class_method(cls, method);
  if (m && m->args && m->args[position]) m->args[position] |= ARG_MATCHED;
}

// Arguments in the order of the method's codes: for each argument in click
// order, the first free position that accepts its type.
std::vector<std::pair<object*, uint16_t>> order_arguments(const construct_class* cls, int method) {
  // Result has one entry per argument position of the method, not per argument. Positions that no
  // argument fills stay null, and an argument that fits nowhere is dropped.
  std::vector<std::pair<object*, uint16_t>> ordered;
  const construct_method* m = class_method(cls, method);
  const int n = argument_total();
  if (!m || !m->args) return ordered;
  std::vector<const TYPEOBJ*> positions;
  for (const TYPEOBJ* c = m->args; *c;) {
    positions.push_back(c);
    // The low 14 bits hold the code and the high bits hold marks. A one-of code above ARG_ONE_OF
    // is followed by up to (code - ARG_ONE_OF) alternative type codes, so the walk skips them. For
    // example, ARG_ONE_OF + 2 with two alternatives advances by three.
    const TYPEOBJ code = *c & 0x3FFF;
    if (code > ARG_ONE_OF && code != ARG_REPEAT) {
      const int k = code - ARG_ONE_OF;
      int j = 1;
      while (j <= k && c[j]) ++j;
      c += j;
    } else {
      ++c;
    }
  }
  ordered.assign(positions.size(), {nullptr, 0});
  // Greedy: each argument, taken in click order, takes the first free position that accepts its
  // type.
  for (int i = 0; i < n; ++i) {
    object* o = argument(i);
    const uint16_t t = type_of(o);
    for (size_t p = 0; p < positions.size(); ++p) {
      if (ordered[p].first) continue;
      const TYPEOBJ code = *positions[p] & 0x3FFF;
      bool accepts = false;
      if (code > ARG_ONE_OF && code != ARG_REPEAT) {
        for (int j = 1; j <= code - ARG_ONE_OF && positions[p][j]; ++j)
          if ((positions[p][j] & 0x3FFF) == t) accepts = true;
      } else {
        accepts = argument_code_accepts(code, t);
      }
      if (accepts) {
        ordered[p] = {o, argument_tag(i)};
        break;
      }
    }
  }
  return ordered;
}

// Replaces the input list. Entries with a null object are skipped.
void set_arguments(std::initializer_list<std::pair<object*, uint16_t>> first,
                   const std::vector<std::pair<object*, uint16_t>>& more = {}) {
  objlist_clear(figure()->inputs);
  for (const auto& a : first)
    if (a.first) objlist_add(figure()->inputs, a.first, a.second);
  for (const auto& a : more)
    if (a.first) objlist_add(figure()->inputs, a.first, a.second);
}

// Builds the image of `source` under transformation method m of `cls` with
// the parameters, as a nested construction. Hidden unless `shown`.
object* transformed(construct_class* cls, int m, object* source,
                    const std::vector<std::pair<object*, uint16_t>>& params, bool shown) {
  // Suspending first keeps the transform tool's own arguments and state, since set_arguments
  // clears the input list. Popping afterwards gives them back.
  suspend_current_tool(cls);
  set_arguments({{source, 0}}, params);
  object* image = build(static_cast<uint16_t>(m));
  if (image) {
    // The image copies the source's settings before visibility is decided.
    image->settings = source->settings;
    if (shown)
      draw_object(static_device(), image);
    else
      image->settings.visible = 0;
  }
  pop_tool_argument_state();
  return image;
}

// A hidden point on the carrier at `where`, built with Pt/ method m.
object* hidden_point_on(object* carrier, int m, double h, double v) {
  suspend_current_tool(&classe_ptsur);
  set_arguments({{carrier, 0}});
  // The position goes into the first rubber point before the build, with its status flags cleared.
  rubber_points[0].h = h;
  rubber_points[0].v = v;
  rubber_points[0].infini_inexist_indetermine = 0;
  object* p = build(static_cast<uint16_t>(m));
  if (p) p->settings.visible = 0;
  pop_tool_argument_state();
  return p;
}

// Shown means the object has a final number and its settings make it visible.
bool shown(const object* o) { return o->final_no != 0 && o->settings.visible; }

// The image of a non-point object, built from the images of its parents.
object* transform_shape(construct_class* cls, int m, object* obj, const std::vector<std::pair<object*, uint16_t>>& params) {
  // Example for a line not built by the line class, with valeurs[0] = (10,20) and valeurs[1] =
  // (3,4): hidden points are made at (7,16) and (13,24), their images are built, and the image
  // becomes a plain line through them, built with line method 1.
  const uint16_t t = type_of(obj);
  std::vector<std::pair<object*, uint16_t>> images;
  construct_class* image_class = obj->classe;
  int image_method = obj->methode;
  if (t == TYPE_LINE && obj->classe != &classe_droite) {
    // Without two values the two points cannot be placed, so no image is made.
    if (!obj->valeurs || obj->nbvaleurs < 2) return nullptr;
    for (int k = 0; k < 2; ++k) {
      const double s = k == 0 ? -1 : 1;
      object* p = hidden_point_on(obj, 0, obj->valeurs[0].h + s * obj->valeurs[1].h,
                                  obj->valeurs[0].v + s * obj->valeurs[1].v);
      if (!p) return nullptr;
      object* image = transformed(cls, m, p, params, false);
      if (!image) return nullptr;
      images.push_back({image, 0});
    }
    image_class = &classe_droite;
    image_method = 1;
  } else {
    // A line, ray or circle whose second parent has no final number images only its first parent.
    // That parent is then joined by the image of a hidden point on the object itself, and method 1
    // builds the image.
    const bool round = t == TYPE_LINE || t == TYPE_RAY || t == TYPE_CIRCLE;
    const bool hidden_second = round && obj->nbparents > 1 && obj->parents[1]->final_no == 0;
    const int count = hidden_second ? 1 : obj->nbparents;
    for (int i = 0; i < count; ++i) {
      object* parent = obj->parents[i];
      object* image = transformed(cls, m, parent, params, shown(parent));
      if (!image) return nullptr;
      images.push_back({image, 0});
    }
    if (round && (obj->methode == 0 || hidden_second)) {
      object* p = nullptr;
      if (t == TYPE_CIRCLE) {
        // For a circle, the hidden point is made with Pt/ method 3 at the position held in
        // valeurs[1].
        p = hidden_point_on(obj, 3, obj->valeurs[1].h, obj->valeurs[1].v);
      } else {
        // For a line or ray, the hidden point lies one unit (pixels_per_unit) from valeurs[0]
        // along the direction. For example, direction (3,4) with 30 pixels per unit gives an
        // offset of (18,24).
        const double dx = obj->valeurs[1].h, dy = obj->valeurs[1].v, d = std::hypot(dx, dy);
        // A zero direction gives no image.
        if (d <= 0) return nullptr;
        p = hidden_point_on(obj, 0, obj->valeurs[0].h + pixels_per_unit * dx / d,
                            obj->valeurs[0].v + pixels_per_unit * dy / d);
      }
      if (!p) return nullptr;
      object* image = transformed(cls, m, p, params, false);
      if (!image) return nullptr;
      images.push_back({image, 0});
      image_method = 1;
    }
  }
  // The nested builds restored the transform class, so the class of the image is set again here.
  // The image gets as many values as the source has.
  current_class = image_class;
  variable_nb_values = obj->nbvaleurs;
  set_arguments({}, images);
  object* image = build(static_cast<uint16_t>(image_method));
  return image;
}

}  // namespace

// ------------------------------------------------------------ points, lines

bool point_tool_handler(uint16_t* method, object** designated) {
  *method = 0;
  // The point tool never completes through its method. Designation itself makes the point, the
  // flags are cleared and the picked object is returned as the result.
  auto_point = classe_point.drawable ? 1 : 0;
  object* out = nullptr;
  designate_for_tool(&out);
  clear_object_flags(OBJ_WALK | OBJ_CHOSEN | OBJ_TO_DELETE | OBJ_NEW);
  *designated = head_of_picked();
  return false;
}

bool point_on_object_tool_handler(uint16_t* method, object** designated) {
  return take_tool_argument(method, designated);
}

bool line_tool_handler(uint16_t* method, object** designated) {
  *designated = nullptr;
  // The first click always allows an automatic point. After that, one is made only while the
  // option key is held.
  auto_point = (argument_total() > 0 && !KPEventsWrapper::modifierKeyDown(kOptionKey)) ? 0 : 1;
  if (!designate_for_tool(designated)) return false;
  uint16_t tag = 0;
  // A picked object fills position 0 of methods 0 and 1. A second object completes method 1. With
  // nothing picked but one argument already held, method 0 completes.
  if (object* head = head_of_picked(&tag)) {
    mark_code(current_class, 0, 0);
    mark_code(current_class, 1, 0);
    append_argument(head, 0);
    if (argument_total() == 2) {
      mark_code(current_class, 1, 1);
      *method = 1;
      return true;
    }
    return false;
  }
  if (argument_total() == 1) {
    *method = 0;
    return true;
  }
  return false;
}

bool perp_par_tool_handler(uint16_t* method, object** designated) {
  // Arguments are not marked while this tool takes them; marking is turned back on afterwards.
  mark_arguments = 0;
  const bool done = take_tool_argument(method, designated);
  mark_arguments = 1;
  return done;
}

// ------------------------------------------------------------ polygons

bool polygon_tool_handler(uint16_t* method, object** designated) {
  *designated = nullptr;
  // variable_nb_values is one more than the vertex count, so more than 3 means at least three
  // vertices before a double click closes the polygon.
  if (double_click && variable_nb_values > 3 && argument_total() > 0) {
    *method = 0;
    return true;
  }
  *method = 0;
  auto_point = classe_polygone.drawable ? 1 : 0;
  if (!designate_for_tool(designated)) return false;
  const int n = argument_total();
  // Every vertex is marked chosen so that clicking it again is refused. With two or more vertices,
  // the first is unmarked so that clicking it closes the polygon at the return below.
  for (int i = 0; i < n; ++i) argument(i)->state |= OBJ_CHOSEN;
  object* head = head_of_picked();
  // Clicking the first vertex again with only two vertices would make a two-sided polygon, so it
  // is ignored.
  if (n == 2 && head == argument(0)) return false;
  if (n >= 2) argument(0)->state &= ~OBJ_CHOSEN;
  if (!head || (head->state & OBJ_CHOSEN)) return false;
  if (n > 0 && head == argument(0)) return true;
  // The first vertex starts the count at 1, and each vertex adds one. After three vertices the
  // count is 4.
  if (n == 0) variable_nb_values = 1;
  append_argument(head, 0);
  ++variable_nb_values;
  return variable_nb_values >= kMaxPolygonValues;
}

bool regular_polygon_tool_handler(uint16_t* method, object** designated) {
  *designated = nullptr;
  // The first two clicks give the centre and the first vertex. The third click reads the count the
  // preview fitted.
  if (argument_total() < 2) {
    auto_point = classe_polyreg.drawable ? 1 : 0;
    if (!designate_for_tool(designated)) return false;
    if (object* head = head_of_picked()) append_argument(head, 0);
    return false;
  }
  // The preview leaves the side count; a count it could not have fitted is
  // refused rather than building a polygon of fewer than three sides.
  const double sides = rubber_points[2].h;
  if (!(sides >= 3 && sides <= kMaxPolygonSides)) return false;
  const int n = static_cast<int>(sides);
  // Which vertex the shape steps by, taken from the preview. It is stored as the first vertex's
  // index.
  const int step = static_cast<int>(rubber_points[2].v);
  object* centre = argument(0);
  object* first = argument(1);
  // Each built vertex is appended to this list, which starts with the clicked first vertex. The
  // n-1 built vertices plus it give n vertices, matching the value count n+1 set at the end.
  set_arguments({{first, 0}});
  object* holder = nullptr;
  for (int i = 0; i <= n - 2; ++i) {
    suspend_current_tool(&classe_point_polyreg);
    object* vertex = nullptr;
    if (i == 0) {
      set_arguments({{centre, 0}, {first, 0}});
      // The first built vertex holds n+2 values copied from the preview's
      // regular_polygon_vertices.
      variable_nb_values = static_cast<int16_t>(n + 2);
      vertex = build(1);
      if (vertex && vertex->valeurs && vertex->nbvaleurs >= n + 2)
        for (int k = 0; k < n + 2; ++k) vertex->valeurs[k] = regular_polygon_vertices[k];
      if (vertex) {
        vertex->math.polreg.nbsides = static_cast<int16_t>(n);
        vertex->math.polreg.index = static_cast<int16_t>(step);
        // It was computed when made, before it knew its side count, and
        // found undefined: computed again, it is the polygon's first vertex
        // and holds all the others.
        recompute_object(vertex);
      }
      holder = vertex;
    } else {
      set_arguments({{holder, 0}});
      variable_nb_values = 0;
      vertex = build(0);
      if (vertex) {
        // Later vertices own no values. Each points at slot i of the first vertex's array and
        // reads only that one value.
        GlobalFreeAndNull(&vertex->valeurs);
        vertex->valeurs = holder->valeurs + i;
        vertex->nbvaleurs = 1;
        vertex->math.polreg.index = static_cast<int16_t>(i);
      }
    }
    if (vertex) draw_object(static_device(), vertex);
    pop_tool_argument_state();
    if (!vertex) return false;
    objlist_add(figure()->inputs, vertex, 0);
  }
  variable_nb_values = static_cast<int16_t>(n + 1);
  *method = 0;
  return true;
}

// ------------------------------------------------------------ transformations

namespace {

// Whether some method of the class may still take the arguments given.
bool has_open_method(const construct_class* cls) {
  // A method is open while its first code is non-zero and not ruled out.
  for (int i = 0; const construct_method* m = class_method(cls, i); ++i)
    if (m->args && m->args[0] && !(m->args[0] & ARG_RULED_OUT)) return true;
  return false;
}

// Calls `fits` with each order of n arguments other than the clicks' own
// (the order as indices into the clicks) until it answers true; false when
// none does.
template <typename Fits>
bool some_other_order(int n, Fits fits) {
  // next_permutation from the identity order skips the clicks' own order. For n = 3, five orders
  // are tried.
  std::vector<int> order(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  while (std::next_permutation(order.begin(), order.end()))
    if (fits(order)) return true;
  return false;
}

// The argument codes of every method of the class, marks and all.
std::vector<std::vector<TYPEOBJ>> class_marks(const construct_class* cls) {
  // Snapshot of every code with its marks. The trials reset and rematch the marks, and
  // put_back_marks undoes them.
  std::vector<std::vector<TYPEOBJ>> all;
  for (int i = 0; const construct_method* m = class_method(cls, i); ++i) {
    std::vector<TYPEOBJ>& codes = all.emplace_back();
    for (const TYPEOBJ* c = m->args; c && *c; ++c) codes.push_back(*c);
  }
  return all;
}

void put_back_marks(construct_class* cls, const std::vector<std::vector<TYPEOBJ>>& all) {
  for (size_t i = 0; i < all.size(); ++i)
    if (construct_method* m = class_method(cls, static_cast<int>(i)))
      for (size_t k = 0; k < all[i].size(); ++k) m->args[k] = all[i][k];
}

// The arguments matched again in another order once the last one found no
// place in the order of the clicks: a vector clicked before the point it
// translates takes the place of the object to transform (a vector is one),
// and the point then finds none. The first order that a method still takes
// becomes the argument list; gives the method it completes, or -1 (with
// the marks of the clicks' order back when no order fits).
int16_t rematch_in_another_order(construct_class* cls) {
  const int n = argument_total();
  std::vector<std::pair<object*, uint16_t>> clicked;
  for (int i = 0; i < n; ++i) clicked.emplace_back(argument(i), argument_tag(i));
  const std::vector<std::vector<TYPEOBJ>> marks = class_marks(cls);
  int16_t method = -1;
  const bool found = some_other_order(n, [&](const std::vector<int>& order) {
    // Each trial resets the marks and feeds every clicked argument in the trial order. method
    // keeps the slot search's answer for the last argument.
    reset_class_type_marks(cls);
    for (int i : order) {
      const auto& [obj, tag] = clicked[static_cast<size_t>(i)];
      method = find_tool_arg_slot(cls, obj, tag, 1, 0);
    }
    // An order is taken when it completes a method, or when some method stays open for more
    // clicks. In the second case the reordered list is kept and -1 is returned.
    if (method < 0 && !has_open_method(cls)) return false;
    std::vector<std::pair<object*, uint16_t>> reordered;
    for (int i : order) reordered.push_back(clicked[static_cast<size_t>(i)]);
    set_arguments({}, reordered);
    return true;
  });
  if (found) return method;
  put_back_marks(cls, marks);
  return -1;
}

// Whether the kinds, in some order, leave a method of the class open.
bool kinds_fit_in_some_order(construct_class* cls, const std::vector<uint16_t>& kinds) {
  // Matches each kind in the given order against every method, then asks whether any method stays
  // open.
  const auto fits = [&](const std::vector<int>& order) {
    reset_class_type_marks(cls);
    for (int i : order)
      for (int m = 0; class_method(cls, m); ++m) match_argument_type(cls, static_cast<uint16_t>(m), kinds[static_cast<size_t>(i)]);
    return has_open_method(cls);
  };
  std::vector<int> clicks(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) clicks[i] = static_cast<int>(i);
  // The clicks' own order is tried first, then every other order.
  return fits(clicks) || some_other_order(static_cast<int>(kinds.size()), fits);
}

}  // namespace

// A class is a transformation tool when its select handler is transform_tool_handler.
bool is_transformation_tool(const construct_class* cls) { return cls && cls->select == transform_tool_handler; }

void accept_transformation_kinds_in_any_order(designation_list* list, construct_class* cls) {
  if (!list || !is_transformation_tool(cls) || argument_total() == 0) return;
  // The last entry is the candidate kind for the next click. Each code that is not yet in the list
  // is tried with its candidate types, and the first type that fits in some order adds that code.
  std::vector<uint16_t> kinds;
  for (int i = 0; i < argument_total(); ++i) kinds.push_back(type_of(argument(i)));
  kinds.push_back(0);
  const std::vector<std::vector<TYPEOBJ>> marks = class_marks(cls);
  for (int m = 0; const construct_method* method = class_method(cls, m); ++m) {
    for (int pos = 0; method->args && method->args[pos]; ++pos) {
      const auto code = static_cast<uint16_t>(method->args[pos] & 0x3FFF);
      if (code == ARG_REPEAT || code > ARG_ONE_OF || accepted_list_has(list, code)) continue;
      // The kinds the code stands for: itself, or those of 100 and 101.
      const uint16_t last = code == ARG_STRAIGHT ? 9 : code == ARG_STRAIGHT_BOUNDED ? 6 : code;
      for (uint16_t t = code >= ARG_STRAIGHT_BOUNDED ? 2 : code; t <= last; ++t) {
        kinds.back() = t;
        if (!kinds_fit_in_some_order(cls, kinds)) continue;
        append_accepted_type(list, code, static_cast<uint16_t>(m), method_argument_text(method, pos));
        break;
      }
    }
  }
  // The trials changed the class's marks, so the saved ones are put back.
  put_back_marks(cls, marks);
}

bool transform_tool_handler(uint16_t* method, object** designated) {
  mark_arguments = 0;
  if (!take_tool_argument(method, designated)) {
    // When no method is open with two or more arguments, the clicks may have come in the wrong
    // order and are matched again.
    const int16_t m = argument_total() >= 2 && !has_open_method(current_class)
                          ? rematch_in_another_order(current_class)
                          : -1;
    if (m < 0) {
      mark_arguments = 1;
      return false;
    }
    *method = static_cast<uint16_t>(m);
  }
  mark_arguments = 1;
  construct_class* cls = current_class;
  const int m = *method;
  // The position order of the method decides the roles: entry 0 is the object to transform and the
  // rest are parameters.
  reset_class_type_marks(cls);
  std::vector<std::pair<object*, uint16_t>> ordered = order_arguments(cls, m);
  if (ordered.empty() || !ordered[0].first) return false;
  // A dilation by three points is asked for as the one by a number is: the
  // centre first, then the point the ratio starts from and the point it
  // goes to (the hints say so, in that order); its parents keep the point
  // the ratio starts from before the centre.
  if (cls == &classe_dilatation && m == 1 && ordered.size() >= 4) {
    std::swap(ordered[1], ordered[2]);
    set_arguments({}, ordered);
  }
  object* obj = ordered[0].first;
  // A point completes through the method itself. Other shapes are built here from the images of
  // their parents.
  if (type_of(obj) == TYPE_POINT) return true;
  std::vector<std::pair<object*, uint16_t>> params(ordered.begin() + 1, ordered.end());
  // The inputs are cleared before the nested builds, and again afterwards, because the handler
  // answers false and builds nothing more.
  objlist_clear(figure()->inputs);
  object* image = transform_shape(cls, m, obj, params);
  current_class = cls;
  objlist_clear(figure()->inputs);
  if (!image) return false;
  image->settings = obj->settings;
  const uint16_t t = type_of(image);
  // Maps the first smart-line length v to -10 - v. For example, 5 becomes -15 and -15 becomes 5,
  // so applying the map twice gives the value back.
  if (t == TYPE_LINE || t == TYPE_RAY) image->settings.smartline_length[0] = -10 - image->settings.smartline_length[0];
  draw_object(static_device(), image);
  clear_selection();
  clear_object_flags(OBJ_WALK | OBJ_CHOSEN | OBJ_TO_DELETE | OBJ_NEW);
  *designated = image;
  return false;
}

// ------------------------------------------------------------ texts to place

bool measure_transfer_tool_handler(uint16_t* method, object** designated) {
  mark_arguments = 0;
  // Second phase: the click places the text, and the saved method is built.
  if (placing_text) {
    placing_text = 0;
    *method = saved_method;
    *designated = nullptr;
    return true;
  }
  if (take_tool_argument(method, designated)) {
    variable_nb_values = 1;
    saved_method = *method;
    // Method 2 pairs a point with another object. When the point lies on a circle, method 1 takes
    // the other object, the circle and the point, and completes at once. Otherwise the handler
    // waits for the placement click.
    if (*method == 2) {
      object* a = argument(0);
      object* b = argument(1);
      object* point = type_of(a) == TYPE_POINT ? a : b;
      object* other = point == a ? b : a;
      if (object* circle = designation_hooks().circle_of_point ? designation_hooks().circle_of_point(point) : nullptr) {
        *method = 1;
        set_arguments({{other, 0}, {circle, 0}, {point, 0}});
        return true;
      }
      variable_nb_values = 2;
      placing_text = 1;
      return false;
    }
    return true;
  }
  // A single point on a circle brings its circle in as an argument. Every circle code of every
  // method is marked matched, so the next click fills another position.
  if (argument_total() == 1 && type_of(argument(0)) == TYPE_POINT && designation_hooks().circle_of_point) {
    if (object* circle = designation_hooks().circle_of_point(argument(0))) {
      objlist_add(figure()->inputs, circle, 0);
      for (int i = 0; const construct_method* m = class_method(current_class, i); ++i)
        for (TYPEOBJ* c = m->args; c && *c; ++c)
          if ((*c & 0x3FFF) == TYPE_CIRCLE) *c |= ARG_MATCHED;
    }
  }
  return false;
}

bool property_check_tool_handler(uint16_t* method, object** designated) {
  mark_arguments = 0;
  if (placing_text) {
    placing_text = 0;
    *method = saved_method;
    *designated = nullptr;
    place_text_box_at_click();
    return true;
  }
  if (!take_tool_argument(method, designated)) return false;
  // With its arguments complete, the check waits for a click that places a text box of 150 by 20.
  placing_text = 1;
  saved_method = *method;
  mark_arguments = 1;
  text_box_width = 150;
  text_box_height = 20;
  return false;
}

bool measure_tool_handler(uint16_t* method, object** designated) {
  if (!take_tool_argument(method, designated)) return false;
  kelvo_win_info* fig = figure();
  construct_class* cls = current_class;
  // The text rectangle is placed from the arguments before the inputs are cleared below.
  place_new_measure_text(cls, *method);
  measure_text_rect.right = measure_text_rect.left + 50;
  measure_text_rect.bottom = measure_text_rect.top + 20;
  reset_class_type_marks(cls);
  clear_object_flags(OBJ_CHOSEN);
  // The undo copy is taken before both builds, so the measure and its text are undone together.
  save_undo_state(0);
  uint16_t made = 0;
  object* measure = build(*method, &made);
  *designated = measure;
  if (measure && made) {
    // Marks the measure as shown inside a text.
    measure->aux2 |= kMeasureInText;
    current_class = &classe_text;
    variable_nb_values = 3;
    set_arguments({{measure, 0}});
    object* text = build(0);
    if (text) {
      // The text refers to the measure by a number, and the text shows that number's marker.
      const uint16_t number = add_text_reference(measure, &text->inserted);
      if (text->te) {
        set_text_record_text(text->te, format_reference_marker(number));
        if (measure->te) text->te->format = measure->te->format;
        text->te->edit_flags |= 1;
        text->te->text_kind = 2;
        text->te->needs_regen = 1;
      }
      recompute_object(measure);
      recompute_object(text);
      // The text is placed 6 pixels right of the measure's position and is recomputed at its new
      // place.
      text->pos = measure->pos;
      text->pos.x += 6;
      text->aux2 &= ~2u;
      recompute_object(text);
      draw_object(static_device(), text);
      *designated = text;
    }
  }
  clear_object_flags(OBJ_WALK | OBJ_CHOSEN | OBJ_TO_DELETE | OBJ_NEW);
  objlist_clear(fig->inputs);
  current_class = cls;
  // The measure and its text are one undo step; the next construction's
  // copy keeps them.
  if (fig) remembered_object_count = fig->nbobj;
  set_document_dirty();
  return false;
}

// ------------------------------------------------------------ measure texts

void place_new_measure_text(const construct_class* cls, uint16_t method) {
  // Default position is the last mouse point, replaced by the saved click when the hook gives one.
  double x = last_mouse.x, y = last_mouse.y;
  tagPOINT click = last_mouse;
  if (designation_hooks().saved_click && designation_hooks().saved_click(&click)) {
    x = click.x;
    y = click.y;
  }
  auto first = [](int i) -> const valeur* {
    object* o = argument(i);
    return o && o->valeurs && o->nbvaleurs > 0 ? &o->valeurs[0] : nullptr;
  };
  // Angle measure: the text sits at twice the mark radius along the direction to the midpoint of
  // the mark's ends. For example, vertex (0,0), arms along x and y and r = 10 give ends (10,0) and
  // (0,10), midpoint (5,5), and text at about (14.1,14.1).
  if (cls == &classe_angleMes && method == 0) {
    const valeur* p1 = first(0);
    const valeur* v = first(1);
    const valeur* p2 = first(2);
    if (p1 && v && p2) {
      double r = 0, lengths[2];
      if (!angle_mark_radius(p1, v, p2, &r, lengths)) {
        // When no mark radius can be found, the text goes 20 pixels right of the vertex and 20
        // below it.
        x = v->h + 20;
        y = v->v + 20;
      } else {
        const double l1 = lengths[0], l2 = lengths[1];
        const double ax = v->h + r * (p1->h - v->h) / l1, ay = v->v + r * (p1->v - v->v) / l1;
        const double bx = v->h + r * (p2->h - v->h) / l2, by = v->v + r * (p2->v - v->v) / l2;
        const double dx = (ax + bx) / 2 - v->h, dy = (ay + by) / 2 - v->v, d = std::hypot(dx, dy);
        if (d > 1e-10) {
          x = v->h + 2 * r * dx / d;
          y = v->v + 2 * r * dy / d;
        } else {
          // Opposite arms put the midpoint on the vertex, so the text goes perpendicular to the
          // first end instead.
          x = v->h + (ay - v->v);
          y = v->v - (ax - v->h);
        }
      }
    }
  } else if (cls == &classe_length && method == 1) {
    object* a_obj = type_of(argument(0)) == TYPE_POINT ? argument(0) : argument(1);
    object* b_obj = a_obj == argument(0) ? argument(1) : argument(0);
    const int b_index = b_obj == argument(0) ? 0 : 1;
    const valeur* a = a_obj && a_obj->valeurs ? &a_obj->valeurs[0] : nullptr;
    if (a && b_obj && b_obj->valeurs) {
      double qx = a->h, qy = a->v;
      const valeur* bv = b_obj->valeurs;
      switch (type_of(b_obj)) {
        case TYPE_POINT:
          qx = bv[0].h;
          qy = bv[0].v;
          break;
        case TYPE_LINE:
        case TYPE_AXES: {
          const uint16_t tag = argument_tag(b_index);
          // Axes use valeurs[1] as the direction for tags 1 and 3 and valeurs[2] otherwise. A line
          // uses valeurs[1].
          const valeur& u = type_of(b_obj) == TYPE_AXES ? ((tag == 1 || tag == 3) ? bv[1] : bv[2]) : bv[1];
          const double uu = u.h * u.h + u.v * u.v;
          if (uu > 0) {
            // Projects onto the line. For example, a = (4,2), origin (0,0) and u = (1,0) give k =
            // 4 and q = (4,0), so the text goes at (4,1).
            const double k = (u.h * (a->h - bv[0].h) + u.v * (a->v - bv[0].v)) / uu;
            qx = bv[0].h + u.h * k;
            qy = bv[0].v + u.v * k;
          }
          break;
        }
        case TYPE_CIRCLE: {
          const double dx = a->h - bv[0].h, dy = a->v - bv[0].v, d = std::hypot(dx, dy);
          // A point within 5 pixels of the centre, in summed absolute offsets, uses valeurs[1]
          // instead of a point on the circle.
          if (std::fabs(dx) + std::fabs(dy) < 5 || d <= 0) {
            qx = bv[1].h;
            qy = bv[1].v;
          } else {
            qx = bv[0].h + bv[1].info.rayon * dx / d;
            qy = bv[0].v + bv[1].info.rayon * dy / d;
          }
          break;
        }
        default:
          break;
      }
      x = (a->h + qx) / 2;
      y = (a->v + qy) / 2;
    }
  }
  // Rounds half up to whole pixels.
  measure_text_rect.left = static_cast<int32_t>(std::floor(x + 0.5));
  measure_text_rect.top = static_cast<int32_t>(std::floor(y + 0.5));
}

void set_property_texts(object* obj) {
  if (!obj || !obj->valeurs) return;
  // Classes not listed here get empty strings.
  int row = -1;
  if (obj->classe == &classe_alignement) row = 237;
  if (obj->classe == &classe_parallelism) row = 239;
  if (obj->classe == &classe_perpendism) row = 241;
  if (obj->classe == &classe_equidistant) row = 243;
  if (obj->classe == &classe_membership) row = 245;
  // For these objects the values array holds two text record pointers. Each gets the string at row
  // + k.
  auto** pair = reinterpret_cast<TErec**>(obj->valeurs);
  // The second record first, so that the first stays the object's text.
  for (int k = 1; k >= 0; --k) {
    if (!pair[k]) continue;
    set_text_record_text(pair[k], row < 0 ? "" : kernel_string(row + k));
    pair[k]->regen_pending = 1;
  }
  obj->te = pair[0];
}

// ------------------------------------------------------------ binding

namespace {

bool intersection_set_handler(uint16_t*, object** designated) {
  *designated = nullptr;
  // The intersection set builds through intersection_tool itself, so this handler always answers
  // false.
  intersection_tool(nullptr, designated);
  return false;
}

bool intersect_near_point(object* obj, object** list, const tagPOINT* p, uint8_t loci) {
  // True only when the dispatch answers 1.
  return intersect_dispatch(obj, list, p->x, p->y, loci) == 1;
}

bool current_tool_takes(object* obj, int32_t packed_point) {
  return designation_filter && designation_filter(obj, packed_point);
}

int current_tool_cursor(int which) {
  // Out-of-range indices give the middle default. A slot with no cursor gives the default for its
  // index.
  static constexpr int kDefaults[3] = {113, 118, 115};
  if (which < 0 || which > 2) return kDefaults[1];
  return tool_cursors[which] ? tool_cursors[which]->resID() : kDefaults[which];
}

void show_cursor_by_id(int id) { update_cursor(KPCursor::loadCursor(id)); }

// A new tool starts without a pending text placement or polygon fit.
void reset_construction_progress() {
  placing_text = 0;
  pending_point_kind = 0;
  pending_multi_point = 0;
  pending_crossing = 0;
  ambiguous_designation = 0;
  // Side limit for regular polygons when a tool starts.
  regular_polygon_side_limit = 12;
}

bool pop_saved_tool() { return pop_tool_argument_state(); }

}  // namespace

// Installs the services and the select handler of each construction class. Classes not named here
// keep the select slot they already had.
void bind_tool_handlers() {
  designation_services& services = designation_hooks();
  services.intersect_near = intersect_near_point;
  services.tool_hit_test = current_tool_takes;
  services.tool_cursor_id = current_tool_cursor;
  services.show_cursor = show_cursor_by_id;
  services.setup_tool = setup_current_tool;
  services.circle_of_point = circle_of_point;
  tool_hooks& hooks = tool_services();
  hooks.pop_tool_argument_state = pop_saved_tool;
  hooks.reset_construction_progress = reset_construction_progress;
  for (construct_class* c : {&classe_segment, &classe_vecteur, &classe_triangle, &classe_arc, &classe_milieu,
                             &classe_mediatrice, &classe_bissectrice, &classe_angle, &classe_grid})
    c->select = take_tool_argument;
  classe_conic.select = conic_tool_handler;
  classe_point.select = point_tool_handler;
  classe_ptsur.select = point_on_object_tool_handler;
  classe_interset.select = intersection_set_handler;
  bind_text_tool_handlers();
  for (construct_class* c : {&classe_droite, &classe_demidroite, &classe_cercle}) c->select = line_tool_handler;
  classe_perpendiculaire.select = perp_par_tool_handler;
  classe_parallele.select = perp_par_tool_handler;
  classe_polygone.select = polygon_tool_handler;
  classe_polyreg.select = regular_polygon_tool_handler;
  for (construct_class* c : {&classe_translation, &classe_symetriquedr, &classe_symetrique, &classe_rotation,
                             &classe_dilatation, &classe_inverse})
    c->select = transform_tool_handler;
  classe_compas3.select = measure_transfer_tool_handler;
  for (construct_class* c : {&classe_alignement, &classe_parallelism, &classe_perpendism, &classe_equidistant,
                             &classe_membership})
    c->select = property_check_tool_handler;
  for (construct_class* c : {&classe_length, &classe_aire, &classe_pente, &classe_angleMes})
    c->select = measure_tool_handler;
  classe_calculate.select = formula_tool_handler;
  classe_spring.select = spring_tool_handler;
  classe_redefine.select = redefine_tool_handler;
  bind_tool_previews();
}
