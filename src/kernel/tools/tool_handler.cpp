/*
 * Runs the interactive construction tools. Each click designates an object, which is added to the
 * figure's input list and matched against the argument codes of the current class's methods until
 * one method is complete and the object is built. When a tool needs a point that does not exist
 * yet, the current inputs, rubber points, class and default attributes are pushed onto a stack. A
 * point, intersection or point-on tool then runs, and the outer tool is popped back with that
 * result as the head of picked. Ambiguous clicks raise a menu of candidate lines, made distinct
 * from one another, and the chosen candidate becomes the head of picked.
 */
#include "kernel/tools/tool_handler.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/kernel_iface/ambiguity_menu.h"
#include "app/kernel_iface/figure_description.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/memory.h"
#include "kernel/model/object_store.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/display_device.h"
#include "kernel/render/draw_object.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/text_tool_handlers.h"
#include "kernel/tools/tool_state.h"
#include "kernel/window/main_commands.h"
#include "platform/kp_timer.h"

// Set for each argument by take_macro_tool_argument from the current class's drawable flag; when
// set and a point argument is acceptable, a click on nothing creates a point.
uint8_t auto_point = 0;
// When nonzero, inputs are flagged OBJ_CHOSEN and a click on an object already flagged is refused.
uint8_t mark_arguments = 1;

void reset_tool_handler_flags() {
  auto_point = 0;
  mark_arguments = 1;
}
// Set while a nested tool runs; run_construction_click clears it the first time it re-designates,
// so that happens at most once per nesting.
uint8_t nested_active = 0;
// Nonzero when the suspended tool was classe_redefine; run_construction_click then skips
// re-designation.
uint8_t nested_from_redefinition = 0;
// Set by designate_for_tool when a multi-point request starts, together with the first rubber
// point rounded to whole pixels.
uint8_t pending_crossing = 0;
tagPOINT pending_crossing_pos{};
// When set, describe_candidate labels candidates by this object's method argument texts, searching
// from describe_context_position and advancing it after each candidate.
object* describe_context_object = nullptr;
int describe_context_position = 0;

namespace {

// Zero for a null object or one without a type record.
uint16_t type_of(const object* o) { return o && o->otype ? o->otype->id : 0; }

kelvo_win_info* figure() { return KPGeoDocument::currentInfo(); }

// One suspended tool. The argument arrays are handed over, not copied.
struct tool_arg_state {
  // The figure's list is re-initialised after the move without freeing these buffers.
  dyn_array_object inputs;
  valeur rubber[kRubberPoints];
  construct_class* cls;
  default_attr* attrs;
  std::vector<uint32_t> chosen_mask;  // one bit per argument, most significant first
};

// A function-local static, so the stack exists on first use; suspend_current_tool pushes and
// pop_tool_argument_state pops, last in first out.
std::vector<tool_arg_state>& tool_arg_stack() {
  static std::vector<tool_arg_state> stack;
  return stack;
}

// Caps select rounds in run_construction_click so a chain of nested tools cannot loop
// indefinitely.
constexpr int kMaxHandlerCalls = 256;

// Leaves o with its tag as the only entry of picked; a null o leaves picked empty.
void set_head_of_picked(object* o, uint16_t tag) {
  objlist_clear(&picked);
  if (o) objlist_add(&picked, o, tag);
}

// Null when picked is empty; the tag is 0 when picked has no tag array.
object* head_of_picked(uint16_t* tag) {
  if (!picked.items || !picked.items[0]) return nullptr;
  if (tag) *tag = picked.tags ? picked.tags[0] : 0;
  return picked.items[0];
}

// True when any entry of the zero-terminated designation table expects a point, that is, the
// current step could take a new point.
bool accepts_points_now() {
  if (!designation_args.entries) return false;
  for (const designation_entry* e = designation_args.entries; e->code; ++e)
    if (e->code == TYPE_POINT) return true;
  return false;
}

// Null when no hook is installed; draw_object receives whatever this returns.
DisplayDevice* window_device() {
  return display_device_hooks.window_device ? display_device_hooks.window_device() : nullptr;
}

// The default attributes of the objects a class builds.
default_attr* class_default_attrs(const construct_class* cls) {
  // Keyed by the id of the class's construction type, or 0 when it has none.
  return cls ? get_default_attrs(cls->ctype ? cls->ctype->id : 0, cls) : nullptr;
}

}  // namespace

