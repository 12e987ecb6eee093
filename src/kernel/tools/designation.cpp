/*
 * Works out, as the mouse moves, what a click would designate for the current construction tool,
 * and shows a short text beside the pointer. designate_under_cursor runs one pass: it refreshes
 * the tool's rubber band, clears the picked, carrier and intersection lists, and walks the
 * figure's objects through object_fits_designation_list and admit_candidate. It then decides
 * between one candidate, an ambiguity, a new crossing point and a point on a carrier, sets the
 * cursor and the text, and flushes the moving layer. The results are left in the globals (picked,
 * pending kinds, designated_crossing) for other code to read; reset_designation_state clears them.
 * Host hooks come through designation_hooks, and every hook is optional with a fallback.
 */
#include "kernel/tools/designation.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/conics/conic_object.h"
#include "kernel/model/classes.h"
#include "kernel/measure/formula_text.h"
#include "kernel/model/mbcs.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/colors.h"
#include "kernel/render/display_device.h"
#include "kernel/render/draw_object.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/hit_state.h"
#include "kernel/tools/tool_dispatch.h"
#include "platform/kp_dialog.h"
#include "platform/kp_timer.h"

// Set when several candidates remain and none is chosen; the selection step of a pass may clear it
// again.
uint8_t ambiguous_designation = 0;
// 1 for the crossing of two objects, 2 for a point on one carrier, 0 when no point would be made.
uint16_t pending_point_kind = 0;
// Set with pending_multi_point_kind: 1 for a crossing of three or more objects, 2 for a point on
// several carriers.
uint8_t pending_multi_point = 0;
uint16_t pending_multi_point_kind = 0;
// Both flags are set by object_fits_designation_list and are valid only until its next call.
uint8_t generic_match = 0;
uint8_t reference_match = 0;
// Last pointer position, clamped to the moving display's port.
tagPOINT last_mouse{};
// Makes the next pass run even if the mouse has not moved; each pass clears it.
uint8_t designation_force = 0;
// Set when the moving layer has changed and the text must go to the view at the next flush;
// cleared at the end of a pass.
uint8_t designation_text_dirty = 0;
// A text's reference target under the pointer, and the tick at which it became highlighted.
object* highlighted_object = nullptr;
uint32_t highlight_tick = 0;
int designation_cursor_id = CURSOR_ID_ARROW;
// Holds texts built on the fly. Pointers returned into it stay valid only until the next text is
// built.
std::string designation_buffer;
// Set, with the pointer position, when a pass settles on the crossing of two objects.
uint8_t designated_crossing = 0;
tagPOINT designated_crossing_pos{};

