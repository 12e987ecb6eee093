#include "kernel/objects/intersection_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/macros/macro_records.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/deletion.h"
#include "kernel/model/memory.h"
#include "kernel/model/object_store.h"
#include "kernel/model/recompute.h"
#include "kernel/objects/inter_list.h"
#include "kernel/objects/locus_engine.h"
#include "kernel/render/drawing_passes.h"
#include "kernel/tools/tool_args.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_cursor.h"
#include "platform/win_constants.h"

dyn_array_object points_on_objects{};

namespace {

// A misbehaving intersect operation that never answers "no such index"
// must not hang the searches: each gives up after this many calls.
constexpr int kMaxSearchSteps = 65536 * 4;
// Manhattan distances: a common point coinciding with a root, and a click
// near a common point.
constexpr double kCommonPointDistance = 0.0001;
constexpr double kNearCommonPoint = 10;

uint16_t type_id(const object* o) { return o && o->otype ? o->otype->id : 0; }

inter_rec* records(const object* set) { return set ? static_cast<inter_rec*>(set->data) : nullptr; }

object* parent(const object* o, int i) {
  return o && o->parents && i >= 0 && i < o->nbparents ? o->parents[i] : nullptr;
}

bool has_parent(const object* o, const object* p, int first_n) {
  if (!o || !o->parents) return false;
  const int n = first_n < o->nbparents ? first_n : o->nbparents;
  for (int i = 0; i < n; ++i)
    if (o->parents[i] == p) return true;
  return false;
}

bool exists(const valeur& v) { return !(v.infini_inexist_indetermine & VAL_NOT_EXIST); }

bool is_point_record(const inter_rec& r) { return r.index != kNoIndex; }

// intersect(P1, P0, out, index) through the type of the second parent.
int32_t intersect_parents(object* set, void* out, uint32_t index) {
  object* p0 = parent(set, 0);
  object* p1 = parent(set, 1);
  if (!p0 || !p1 || !p1->otype || !p1->otype->intersect) return 3;
  // A stored index (from a file) that happens to be one of the selectors
  // asking for all intersections names none; passed on, it would have the
  // single result written as a list or an array.
  if (out && (index == kIntersectAll || index == kIntersectRaw || index == kIntersectProbe)) return 4;
  return p1->otype->intersect(p1, p0, out, index);
}

// A vertex of a segment, vector, triangle or polygon.
bool is_vertex_of(const object* p, const object* x) {
  const uint16_t t = type_id(x);
  return t >= TYPE_SEGMENT && t <= 6 && has_parent(x, p, x->nbparents);
}

uint16_t input_tag(int k) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !fig->inputs || k >= objlist_count(fig->inputs)) return 0;
  return fig->inputs->tags[k];
}

// Whether point p lies on x by construction; k is x's rank among the
// set's parents (the designation tag of that rank tells the axis of a
// coordinate system).
bool lies_on_by_construction(const object* p, const object* x, const object* set, int k) {
  const uint16_t t = type_id(x);
  if (p->classe == &classe_ptsur && parent(p, 0) == x) {
    if (t != TYPE_AXES) return true;
    if (p->math.bitsfield == input_tag(k)) return true;
  }
  if (p->classe == &classe_ptint) {
    const object* other = parent(p, 0);
    if (other && other != set && is_intersection_set(other) && has_parent(other, x, 2)) {
      if (t != TYPE_AXES) return true;
      if (p->math.bitsfield == input_tag(k)) return true;
    }
  }
  const construct_class* c = x->classe;
  if (c == &classe_cercle && x->methode == 1 && parent(x, 1) == p) return true;
  if (c == &classe_droite || c == &classe_demidroite) {
    if (x->methode == 0 && parent(x, 0) == p) return true;
    if (x->methode == 1 && (parent(x, 0) == p || parent(x, 1) == p)) return true;
  }
  if ((c == &classe_perpendiculaire || c == &classe_parallele) && parent(x, 0) == p) return true;
  if (c == &classe_arc && has_parent(x, p, 3)) return true;
  if (t == TYPE_CONIC && has_parent(x, p, x->nbparents)) return true;
  if (is_vertex_of(p, x)) return true;
  if (c == &classe_axe) {
    if (parent(x, 0) == p) return true;
    if (x->methode == 1 && parent(x, 1) == p && input_tag(k) == 1) return true;
    if (x->methode == 1 && parent(x, 2) == p && input_tag(k) == 2) return true;
  }
  return false;
}

// Whether p belongs to the same scope as the set: the user's objects, the
// same macro application, or the application the set belongs to.
bool same_scope(const object* p, const object* set) {
  if (p->final_no != 0 && set->final_no != 0) return true;
  if (p->macro == set->macro) return true;
  return set->macro && macro_list_contains(set->macro, p);
}

// Replaces the set's record array; false when memory runs out.
inter_rec* new_record_array(int count) {
  return alloc_block<inter_rec>(static_cast<uint32_t>(count) + 1);
}

void clear_common_currents(object* set) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (!is_point_record(*r)) r->current = kNoIndex;
}

// Creates point `index` of the set with its record holding `value`.
object* new_intersection_point(object* set, uint32_t index, const valeur& value) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !fig->inputs) return nullptr;
  new_tool_temp_object(&classe_ptint);
  objlist_clear(fig->inputs);
  objlist_add(fig->inputs, set, 0);
  uint16_t created = 0;
  object* p = create_object(0, &created, 0, 1, 1);
  pop_tool_argument_state();
  if (!p) return nullptr;
  p->math.inter_index = index;
  if (p->valeurs && p->nbvaleurs > 0) p->valeurs[0] = value;
  if (!add_intersection_record(set, index, &value, p)) {
    // Without its record the point could never be computed.
    p->state |= OBJ_UNDEFINED;
  }
  return p;
}