// Allocates each method's binding table lazily, one slot per zero-terminated argument code plus
// one, and caches it in figdata so later calls reuse it.
binding_entry* method_bindings(construct_method* m) {
  if (!m->figdata) {
    int n = 0;
    while (m->args && m->args[n]) ++n;
    m->figdata = alloc_block<binding_entry>(static_cast<uint32_t>(n + 1));
  }
  return static_cast<binding_entry*>(m->figdata);
}

// ------------------------------------------------------------ matching

int16_t find_tool_arg_slot(construct_class* cls, object* obj, uint16_t tag, uint8_t first, uint8_t bind) {
  if (!cls || !cls->methods || !obj) return -1;
  const uint16_t t = type_of(obj);
  uint16_t method = 0;
  // First pass: match_argument_type records obj's type against each method's arguments; with bind
  // set, the returned slot of that method's binding table receives obj and tag.
  for (construct_methodptr* mp = cls->methods; *mp; ++mp, ++method) {
    construct_method* m = *mp;
    if (!m->args) continue;
    binding_entry* binding = bind ? method_bindings(m) : nullptr;
    const int filled = match_argument_type(cls, method, t);
    if (binding && filled >= 0) binding[filled] = binding_entry{obj, tag};
  }
  int16_t found = -1;
  int16_t index = 0;
  // Second pass: a method is complete when every argument code carries ARG_MATCHED or equals
  // ARG_REPEAT; empty and ruled-out methods are skipped.
  for (construct_methodptr* mp = cls->methods; *mp; ++mp, ++index) {
    const TYPEOBJ* codes = (*mp)->args;
    if (!codes || !codes[0] || (codes[0] & ARG_RULED_OUT)) continue;
    bool complete = true;
    for (int pos = 0; codes[pos]; ++pos)
      if (!(codes[pos] & ARG_MATCHED) && codes[pos] != ARG_REPEAT) complete = false;
    if (!complete) continue;
    // If methods 0 and 2 are both complete, first=1 returns 0 and first=0 returns 2; with none
    // complete the result is -1.
    if (first) return index;
    found = index;
  }
  return found;
}

// ------------------------------------------------------------ the stack

void suspend_current_tool(construct_class* cls) {
  kelvo_win_info* fig = figure();
  tool_arg_state s{};
  if (fig && fig->inputs) {
    s.inputs = *fig->inputs;
    const int n = objlist_count(fig->inputs);
    if (n > 0) {
      // One bit per input, rounded up to whole words: 33 inputs need 2 words; input 0 is the top
      // bit of word 0 and input 32 the top bit of word 1.
      s.chosen_mask.assign(static_cast<size_t>((n + 31) / 32), 0u);
      for (int i = 0; i < n; ++i) {
        object* o = fig->inputs->items[i];
        if (o->state & OBJ_CHOSEN) {
          s.chosen_mask[static_cast<size_t>(i / 32)] |= 0x80000000u >> (i % 32);
          // Chosen flags are cleared so the nested tool starts unmarked; pop_tool_argument_state
          // restores them from the mask.
          o->state &= ~OBJ_CHOSEN;
        }
      }
    }
    // The buffers now belong to s, so the list is detached rather than freed before objlist_init.
    fig->inputs->items = nullptr;
    fig->inputs->tags = nullptr;
    fig->inputs->capacity = 0;
    objlist_init(fig->inputs);
  }
  std::memcpy(s.rubber, rubber_points, sizeof s.rubber);
  s.cls = current_class;
  s.attrs = current_default_attrs;
  tool_arg_stack().push_back(std::move(s));
  // Read before current_class is replaced, so it describes the tool being suspended.
  nested_from_redefinition = current_class == &classe_redefine ? 1 : 0;
  nested_active = 1;
  current_class = cls;
  // The nested tool takes its own class's default attributes.
  current_default_attrs = class_default_attrs(cls);
}