namespace {

// Kernel string rows of the designation texts.
constexpr int kRowDeterminer = 48;
constexpr int kRowGraduation = 52;
constexpr int kRowInsertReference = 188;
constexpr int kRowWhichObject = 190;
constexpr int kRowMultiIntersection = 192;
constexpr int kRowPointOnSeveral = 193;
constexpr int kRowIntersection = 194;
constexpr int kRowPointOn = 195;
constexpr int kRowPolygonalKinds = 219;  // types 2..6
constexpr int kRowRegularPolygon = 223;

constexpr uint16_t kLabelPart = 257;
// Tags above this one denote references inserted in a text and are resolved through
// resolve_text_reference.
constexpr uint16_t kWholeText = 258;
// High bit added to the tag of a candidate that matched through a generic straight-object code.
constexpr uint16_t kGenericTag = 0x8000;
// Ticks a reference must stay highlighted before a pass treats it as a blink.
constexpr uint32_t kHighlightDelay = 334;
// A built text longer than this is dropped and the unbuilt text is returned instead.
constexpr size_t kDesignationTextMax = 99;

// Modifier codes passed to KPEventsWrapper::modifierKeyDown.
constexpr uint16_t kShiftKey = 3;
constexpr uint16_t kCommandKey = 4;

designation_services g_services;

// Last text drawn, with its place and colour, so that an identical redraw can be skipped.
// g_draw_count counts only real redraws.
std::string g_shown_text;
bool g_text_shown = false;
tagPOINT g_shown_pos{};
uint32_t g_shown_color = 0;
uint32_t g_draw_count = 0;
// The object highlighted at the end of the last designation.
object* g_previous_highlight = nullptr;

uint16_t type_of(const object* o) { return o && o->otype ? o->otype->id : 0; }

bool has_picture(const object* o) { return o && o->bitmap; }

// A plain point is a point type without a picture whose tag is below 256.
bool is_plain_point(const object* o, uint16_t tag) {
  return type_of(o) == TYPE_POINT && !has_picture(o) && tag < 256;
}

// When the list has no tag array, the predicate gets tag 0.
bool list_holds(const dyn_array_object* list, bool (*pred)(const object*, uint16_t)) {
  if (!list || !list->items) return false;
  for (int i = 0; list->items[i]; ++i)
    if (pred(list->items[i], list->tags ? list->tags[i] : 0)) return true;
  return false;
}

bool is_text_object(const object* o, uint16_t) { return type_of(o) == TYPE_TEXT; }
bool is_grid_object(const object* o, uint16_t) { return type_of(o) == TYPE_GRID; }
bool is_not_text_or_table(const object* o, uint16_t) {
  return type_of(o) != TYPE_TEXT && type_of(o) != TYPE_TABLE;
}
bool is_plain_point_entry(const object* o, uint16_t tag) { return is_plain_point(o, tag); }

// Every side of a straight shape, the last value joined to the first, is
// at most 20 units long (|dx| + |dy|).
bool is_tiny_shape(const object* o) {
  if (!o->valeurs || o->nbvaleurs < 2) return false;
  for (int i = 0; i < o->nbvaleurs; ++i) {
    const valeur& a = o->valeurs[i];
    const valeur& b = o->valeurs[(i + 1) % o->nbvaleurs];
    // For example, a side from (0,0) to (10,5) measures 15 and passes, while one to (15,10)
    // measures 25 and rejects the shape.
    if (std::fabs(b.h - a.h) + std::fabs(b.v - a.v) > 20) return false;
  }
  return true;
}

bool modifier_down(uint16_t code) { return KPEventsWrapper::modifierKeyDown(code); }
bool button_down() { return g_services.button_down && g_services.button_down(); }

// y goes in the high 16 bits and x in the low 16. For example, (3,2) packs to 0x00020003; a
// negative x keeps only its low 16 bits.
int32_t pack_point(const tagPOINT& p) {
  return static_cast<int32_t>((static_cast<uint32_t>(p.y) << 16) | (static_cast<uint32_t>(p.x) & 0xFFFF));
}

// The hook wins when installed. Otherwise the type's own test gets a copy, so the caller's point
// is never altered.
bool tool_hit(object* o, const tagPOINT& p) {
  if (g_services.tool_hit_test) return g_services.tool_hit_test(o, pack_point(p));
  if (!o->otype || !o->otype->hit_test) return false;
  tagPOINT q = p;
  return o->otype->hit_test(o, &q);
}

// The index is 0 with nothing to designate, 1 over a candidate and 2 with the button down, as the
// callers pass them.
int tool_cursor(int which) {
  if (g_services.tool_cursor_id) return g_services.tool_cursor_id(which);
  static constexpr int kDefaults[3] = {113, CURSOR_ID_TAKE, CURSOR_ID_TAKE_PRESSED};
  return kDefaults[which];
}

void choose_cursor(int id) {
  designation_cursor_id = id;
  if (g_services.show_cursor) g_services.show_cursor(id);
}

uint32_t points_color() { return default_attrs[ATTRS_POINT].settings.Color; }

uint32_t effective_color(const object* o) { return o->settings.Color; }

// The polygonal kinds have rows of their own; null for the other kinds.
const char* polygonal_kind_name(const object* o) {
  // Kinds from TYPE_SEGMENT to 6 take rows from 219 on; for example, TYPE_SEGMENT itself takes row
  // 219. An empty row counts as no name.
  const uint16_t t = type_of(o);
  if (t < TYPE_SEGMENT || t > 6) return nullptr;
  const char* s = kernel_string(kRowPolygonalKinds + t - TYPE_SEGMENT);
  return *s ? s : nullptr;
}

const char* type_name(const object* o) {
  if (const char* s = polygonal_kind_name(o)) return s;
  return o && o->otype && o->otype->name ? o->otype->name : "";
}

// The user-given name of an object (its `str` begins with the byte 1), or null.
const char* given_name(const object* o) {
  // The marker byte is skipped, so the returned name starts at its first character.
  return o && o->str && o->str[0] == 1 ? o->str + 1 : nullptr;
}

// A conic goes by the name of its kind (an ellipse, a parabola...) where
// it has one.
const char* kind_or_type_name(const object* o) {
  const char* kind = type_of(o) == TYPE_CONIC ? conic_kind_name(o) : nullptr;
  return kind ? kind : type_name(o);
}

const char* name_or_type(const object* o) {
  const char* n = given_name(o);
  // An empty given name falls back to the kind or type name, the same as no name.
  return n && *n ? n : kind_or_type_name(o);
}

// Only ASCII letters change, so the lead bytes of multibyte characters are left alone.
int single_byte_lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
int single_byte_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

kelvo_win_info* figure() { return KPGeoDocument::currentInfo(); }

// Both sides are resolved before comparing, so a reference inserted in a text matches its target.
// The selection entry's own tag is reported.
bool is_selected(const object* candidate, uint16_t tag, uint16_t* selection_tag) {
  kelvo_win_info* fig = figure();
  if (!fig || !fig->selection || !fig->selection->items) return false;
  object* c = resolve_text_reference(const_cast<object*>(candidate), tag);
  for (int i = 0; fig->selection->items[i]; ++i) {
    const uint16_t t = fig->selection->tags ? fig->selection->tags[i] : 0;
    if (resolve_text_reference(fig->selection->items[i], t) == c) {
      *selection_tag = t;
      return true;
    }
  }
  return false;
}

// True as soon as any object of the list has, per the hook, an intersection with the others near
// last_mouse.
bool intersect_near_mouse(dyn_array_object* list, uint8_t loci) {
  if (!g_services.intersect_near || !list->items) return false;
  for (int i = 0; list->items[i]; ++i)
    if (g_services.intersect_near(list->items[i], list->items, &last_mouse, loci)) return true;
  return false;
}

// Designation lists end at an entry whose code is 0.
bool list_has_code(const designation_list* list, uint16_t code) {
  if (!list || !list->entries) return false;
  for (const designation_entry* e = list->entries; e->code; ++e)
    if (e->code == code) return true;
  return false;
}

// Numbers, numeric expressions and method-0 equations under edit are refreshed by the hook when it
// exists; every other case flushes the moving display.
void refresh_moving() {
  kelvo_win_info* fig = figure();
  object* edited = fig ? fig->cur_text : nullptr;
  const bool value_text = edited && (edited->classe == &classe_nombre || edited->classe == &classe_exp_num ||
                                     (edited->classe == &classe_equation && edited->methode == 0));
  if (value_text && g_services.refresh_moving_layer)
    g_services.refresh_moving_layer();
  else
    flush_moving_display(2);
}

}  // namespace