object* record_owner_of_index(const object* set, uint32_t index) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (is_point_record(*r) && r->index == index) return r->owner;
  return nullptr;
}

// The index of begin_intersection_index(). It follows the figure by the
// figure's stamp, which moves once for each object appended and at every
// other change: when the objects after the last one indexed are exactly as
// many as the moves since, and none of them was indexed before, they are
// the only change, and are taken in; otherwise the index is built again.
// The objects are kept in list order, each knowing its place in its own
// record (`index_place`, believed only when the place holds that object):
// a table by address took a miss of the processor's caches for every
// object of a large figure, which cost more than reading the object.
struct IntersectionIndex {
  static constexpr uint32_t kNotListed = 0xFFFFFFFF;
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  // Points on an object and the intersection sets it is one of; the
  // intersection points of a set: a chain of `nodes`, and its length.
  struct Hanging {
    uint32_t first = kNone;
    uint32_t count = 0;
  };
  struct Place {
    object* o;
    Hanging hanging;
  };
  struct Node {
    object* o;
    uint32_t next;
  };

  bool open = false;
  kelvo_win_info* fig = nullptr;
  uint64_t stamp = 0;
  object* tail = nullptr;  // the last object indexed
  std::vector<Place> places;  // the objects indexed, in list order
  std::vector<Node> nodes;
  // What hangs on objects not (yet) indexed: a parent later in the list
  // than what rests on it, or one outside the list. Seldom anything.
  std::unordered_map<const object*, Hanging> unlisted;

  uint32_t place_of(const object* o) const {
    const uint32_t place = o->index_place;
    return place < places.size() && places[place].o == o ? place : kNotListed;
  }
  bool listed(const object* o) const { return place_of(o) != kNotListed; }
  const Hanging* hanging_of(const object* o) const {
    const uint32_t place = place_of(o);
    if (place != kNotListed) return &places[place].hanging;
    if (unlisted.empty()) return nullptr;
    const auto it = unlisted.find(o);
    return it != unlisted.end() ? &it->second : nullptr;
  }
  Hanging& hanging_at(const object* o) {
    const uint32_t place = place_of(o);
    return place != kNotListed ? places[place].hanging : unlisted[o];
  }
  void hang(const object* on, object* o) {
    Hanging& h = hanging_at(on);
    nodes.push_back(Node{o, h.first});
    h.first = static_cast<uint32_t>(nodes.size() - 1);
    ++h.count;
  }
  // Calls f for each object hanging on o.
  template <class F>
  void each_hanging(const object* o, F f) const {
    const Hanging* h = hanging_of(o);
    for (uint32_t n = h ? h->first : kNone; n != kNone; n = nodes[n].next) f(nodes[n].o);
  }
  uint32_t hanging_count(const object* o) const {
    const Hanging* h = hanging_of(o);
    return h ? h->count : 0;
  }

  // Of a and b, the one with fewer points that may lie on it by
  // construction as the index lists them (its parents, what hangs on it,
  // the points of its sets). The two lists are walked in step, so that the
  // answer costs the shorter one: an object crossed by many others has a
  // long list, and each of its crossings is asked about.
  const object* fewer_nearby(const object* a, const object* b) const {
    struct Walk {
      uint32_t node;
      uint64_t seen;
      bool done() const { return node == kNone; }
    };
    auto start = [this](const object* o) {
      const Hanging* h = hanging_of(o);
      return Walk{h ? h->first : kNone, static_cast<uint64_t>(o->nbparents > 0 ? o->nbparents : 0)};
    };
    auto step = [this](Walk& w) {
      const object* h = nodes[w.node].o;
      w.seen += 1 + (is_intersection_set(h) ? hanging_count(h) : 0);
      w.node = nodes[w.node].next;
    };
    Walk wa = start(a), wb = start(b);
    for (;;) {
      if (wa.done() && wa.seen <= wb.seen) return a;
      if (wb.done() && wb.seen <= wa.seen) return b;
      if (!wa.done() && (wb.done() || wa.seen <= wb.seen))
        step(wa);
      else
        step(wb);
    }
  }

  // What a reading knows of the records of a set with many, since it last
  // computed them (compute_intersection_set): the array, how many records
  // it holds, the place of the last point record of each index, and what
  // allows the next computation to take only the record appended since.
  struct SetRecords {
    const void* data = nullptr;
    uint32_t count = 0;  // the terminator not counted
    std::unordered_map<uint32_t, uint32_t> last_of_index;
    // Records appended since the last computation; the computation before
    // is known to be the one the next one extends only while this is 1.
    uint32_t appended = 0;
    // The last computation met no common point, gave no point another
    // root than its own, and did not give up a search for want of steps.
    bool plain = false;
    bool vanished = false;  // some point record found no root
    // The two objects' values and computed parts at that computation.
    std::vector<uint8_t> parents_state;
  };
  std::unordered_map<const object*, SetRecords> sets;

  // What the intersect operation gave at each index of a set with a locus,
  // whose every intersection is a run of the locus engine: while the
  // objects a run reads hold what they held (`inputs`), the run gives the
  // same, so a reading runs each index once. `steady` is true while every
  // run of the computation in progress left them as it found them.
  struct LocusRuns {
    std::vector<uint8_t> inputs;
    std::unordered_map<uint32_t, std::pair<int32_t, valeur>> results;
    bool steady = true;
  };
  std::unordered_map<const object*, LocusRuns> locus_runs;