bool pop_tool_argument_state() {
  auto& stack = tool_arg_stack();
  // With nothing suspended, nothing changes and false is returned.
  if (stack.empty()) return false;
  tool_arg_state s = std::move(stack.back());
  stack.pop_back();
  kelvo_win_info* fig = figure();
  if (fig && fig->inputs) {
    // Whatever the nested tool collected is freed before the saved list is put back.
    GlobalFreeAndNull(&fig->inputs->items);
    GlobalFreeAndNull(&fig->inputs->tags);
    *fig->inputs = s.inputs;
    // Reflags each restored input whose bit was set at suspension; the size check covers a mask
    // shorter than the list.
    for (int i = 0; fig->inputs->items && fig->inputs->items[i]; ++i)
      if (static_cast<size_t>(i / 32) < s.chosen_mask.size() &&
          (s.chosen_mask[static_cast<size_t>(i / 32)] & (0x80000000u >> (i % 32))))
        fig->inputs->items[i]->state |= OBJ_CHOSEN;
  } else {
    // With no figure list to restore into, the saved buffers are freed so they are not lost.
    GlobalFreeAndNull(&s.inputs.items);
    GlobalFreeAndNull(&s.inputs.tags);
  }
  current_class = s.cls;
  current_default_attrs = s.attrs;
  std::memcpy(rubber_points, s.rubber, sizeof s.rubber);
  // Both nesting flags are cleared even when more tools remain stacked.
  nested_active = 0;
  nested_from_redefinition = 0;
  return true;
}

int suspended_tool_count() { return static_cast<int>(tool_arg_stack().size()); }

// ------------------------------------------------------------ designation

object* create_point_for_tool() {
  kelvo_win_info* fig = figure();
  if (!fig) return nullptr;
  clear_object_flags(OBJ_CHOSEN);
  object* made = nullptr;
  uint16_t created = 0;
  // pending_point_kind chooses the nested tool: 0 a free point, 1 an intersection of the first two
  // intersection candidates, any other value a point on the first carrier candidate.
  switch (pending_point_kind) {
    case 0:
      suspend_current_tool(&classe_point);
      made = create_object(0, &created, 1, 1, 0);
      break;
    case 1: {
      object* a = intersection_candidates.items ? intersection_candidates.items[0] : nullptr;
      object* b = a ? intersection_candidates.items[1] : nullptr;
      suspend_current_tool(&classe_interset);
      objlist_clear(&picked);
      if (a) objlist_add(&picked, a, intersection_candidates.tags[0]);
      if (b) objlist_add(&picked, b, intersection_candidates.tags[1]);
      uint16_t method = 0;
      object* designated = nullptr;
      // When select completes, the intersection is built by the chosen method; otherwise whatever
      // select designated, possibly null, is returned unbuilt.
      if (a && b && classe_interset.select && classe_interset.select(&method, &designated)) {
        reset_class_type_marks(&classe_interset);
        made = create_object(method, &created, 1, 1, 0);
      } else {
        made = designated;
      }
      break;
    }
    default: {
      // Reset here so the next request defaults to a free point.
      pending_point_kind = 0;
      object* carrier = carrier_candidates.items ? carrier_candidates.items[0] : nullptr;
      const uint16_t tag = carrier ? carrier_candidates.tags[0] : 0;
      suspend_current_tool(&classe_ptsur);
      set_head_of_picked(carrier, tag);
      uint16_t method = 0;
      object* designated = nullptr;
      const bool complete = carrier && classe_ptsur.select && classe_ptsur.select(&method, &designated);
      reset_class_type_marks(&classe_ptsur);
      // The first nested input loses its chosen mark whether or not the point gets built.
      if (fig->inputs && fig->inputs->items && fig->inputs->items[0])
        fig->inputs->items[0]->state &= ~OBJ_CHOSEN;
      if (complete) made = create_object(method, &created, 1, 1, 0);
      break;
    }
  }
  if (made) draw_object(window_device(), made);
  // Runs on every path, including when nothing was made, so each suspension above is balanced by
  // one pop.
  pop_tool_argument_state();
  return made;
}