designation_services& designation_hooks() { return g_services; }

// Clears every designation global, including the hint switch and the record of the shown text.
void reset_designation_state() {
  ambiguous_designation = 0;
  pending_point_kind = 0;
  pending_multi_point = 0;
  pending_multi_point_kind = 0;
  generic_match = 0;
  reference_match = 0;
  last_mouse = tagPOINT{};
  designation_force = 0;
  designation_text_dirty = 0;
  highlighted_object = nullptr;
  g_previous_highlight = nullptr;
  highlight_tick = 0;
  designation_cursor_id = CURSOR_ID_ARROW;
  designation_buffer.clear();
  designated_crossing = 0;
  designated_crossing_pos = tagPOINT{};
  designation_hint_off = 0;
  g_shown_text.clear();
  g_text_shown = false;
  g_shown_pos = tagPOINT{};
  g_shown_color = 0;
  g_draw_count = 0;
}

// ------------------------------------------------------------ matching

int match_argument_type(construct_class* cls, uint16_t method, uint16_t type_id) {
  // The method's argument codes are marked in place, so marks persist between calls: ARG_MATCHED
  // on codes already filled, and ARG_RULED_OUT on every code when nothing accepts the type. A
  // group header (between ARG_ONE_OF and ARG_RULED_OUT) covers its n alternatives. For example, a
  // header at 0 with types A and B after it, given B, marks codes 0 to 2 and returns 2. The result
  // is the filled code's index, or -1.
  construct_method* m = class_method(cls, method);
  if (!m || !m->args) return -1;
  TYPEOBJ* codes = m->args;
  int filled = -1;
  if (codes[0] == ARG_REPEAT) {
    // For a repeated argument, only the second code counts, and only its low 14 bits are compared
    // with the type.
    if (codes[1] && (codes[1] & 0x3FFF) == type_id) {
      codes[1] |= ARG_MATCHED;
      filled = 1;
    }
  } else {
    for (int pos = 0; codes[pos] && filled < 0;) {
      const TYPEOBJ c = codes[pos];
      if (c > ARG_ONE_OF && c < ARG_RULED_OUT) {
        const int n = c - ARG_ONE_OF;
        int k = 1, hit = 0;
        for (; k <= n && codes[pos + k]; ++k)
          if (!hit && codes[pos + k] == type_id) hit = k;
        if (hit) {
          // The group is filled only by an argument of one of its types:
          // one of another type passes it by and leaves it open, so that
          // the arguments may come in any order (the number of a rotation
          // clicked before the object it turns).
          codes[pos] |= ARG_MATCHED;
          for (int j = 1; j < k; ++j) codes[pos + j] |= ARG_MATCHED;
          filled = pos + hit;
        } else {
          ++pos;  // the alternatives are then examined as plain codes
        }
        continue;
      }
      // A code already marked no longer equals a type: the argument takes
      // the first free code that accepts it.
      if (argument_code_accepts(c, type_id)) {
        codes[pos] |= ARG_MATCHED;
        filled = pos;
      }
      ++pos;
    }
  }
  // No code took the argument, so the whole list is marked ruled out.
  if (filled < 0)
    for (int pos = 0; codes[pos]; ++pos) codes[pos] |= ARG_RULED_OUT;
  return filled;
}

bool object_fits_designation_list(const designation_list* list, object* obj) {
  // The flags are reset on every call, so a caller must read them before testing another object.
  generic_match = 0;
  reference_match = 0;
  if (!list || !list->entries || !obj) return false;
  const uint16_t t = type_of(obj);
  for (const designation_entry* e = list->entries; e->code; ++e) {
    if (e->code == t) return true;
    // Generic codes take the straight kinds: types 2 to 6 for ARG_STRAIGHT_BOUNDED and 2 to 9 for
    // ARG_STRAIGHT. They match only after exact codes ahead of them in the list.
    if ((e->code == ARG_STRAIGHT_BOUNDED && t >= 2 && t <= 6) || (e->code == ARG_STRAIGHT && t >= 2 && t <= 9)) {
      generic_match = 1;
      return true;
    }
  }
  // A text with inserted references fits through any reference whose type is listed.
  if (t == TYPE_TEXT && obj->inserted) {
    for (const designation_entry* e = list->entries; e->code; ++e)
      for (insert_object* r = obj->inserted; r; r = r->next)
        if (r->obj && e->code == type_of(r->obj)) {
          reference_match = 1;
          return true;
        }
  }
  return false;
}

// Keeps the candidate list of one kind. Plain points go before everything, and tiny straight
// shapes are always admitted. A number joins only objects other than texts and tables, and
// replaces a list made of those. For example, [text] plus a segment gives [segment].
bool admit_candidate(object* obj, uint16_t, dyn_array_object* list) {
  if (!obj || !list) return false;
  const uint16_t t = type_of(obj);
  if (t == TYPE_POINT && !has_picture(obj)) {
    // A point empties a list holding no plain point, then joins it.
    if (!list_holds(list, is_plain_point_entry)) objlist_clear(list);
    return true;
  }
  if (t >= TYPE_SEGMENT && t <= 6 && is_tiny_shape(obj)) return true;
  if (t != TYPE_NUMBER) {
    if (list_holds(list, is_plain_point_entry)) return false;
    if (list_holds(list, is_text_object)) objlist_clear(list);
    return true;
  }
  // A number is refused beside points or grids. It joins any non-text, non-table object, and
  // otherwise replaces the list.
  if (list_holds(list, is_plain_point_entry) || list_holds(list, is_grid_object)) return false;
  if (list_holds(list, is_not_text_or_table)) return true;
  objlist_clear(list);
  return true;
}

