/*
 * Decides whether a mouse press may start dragging an object and prepares that drag.
 * try_pick_object has each picked object's class method mark it with OBJ_MOVING, then spreads the
 * mark to what depends on a moving object. check_fixed_objects then refuses the gesture if a fixed
 * object would have to move, or chooses the pivot in motion about which the drag turns. The
 * globals below carry this state between calls: pick_list for a dragged multi-object selection,
 * first_hit for the first marked object, motion for pivot and rotation. clear_pick_marks resets
 * them; object_would_move runs a whole pick as a trial and restores what it changed.
 */
#include "kernel/tools/pick.h"

#include <cmath>
#include <unordered_set>

#include "app/kernel_iface/kel_event_record.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/model/classes.h"
#include "kernel/model/memory.h"
#include "kernel/render/object_colors.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/hit_state.h"
#include "kernel/tools/tool_state.h"

// Objects of a multi-object selection dragged together, built by add_to_pick_list; its head stands
// for the whole selection in try_pick_object, and free_pick_list releases it.
objectptrlist* pick_list = nullptr;
// First object marked in this gesture; the walks for marked fixed objects start here, and only
// clear_pick_marks resets it.
object* first_hit = nullptr;
// Set only while the selection's event methods run inside try_pick_object.
uint8_t pick_from_selection = 0;
motion_record motion = {};
// Set once the pivot comes from the pick list's centroid or a selected point, so
// remember_first_selected_point keeps that pivot.
uint8_t pivot_known = 0;
// Starts at -1; try_pick_object sets 4, or 8 when the grabbed object is a text, once the figure's
// current text moves along with another object.
int16_t drag_kind = -1;

namespace {

constexpr uint8_t kModeAnimation = 4;
constexpr uint8_t kModeMultiAnimation = 9;

bool animation_mode() {
  return interaction_state == kModeAnimation || interaction_state == kModeMultiAnimation;
}

// 0 for a null or untyped object, so type comparisons fail instead of dereferencing.
uint16_t type_id(const object* o) { return o && o->otype ? o->otype->id : 0; }

bool has_parent(const object* o, const object* parent) {
  for (int i = 0; i < o->nbparents; ++i)
    if (o->parents[i] == parent) return true;
  return false;
}

bool any_parent_marked(const object* o) {
  for (int i = 0; i < o->nbparents; ++i)
    if (o->parents[i] && (o->parents[i]->state & OBJ_MOVING)) return true;
  return false;
}

// A circle, line, ray or coordinate system built by its first method turns
// about its first parent.
bool one_point_object(const object* o) {
  const uint16_t t = type_id(o);
  return o->methode == 0 && o->nbparents > 0 &&
         (t == TYPE_CIRCLE || t == TYPE_LINE || t == TYPE_RAY || t == TYPE_AXES);
}

// Fixed for the pivot rules: sticky, or placed by parents of its own.
bool holds_still(const object* o) { return object_is_fixed(o) || o->nbparents > 0; }

// Null when the object has no computed value; callers then skip it rather than count it.
const valeur* first_value(const object* o) { return o && o->valeurs && o->nbvaleurs > 0 ? &o->valeurs[0] : nullptr; }

void set_pivot(const valeur* v) {
  if (!v) return;
  motion.pivot_x = v->h;
  motion.pivot_y = v->v;
}

// The pivot of this gesture from a fixed parent: a second fixed pivot is
// only accepted where it coincides with the first (checked later).
void set_fixed_pivot(const object* o) {
  set_pivot(first_value(o));
  motion.pivot_fixed = 1;
}

// Marked fixed objects from first_hit on, tested by `allowed`.
template <typename Allowed>
bool marked_fixed_objects_allowed(Allowed allowed) {
  // With nothing marked there is no fixed object to refuse.
  if (!first_hit) return true;
  // Only objects from first_hit onward in the figure list are tested.
  for (object* o = first_hit; o; o = o->next)
    if ((o->state & OBJ_MOVING) && object_is_fixed(o) && !allowed(o)) return false;
  return true;
}

bool is_selected(const kelvo_win_info* fig, const object* obj) {
  return fig->selection && objlist_find(fig->selection, obj) >= 0;
}

// With no parent holding still, the pivot is the mean of the parents' first values, e.g. parents
// at (0,0), (4,0) and (2,6) give (2,2); the first parent that holds still instead becomes the
// fixed pivot at once. Always answers true.
bool pivot_from_mean(const object* obj, bool keep_selected_pivot) {
  // A one-point object looks only at its first parent.
  const int count = one_point_object(obj) ? 1 : obj->nbparents;
  double sx = 0, sy = 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const object* p = obj->parents[i];
    if (!p) continue;
    if (holds_still(p)) {
      set_fixed_pivot(p);
      return true;
    }
    if (const valeur* v = first_value(p)) {
      sx += v->h;
      sy += v->v;
      ++n;
    }
  }
  // keep_selected_pivot leaves a pivot already taken from a selected point.
  if (!keep_selected_pivot && n > 0) {
    motion.pivot_x = sx / n;
    motion.pivot_y = sy / n;
  }
  return true;
}