  void add(object* o) {
    Hanging earlier;
    if (!unlisted.empty()) {
      const auto it = unlisted.find(o);
      if (it != unlisted.end()) {
        earlier = it->second;
        unlisted.erase(it);
      }
    }
    o->index_place = static_cast<uint32_t>(places.size());
    places.push_back(Place{o, earlier});
    tail = o;
    if (is_intersection_set(o) && o->parents && o->nbparents >= 2) {
      for (int i = 0; i < 2; ++i)
        if (o->parents[i]) hang(o->parents[i], o);
    } else if ((o->classe == &classe_ptsur || o->classe == &classe_ptint) && parent(o, 0)) {
      hang(parent(o, 0), o);
    }
  }

  void rebuild(kelvo_win_info* f) {
    fig = f;
    places.clear();
    places.reserve(static_cast<size_t>(f->nbobj) + 64);
    nodes.clear();
    unlisted.clear();
    sets.clear();
    locus_runs.clear();
    tail = nullptr;
    for (object* o = f->first; o; o = o->next) add(o);
    stamp = f->list_stamp;
  }

  // Brings the index up to the current figure; false when it is closed.
  bool follow() {
    kelvo_win_info* f = KPGeoDocument::currentInfo();
    if (!open || !f) return false;
    if (f != fig || !tail || f->list_stamp < stamp) {
      rebuild(f);
      return true;
    }
    if (f->list_stamp == stamp) return true;
    const uint64_t moves = f->list_stamp - stamp;
    // The objects after the tail, from the end back.
    object* o = last_object();
    uint64_t k = 0;
    while (o && o != tail && k < moves && !listed(o)) {
      o = o->prev;
      ++k;
    }
    if (o != tail || k != moves) {
      rebuild(f);
      return true;
    }
    for (o = tail->next; o; o = o->next) add(o);
    stamp = f->list_stamp;
    return true;
  }
};

IntersectionIndex intersection_index;
using SetRecords = IntersectionIndex::SetRecords;

// A reading follows the records of a set with more than this many; fewer
// cost less to walk than to follow.
constexpr int kManyRecords = 16;

// What the intersections of a set depend on in one of its objects: whether
// it is defined, its computed parts and its values.
void append_object_state(std::vector<uint8_t>& out, const object* o) {
  auto add = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const uint32_t defined = o->state & (OBJ_UNDEFINED | OBJ_AT_INFINITY);
  add(&defined, sizeof defined);
  add(&o->math, sizeof o->math);
  if (o->valeurs && o->nbvaleurs > 0) add(o->valeurs, sizeof(valeur) * static_cast<size_t>(o->nbvaleurs));
}

// What a run of a locus reads besides the locus's own state: the
// thresholds in its data block, and each object of its chain (recomputed at
// every step, from its own state where it keeps a parameter) with the
// objects that chain object is built on (read as they are). A locus among
// those runs in its turn: its own chain counts too.
void append_locus_inputs(std::vector<uint8_t>& out, const object* locus) {
  auto add = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  auto add_object = [&](const object* o) {
    if (!o) return;
    append_object_state(out, o);
    add(&o->val, sizeof o->val);
    const uint32_t aux[3] = {o->aux1, o->aux2, static_cast<uint32_t>(o->aux3)};
    add(aux, sizeof aux);
    if (o->data) add(o->data, GlobalSize(o->data));
  };
  std::vector<const object*> loci{locus};
  for (size_t k = 0; k < loci.size(); ++k) {
    const object* l = loci[k];
    if (l->data) add(l->data, GlobalSize(l->data));
    for (int i = 0; i < l->nbparents && l->parents; ++i) {
      const object* c = l->parents[i];
      if (!c) continue;
      add_object(c);
      for (int j = 0; j < c->nbparents && c->parents; ++j) {
        const object* q = c->parents[j];
        add_object(q);
        if (type_id(q) == TYPE_LOCUS && std::find(loci.begin(), loci.end(), q) == loci.end()) loci.push_back(q);
      }
    }
  }
}

bool has_locus(const object* set) {
  return type_id(parent(set, 0)) == TYPE_LOCUS || type_id(parent(set, 1)) == TYPE_LOCUS;
}

// What the intersections of the set depend on: its two objects and, for a
// locus, what its runs read.
std::vector<uint8_t> parents_state(const object* set) {
  std::vector<uint8_t> state;
  for (int k = 0; k < 2; ++k) {
    const object* o = parent(set, k);
    append_object_state(state, o);
    if (type_id(o) == TYPE_LOCUS) append_locus_inputs(state, o);
  }
  return state;
}

// At the start of a computation of a set with a locus, while the index is
// open: the runs kept for it, forgotten when what they read has changed
// (a run that changed it kept nothing). False when there is nothing to keep.
bool keep_locus_runs(const object* set) {
  if (!has_locus(set) || !intersection_index.follow()) return false;
  IntersectionIndex::LocusRuns& runs = intersection_index.locus_runs[set];
  std::vector<uint8_t> now = parents_state(set);
  if (!runs.steady || now != runs.inputs) {
    runs.inputs = std::move(now);
    runs.results.clear();
    runs.steady = true;
  }
  return true;
}

IntersectionIndex::LocusRuns* kept_locus_runs(const object* set) {
  const auto it = intersection_index.locus_runs.find(set);
  return it != intersection_index.locus_runs.end() ? &it->second : nullptr;
}