// ------------------------------------------------------------ texts

namespace {

// The entry text up to and including its determiner word and the blank
// after it, then the object's kind with its first letter lower-cased.
const char* generic_text(const char* entry_text, const object* obj) {
  // Without an entry text, only the polygonal kinds give their word. A determiner row shorter than
  // two bytes leaves the entry text as it is.
  const uint16_t t = type_of(obj);
  const char* word = kind_word(obj);
  if (!entry_text) return (t >= 2 && t <= 6) ? word : nullptr;
  const char* det = kernel_string(kRowDeterminer);
  if (std::strlen(det) < 2) return entry_text;
  const char* found = nullptr;
  for (const char* p = entry_text; *p; p += mbcs_char_step(p)) {
    const bool at_word = p == entry_text || p[-1] == ' ';
    // The determiner's first byte is matched in either case, its second byte exactly, and only at
    // the start of a word.
    const bool first = *p == det[0] || *p == single_byte_upper(static_cast<unsigned char>(det[0]));
    if (at_word && first && p[1] == det[1]) {
      found = p;
      break;
    }
  }
  if (!found) return entry_text;
  const char* end = found;
  while (*end && *end != ' ') ++end;
  if (*end == ' ') ++end;
  std::string text(entry_text, end);
  std::string name(word);
  // The kind's first letter is lower-cased only when it is a single-byte character.
  if (!name.empty() && mbcs_char_len(name.c_str()) == 1)
    name[0] = static_cast<char>(single_byte_lower(static_cast<unsigned char>(name[0])));
  text += name;
  // A result that would be too long keeps the entry text unchanged.
  if (text.size() > kDesignationTextMax) return entry_text;
  designation_buffer = text;
  return designation_buffer.c_str();
}

}  // namespace

const char* kind_word(const object* o) {
  if (const char* s = polygonal_kind_name(o)) return s;
  return o && o->otype ? type_own_name(o->otype) : "";
}

// Entries are tried in list order. An exact match with no text is passed over, so a later entry
// may still give one. Generic matches build their text from the entry's determiner, except under
// classe_ptint.
const char* designation_text_for_object(const designation_list* list, object* obj) {
  if (!list || !list->entries || !obj) return nullptr;
  const uint16_t t = type_of(obj);
  kelvo_win_info* fig = figure();
  for (const designation_entry* e = list->entries; e->code; ++e) {
    if (e->code == t) {
      // With the text tool on an edited text, objects that can be inserted, or a first pick on a
      // reference, read as inserting a reference.
      if (current_class == &classe_text && fig && type_of(fig->cur_text) == TYPE_TEXT) {
        const bool insertable = t != TYPE_TEXT && t != TYPE_BUTTON && t != TYPE_PROPERTY;
        const bool reference_tag = picked.items && picked.items[0] && picked.tags && picked.tags[0] > kWholeText;
        if (insertable || reference_tag) return kernel_string(kRowInsertReference);
      }
      if (current_class == &classe_exp_num_app && e->code == TYPE_NUMBER) {
        int numbers = 0;
        object* expression = nullptr;
        if (fig && fig->inputs && fig->inputs->items)
          for (int i = 0; fig->inputs->items[i]; ++i) {
            if (type_of(fig->inputs->items[i]) == TYPE_NUMBER) ++numbers;
            if (type_of(fig->inputs->items[i]) == TYPE_EXPRESSION) expression = fig->inputs->items[i];
          }
        // The numbers stand for the expression's own letters, taken in
        // alphabetical order: the next one names the next of them.
        if (expression) collect_expression_variables(expression);
        // The letter is the variable after those already given. For example, with two numbers
        // among the inputs, the third variable is named.
        const char letter = nth_formula_variable(numbers + 1);
        std::string text = e->text ? e->text : type_name(obj);
        text += ' ';
        text += letter;
        // A missing letter or an overlong text falls through to the entry's own text.
        if (letter && text.size() <= kDesignationTextMax) {
          designation_buffer = text;
          return designation_buffer.c_str();
        }
      }
      if (e->text) return e->text;
      continue;
    }
    const bool generic =
        (e->code == ARG_STRAIGHT_BOUNDED && t >= 2 && t <= 6) || (e->code == ARG_STRAIGHT && t >= 2 && t <= 9);
    if (generic && current_class != &classe_ptint) {
      if (const char* text = generic_text(e->text, obj)) return text;
    }
  }
  return nullptr;
}

const char* personalise_designation_text(const char* text, object* obj) {
  const char* name = given_name(obj);
  // The last occurrence of a blank followed by the determiner's first two characters starts the
  // tail that the object's given name replaces. If the pattern starts at offset 10, bytes 0 to 10,
  // blank included, are kept. A single-byte first letter of the name is lower-cased, so a name AB
  // is shown as aB.
  if (!text || !name || !*name) return text;
  const char* det = kernel_string(kRowDeterminer);
  if (!det[0]) return text;
  std::string pattern(" ");
  for (int i = 0, taken = 0; det[i] && taken < 2; ++taken) {
    const int len = mbcs_char_len(det + i);
    if (len == 1)
      pattern += static_cast<char>(single_byte_lower(static_cast<unsigned char>(det[i])));
    else
      pattern.append(det + i, static_cast<size_t>(len));
    i += len;
  }
  const std::string source(text);
  const size_t at = source.rfind(pattern);
  if (at == std::string::npos) return text;
  std::string result = source.substr(0, at + 1);
  std::string own(name);
  if (mbcs_char_len(own.c_str()) == 1)
    own[0] = static_cast<char>(single_byte_lower(static_cast<unsigned char>(own[0])));
  result += own;
  if (result.size() > kDesignationTextMax) return text;
  designation_buffer = result;
  return designation_buffer.c_str();
}