// The regular polygons: the candidates are the centre, the first vertex,
// the holder of the vertices, then the vertex points.
bool regular_polygon_pivot(kelvo_win_info* fig, object* obj, bool keep_selected_pivot) {
  object* holder = nullptr;
  // For the polygon the holder is its second parent; a vertex point is its own holder when built
  // by method 1, otherwise its first parent is. The holder's first two parents are the centre and
  // the first vertex.
  if (obj->classe == &classe_polyreg) {
    holder = obj->nbparents > 1 ? obj->parents[1] : nullptr;
  } else {
    holder = obj->methode == 1 ? obj : (obj->nbparents > 0 ? obj->parents[0] : nullptr);
  }
  if (!holder || holder->nbparents < 2) return false;
  object* centre = holder->parents[0];
  object* vertex = holder->parents[1];
  if (!centre || !vertex || centre == vertex) return false;

  // Candidates in order; the vertex points follow the holder.
  auto for_each_candidate = [&](auto visit) {
    // visit answers false to stop the walk, and for_each_candidate then answers false too.
    if (!visit(centre) || !visit(vertex) || !visit(holder)) return false;
    if (obj->classe == &classe_polyreg) {
      for (int i = 2; i < obj->nbparents; ++i)
        if (obj->parents[i] && !visit(obj->parents[i])) return false;
    } else {
      for (object* o = holder->next; o; o = o->next)
        if (o->classe == &classe_point_polyreg && o->methode == 0 && o->nbparents > 0 && o->parents[0] == holder &&
            !visit(o))
          return false;
    }
    return true;
  };
  // Walks all candidates again for each test.
  auto is_candidate = [&](const object* x) {
    bool found = false;
    for_each_candidate([&](object* c) {
      if (c == x) found = true;
      return true;
    });
    return found;
  };

  bool fixed_found = false;
  // Each fixed candidate becomes the fixed pivot; a second one, or one met after a fixed pivot
  // from an earlier pick of the gesture, refuses the drag.
  const bool ok = for_each_candidate([&](object* c) {
    if (object_is_fixed(c)) {
      if (motion.pivot_fixed) return false;
      set_fixed_pivot(c);
      fixed_found = true;
    }
    return true;
  });
  if (!ok) return false;
  // A constructed centre or vertex refuses the drag.
  if (centre->nbparents > 0 || vertex->nbparents > 0) return false;
  // Every marked fixed object must be one of the candidates.
  if (!marked_fixed_objects_allowed(is_candidate)) return false;
  if (!fixed_found) {
    // A vertex point turns about the centre, and the pivot counts as fixed even when the centre is
    // free.
    if (obj->classe == &classe_point_polyreg) {
      if (!keep_selected_pivot) set_pivot(first_value(centre));
      motion.pivot_fixed = 1;
    } else {
      if (!keep_selected_pivot) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int i = 0; i < obj->nbparents; ++i)
          if (const valeur* v = first_value(obj->parents[i])) {
            sx += v->h;
            sy += v->v;
            ++n;
          }
        if (n > 0) {
          motion.pivot_x = sx / n;
          motion.pivot_y = sy / n;
        }
      }
      // For the polygon itself, marked fixed objects must be among its parents.
      if (!marked_fixed_objects_allowed([&](const object* x) { return has_parent(obj, x); })) return false;
    }
  }
  (void)fig;
  return true;
}