// intersect_parents for a computation of the set that keeps its runs
// (keep_locus_runs): an index run before gives what it gave, at once. A run
// that changes what runs read (a point of the chain coming back a last bit
// away), or that the limit of steps may have cut short, keeps nothing, and
// the computation is not plain. `out` starts empty, as every caller's does.
int32_t intersect_kept(object* set, valeur* out, uint32_t index, bool kept) {
  IntersectionIndex::LocusRuns* runs = kept ? kept_locus_runs(set) : nullptr;
  if (!runs || !runs->steady) return intersect_parents(set, out, index);
  if (const auto it = runs->results.find(index); it != runs->results.end()) {
    *out = it->second.second;
    return it->second.first;
  }
  valeur v{};
  const int32_t res = intersect_parents(set, &v, index);
  *out = v;
  // The run may have computed other sets: the entry is looked up again.
  runs = kept_locus_runs(set);
  if (!runs) return res;
  if (locus_steps_left == 0 || parents_state(set) != runs->inputs) {
    runs->steady = false;
    runs->results.clear();
  } else {
    runs->results.emplace(index, std::make_pair(res, v));
  }
  return res;
}

// Whether the runs of the computation that kept them all left the figure as
// they found it.
bool locus_runs_steady(const object* set) {
  const IntersectionIndex::LocusRuns* runs = kept_locus_runs(set);
  return runs && runs->steady;
}

// The reading's knowledge of the set's records, when it has some and the
// records are still those it knows; null otherwise.
SetRecords* known_records(const object* set) {
  if (!intersection_index.follow() || intersection_index.sets.empty()) return nullptr;
  const auto it = intersection_index.sets.find(set);
  if (it == intersection_index.sets.end()) return nullptr;
  SetRecords& known = it->second;
  const inter_rec* recs = records(set);
  if (known.data != set->data || !recs || recs[known.count].owner ||
      (known.count > 0 && !recs[known.count - 1].owner)) {
    intersection_index.sets.erase(it);
    return nullptr;
  }
  return &known;
}

// The set's records changed otherwise than by an appended point record.
void forget_records(const object* set) {
  if (intersection_index.open) intersection_index.sets.erase(set);
}

// After a computation of the whole set: a reading follows a set with many
// records from here.
void note_records(object* set, int count, bool plain, bool vanished) {
  if (count <= kManyRecords || !intersection_index.follow()) {
    forget_records(set);
    return;
  }
  SetRecords& known = intersection_index.sets[set];
  known.data = set->data;
  known.count = static_cast<uint32_t>(count);
  known.appended = 0;
  known.plain = plain;
  known.vanished = vanished;
  known.last_of_index.clear();
  const inter_rec* recs = records(set);
  for (int i = 0; i < count; ++i)
    if (is_point_record(recs[i])) known.last_of_index[recs[i].index] = static_cast<uint32_t>(i);
  known.parents_state = parents_state(set);
}

// Whether the common point of record r stands at the root found at index:
// the first common point not yet at a root takes one it coincides with.
bool common_point_takes(inter_rec& r, uint32_t index, const valeur* value) {
  if (r.current == kNoIndex && value && exists(*value) && r.owner->valeurs && r.owner->nbvaleurs > 0) {
    const valeur& o = r.owner->valeurs[0];
    if (std::fabs(o.h - value->h) + std::fabs(o.v - value->v) < kCommonPointDistance) {
      r.current = index;
      return true;
    }
  }
  return r.current == index;
}

// point_on_intersection_record over the set's common-point records, found
// once for a computation of the whole set.
bool on_common_point(const std::vector<inter_rec*>& commons, uint32_t index, const valeur* value) {
  for (inter_rec* c : commons)
    if (common_point_takes(*c, index, value)) return true;
  return false;
}

}  // namespace

void begin_intersection_index() {
  intersection_index = IntersectionIndex{};
  intersection_index.open = true;
}

void end_intersection_index() { intersection_index = IntersectionIndex{}; }

int intersection_record_count(const object* set) {
  int n = 0;
  for (inter_rec* r = records(set); r && r->owner; ++r) ++n;
  return n;
}

object* get_intersection_set(object* a, object* b, infomacro* macro) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !a || !b) return nullptr;
  auto existing = [&](const object* o) {
    if (o->classe != &classe_interset || o->nbparents < 2 || !o->parents) return false;
    const bool same = (o->parents[0] == a && o->parents[1] == b) || (o->parents[0] == b && o->parents[1] == a);
    return same && ((macro == nullptr && o->final_no != 0) || o->macro == macro);
  };
  if (intersection_index.follow()) {
    // The first in list order of the sets hanging on the object with fewer.
    const IntersectionIndex& index = intersection_index;
    object* first = nullptr;
    uint32_t first_place = IntersectionIndex::kNotListed;
    index.each_hanging(index.hanging_count(a) <= index.hanging_count(b) ? a : b, [&](object* o) {
      if (!existing(o)) return;
      const uint32_t place = index.place_of(o);
      if (!first || place < first_place) first = o, first_place = place;
    });
    if (first) return first;
  } else {
    for (object* o = fig->first; o; o = o->next)
      if (existing(o)) return o;
  }

  const bool switched = current_class != &classe_interset;
  if (switched) new_tool_temp_object(&classe_interset);
  if (!fig->inputs) fig->inputs = objlist_new();
  objlist_clear(fig->inputs);
  objlist_add(fig->inputs, a, 0);
  objlist_add(fig->inputs, b, 0);
  uint16_t created = 0;
  object* set = create_object(0, &created, 0, macro ? 0 : 1, 1);
  if (switched) pop_tool_argument_state();
  if (!set || set->nbparents < 2) return set;
  if (type_id(set->parents[0]) > type_id(set->parents[1])) {
    object* t = set->parents[0];
    set->parents[0] = set->parents[1];
    set->parents[1] = t;
  }
  collect_points_on_objects(set);
  return set;
}