// Returns true when the caller may go on, with out holding the designated or newly created object,
// or null; false when designation was deferred or abandoned.
bool designate_for_tool(object** out) {
  *out = nullptr;
  // A pending multi-point request only starts the nested tool (kind 2 picks classe_ptsur) and
  // records the crossing; h 12.5 rounds to 13. No object is returned.
  if (pending_multi_point) {
    pending_multi_point = 0;
    suspend_current_tool(pending_multi_point_kind == 2 ? &classe_ptsur : &classe_interset);
    objlist_clear(&picked);
    pending_crossing = 1;
    pending_crossing_pos = tagPOINT{static_cast<int32_t>(std::floor(rubber_points[0].h + 0.5)),
                                    static_cast<int32_t>(std::floor(rubber_points[0].v + 0.5))};
    return false;
  }
  uint16_t tag = 0;
  object* head = head_of_picked(&tag);
  if (head && pending_point_kind == 0) {
    if (!ambiguous_designation) {
      *out = head;
      return true;
    }
    highlight_candidate();
    head = head_of_picked(&tag);
    // If the menu emptied picked while a tool is suspended, the nested tool is abandoned: its
    // inputs are unmarked, its class marks reset and the outer tool restored.
    if (head || suspended_tool_count() == 0) {
      *out = head;
      return true;
    }
    kelvo_win_info* fig = figure();
    if (fig && fig->inputs && fig->inputs->items)
      for (int i = 0; fig->inputs->items[i]; ++i) fig->inputs->items[i]->state &= ~OBJ_CHOSEN;
    reset_class_type_marks(current_class);
    pop_tool_argument_state();
    return false;
  }
  // With nothing picked, a point is created when points are acceptable and auto_point is set, when
  // a nested point is pending outside classe_button, or when the point tool itself is current.
  const bool create = (accepts_points_now() && auto_point) ||
                      (pending_point_kind != 0 && current_class != &classe_button) || current_class == &classe_point;
  // Otherwise true is returned with a null object.
  if (!create) return true;
  object* p = create_point_for_tool();
  set_head_of_picked(p, 0);
  *out = p;
  return true;
}

// Same as take_macro_tool_argument without writing binding tables.
bool take_tool_argument(uint16_t* method, object** designated) {
  return take_macro_tool_argument(method, designated, false);
}

bool take_macro_tool_argument(uint16_t* method, object** designated, bool bind) {
  *designated = nullptr;
  auto_point = current_class && current_class->drawable ? 1 : 0;
  if (!designate_for_tool(designated)) return false;
  kelvo_win_info* fig = figure();
  if (!fig || !fig->inputs) return false;
  uint16_t tag = 0;
  object* head = head_of_picked(&tag);
  if (mark_arguments) {
    // Every current input is marked; a head already marked is an input already taken, so the click
    // is refused.
    for (int i = 0; fig->inputs->items && fig->inputs->items[i]; ++i) fig->inputs->items[i]->state |= OBJ_CHOSEN;
    if (head && (head->state & OBJ_CHOSEN)) return false;
  }
  *method = 0;
  if (!head) return false;
  objlist_add(fig->inputs, head, tag);
  if (mark_arguments) head->state |= OBJ_CHOSEN;
  // first=1 selects the lowest-index method that became complete.
  const int16_t m = find_tool_arg_slot(current_class, head, tag, 1, bind ? 1 : 0);
  *method = static_cast<uint16_t>(m);
  if (m < 0) return false;
  const construct_method* cm = class_method(current_class, m);
  // True only when a method matched and its first code, masked with 0x3FFF, is not ARG_REPEAT; a
  // repeating method keeps collecting arguments.
  return !(cm && cm->args && (cm->args[0] & 0x3FFF) == ARG_REPEAT);
}