// The pivot of a shape grabbed by a side: the fixed end of that side.
// Answers 0 refused, 1 pivot set, 2 no fixed end (the mean rule applies).
int side_pivot(const object* obj) {
  const uint16_t t = type_id(obj);
  if (t != TYPE_TRIANGLE && t != TYPE_POLYGON && t != TYPE_ARC && t != TYPE_CONIC) return 2;
  if (obj->nbparents < 2) return 2;
  // Arcs and conics use their first two parents; for a triangle or polygon hit_part below 256
  // names the side, e.g. hit_part 2 on a triangle takes parents 2 and 0 through the modulo.
  int side = (t == TYPE_ARC || t == TYPE_CONIC) ? 0 : (hit_part < 256 ? hit_part : -1);
  if (side < 0) return 2;
  const object* a = obj->parents[side % obj->nbparents];
  const object* b = obj->parents[(side + 1) % obj->nbparents];
  const bool fa = holds_still(a), fb = holds_still(b);
  // Both ends fixed: the side cannot turn at all.
  if (fa && fb) return 0;
  if (fa || fb) {
    set_fixed_pivot(fa ? a : b);
    return 1;
  }
  return 2;
}

}  // namespace

// Keeps the earliest mark only.
void mark_first_hit_object(object* obj) {
  if (!first_hit) first_hit = obj;
}

// Duplicates are dropped; new objects are appended at the tail found during the walk.
void add_to_pick_list(object* obj) {
  if (!obj) return;
  objectptrlist** tail = &pick_list;
  for (objectptrlist* n = pick_list; n; n = n->next) {
    if (n->obj == obj) return;
    object* o = n->obj;
    // A point whose own line of construction already follows the mouse.
    if (type_id(obj) == TYPE_POINT && one_point_object(o) && o->parents[0] == obj) return;
    tail = &n->next;
  }
  // A one-point circle, line or ray takes the place of its point.
  if (one_point_object(obj)) {
    for (objectptrlist* n = pick_list; n; n = n->next)
      if (n->obj == obj->parents[0]) {
        n->obj = obj;
        return;
      }
  }
  objectptrlist* node = alloc_block<objectptrlist>();
  // A failed allocation leaves the object out of the list.
  if (!node) return;
  node->obj = obj;
  *tail = node;
}

// Fails when any listed object is fixed; otherwise the pivot is the mean of the listed points'
// first values, e.g. points at (1,1) and (3,5) give (2,3), and (0,0) when no point is listed.
// Other objects do not weigh in.
bool pick_list_centroid() {
  double sx = 0, sy = 0;
  int n = 0;
  for (objectptrlist* node = pick_list; node; node = node->next) {
    if (object_is_fixed(node->obj)) return false;
    if (type_id(node->obj) == TYPE_POINT)
      if (const valeur* v = first_value(node->obj)) {
        sx += v->h;
        sy += v->v;
        ++n;
      }
  }
  motion.pivot_x = n ? sx / n : 0;
  motion.pivot_y = n ? sy / n : 0;
  pivot_known = 1;
  return true;
}

bool remember_first_selected_point() {
  // A pivot set earlier in the gesture stands.
  if (pivot_known) return true;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !fig->selection || !fig->selection->items) return false;
  // The selection array ends at a null entry; the first point with a value wins.
  for (object** p = fig->selection->items; *p; ++p)
    if (type_id(*p) == TYPE_POINT) {
      if (const valeur* v = first_value(*p)) {
        set_pivot(v);
        pivot_known = 1;
        return true;
      }
    }
  return false;
}