void collect_points_on_objects(object* set) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  object* p0 = parent(set, 0);
  object* p1 = parent(set, 1);
  if (!fig || !p0 || !p1) return;
  if (!points_on_objects.items) objlist_init(&points_on_objects);
  objlist_clear(&points_on_objects);

  // Common points, with repetitions: a vertex meets the roots of two sides.
  object** common = nullptr;
  int common_count = 0, common_capacity = 0;
  auto add_common = [&](object* p, int times) {
    for (int i = 0; i < times; ++i) {
      if (common_count == common_capacity) {
        const int capacity = common_capacity + 10;
        auto* grown = alloc_block<object*>(static_cast<uint32_t>(capacity));
        if (!grown) return;
        if (common_count) std::memcpy(grown, common, sizeof(object*) * common_count);
        GlobalFreeAndNull(&common);
        common = grown;
        common_capacity = capacity;
      }
      common[common_count++] = p;
    }
  };

  auto consider = [&](object* p, int k) {
    object* x = k == 0 ? p0 : p1;
    if (type_id(p) != TYPE_POINT || p == x || !same_scope(p, set)) return;
    if (!lies_on_by_construction(p, x, set, k)) return;
    if (k == 0) {
      objlist_add(&points_on_objects, p, is_vertex_of(p, p0) ? 1 : 0);
      return;
    }
    const int at = objlist_find(&points_on_objects, p);
    if (at < 0) return;
    const bool v0 = points_on_objects.tags[at] != 0, v1 = is_vertex_of(p, p1);
    add_common(p, v0 && v1 ? 4 : (v0 || v1) ? 2 : 1);
  };
  // A point lies on an object by construction only as one of its parents,
  // a point on it, or an intersection point of a set it is one of: while
  // the index answers, a point on both objects is one of those of the
  // object with fewer of them, which are all the points looked at, in list
  // order, each asked whether it lies on both.
  std::vector<object*> near;
  bool indexed = intersection_index.follow();
  if (indexed) {
    const IntersectionIndex& index = intersection_index;
    auto add_near = [&](object* p) { near.push_back(p); };
    const object* x = index.fewer_nearby(p0, p1);
    for (int i = 0; i < x->nbparents && x->parents; ++i)
      if (x->parents[i]) near.push_back(x->parents[i]);
    index.each_hanging(x, [&](object* h) {
      if (!is_intersection_set(h))
        near.push_back(h);
      else
        index.each_hanging(h, add_near);
    });
    std::vector<std::pair<uint32_t, object*>> ordered;
    ordered.reserve(near.size());
    for (object* p : near) {
      const uint32_t place = index.place_of(p);
      if (place == IntersectionIndex::kNotListed) {
        // Not an object of the figure's list: only the walk can tell.
        indexed = false;
        break;
      }
      ordered.emplace_back(place, p);
    }
    if (indexed) {
      std::sort(ordered.begin(), ordered.end());
      ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
      for (const auto& [place, p] : ordered) {
        const bool on0 = type_id(p) == TYPE_POINT && p != p0 && same_scope(p, set) && lies_on_by_construction(p, p0, set, 0);
        if (!on0 || p == p1 || !lies_on_by_construction(p, p1, set, 1)) continue;
        const bool v0 = is_vertex_of(p, p0), v1 = is_vertex_of(p, p1);
        add_common(p, v0 && v1 ? 4 : (v0 || v1) ? 2 : 1);
      }
    }
  }
  if (!indexed) {
    for (int k = 0; k < 2; ++k)
      for (object* p = fig->first; p; p = p->next) consider(p, k);
  }

  int point_records = 0;
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (is_point_record(*r)) ++point_records;
  inter_rec* fresh = new_record_array(common_count + point_records);
  if (fresh) {
    int n = 0;
    for (int i = 0; i < common_count; ++i) {
      fresh[n] = inter_rec{};
      fresh[n].owner = common[i];
      fresh[n].index = kNoIndex;
      ++n;
    }
    for (inter_rec* r = records(set); r && r->owner; ++r)
      if (is_point_record(*r)) fresh[n++] = *r;
    fresh[n] = inter_rec{};
    forget_records(set);
    void* old = set->data;
    set->data = fresh;
    GlobalFreeAndNull(&old);
  }
  GlobalFreeAndNull(&common);
}

bool add_intersection_record(object* set, uint32_t index, const valeur* value, object* owner) {
  if (!set || !owner) return false;
  SetRecords* known = known_records(set);
  const int count = known ? static_cast<int>(known->count) : intersection_record_count(set);
  inter_rec* recs = records(set);
  const uint32_t capacity = recs ? GlobalSize(recs) / sizeof(inter_rec) : 0;
  if (!known || static_cast<uint32_t>(count) + 2 > capacity) {
    // A set a reading follows grows by half again, so that its points cost
    // no copy of all the records before each.
    inter_rec* fresh = new_record_array(known ? count + 1 + count / 2 : count + 1);
    if (!fresh) return false;
    if (count) std::memcpy(fresh, recs, sizeof(inter_rec) * count);
    void* old = set->data;
    set->data = fresh;
    GlobalFreeAndNull(&old);
    recs = fresh;
  }
  inter_rec& r = recs[count];
  r.owner = owner;
  r.value = value ? *value : valeur{};
  r.current = kNoIndex;
  r.index = index;
  recs[count + 1] = inter_rec{};
  if (known) {
    known->data = set->data;
    known->count = static_cast<uint32_t>(count + 1);
    known->last_of_index[index] = static_cast<uint32_t>(count);
    ++known->appended;
  }
  return true;
}