// ------------------------------------------------------------ ambiguity

std::string describe_candidate(object* obj) {
  // The line is the object's description, or the context method's argument text, then up to 20
  // units of the object's own text, with control bytes escaped and a 249-character cap.
  std::string line;
  if (!obj) return line;
  std::string described = describe_object(obj, 0);
  // A leading byte 1 is dropped from the description.
  if (!described.empty() && described[0] == 1) described.erase(0, 1);
  line = described;
  if (describe_context_object) {
    const construct_class* cls = describe_context_object->classe;
    const construct_method* m = class_method(cls, describe_context_object->methode);
    const uint16_t t = type_of(obj);
    if (m && m->args) {
      int pos = describe_context_position;
      int length = 0;
      while (m->args[length]) ++length;
      // Scans from the context position for the first argument whose code accepts this type;
      // falling off the end leaves the description as the line.
      for (; pos >= 0 && pos < length; ++pos)
        if (argument_code_accepts(m->args[pos] & 0x3FFF, t)) break;
      const char* own = pos >= 0 && pos < length ? method_argument_text(m, pos) : nullptr;
      if (own) {
        std::string text = own;
        const char* name = cls && cls->name ? cls->name : "";
        const size_t n = std::strlen(name);
        // The class name is removed as a case-insensitive prefix with its following spaces: name
        // "Circle" and text "circle center" give "center".
        if (n && text.size() >= n && strncasecmp(text.c_str(), name, n) == 0) {
          text.erase(0, n);
          while (!text.empty() && text[0] == ' ') text.erase(0, 1);
        }
        line = text;
      }
      // The next candidate searches from the following argument, so two candidates of one type
      // take successive arguments.
      describe_context_position = pos + 1;
    }
  }
  if (obj->te && obj->te->text && obj->te->text[0]) {
    line += ' ';
    const char* s = obj->te->text;
    int copied = 0;
    bool more = false;
    // Copies up to the first carriage return, at most 20 units; a $n$ reference counts as one unit
    // and adds up to 5 characters of the referenced text plus "...".
    while (*s && *s != '\r') {
      if (copied >= 20) {
        more = true;
        break;
      }
      if (*s == '$') {
        int number = 0, len = 1;
        while (s[len] >= '0' && s[len] <= '9') number = number * 10 + (s[len++] - '0');
        // Only digits closed by a second '$' form a reference: "$12$" is reference 12 and advances
        // s by 4; a lone '$' is copied as it is.
        if (len > 1 && s[len] == '$') {
          insert_object* r = find_text_reference(static_cast<uint16_t>(number), nullptr, obj->inserted);
          const char* inner = r && r->obj && r->obj->te && r->obj->te->text ? r->obj->te->text : "";
          line.append(inner, std::min<size_t>(std::strlen(inner), 5));
          line += "...";
          s += len + 1;
          ++copied;
          continue;
        }
      }
      line += *s++;
      ++copied;
    }
    if (*s && *s != '\r') more = true;
    // "..." is added for cut text unless the line already ends with a period.
    if (more && !line.empty() && line.back() != '.') line += "...";
  }
  std::string marked;
  for (char c : line) {
    // Bytes 1 to 7 become '^' and c+49: byte 1 gives "^2", byte 7 gives "^8".
    if (c >= 1 && c <= 7) {
      marked += '^';
      marked += static_cast<char>(c + 49);
    } else {
      marked += c;
    }
  }
  if (marked.size() > 249) marked.resize(249);
  return marked;
}