// Answers whether the object may move without dragging a fixed object, and sets the pivot. The
// order matters: the earlier fixed pivot is saved before remember_first_selected_point can
// overwrite it, the flag is cleared so the rules below set it afresh, and the two are compared
// afterwards.
bool check_fixed_objects(object* obj, kel_EventRecord* event) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!obj || !fig) return false;
  // A point on an object moves alone along its carrier: its carrier is no
  // pivot, even when the carrier is constructed.
  if (obj->nbparents == 0 || type_id(obj) > 15 || obj->classe == &classe_ptsur)
    return marked_fixed_objects_allowed([](const object*) { return false; });

  // On the press itself, an object with a constructed, non-fixed parent cannot be dragged, except
  // the listed classes, an angle whose first picked tag is nonzero, and one-point objects.
  if (event && event->what == kEventMouseDown) {
    const bool exempt = obj->classe == &classe_ptsur || obj->classe == &classe_polyreg ||
                        obj->classe == &classe_point_polyreg ||
                        (obj->classe == &classe_compas3 && obj->methode == 2) ||
                        (obj->classe == &classe_angle && picked.tags && picked.items && picked.items[0] &&
                         picked.tags[0] != 0) ||
                        one_point_object(obj);
    if (!exempt)
      for (int i = 0; i < obj->nbparents; ++i) {
        const object* p = obj->parents[i];
        if (p && p->nbparents > 0 && !object_is_fixed(p)) return false;
      }
  }

  // A pivot already fixed by an earlier pick of this gesture.
  const bool had_fixed = motion.pivot_fixed != 0;
  const double old_x = motion.pivot_x, old_y = motion.pivot_y;
  // Only outside drag_mode 1 can a selected point's pivot be kept.
  const bool keep_selected_pivot = drag_mode != 1 && remember_first_selected_point();
  if (had_fixed) motion.pivot_fixed = 0;

  if (obj->classe == &classe_polyreg || obj->classe == &classe_point_polyreg) {
    // The regular polygon rule refuses a second fixed candidate, so it must see the earlier fixed
    // pivot.
    if (had_fixed) motion.pivot_fixed = 1;
    if (!regular_polygon_pivot(fig, obj, keep_selected_pivot)) return false;
  } else {
    // A one-point object turns about its first parent, as a fixed pivot when that parent holds
    // still.
    if (one_point_object(obj) && obj->classe != &classe_bissectrice && obj->classe != &classe_mediatrice) {
      const object* p = obj->parents[0];
      if (holds_still(p)) set_fixed_pivot(p);
      else if (!keep_selected_pivot) set_pivot(first_value(p));
    } else if (obj->classe == &classe_bissectrice) {
      const object* fixed = nullptr;
      for (int i = 0; i < obj->nbparents && !fixed; ++i)
        if (holds_still(obj->parents[i])) fixed = obj->parents[i];
      if (fixed) set_fixed_pivot(fixed);
      else if (!keep_selected_pivot && obj->nbparents > 1) set_pivot(first_value(obj->parents[1]));
    } else {
      const int side = side_pivot(obj);
      if (side == 0) return false;
      if (side == 2) pivot_from_mean(obj, keep_selected_pivot);
    }
    if (!marked_fixed_objects_allowed([&](const object* x) { return has_parent(obj, x); })) return false;
  }

  if (had_fixed) {
    // Two fixed pivots in one gesture must coincide: with an earlier pivot at (2,3), a new fixed
    // one at (2,3) passes, one at (2,4) (distance sum 1) refuses.
    if (motion.pivot_fixed && std::fabs(motion.pivot_x - old_x) + std::fabs(motion.pivot_y - old_y) > 1e-10)
      return false;
    // A free pivot found now gives way to the earlier fixed one.
    if (!motion.pivot_fixed) {
      motion.pivot_x = old_x;
      motion.pivot_y = old_y;
    }
    motion.pivot_fixed = 1;
  }
  // Outside drag_mode 1 the fixed flag is not carried on to later picks.
  if (drag_mode != 1) motion.pivot_fixed = 0;
  return true;
}