void remove_intersection_record(object* obj, uint32_t index) {
  if (!obj || !obj->data || !is_intersection_set(obj)) return;
  forget_records(obj);
  // Count first: the new array holds exactly the records that stay.
  int kept = 0;
  for (inter_rec* r = records(obj); r->owner; ++r)
    if (r->index != index) ++kept;
  inter_rec* fresh = nullptr;
  if (kept > 0) {
    fresh = new_record_array(kept);
    if (!fresh) return;
    int n = 0;
    for (inter_rec* r = records(obj); r->owner; ++r)
      if (r->index != index) fresh[n++] = *r;
    fresh[n] = inter_rec{};
  }
  void* old = obj->data;
  obj->data = fresh;
  GlobalFreeAndNull(&old);
}

bool point_on_intersection_record(object* set, uint32_t index, const valeur* value) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (!is_point_record(*r) && common_point_takes(*r, index, value)) return true;
  return false;
}

bool index_is_current(const object* set, uint32_t index) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (r->current == index) return true;
  return false;
}

bool index_has_point(const object* set, uint32_t index) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (is_point_record(*r) && r->current != kNoIndex && r->index == index) return true;
  return false;
}

object* first_intersection_owner(const object* set) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (!is_point_record(*r)) return r->owner;
  return nullptr;
}

object* other_intersection_owner(const object* set, const object* obj) {
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (is_point_record(*r) && r->owner != obj) return r->owner;
  return nullptr;
}

namespace {

// A point record whose root vanished looks for a free index that has one,
// and takes the last it finds; false when there is none. *ran_out tells a
// search that gave up for want of steps; `kept`, a computation that keeps
// its locus runs.
bool find_free_root(object* set, inter_rec* r, const std::vector<inter_rec*>& commons, bool* ran_out, bool kept) {
  object* p0 = parent(set, 0);
  object* p1 = parent(set, 1);
  const bool axes0 = type_id(p0) == TYPE_AXES, axes1 = type_id(p1) == TYPE_AXES;
  const bool locus0 = type_id(p0) == TYPE_LOCUS, locus1 = type_id(p1) == TYPE_LOCUS;
  const uint32_t lo_step = axes0 ? 17 : 1, hi_step = axes1 ? 17 : 1;
  uint32_t hi = axes1 ? r->index >> 16 : 0;
  const uint32_t lo0 = axes0 ? (r->index & 0xFFFF) : 0;
  uint32_t lo = lo0;
  bool found = false;
  uint32_t candidate = kNoIndex;
  valeur candidate_value{};
  int steps = 0;
  for (; steps < kMaxSearchSteps; ++steps) {
    while (index_is_current(set, hi << 16 | lo) && lo <= 0xFFFF) lo += lo_step;
    if (lo > 0xFFFF) break;
    valeur v{};
    const uint32_t idx = hi << 16 | lo;
    const int32_t res = intersect_kept(set, &v, idx, kept);
    if (res == 3) break;
    if (res == 4) {
      if (locus0 && (lo & 0xFF) != 0) {
        lo = (lo | 0xFF) + 1;
      } else if (lo != lo0) {
        hi += hi_step;
        lo = axes0 ? lo0 : 0;
      } else if (locus1 && (hi & 0xFF) != 0) {
        hi = (hi | 0xFF) + 1;
        lo = 0;
      } else {
        break;
      }
      if (hi > 0xFFFF) break;
      continue;
    }
    if (res == 1 && exists(v) && !on_common_point(commons, idx, &v)) {
      found = true;
      candidate = idx;
      candidate_value = v;
    }
    lo += lo_step;
  }
  if (steps == kMaxSearchSteps) *ran_out = true;
  if (!found) return false;
  r->value = candidate_value;
  r->current = candidate;
  return true;
}

// The computation of the whole set extended by the one point record
// appended since, in a set whose last computation was plain: the records
// before keep what they had, as they would; only the first record left
// without a root looks for another.
void compute_appended_record(object* set, SetRecords& known) {
  inter_rec* r = records(set) + known.count - 1;
  known.appended = 0;
  const bool kept = keep_locus_runs(set);
  valeur v{};
  if (intersect_kept(set, &v, r->index, kept) != 1) {
    r->value.infini_inexist_indetermine |= VAL_NOT_EXIST;
    r->current = kNoIndex;
  } else {
    r->value = v;
    r->current = r->index;
  }
  if (exists(r->value) || known.vanished) {
    known.vanished = known.vanished || !exists(r->value);
  } else {
    known.vanished = true;
    bool ran_out = false;
    if (find_free_root(set, r, {}, &ran_out, kept) || ran_out) known.plain = false;
  }
  if (kept && !locus_runs_steady(set)) known.plain = false;
}

}  // namespace

void compute_intersection_set(object* set) {
  if (!set) return;
  // While a figure is read, each point read has its set computed again:
  // over a set of many points, the record read is all that changes.
  if (SetRecords* known = known_records(set);
      known && known->plain && known->appended == 1 && known->parents_state == parents_state(set)) {
    compute_appended_record(set, *known);
    return;
  }
  clear_common_currents(set);
  object* p0 = parent(set, 0);
  object* p1 = parent(set, 1);
  if (!p0 || !p1 || !p1->otype || !p1->otype->intersect) {
    if (set->valeurs && set->nbvaleurs > 0) set->valeurs[0].infini_inexist_indetermine |= VAL_NOT_EXIST;
    set->state |= OBJ_UNDEFINED;
    forget_records(set);
    return;
  }
  inter_rec* recs = records(set);
  if (!recs) return;
  std::vector<inter_rec*> commons;
  int count = 0;
  for (inter_rec* r = recs; r->owner; ++r, ++count)
    if (!is_point_record(*r)) commons.push_back(r);

  // Every point at its own index first.
  const bool kept = keep_locus_runs(set);
  for (inter_rec* r = recs; r->owner; ++r) {
    if (!is_point_record(*r)) continue;
    valeur v{};
    const int32_t res = intersect_kept(set, &v, r->index, kept);
    if (res != 1 || on_common_point(commons, r->index, &v)) {
      r->value.infini_inexist_indetermine |= VAL_NOT_EXIST;
      r->current = kNoIndex;
    } else {
      r->value = v;
      r->current = r->index;
    }
  }

  // Then every point whose root vanished looks for a free index that has
  // one, as long as the previous one found one.
  bool vanished = false, moved = false, ran_out = false;
  for (inter_rec* r = recs; r->owner; ++r) {
    if (!is_point_record(*r) || exists(r->value)) continue;
    vanished = true;
    if (!find_free_root(set, r, commons, &ran_out, kept)) break;
    moved = true;
  }
  if (intersection_index.open) {
    // A locus's intersections hang on its chain as well as its values:
    // plain only while its runs leave the chain as they found it.
    const bool plain = commons.empty() && !moved && !ran_out && (!has_locus(set) || (kept && locus_runs_steady(set)));
    note_records(set, count, plain, vanished);
  }
}