void distinguish_candidate_lines(const std::vector<object*>& objects, std::vector<std::string>& lines) {
  const auto repeated = [&lines](size_t k) { return std::count(lines.begin(), lines.end(), lines[k]) > 1; };
  // Objects of one kind built alike read the same: the objects they are
  // built on tell them apart...
  std::vector<bool> same(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) same[k] = repeated(k);
  // The lines as first described, restored below for any that stay equal.
  const std::vector<std::string> plain(lines);
  for (size_t k = 0; k < lines.size(); ++k) {
    if (!same[k] || !objects[k]) continue;
    const std::string kind = describe_object(objects[k], nullptr);
    const std::string full = describe_object_name(objects[k], nullptr).type_text;
    // Adds what the full type text has beyond the kind: kind "Point" and full text "Point A" add "
    // A".
    if (full.size() > kind.size() && full.compare(0, kind.size(), kind) == 0) lines[k] += full.substr(kind.size());
  }
  // ... and when even those read the same (unnamed, they give only their
  // kinds), their rank in the list does.
  for (size_t k = 0; k < lines.size(); ++k) same[k] = repeated(k);
  for (size_t k = 0; k < lines.size(); ++k)
    if (same[k]) lines[k] = plain[k];
  const std::vector<std::string> first(lines);
  for (size_t k = 0; k < lines.size(); ++k) {
    if (!same[k]) continue;
    // Rank counts earlier still-equal lines with the same text: three "Point" lines become "Point
    // #1", "Point #2", "Point #3".
    int rank = 1;
    for (size_t j = 0; j < k; ++j)
      if (same[j] && first[j] == first[k]) ++rank;
    lines[k] = first[k] + " #" + std::to_string(rank);
  }
  // Suffixes can push a line past the limit set by describe_candidate, so lines are cut again.
  for (std::string& line : lines)
    if (line.size() > 249) line.resize(249);
}

namespace {
// The timer of the application window whose ticks make the selection blink
// while a list or menu is up.
constexpr UINT kCandidateBlinkTimer = 10;
constexpr UINT kCandidateBlinkPeriod = 20;
}  // namespace

void highlight_candidate() {
  kelvo_win_info* fig = figure();
  designation_services& services = designation_hooks();
  // Does nothing when a popup is already being tracked.
  if (!fig || (services.popup_tracking && services.popup_tracking())) return;
  clear_designation_text();
  NSAmbigPanelController* menu = ambig_menu_begin();
  const int n = objlist_count(&picked);
  std::vector<object*> shown(static_cast<size_t>(n));
  std::vector<std::string> lines(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    object* candidate = picked.items[k];
    const uint16_t tag = picked.tags[k];
    // A text candidate whose tag is above 258 is described through the object
    // resolve_text_reference returns.
    shown[k] = type_of(candidate) == TYPE_TEXT && tag > 258 ? resolve_text_reference(candidate, tag) : candidate;
    lines[k] = describe_candidate(shown[k]);
  }
  distinguish_candidate_lines(shown, lines);
  // Items are appended from last to first, and item k gets id 50025+k so the menu result maps back
  // to a picked position.
  for (int k = n; k >= 1; --k) {
    menu->setNextItemColor(designation_text_color(shown[k - 1], 0));
    ambig_menu_append(menu, 0, static_cast<uint16_t>(50025 + k), lines[k - 1].c_str());
  }
  // The figure's selection is swapped for an empty list while the menu is up, then restored and
  // the temporary buffers freed.
  dyn_array_object* own = fig->selection;
  dyn_array_object temporary{};
  objlist_init(&temporary);
  fig->selection = &temporary;
  tagPOINT click = last_mouse;
  // The saved_click hook may move the point where the menu opens.
  if (services.saved_click) services.saved_click(&click);
  // While the list is up the candidate under the pointer, shown as the
  // figure's selection, blinks as a selection does.
  HWND blink_window = application_window;
  if (blink_window) KPTimer::setTimer(blink_window, kCandidateBlinkTimer, kCandidateBlinkPeriod, nullptr);
  const uint16_t chosen = ambig_menu_track(menu, click.x, click.y, nullptr);
  if (blink_window) KPTimer::killTimer(blink_window, kCandidateBlinkTimer);
  fig->selection = own;
  GlobalFreeAndNull(&temporary.items);
  GlobalFreeAndNull(&temporary.tags);
  // Id 50027 picks picked entry 2; any id outside 50026 to 50025+n empties picked, which
  // designate_for_tool treats as abandonment.
  if (chosen > 50025 && chosen <= 50025 + n) {
    const int k = chosen - 50025;
    object* o = picked.items[k - 1];
    const uint16_t tag = picked.tags[k - 1];
    set_head_of_picked(o, tag);
    ambiguous_designation = 0;
  } else {
    objlist_clear(&picked);
  }
  ambig_menu_end(menu);
}