// Answers whether obj may start a drag and marks what moves with it. already_marked skips the
// class event that marks the object; from_selection lets a press on one of several selected
// objects move them all.
bool try_pick_object(kel_EventRecord* event, object* obj, bool already_marked, bool from_selection) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return false;
  // In animation, texts, tables, equations and properties cannot be grabbed.
  if (obj && animation_mode()) {
    const uint16_t t = type_id(obj);
    if (t == TYPE_TEXT || t == TYPE_TABLE || t == TYPE_EQUATION || t == TYPE_PROPERTY) return false;
  }

  // Each pick finds its pivot source again.
  pivot_known = 0;
  if (from_selection && obj && is_selected(fig, obj) && objlist_count(fig->selection) > 1) {
    pick_from_selection = 1;
    for (object** p = fig->selection->items; *p; ++p) {
      object* sel = *p;
      construct_method* m = class_method(sel->classe, sel->methode);
      // Fixed or methodless selected objects are skipped, and the event methods' answers are
      // ignored here.
      if (!m || !m->event || object_is_fixed(sel)) continue;
      object* ref = sel;
      m->event(0, &ref, event);
    }
    for (object* o = fig->first; o; o = o->next)
      if (o->state & OBJ_MOVING) add_to_pick_list(o);
    pick_from_selection = 0;
    if (!pick_list_centroid()) return false;
  }

  // With a pick list its head stands for the whole selection.
  object* picked_obj = pick_list ? pick_list->obj : obj;

  if (!already_marked) {
    if (!picked_obj) return false;
    construct_method* m = class_method(picked_obj->classe, picked_obj->methode);
    if (!m || !m->event || object_is_fixed(picked_obj)) return false;
    object* ref = picked_obj;
    // The class event either refuses or marks the object.
    if (!m->event(0, &ref, event)) return false;
  }
  if (!picked_obj) return false;

  // Multi-animation skips marking the dependents.
  if (interaction_state == kModeMultiAnimation && !already_marked) return check_fixed_objects(picked_obj, event);

  // Whatever depends on a moving object moves with it.
  const bool picked_is_text = type_id(picked_obj) == TYPE_TEXT;
  // The objects marked only to be drawn with the moving layer: their values
  // stay what they are, and so do those of the objects marked through them
  // alone.
  std::unordered_set<const object*> redrawn_only;
  // A parent counts as moving only when marked and not merely redrawn.
  auto moves = [&redrawn_only](const object* p) {
    return p && (p->state & OBJ_MOVING) && !redrawn_only.count(p);
  };
  // One pass in figure order: an object is marked from the parents already marked when the walk
  // reaches it.
  for (object* o = fig->first; o; o = o->next) {
    // A table takes a row at each step that changes one of its numbers:
    // the texts its columns hang on do not count, nor a number that is only
    // drawn again.
    const bool table = type_id(o) == TYPE_TABLE;
    const bool follows = !(o->state & OBJ_MOVING) && (table || any_parent_marked(o));
    bool moved_parent = false;
    // A table checks only its odd parent indices, stepping by two.
    if (follows)
      for (int i = table ? 1 : 0; i < o->nbparents && !moved_parent; i += table ? 2 : 1)
        moved_parent = moves(o->parents[i]);
    // A non-table with any marked parent is marked even when those parents are only redrawn; it
    // then joins redrawn_only itself.
    if (follows && (moved_parent || !table)) {
      bool mark = true;
      // The current text moves only in animation, or when it hangs on the grabbed text.
      if (o == fig->cur_text) mark = animation_mode() || (picked_is_text && has_parent(o, picked_obj));
      // A locus whose first parent is the grabbed object is not marked.
      if (type_id(o) == TYPE_LOCUS && o->nbparents > 0 && o->parents[0] == picked_obj) mark = false;
      if (mark) {
        if (!moved_parent) redrawn_only.insert(o);
        o->state |= OBJ_MOVING;
        mark_first_hit_object(o);
      }
    }
    // A text that shows values is redrawn with the moving layer.
    if (!(o->state & OBJ_MOVING) && o->inserted && !table) {
      redrawn_only.insert(o);
      o->state |= OBJ_MOVING;
      mark_first_hit_object(o);
    }
    const uint16_t t = type_id(o);
    // A moving point or intersection set also marks its line and ray parents whose smartline_type
    // is set.
    if ((o->state & OBJ_MOVING) && (t == TYPE_POINT || t == TYPE_INTERSECTION_SET))
      for (int i = 0; i < o->nbparents; ++i) {
        object* p = o->parents[i];
        const uint16_t pt = type_id(p);
        if (p && (pt == TYPE_LINE || pt == TYPE_RAY) && p->settings.smartline_type && !(p->state & OBJ_MOVING)) {
          p->state |= OBJ_MOVING;
          mark_first_hit_object(p);
        }
      }
  }

  // A multi-object pick skips this check; its centroid step already refused fixed objects.
  if (!pick_list && !check_fixed_objects(picked_obj, event)) return false;

  if (fig->cur_text && fig->cur_text != picked_obj && (fig->cur_text->state & OBJ_MOVING))
    drag_kind = picked_is_text ? 8 : 4;

  // Colours driven by numbers that move.
  auto driven = [](const param_color* c) {
    return c && ((c->red && (c->red->state & OBJ_MOVING)) || (c->green && (c->green->state & OBJ_MOVING)) ||
                 (c->blue && (c->blue->state & OBJ_MOVING)));
  };
  // Runs after the pass above, so colours driven by numbers marked anywhere in it are caught.
  for (object* o = fig->first; o; o = o->next)
    if (!(o->state & OBJ_MOVING) && (driven(o->pcolor) || driven(o->pfill))) {
      o->state |= OBJ_MOVING;
      mark_first_hit_object(o);
    }
  return true;
}