void compute_intersection_point(object* pt) {
  if (!pt || !pt->valeurs || pt->nbvaleurs < 1) return;
  const object* set = parent(pt, 0);
  const inter_rec* match = nullptr;
  if (const SetRecords* known = known_records(set)) {
    const auto it = known->last_of_index.find(pt->math.inter_index);
    if (it != known->last_of_index.end()) match = records(set) + it->second;
  } else {
    for (inter_rec* r = records(set); r && r->owner; ++r)
      if (is_point_record(*r) && r->index == pt->math.inter_index) match = r;
  }
  if (!match || !exists(match->value)) {
    pt->state |= OBJ_UNDEFINED;
    if (match) pt->valeurs[0] = match->value;
    return;
  }
  pt->valeurs[0] = match->value;
  if (match->value.infini_inexist_indetermine & VAL_AT_INFINITY) pt->state |= OBJ_AT_INFINITY;
}

object* create_intersection_point(object* set, uint32_t index) {
  if (!set) return nullptr;
  if (object* owner = record_owner_of_index(set, index)) return owner;
  return new_intersection_point(set, index, valeur{});
}

object* find_or_create_point_near(object* set, int32_t x, int32_t y) {
  if (!set) return nullptr;
  for (inter_rec* r = records(set); r && r->owner; ++r) {
    if (is_point_record(*r) || !r->owner->valeurs || r->owner->nbvaleurs < 1) continue;
    const valeur& o = r->owner->valeurs[0];
    if (std::fabs(o.h - x) + std::fabs(o.v - y) < kNearCommonPoint) return r->owner;
  }
  intersect_probe = valeur{};
  intersect_probe.h = x;
  intersect_probe.v = y;
  if (intersect_parents(set, nullptr, kIntersectProbe) != 1) return nullptr;
  const uint32_t index = intersect_probe_index;
  const valeur value = intersect_probe;
  if (object* owner = record_owner_of_index(set, index)) return owner;
  return new_intersection_point(set, index, value);
}

int intersection_tool(kel_EventRecord* event, object** out) {
  if (out) *out = nullptr;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return 0;
  const bool designated = designated_crossing != 0;
  object* arg = nullptr;
  if (!designated && !take_tool_argument(event, &arg)) return 0;

  clear_object_flags(OBJ_CHOSEN);
  object* a = nullptr;
  object* b = nullptr;
  if (designated) {
    designated_crossing = 0;
    if (objlist_count(&intersection_candidates) >= 2) {
      a = intersection_candidates.items[0];
      b = intersection_candidates.items[1];
    }
  } else if (objlist_count(fig->inputs) >= 2) {
    a = fig->inputs->items[0];
    b = fig->inputs->items[1];
  }
  reset_class_type_marks(&classe_interset);
  clear_object_flags(OBJ_CHOSEN);
  if (!a || !b) {
    objlist_clear(fig->inputs);
    return 0;
  }
  object* set = get_intersection_set(a, b, nullptr);
  objlist_clear(fig->inputs);
  clear_selection();
  if (!set) return 0;

  object* last = nullptr;
  if (designated) {
    last = find_or_create_point_near(set, designated_crossing_pos.x, designated_crossing_pos.y);
  } else if (pending_crossing) {
    pending_crossing = 0;
    last = find_or_create_point_near(set, pending_crossing_pos.x, pending_crossing_pos.y);
  } else {
    // Every root gets its point, unless a common point already sits there.
    const bool locus0 = type_id(parent(set, 0)) == TYPE_LOCUS, locus1 = type_id(parent(set, 1)) == TYPE_LOCUS;
    // Two loci are crossed sample by sample, which takes a while: the busy
    // cursor shows meanwhile, and the cursor shown before comes back when
    // the work ends, with the pointer still where it was.
    KPCursor* const shown_before = KPCursor::lastSet();
    const bool busy = locus0 && locus1;
    if (busy) KPCursor::setCursorByID(IDC_WAIT);
    clear_common_currents(set);
    uint32_t hi = 0, lo = 0;
    for (int steps = 0; steps < kMaxSearchSteps; ++steps) {
      while (index_has_point(set, hi << 16 | lo) && lo <= 0xFFFF) ++lo;
      if (lo > 0xFFFF || hi > 0xFFFF) break;
      const uint32_t idx = hi << 16 | lo;
      valeur v{};
      const int32_t res = intersect_parents(set, &v, idx);
      if (res == 3) break;
      if (res == 4) {
        if (locus0 && (lo & 0xFF) != 0) {
          lo = (lo | 0xFF) + 1;
        } else if (lo != 0) {
          ++hi;
          lo = 0;
        } else if (locus1 && (hi & 0xFF) != 0) {
          hi = (hi | 0xFF) + 1;
          lo = 0;
        } else {
          break;
        }
        continue;
      }
      if (res == 2) v.infini_inexist_indetermine |= VAL_NOT_EXIST;
      if (!point_on_intersection_record(set, idx, &v)) {
        object* p = create_intersection_point(set, idx);
        if (p) {
          last = p;
          if (p->valeurs && p->nbvaleurs > 0) p->valeurs[0] = v;
          if (!exists(v)) {
            p->state |= OBJ_UNDEFINED;
          } else if (v.infini_inexist_indetermine & VAL_AT_INFINITY) {
            p->state |= OBJ_AT_INFINITY;
          } else {
            redraw_object(p);
          }
        }
      }
      ++lo;
    }
    if (busy) KPCursor::setCursor(shown_before);
    clear_object_flags(OBJ_WALK | OBJ_CHOSEN | OBJ_TO_DELETE | OBJ_NEW);
    clear_selection();
    redraw_figure(2);
  }
  if (out) *out = last;
  return 0;
}