// ------------------------------------------------------------ the loop

object* run_construction_click(tagPOINT click) {
  kelvo_win_info* fig = figure();
  object* result = nullptr;
  // Each round asks the current class's select for a completed method or a designated object;
  // rounds repeat only while nested tools pop back.
  for (int calls = 0; fig && current_class && calls < kMaxHandlerCalls; ++calls) {
    uint16_t method = 0;
    object* designated = nullptr;
    const bool complete = current_class->select && current_class->select(&method, &designated);
    if (complete) {
      // A designated object already in picked is moved to the front, the others keeping their
      // order, so it becomes the head.
      if (designated && objlist_find(&picked, designated) != 0) {
        objlist_remove(&picked, designated);
        dyn_array_object* copy = objlist_copy(&picked);
        objlist_clear(&picked);
        objlist_add(&picked, designated, 0);
        for (int i = 0; copy && copy->items && copy->items[i]; ++i) objlist_add(&picked, copy->items[i], copy->tags[i]);
        objlist_free(&copy);
      }
      construct_class* cls = current_class;
      reset_class_type_marks(cls);
      const construct_method* m = class_method(cls, method);
      object* built = nullptr;
      // Methods with def set are not built here, so built stays null.
      if (m && !m->def) {
        uint16_t made = 0;
        built = create_object(method, &made, 1, 1, 0);
      }
      clear_selection();
      if (fig->inputs) objlist_clear(fig->inputs);
      clear_object_flags(OBJ_CHOSEN);
      if (built) draw_object(window_device(), built);
      result = built;
      // When a nested tool built the object and an outer tool was waiting, the object becomes the
      // outer tool's head and its select runs again.
      if (built && pop_tool_argument_state()) {
        set_head_of_picked(built, 0);
        pending_point_kind = 0;
        ambiguous_designation = 0;
        continue;
      }
      // The outermost construction is done, so the working flags of all objects are cleared.
      clear_object_flags(OBJ_WALK | OBJ_CHOSEN | OBJ_TO_DELETE | OBJ_NEW);
      break;
    }
    if (designated) {
      result = designated;
      // A designated object of the current class (not text-like), or an intersection point under
      // the intersection tool, stands in as the nested tool's result.
      const bool own_kind = (!is_text_like_object(designated) && designated->classe == current_class) ||
                            (designated->classe == &classe_ptint && current_class == &classe_interset);
      if (own_kind) {
        if (pop_tool_argument_state()) {
          set_head_of_picked(designated, 0);
          pending_point_kind = 0;
          ambiguous_designation = 0;
          continue;
        }
        // With no outer tool waiting, it only loses its new flag.
        designated->state &= ~OBJ_NEW;
      }
      break;
    }
    // Nothing completed or designated: a nested tool not started from redefinition re-designates
    // once under the click with forced designation.
    if (suspended_tool_count() > 0 && nested_active && !nested_from_redefinition) {
      nested_active = 0;
      if (designation_hooks().setup_tool) designation_hooks().setup_tool(current_class);
      designation_force = 1;
      designate_under_cursor(click.x, click.y);
      continue;
    }
    break;
  }
  return result;
}