// The rotation from the direction pivot-to-grab-point onto the object's own direction: cos is
// their dot product, sin their cross product. E.g. (1,0) and (0,1) give cos 0, sin 1. It stays the
// identity when the object has no values or either vector is shorter than 1e-10.
void grab_rotation(object* obj, const valeur& point) {
  motion.rot_cos = 1;
  motion.rot_sin = 0;
  if (!obj || !obj->valeurs || obj->nbvaleurs < 1) return;
  const double dx = point.h - motion.pivot_x, dy = point.v - motion.pivot_y;
  double ux = 0, uy = 0;
  const uint16_t t = type_id(obj);
  const valeur* v = obj->valeurs;
  if ((t == TYPE_TRIANGLE || t == TYPE_POLYGON) && obj->nbparents > 1 && hit_part < 256) {
    const int n = obj->nbparents;
    const valeur* a = first_value(obj->parents[hit_part % n]);
    const valeur* b = first_value(obj->parents[(hit_part + 1) % n]);
    if (a && b) {
      ux = b->h - a->h;
      uy = b->v - a->v;
    }
  } else if (t == TYPE_CIRCLE && obj->methode == 0 && obj->nbvaleurs > 1) {
    ux = v[1].h - v[0].h;
    uy = v[1].v - v[0].v;
  } else if ((t == TYPE_LINE || t == TYPE_RAY) && obj->nbvaleurs > 1) {
    // A line's or ray's second value is used directly as its direction, not as a second point.
    ux = v[1].h;
    uy = v[1].v;
  } else if ((t == TYPE_SEGMENT || t == TYPE_VECTOR) && obj->nbvaleurs > 1) {
    ux = v[1].h - v[0].h;
    uy = v[1].v - v[0].v;
  } else if (obj->nbvaleurs > 1) {
    ux = v[1].h - v[0].h;
    uy = v[1].v - v[0].v;
  }
  const double ld = std::hypot(dx, dy), lu = std::hypot(ux, uy);
  if (ld < 1e-10 || lu < 1e-10) return;
  const double ax = dx / ld, ay = dy / ld, bx = ux / lu, by = uy / lu;
  motion.rot_cos = ax * bx + ay * by;
  motion.rot_sin = ax * by - ay * bx;
}

void free_pick_list() {
  while (pick_list) {
    objectptrlist* next = pick_list->next;
    // Frees the node and nulls pick_list, so next is read first.
    GlobalFreeAndNull(&pick_list);
    pick_list = next;
  }
}

void clear_pick_marks() {
  if (kelvo_win_info* fig = KPGeoDocument::currentInfo())
    if (fig->nbobj)
      for (object* o = fig->first; o; o = o->next) o->state &= ~OBJ_MOVING;
  first_hit = nullptr;
  manipulating = 0;
  free_pick_list();
}

// A trial pick at p: answers whether obj would move, then clears the marks and restores motion,
// pivot_known, drag_kind and hit_part. Refuses while a drag is under way or a pick's marks remain.
bool object_would_move(object* obj, const tagPOINT* p) {
  if (!obj || !p || manipulating || pick_list || first_hit) return false;
  const motion_record saved_motion = motion;
  const uint8_t saved_known = pivot_known;
  const int16_t saved_kind = drag_kind;
  const uint16_t saved_part = hit_part;
  kel_EventRecord press{};
  press.what = kEventMouseDown;
  press.x = p->x;
  press.y = p->y;
  // The trial starts without a fixed pivot, so an earlier gesture's pivot cannot refuse it.
  motion.pivot_fixed = 0;
  const bool moves = try_pick_object(&press, obj, false, true);
  clear_pick_marks();
  motion = saved_motion;
  pivot_known = saved_known;
  drag_kind = saved_kind;
  hit_part = saved_part;
  return moves;
}

// Hands the drag test, the trial pick and the mark clearing to the designation and tool hooks.
void install_pick_services() {
  designation_hooks().drag_in_progress = [] { return manipulating != 0; };
  designation_hooks().object_would_move = &object_would_move;
  tool_services().clear_pick_marks = &clear_pick_marks;
}