int intersect_dispatch(object* obj, object** list, int32_t x, int32_t y, uint8_t loci) {
  if (!obj || !list) return 0;
  for (object** q = list; *q; ++q) {
    object* other = *q;
    if (other == obj) continue;
    if (!loci && (type_id(obj) == TYPE_LOCUS || type_id(other) == TYPE_LOCUS)) continue;
    object* hi = type_id(obj) >= type_id(other) ? obj : other;
    object* lo = hi == obj ? other : obj;
    if (!hi->otype || !hi->otype->intersect) continue;
    intersect_probe = valeur{};
    intersect_probe.h = x;
    intersect_probe.v = y;
    if (hi->otype->intersect(hi, lo, nullptr, kIntersectProbe) == 1) return 1;
  }
  return 0;
}

void renumber_intersection_records(object* set, const std::function<object*(const object*)>& counterpart) {
  if (!is_intersection_set(set) || !set->data) return;
  forget_records(set);
  inter_rec* recs = records(set);
  int kept = 0;
  for (int i = 0; recs[i].owner; ++i) {
    object* mapped = counterpart(recs[i].owner);
    if (!mapped) continue;
    recs[kept] = recs[i];
    recs[kept].owner = mapped;
    ++kept;
  }
  recs[kept] = inter_rec{};
}

void intersection_set_refresh(object* pt) {
  object* set = parent(pt, 0);
  inter_rec* recs = records(set);
  if (!pt || !recs) return;
  forget_records(set);
  auto used_before = [&](const inter_rec* r, uint32_t index) {
    for (inter_rec* e = recs; e != r; ++e)
      if (is_point_record(*e) && e->index == index) return true;
    return false;
  };
  for (inter_rec* r = recs; r->owner; ++r) {
    if (!is_point_record(*r) || !used_before(r, r->index)) continue;
    uint32_t hi = 0, lo = 0;
    for (int steps = 0; steps < kMaxSearchSteps && hi <= 0xFFFF && lo <= 0xFFFF; ++steps) {
      r->index = hi << 16 | lo;
      valeur scratch{};
      const int32_t res = intersect_parents(set, &scratch, r->index);
      if (res == 4) {
        if (lo == 0) break;
        ++hi;
        lo = 0;
        continue;
      }
      if (!used_before(r, r->index)) break;
      ++lo;
    }
  }
  for (inter_rec* r = recs; r->owner; ++r)
    if (is_point_record(*r) && r->owner == pt) {
      pt->math.inter_index = r->index;
      break;
    }
}

void link_intersection_point(object* pt, object* obj) {
  object* set = parent(pt, 0);
  if (!pt || !obj || !set) return;
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (!is_point_record(*r) && r->owner == obj) return;
  inter_rec* mine = nullptr;
  for (inter_rec* r = records(set); r && r->owner; ++r)
    if (is_point_record(*r) && r->owner == pt && r->index == pt->math.inter_index) {
      mine = r;
      break;
    }
  if (!mine || !exists(mine->value) || !obj->valeurs || obj->nbvaleurs < 1) return;
  const valeur& o = obj->valeurs[0];
  if (std::fabs(mine->value.h - o.h) + std::fabs(mine->value.v - o.v) >= 1e-10) return;
  forget_records(set);
  const uint32_t index = (((pt->math.inter_index >> 16) + 1) % 2) << 16 | (pt->math.inter_index & 0xFFFF);
  pt->math.inter_index = index;
  mine->index = index;
  recompute_object(set);
}

namespace {

// The first intersection point of the set that sits on a common point (its
// record found no root of its own, at the index a common point holds), with
// that common point; false when there is none.
bool point_on_common_point(object* set, object** point, object** common) {
  for (inter_rec* r = records(set); r && r->owner; ++r) {
    if (!is_point_record(*r) || exists(r->value)) continue;
    for (inter_rec* c = records(set); c->owner; ++c)
      if (!is_point_record(*c) && c->current != kNoIndex && c->current == r->index) {
        *point = r->owner;
        *common = c->owner;
        return true;
      }
  }
  return false;
}

}  // namespace

void refresh_all_intersection_sets() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return;
  std::vector<object*> sets;
  for (object* o = fig->first; o; o = o->next)
    if (is_intersection_set(o)) sets.push_back(o);
  for (object* set : sets) {
    object* point = nullptr;
    object* common = nullptr;
    // Each merge leaves the common point's record, so the set stays.
    while (point_on_common_point(set, &point, &common)) {
      replace_parent_references(common, fig->first, point);
      sort_objects_by_dependency();
      delete_object_quietly(point);
      recompute_object(set);
    }
  }
  for (object* o = fig->first; o; o = o->next) recompute_object(o);
}