const char* point_on_object_text(object* obj, uint16_t code) {
  const uint16_t t = type_of(obj);
  // For a coordinate system, codes 3 and 4 read as a graduation.
  if (t == TYPE_AXES && (code == 3 || code == 4)) return kernel_string(kRowGraduation);
  // The first point-on method listing the carrier's type gives its argument's text; otherwise the
  // generic point-on row is used.
  for (int m = 0; const construct_method* method = class_method(&classe_ptsur, m); ++m) {
    if (!method->args) continue;
    for (const TYPEOBJ* c = method->args; *c; ++c)
      if ((*c & 0x3FFF) == t) {
        const char* text = method_argument_text(method, static_cast<int>(c - method->args));
        if (!text) return kernel_string(kRowPointOn);
        return personalise_designation_text(text, obj);
      }
  }
  return kernel_string(kRowPointOn);
}

bool can_carry_point(object* obj) {
  if (!object_fits_designation_list(&designation_carriers, obj)) return false;
  // A locus carries a point only if the hook exists and calls it valid.
  if (type_of(obj) == TYPE_LOCUS) return g_services.locus_is_valid && g_services.locus_is_valid(obj);
  return true;
}

uint32_t designation_text_color(object* obj, uint16_t tag) {
  if (!obj) return default_color;
  // Texts, and any tag at or above the whole-text tag, take the record's text colour when there is
  // a record; everything else takes the object's colour.
  if ((is_text_like_object(obj) || tag >= kWholeText) && obj->te) return obj->te->format.color;
  return effective_color(obj);
}

void set_reference_cursor(uint16_t tag) {
  // Each reference tag listed gets its cursor. Any other tag leaves the cursor unchanged.
  switch (tag) {
    case 257:
    case 262:
      choose_cursor(CURSOR_ID_DIAGONAL);
      break;
    case 260:
    case 264:
      choose_cursor(2040);
      break;
    case 259:
      choose_cursor(2010);
      break;
    case 261:
      choose_cursor(2020);
      break;
    case 263:
      choose_cursor(2000);
      break;
    case 265:
      choose_cursor(2030);
      break;
    default:
      break;
  }
}

// Returns whether the point moved. For example, x = -5 in a rect with left 0 becomes 0 and gives
// true.
bool clamp_point_to_rect(tagPOINT* p, const tagRECT* rect) {
  if (!p || !rect) return false;
  const tagPOINT old = *p;
  if (p->x < rect->left) p->x = rect->left;
  if (p->x > rect->right) p->x = rect->right;
  if (p->y < rect->top) p->y = rect->top;
  if (p->y > rect->bottom) p->y = rect->bottom;
  return p->x != old.x || p->y != old.y;
}

uint8_t designation_hint_off = 0;

void draw_designation_text(const char* text, tagPOINT mouse, uint32_t color) {
  // A null or empty text, or the hint switched off, hides the text.
  if (!text || !*text || designation_hint_off) {
    // The view still shows the text: the moving layer, clean again, goes
    // to the view at the next flush.
    if (g_text_shown) designation_text_dirty = figure_changed = 1;
    g_text_shown = false;
    g_shown_text.clear();
    return;
  }
  // A leading byte 1, the given-name marker, is not shown.
  if (text[0] == 1) ++text;
  int dx = 10, dy = -5;
  if (designation_cursor_id == CURSOR_ID_PAINT) {
    dx = 18;
    dy = -10;
  } else if (designation_cursor_id == CURSOR_ID_TAKE || designation_cursor_id == CURSOR_ID_TAKE_PRESSED) {
    dy = 5;
  }
  DisplayDevice* dd = moving_display;
  // The text sits beside the pointer on the screen: its offsets, its size
  // and the margin it keeps from the view's edges are screen pixels, which
  // are a zoom's worth of figure units.
  const double ratio = dd && dd->ratio > 0 ? dd->ratio : 1;
  auto figure_units = [ratio](int32_t pixels) { return static_cast<int32_t>(std::lround(pixels / ratio)); };
  // For example, at ratio 2 the 10-pixel offset becomes 5 figure units.
  tagPOINT at{mouse.x + figure_units(dx), mouse.y + figure_units(dy)};
  if (dd) {
    const int32_t width = figure_units(dd_text_width(dd, text) + 25);
    const int32_t height = figure_units(dd->fi.ascent + dd->fi.descent + 25);
    const tagRECT& port = dd->portRect;
    if (at.x + width > port.right) at.x = port.right - width;
    if (at.y + height > port.bottom) at.y = port.bottom - height;
    // The top edge is checked last, so it wins when the text is taller than the port.
    if (at.y < port.top) at.y = port.top;
  }
  // The same text at the same place and colour is not drawn again unless the layer was marked
  // dirty.
  if (g_text_shown && g_shown_text == text && g_shown_pos.x == at.x && g_shown_pos.y == at.y &&
      g_shown_color == color && !designation_text_dirty)
    return;
  g_text_shown = true;
  g_shown_text = text;
  g_shown_pos = at;
  g_shown_color = color;
  designation_text_dirty = 1;
  // The count goes up even when there is no device to draw on.
  ++g_draw_count;
  if (!dd) return;
  kelvo_win_info* fig = figure();
  const uint32_t background = fig ? fig->bgcolor : back_color;
  // A colour close to the background is drawn over eight copies offset by one unit in a
  // contrasting colour.
  if (colors_are_close(color, background)) {
    const uint32_t halo = background == back_color ? default_color : back_color;
    static constexpr int kHalo[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (const auto& o : kHalo) dd_draw_text(dd, at.x + o[0], at.y + o[1], text, halo);
  }
  dd_draw_text(dd, at.x, at.y, text, color);
}

void clear_designation_text() {
  if (g_text_shown) {
    g_text_shown = false;
    g_shown_text.clear();
    designation_text_dirty = figure_changed = 1;
    refresh_moving();
  }
  kelvo_win_info* fig = figure();
  // With nothing selected, the tool's preview is drawn again at the last mouse position.
  if (fig && objlist_count(fig->selection) == 0 && current_class && current_class->fil) {
    tagPOINT p = last_mouse;
    current_class->fil(&p);
    refresh_moving();
  }
}

const std::string& shown_designation_text() { return g_shown_text; }
tagPOINT shown_designation_position() { return g_shown_pos; }
uint32_t shown_designation_color() { return g_shown_color; }
uint32_t designation_text_draw_count() { return g_draw_count; }

// ------------------------------------------------------------ the pass

namespace {

struct pass_result {
  const char* text = nullptr;
  uint32_t color = 0;
};

void add_candidate(dyn_array_object* list, object* o, uint16_t tag) { objlist_add(list, o, tag); }

// Decision for exactly one candidate.
void decide_single(pass_result& r, const char* designation_text) {
  object* o = picked.items[0];
  const uint16_t tag = picked.tags ? picked.tags[0] : 0;
  kelvo_win_info* fig = figure();
  const uint16_t t = type_of(o);
  r.text = designation_text;
  if (!r.text) r.text = given_name(o);
  if (!r.text || !*r.text) r.text = kind_or_type_name(o);
  if (t == TYPE_TEXT && tag > kWholeText) {
    object* ref = resolve_text_reference(o, tag);
    r.text = type_name(ref);
    // A reference target is highlighted only while the mouse moves slowly. The tick restarts only
    // when the target changes. Numbers and equations also highlight their parents.
    if (ref != o && g_services.mouse_speed_below && g_services.mouse_speed_below(1.5)) {
      if (highlighted_object != ref) highlight_tick = KPTimer::getTickCount();
      highlighted_object = ref;
      objlist_clear(&highlight_list);
      const uint16_t rt = type_of(ref);
      if ((rt == TYPE_NUMBER || rt == TYPE_EQUATION) && ref->nbparents > 0)
        for (int i = 0; i < ref->nbparents; ++i) objlist_add(&highlight_list, ref->parents[i], 0);
      objlist_add(&highlight_list, ref, 0);
    }
  }
  r.color = designation_text_color(o, tag);
  const bool text_like = is_text_like_object(o);
  object* edited = fig ? fig->cur_text : nullptr;
  // Pointing at a part of the text being edited shows no text; the cursor depends on the part, and
  // for tables on the cell hit.
  if (text_like && edited && o == edited && tag >= kLabelPart) {
    r.text = nullptr;
    if (tag == kWholeText && t == TYPE_TABLE) {
      uint16_t row = 0, column = 0;
      if (g_services.table_hit_cell) g_services.table_hit_cell(&last_mouse, o, &row, &column);
      if (row == 65535)
        choose_cursor(CURSOR_ID_TABLE_ROW);
      else if (row == 0 && column == 0)
        choose_cursor(CURSOR_ID_TABLE_CELL);
      else
        choose_cursor(CURSOR_ID_ARROW);
    } else if (tag == kWholeText) {
      choose_cursor(CURSOR_ID_TEXT);
    } else {
      set_reference_cursor(tag);
    }
    return;
  }
  // The label part of a text, with no text being edited, shows the diagonal cursor and keeps the
  // text.
  if (text_like && !edited && tag == kLabelPart) {
    choose_cursor(CURSOR_ID_DIAGONAL);
    return;
  }
  const bool text_under_edit = edited && type_of(edited) == TYPE_TEXT;
  const bool insertable = (t != TYPE_TEXT && t != TYPE_PROPERTY) || (t == TYPE_TEXT && tag > kWholeText);
  // The text tool over something that can be inserted in the edited text shows the take cursor.
  if (current_class == &classe_text && text_under_edit && insertable) {
    choose_cursor(button_down() ? CURSOR_ID_TAKE_PRESSED : CURSOR_ID_TAKE);
  } else {
    choose_cursor(tool_cursor(button_down() ? 2 : 1));
  }
  // A non-text part above 256, with no tool or the label tool, shows the regular-polygon row.
  if (!text_like && tag > 256 && (!current_class || current_class == &classe_label))
    r.text = kernel_string(kRowRegularPolygon);
}

void decide_ambiguous(pass_result& r) {
  ambiguous_designation = 1;
  r.text = kernel_string(kRowWhichObject);
  r.color = default_color;
  choose_cursor(CURSOR_ID_WHICH);
}

}  // namespace

void designate_under_cursor(int32_t x, int32_t y) {
  // A pass needs a display: the hook decides when installed, otherwise the moving display must
  // exist.
  if (g_services.has_display_device ? !g_services.has_display_device() : !moving_display) return;
  kelvo_win_info* fig = figure();
  pass_result r;
  if (!fig) {
    draw_designation_text(nullptr, last_mouse, 0);
    return;
  }

  // 2. Blink, or nothing to do. The marks a blink draws stay on the moving
  // layer until a picture is copied over it: they are not drawn twice.
  const uint32_t marks_layer = moving_display ? moving_display->picturesCopiedIn : 0;
  const bool marks_blinked = g_services.blink_selection && g_services.blink_selection();
  bool blinked = marks_blinked;
  // A highlight held past the delay counts as a blink and forces the pass.
  if (highlighted_object && KPTimer::getTickCount() - highlight_tick >= kHighlightDelay &&
      objlist_count(&highlight_list) > 0)
    blinked = true;
  // An unmoved mouse, with no blink and no force, leaves everything as it was.
  if (!blinked && !designation_force && x == last_mouse.x && y == last_mouse.y) return;
  if (!blinked) objlist_clear(&highlight_list);
  // The marks drawn again go to the view with the moving layer, which must
  // show the text too.
  if (blinked) designation_text_dirty = 1;

  // 3.
  if (!fig->first) {
    draw_designation_text(nullptr, last_mouse, 0);
    return;
  }
  last_mouse = tagPOINT{x, y};
  if (moving_display) clamp_point_to_rect(&last_mouse, &moving_display->portRect);

  // 4. The tool-help field is a widget of its own beside the view: the
  // view never takes a point inside it, and the field keeps its own arrow.

  // 5. The rubber band follows the mouse; the text goes in again when the
  // preview drew on the moving layer.
  if (current_class && current_class->fil) {
    const uint8_t changed_before = figure_changed;
    // The preview's own change flag is isolated, then ORed back with the earlier one.
    figure_changed = 0;
    current_class->fil(&last_mouse);
    if (figure_changed) designation_text_dirty = 1;
    figure_changed |= changed_before;
  }

  // 6. The grab key: no designation.
  objlist_clear(&picked);
  objlist_clear(&carrier_candidates);
  objlist_clear(&intersection_candidates);
  pending_point_kind = 0;
  ambiguous_designation = 0;
  pending_multi_point = 0;
  designation_force = 0;
  designated_crossing = 0;
  if (modifier_down(kCommandKey)) {
    choose_cursor(button_down() ? CURSOR_ID_AMBIGUOUS_PRESSED : CURSOR_ID_AMBIGUOUS);
    draw_designation_text(nullptr, last_mouse, 0);
    refresh_moving();
    // Nothing remains for the flush, so the dirty flag is dropped here.
    designation_text_dirty = 0;
    return;
  }

  // 7, 8. The objects under the cursor.
  const bool accepts_points = current_class == &classe_point || list_has_code(&designation_args, TYPE_POINT);
  bool point_among_others = false;
  const char* text = nullptr;
  for (object* o = fig->first; o; o = o->next) {
    // Objects marked OBJ_CHOSEN are skipped. hit_part, left by the hit test, is read right away.
    if (!(o->state & OBJ_CHOSEN) && object_fits_designation_list(&designation_args, o) && tool_hit(o, last_mouse)) {
      const uint16_t tag = hit_part;
      const bool generic = generic_match != 0;
      const bool by_reference = reference_match != 0;
      if (admit_candidate(o, tag, &picked)) {
        object* added = o;
        // The fit flags read here come from this object's own test.
        uint16_t added_tag = static_cast<uint16_t>(generic ? (tag | kGenericTag) : tag);
        if (by_reference) {
          object* ref = resolve_text_reference(o, tag);
          // A reference's target replaces the text when the target itself fits; the target goes in
          // with tag 0.
          if (ref && ref != o && object_fits_designation_list(&designation_args, ref)) {
            added = ref;
            added_tag = 0;
          }
        }
        add_candidate(&picked, added, added_tag);
        // A point added after another candidate makes the pass ambiguous.
        if (type_of(o) == TYPE_POINT && objlist_count(&picked) >= 2) point_among_others = true;
        // The text follows the last candidate admitted.
        text = personalise_designation_text(designation_text_for_object(&designation_args, added), added);
      }
    }
    if (accepts_points) {
      if (can_carry_point(o) && tool_hit(o, last_mouse)) {
        const uint16_t tag = hit_part;
        if (admit_candidate(o, tag, &carrier_candidates)) add_candidate(&carrier_candidates, o, tag);
      }
      if (object_fits_designation_list(&designation_intersectables, o) && tool_hit(o, last_mouse))
        add_candidate(&intersection_candidates, o, hit_part);
    }
  }
  // With the pointer, a text over other objects is what a click inside its
  // frame takes, as it lies over them there: a measure shown over its
  // segment is selected, and edited on a second click, without a list of
  // candidates in the way.
  if (!current_class && interaction_state == STATE_POINTER && !point_among_others && objlist_count(&picked) >= 2) {
    int text_entry = -1, texts = 0;
    for (int i = 0; picked.items[i]; ++i)
      if (is_text_like_object(picked.items[i]) && picked.items[i]->te) {
        text_entry = i;
        ++texts;
      }
    // Only exactly one text-like candidate with a record narrows the list.
    if (texts == 1) {
      object* kept = picked.items[text_entry];
      const uint16_t kept_tag = picked.tags[text_entry];
      objlist_clear(&picked);
      add_candidate(&picked, kept, kept_tag);
      text = personalise_designation_text(designation_text_for_object(&designation_args, kept), kept);
    }
  }
  const int n_candidates = objlist_count(&picked);
  const int n_carriers = objlist_count(&carrier_candidates);
  const int n_crossing = objlist_count(&intersection_candidates);
  // 9. A crossing counts only when an intersection lies near the mouse.
  const uint8_t loci = current_class == &classe_interset ? 1 : 0;
  // A crossing needs two objects and an intersection near the mouse; loci count only for the
  // intersection tool.
  const bool intersection = n_crossing >= 2 && intersect_near_mouse(&intersection_candidates, loci);
  const bool multiple_intersection = intersection && n_crossing >= 3;

  // 10. Decision.
  bool to_d = false;
  if (point_among_others) {
    decide_ambiguous(r);
  } else if (n_candidates >= 2 && !(n_carriers >= 2 && multiple_intersection) && (n_carriers > 0 || intersection)) {
    to_d = true;
  } else if (n_candidates >= 2) {
    const bool no_argument = objlist_count(fig->inputs) == 0;
    // With no input yet, the intersection tool over exactly two objects crossing near the mouse
    // makes their crossing.
    if (current_class == &classe_interset && n_candidates == 2 && no_argument &&
        intersect_near_mouse(&picked, loci)) {
      pending_point_kind = 1;
      // The crossing is that of the two objects under the cursor: the tool
      // takes its objects from the crossing's list (filled above only for
      // tools that take points).
      objlist_clear(&intersection_candidates);
      for (int i = 0; i < 2; ++i) add_candidate(&intersection_candidates, picked.items[i], picked.tags[i]);
      r.text = kernel_string(kRowIntersection);
      r.color = points_color();
      choose_cursor(CURSOR_ID_POINT_ON);
    } else {
      decide_ambiguous(r);
    }
  } else if (n_candidates == 1) {
    decide_single(r, text);
  } else {
    // No candidate: a point on a carrier or a crossing may still be offered.
    to_d = true;
  }
  if (to_d) {
    // A crossing of three or more objects is a multiple point of kind 1; a crossing of two is a
    // single crossing.
    if (intersection) {
      r.color = points_color();
      if (n_crossing >= 3) {
        pending_multi_point = 1;
        pending_multi_point_kind = 1;
        r.text = kernel_string(kRowMultiIntersection);
      } else {
        pending_point_kind = 1;
        r.text = kernel_string(kRowIntersection);
      }
      choose_cursor(CURSOR_ID_POINT_ON);
    } else if (n_carriers >= 2 && n_candidates >= 2) {
      decide_ambiguous(r);
    } else if (n_carriers >= 2) {
      pending_multi_point = 1;
      pending_multi_point_kind = 2;
      r.text = kernel_string(kRowPointOnSeveral);
      r.color = points_color();
      choose_cursor(CURSOR_ID_POINT_ON);
    } else if (n_carriers == 1) {
      r.text = point_on_object_text(carrier_candidates.items[0], carrier_candidates.tags[0]);
      pending_point_kind = 2;
      r.color = points_color();
      choose_cursor(CURSOR_ID_POINT_ON);
    } else {
      // Nothing to designate: the tool's cursor for no candidate.
      choose_cursor(tool_cursor(0));
    }
  }
  // Every pass that settles on a crossing of two records where it lies.
  if (pending_point_kind == 1) {
    designated_crossing = 1;
    designated_crossing_pos = last_mouse;
  }

  // 11. An ambiguity resolved by the selection.
  if (ambiguous_designation && !modifier_down(kShiftKey)) {
    const bool has_selection = objlist_count(fig->selection) > 0;
    for (int i = 0; has_selection && picked.items && picked.items[i]; ++i) {
      uint16_t selection_tag = 0;
      if (is_selected(picked.items[i], picked.tags[i], &selection_tag)) {
        object* chosen = picked.items[i];
        objlist_clear(&picked);
        objlist_add(&picked, chosen, selection_tag);
        ambiguous_designation = 0;
        r.text = name_or_type(chosen);
        r.color = designation_text_color(chosen, selection_tag);
        choose_cursor(tool_cursor(1));
        break;
      }
    }
    // An ambiguity that the selection could not resolve shows the ambiguous cursor only when
    // something is selected.
    if (ambiguous_designation && has_selection)
      choose_cursor(button_down() ? CURSOR_ID_AMBIGUOUS_PRESSED : CURSOR_ID_AMBIGUOUS);
  }

  // 12. The candidate could be dragged.
  const bool dragging = g_services.drag_in_progress && g_services.drag_in_progress();
  // Only with the take cursor, a text shown and no drag: a sticky object cannot move, and one with
  // parents asks the hook.
  if (!dragging && r.text && designation_cursor_id == CURSOR_ID_TAKE && objlist_count(&picked) > 0) {
    object* first = picked.items[0];
    bool can_move = !first->settings.sticky;
    if (can_move && first->nbparents > 0)
      can_move = g_services.object_would_move && g_services.object_would_move(first, &last_mouse);
    if (can_move) choose_cursor(CURSOR_ID_MOVABLE);
  }

  // 13.
  draw_designation_text(r.text, last_mouse, r.color);

  // 14. The highlighted object changes.
  object*& previous_highlight = g_previous_highlight;
  if (highlighted_object != previous_highlight) {
    // When the highlight ends, the previous object, or the parents of a number or equation, is
    // drawn again on the moving layer.
    if (!highlighted_object && previous_highlight && moving_display) {
      const uint16_t pt = type_of(previous_highlight);
      if ((pt == TYPE_NUMBER || pt == TYPE_EQUATION) && previous_highlight->nbparents > 0) {
        for (int i = 0; i < previous_highlight->nbparents; ++i)
          draw_object(moving_display, previous_highlight->parents[i]);
      } else {
        draw_object(moving_display, previous_highlight);
      }
    }
    previous_highlight = highlighted_object;
  }

  // 15, 16.
  const bool marks_shown = g_services.selection_marks_shown && g_services.selection_marks_shown();
  // Blinked marks count as still drawn if no picture was copied in since they were drawn.
  const bool marks_drawn = marks_blinked && moving_display && moving_display->picturesCopiedIn == marks_layer;
  // Marks are drawn only on a dirty layer that neither shows them nor still holds them.
  if (!marks_shown && !marks_drawn && designation_text_dirty && g_services.draw_selection_marks)
    g_services.draw_selection_marks();
  refresh_moving();
  designation_text_dirty = 0;
}
