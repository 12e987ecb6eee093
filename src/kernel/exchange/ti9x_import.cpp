/*
 * Reads calculator variable files of figures and macros into the kernel's figure and class list.
 * Every read goes through Cursor, a bounded reader over the variable data whose failures stick, so
 * one check of `ok` after a group of reads covers them all. ti9x_read_figure checks the container
 * and then reads, in order: an optional "UMA:" block of macro definitions ending at "FDE:", the
 * unit settings, the origin and axes, and then a run of records until the 0xE1 end byte. In that
 * run, "Ma:" macro applications and object records alternate. Shared state: last_error keeps the
 * first failure, and next_number and the two unit indexes are set by the figure reader and used by
 * every record read. fig->inputs and current_class are borrowed for each creation, and every
 * refusal puts them back.
 */
#include "kernel/exchange/ti9x_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/exchange/ti9x_export.h"
#include "kernel/exchange/ti9x_file.h"
#include "kernel/exchange/ti_probe.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/file_state.h"
#include "kernel/files/object_helpers.h"
#include "kernel/files/object_reader.h"
#include "kernel/files/text_convert.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/measure/formula_text.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/deletion.h"
#include "kernel/model/identical.h"
#include "kernel/model/memory.h"
#include "kernel/model/object_store.h"
#include "kernel/model/recompute.h"
#include "kernel/model/units.h"
#include "kernel/objects/intersection_set.h"
#include "kernel/objects/locus_type.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/fonts.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/labels.h"
#include "kernel/text/reference_marker.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/handler_helpers.h"
#include "kernel/tools/label_settings.h"
#include "kernel/tools/tool_handler.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/tool_state.h"
#include "kernel/tools/toolbox.h"

namespace {

// The first failure since ti9x_read_figure or ti9x_read_macro_file cleared it. fail writes it only
// while it is empty, so the innermost cause survives the callers' own messages.
std::string last_error;

// Why a calculator file is refused, as the language says it. Inside a
// record the reader's own short English code follows the record's place.
constexpr int kRowFileCut = 997;
// Rows of the kernel's string table; each use passes the English wording beside its row.
constexpr int kRowNotCalculatorMacro = 998;
constexpr int kRowNotCalculatorFigure = 999;
constexpr int kRowFigureMacroUnreadable = 1000;
constexpr int kRowMacrosCut = 1001;
constexpr int kRowSettingsCut = 1002;
constexpr int kRowAxesCut = 1003;
constexpr int kRowObjectsCut = 1004;
constexpr int kRowUnreadableRecord = 1016;  // %1: the record's place, %2: why
constexpr int kRowLongerThanSaid = 1022;
constexpr int kRowChecksumWrong = 1023;

// Units of the figure being read.
int length_unit_index = 0;
// 1 when bit 0x1000 of the figure's settings word is clear, else 0; added to angle units in
// apply_style_record and read by decode_style_bits for the axes.
int angle_unit_index = 0;
// The next file number an object read gets.
uint32_t next_number = 1;

// A bounded cursor over the variable data: every read checks the bytes are
// there, and a failed read leaves `ok` false for good.
struct Cursor {
  // Next unread byte; `end` is one past the last byte of the variable data.
  const uint8_t* p;
  const uint8_t* end;
  // Once false it stays false: has() never sets it back, and every read then returns 0 or an empty
  // string.
  bool ok = true;

  // Checks that n bytes remain before any read touches them, so a cut file yields zeros instead of
  // reads past `end`.
  bool has(size_t n) {
    if (!ok || static_cast<size_t>(end - p) < n) ok = false;
    return ok;
  }
  // Compares the word together with its 0, so "Ma:" matches only "Ma:\0". It does not move p:
  // callers skip strlen + 1 bytes themselves (4 for "Nob", 5 for "UMA:").
  bool starts(const char* word) const {
    const size_t n = std::strlen(word) + 1;  // with its 0
    return ok && static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
  }
  int16_t be16() {
    if (!has(2)) return 0;
    int16_t v = 0;
    p += read_be16(p, &v);
    return v;
  }
  uint32_t be32() {
    if (!has(4)) return 0;
    int32_t v = 0;
    p += read_be32(p, &v);
    return static_cast<uint32_t>(v);
  }
  uint8_t byte() { return has(1) ? *p++ : 0; }
  // First makes sure the tag byte exists, then asks for the whole number by its tag: 11 bytes
  // after 0xFF, 3 otherwise. A decoded infinity or NaN is read as 0.
  double real() {
    if (!has(1)) return 0;
    if (!has(*p == 0xFF ? 11 : 3)) return 0;
    double v = 0;
    p += ti_bcd_decode(p, &v);
    return std::isfinite(v) ? v : 0;
  }
  // A 0-ended string, raw bytes.
  std::string raw() {
    // The search for the ending 0 is bounded by `end`; a string with no 0 before the end fails the
    // cursor.
    const void* zero = ok ? std::memchr(p, 0, static_cast<size_t>(end - p)) : nullptr;
    if (zero == nullptr) {
      ok = false;
      return {};
    }
    // The string leaves out the 0, and p moves past it.
    std::string s(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(zero) - p);
    p = static_cast<const uint8_t*>(zero) + 1;
    return s;
  }
  // A string in kernel characters.
  std::string text() { return ti9x_text_from_calculator(raw().c_str()); }
};

// Returns false so callers can write `return fail(...)`; int-returning callers add `, 0` or `, -1`
// with the comma operator.
bool fail(const std::string& why) {
  if (last_error.empty()) last_error = why;
  return false;
}

// GPTR memory comes zero-filled, so copying only the characters still leaves the block 0-ended.
// Null when the allocation fails.
char* block_string(const std::string& s) {
  auto* b = static_cast<char*>(GlobalAlloc(GPTR, static_cast<uint32_t>(s.size() + 1)));
  if (b != nullptr) std::memcpy(b, s.data(), s.size());
  return b;
}

// The factor every coordinate and length read from the file is multiplied by: pixels_per_unit over
// 29, the calculator's unit being 1/29 of it.
double pixels_per_calculator_unit() { return pixels_per_unit / 29.0; }

// The low nibble of a style byte.
void decode_style_bits(uint8_t bits, uint16_t type_id, object_settings* s, math_info* math) {
  // Bit 0 visible, bit 1 thick, bit 2 dotted; bit 3 only matters for the axes.
  s->visible = (bits & 1) != 0 ? 1 : 0;
  s->thickness = (bits & 2) != 0 ? 1 : 0;
  s->dot_style = (bits & 4) != 0 ? dot{5, 8} : dot{1, 1};
  if (type_id == TYPE_AXES && math != nullptr)
    math->side.index2 = (bits & 8) != 0 ? 0 : (angle_unit_index == 1 ? 3 : 1);
  if (type_id == TYPE_POINT) s->graph_type = s->thickness == 1 ? 2 : 1;
}

// Decimals and unit of numbers and equations, then the style bits.
void apply_style_record(const uint8_t style[3], uint16_t type_id, object_settings* s, math_info* math) {
  // Only numbers and equations use the first two style bytes; every other type takes only the
  // third.
  if (type_id == TYPE_NUMBER || type_id == TYPE_EQUATION) {
    const auto d = static_cast<int8_t>(style[0]);
    // A negative count keeps its magnitude with the high bit set: -3 becomes 0x83.
    s->nbre_decimales = static_cast<uint8_t>(d < 0 ? (-d) | 0x80 : d);
    // The kind sits in the top three bits of the unit byte. Kinds 1 and 2 (the length and area
    // defaults are 32 and 64 plus the index) add the length index; kind 4 adds the angle index.
    // Example: kind 1 with length index 1 gives 33.
    const int kind = style[1] & 7;
    int unit = kind << 5;
    if (kind == 4) unit += angle_unit_index;
    if (kind == 1 || kind == 2) unit += length_unit_index;
    s->unite = static_cast<uint8_t>(unit);
    // Bit 7 of the second byte marks the number as constrained.
    s->contraint = (style[1] & 0x80) != 0 ? 1 : 0;
  }
  decode_style_bits(style[2], type_id, s, math);
}

uint16_t type_of_class(const construct_class* cls) { return class_type_id(cls); }

// Every object other than an intersection set counts; finals and plain
// objects carry their count as their number, hidden steps 0.
uint32_t ti9x_number_macro_objects() {
  // Object numbers restart from 1 along the list. Intersection sets get 0 and are not counted.
  // Example: three plain objects where the second has final_no 0 get 1, 0 and 3, and the call
  // returns 4, the next free number.
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  uint32_t count = 0;
  for (object* o = fig->first; o != nullptr; o = o->next) {
    if (is_intersection_set(o)) {
      o->num = 0;
      continue;
    }
    ++count;
    o->num = o->final_no != 0 ? count : 0;
  }
  return count + 1;
}

// The calculator's texts and labels come in one format: its Arial 7,
// black.
void set_imported_text_format(TErec* te) {
  // Null is let through because new_text calls it even when the record could not be made.
  if (te == nullptr) return;
  const int32_t size = ti9x_text_size();
  te->format.font_id = font_id_by_name_or_create("Arial", size);
  te->format.size = size;
  te->format.charset = 0;
  te->format.color = 0;
}

// A label record: "Nob", its text and its frame.
TErec* read_label(Cursor& c) {
  // Without "Nob" the cursor is not moved, since a label is optional before a record.
  if (!c.starts("Nob")) return nullptr;
  c.p += 4;
  const std::string text = c.text();
  int32_t frame[4];
  // Position and size as 16-bit values: x, y, width, height.
  for (int32_t& v : frame) v = c.be16();
  if (!c.ok) return nullptr;
  // The size passed counts the ending 0.
  TErec* te = create_text_record(0, 0, 0, 20, static_cast<int32_t>(text.size() + 1));
  if (te == nullptr) return nullptr;
  set_text_record_text(te, text.c_str());
  set_imported_text_format(te);
  te->edit_flags |= 1;
  te->pos = {frame[0], frame[1]};
  te->size = {frame[2], frame[3]};
  return te;
}

TErec* new_text(const std::string& text, const int32_t frame[4]) {
  TErec* te = create_text_record(frame[0], frame[1], frame[2], frame[3], static_cast<int32_t>(text.size() + 1));
  if (te != nullptr) set_text_record_text(te, text.c_str());
  set_imported_text_format(te);
  return te;
}

// The kinds of the values a record carries: the writer's table, so that
// reading and writing always agree on the bytes of a record.
bool value_kinds_read(construct_class* cls, int16_t method, uint8_t kinds[5]) {
  // Uses the writer's own table. A "PReg" record with method 1 also carries a radius in its third
  // value, and counts as known even when the table does not list it.
  const bool known = ti9x_value_kinds(cls->code, method, kinds);
  if (class_is(cls, "PReg") && method == 1) {
    kinds[2] |= FIELD_RADIUS;
    return true;
  }
  return known;
}

// Owns the label until read_object hands it to the object; on every refusal its destructor frees
// it.
struct ObjectRecord {
  TErec* label = nullptr;
  ~ObjectRecord() { free_text_window(label); }
};

// One object record; -1 when it fails.
int32_t read_object(object** out, Cursor& c) {
  *out = nullptr;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  const uint8_t* start = c.p;
  construct_class* saved_class = current_class;
  // Every failure goes through here: the current class comes back, the inputs are emptied and the
  // message is kept, then -1.
  const auto refuse = [&](const std::string& why) {
    current_class = saved_class;
    objlist_clear(fig->inputs);
    fail(why);
    return -1;
  };
  ObjectRecord rec;
  rec.label = read_label(c);

  object* named = nullptr;
  construct_class* cls = nullptr;
  uint32_t side = 0;
  int16_t nparents = 0;
  // A record for an object a macro application has just built: it gives the index of that result
  // instead of a class and parents.
  if (c.starts("MaR")) {
    c.p += 4;
    const int16_t k = c.be16();
    if (!c.ok) return refuse("a macro result record is cut");
    named = take_macro_result(k);
    if (named == nullptr) return refuse("macro result " + std::to_string(k) + " was not built");
    // Finals the file does not name were not in the written figure either:
    // the numbers after them count without them.
    next_number = ti9x_number_macro_objects();
    cls = named->classe;
    // Only a locus result carries a side word here.
    if (type_of_class(cls) == TYPE_LOCUS) side = c.be32();
  } else {
    // A plain record: class code, side word, parent count.
    const std::string code = c.raw();
    side = c.be32();
    nparents = c.be16();
    if (!c.ok) return refuse("a record is cut");
    cls = ti9x_find_macro_class(code.c_str());
    // Macro classes come only through "Ma:" headers, never as a plain record.
    if (cls == nullptr || is_macro_class(cls)) return refuse("unknown class \"" + code + "\"");
    if (nparents < 0 || nparents > 255) return refuse("bad parent count");
  }
  current_class = cls;
  const uint16_t t = type_of_class(cls);
  // The count read from the file is overridden where the type fixes it. Triangles, polygons and
  // "PolReg" get one per parent plus one, so a polygon with 5 parents gets 6. Segments, vectors
  // and "Pt/" get 2, and a locus gets at most 100.
  int count = c.be16();
  if (t == TYPE_TRIANGLE || t == TYPE_POLYGON || class_is(cls, "PolReg")) count = nparents + 1;
  if (t == TYPE_SEGMENT || t == TYPE_VECTOR || class_is(cls, "Pt/")) count = 2;
  if (t == TYPE_LOCUS) count = std::min(count, 100);
  if (count < 0 || count > 1000) return refuse("bad value count");
  // A braced list is evaluated left to right, so the three bytes come in file order.
  uint8_t style[3] = {c.byte(), c.byte(), c.byte()};
  if (!c.ok) return refuse("a record is cut");

  std::vector<object*> args;
  insert_object* refs = nullptr;
  // Frees the collected text references unless they are handed to the object, which nulls `refs`.
  struct RefsGuard {
    insert_object** list;
    ~RefsGuard() { free_text_references(list); }
  } refs_guard{&refs};
  // A macro result keeps the method it was built with; plain records pick theirs from their
  // parents.
  int16_t method = named != nullptr ? named->methode : -1;
  if (named == nullptr) {
    objlist_clear(fig->inputs);
    for (int k = 0; k < nparents; ++k) {
      const int16_t n = c.be16();
      if (!c.ok) return refuse("a record is cut");
      // File numbers start at 1, so 0 or a negative number is refused as missing.
      object* o = n > 0 ? find_object_by_file_number(static_cast<uint32_t>(n)) : nullptr;
      if (o == nullptr) return refuse("object " + std::to_string(n) + " is not in the figure");
      // Numbers under a text are references shown inside it, not arguments of its method.
      if (t == TYPE_TEXT && object_type_id(o) == TYPE_NUMBER) {
        if (add_text_reference(o, &refs) == 0) return refuse(out_of_memory_text());
        continue;
      }
      args.push_back(o);
    }
    // The file names only the locus's two ends. When collect_dependency_chain finds a chain from
    // one to the other, its n objects in fig->inputs become the arguments; otherwise just the two
    // ends.
    if (t == TYPE_LOCUS) {
      if (args.size() < 2) return refuse("locus without its two objects");
      object* a = args.front();
      object* b = args.back();
      args.clear();
      const int16_t n = collect_dependency_chain(a, b);
      if (n > 0) {
        for (int k = 0; k < n; ++k) args.push_back(fig->inputs->items[k]);
      } else {
        args = {a, b};
      }
      objlist_clear(fig->inputs);
      const uint16_t bt = object_type_id(b);
      auto packed = static_cast<uint16_t>(side);
      // The low 16 bits of the side word are repacked. Unless the driving object is a point or a
      // line, its top two bits are cleared. Example: a line with 0x8000 and 40 points drops to 20,
      // then halves to 10 since 0x4000 is clear.
      if (bt != TYPE_POINT && bt != TYPE_LINE) packed &= 0x3FFF;
      int points = count;
      if ((packed & 0xC000) != 0 && points > 30 && bt == TYPE_LINE) points = 20;
      if (!(bt == TYPE_POINT || (bt == TYPE_LINE && (packed & 0x4000) != 0))) points /= 2;
      // Four points or fewer become 5.
      if (points <= 4) points = 5;
      count = points;
      side = (side & 0xFFFF0000u) | packed;
    }
    // The first four arguments take a 7-bit tag from successive bytes of the side word: side
    // 0x0201 tags the first argument 1 and the second 2. Later arguments get 0.
    for (size_t k = 0; k < args.size(); ++k)
      objlist_add(fig->inputs, args[k], static_cast<uint16_t>(k < 4 ? (side >> (8 * k)) & 127 : 0));
    method = find_method_for_parents(cls, args.data(), static_cast<uint32_t>(args.size()));
    if (method < 0) return refuse("no method of \"" + std::string(cls->code) + "\" takes these objects");
  }

  // Values.
  valeur values[5] = {};
  uint8_t kinds[5] = {};
  // A "PReg" record with method 0 reads no values at all.
  const bool polyreg_vertex = class_is(cls, "PReg");
  if (!(polyreg_vertex && method == 0) &&
      value_kinds_read(cls, method, kinds)) {
    const double f = pixels_per_calculator_unit();
    // At most five values, and no more than the count. Coordinates are scaled to pixels; a "PReg"
    // radius is not.
    for (int k = 0; k < 5 && k < count; ++k) {
      if (kinds[k] == 0) continue;
      if (kinds[k] & FIELD_H) values[k].h = c.real() * f;
      if (kinds[k] & FIELD_V) values[k].v = c.real() * f;
      if (kinds[k] & FIELD_RADIUS) values[k].info.rayon = c.real() * (polyreg_vertex ? 1.0 : f);
    }
  }
  bool has_text_value = false;
  uint8_t flags = 0;
  // Classes with a value carry two plain 16-bit numbers, a real and a flags byte after the values.
  if (class_has_value(cls)) {
    values[0].h = c.be16();
    values[0].v = c.be16();
    values[0].info.rayon = c.real();
    flags = c.byte();
    has_text_value = true;
  }
  // For a "PReg" record with method 1, the count comes from the high half of the side word plus 2.
  if (polyreg_vertex && method == 1) count = static_cast<int>(side >> 16) + 2;
  const bool coded_text = cls->code != nullptr && (std::strcmp(cls->code, "NO") == 0 || std::strcmp(cls->code, "FO") == 0);
  // "NO" and "FO" records carry a frame and text only as plain records, not as macro results.
  const bool framed = t == TYPE_TEXT || (named == nullptr && coded_text);
  int32_t frame[4] = {0, 0, 200, 20};
  if (framed)
    for (int32_t& v : frame) v = c.be16();
  std::string text;
  if (framed) text = c.text();
  TErec* property_texts[2] = {nullptr, nullptr};
  struct PropGuard {
    TErec** t;
    ~PropGuard() {
      free_text_window(t[0]);
      free_text_window(t[1]);
    }
  } prop_guard{property_texts};
  // A property carries two boxed texts. A cut stops the loop, and the check below refuses the
  // record.
  if (t == TYPE_PROPERTY) {
    for (TErec*& te : property_texts) {
      int32_t box[4];
      for (int32_t& v : box) v = c.be16();
      const std::string s = c.text();
      if (!c.ok) break;
      te = new_text(s, box);
    }
  }
  if (!c.ok) return refuse("a record is cut");

  // The object.
  object* o = named;
  object* set = nullptr;
  if (o == nullptr) {
    // An intersection point is made from the set of its first two arguments, which becomes its
    // only input.
    const bool intersection = class_is(cls, "Int");
    if (intersection) {
      if (args.size() < 2) return refuse("intersection point without its two objects");
      set = get_intersection_set(args[0], args[1], nullptr);
      if (set == nullptr) return refuse(out_of_memory_text());
      objlist_clear(fig->inputs);
      objlist_add(fig->inputs, set, 0);
    }
    // The values and the count go through these globals, set ahead of create_object, which is
    // given only the method.
    for (int k = 0; k < kRubberPoints && k < 5; ++k) rubber_points[k] = values[k];
    value_count = static_cast<uint16_t>(count);
    variable_nb_values = static_cast<int16_t>(count);
    uint16_t created = 0;
    o = create_object(static_cast<uint16_t>(method), &created, 0, 1, 1);
    // The inputs are emptied right after creation, so no argument carries over to the next record.
    objlist_clear(fig->inputs);
    if (o == nullptr) return refuse(out_of_memory_text());
    if (intersection) add_intersection_record(set, side, &values[0], o);
    // Numbers follow record order, the numbering that later records and "Ma:" headers use to name
    // parents.
    o->num = next_number++;
    o->math.polyarea = side;
    // For kinds whose value count can differ from the class's default, the array is resized to the
    // record's count. Values are kept up to the smaller of the two counts. If the new block cannot
    // be had, the old array stays.
    if (t != TYPE_SEGMENT && t != TYPE_VECTOR && t != TYPE_TRIANGLE && t != TYPE_POLYGON && t != TYPE_ARC &&
        !polyreg_vertex && !is_property_check(o) && o->nbvaleurs != count && t != TYPE_LOCUS && count > 0) {
      valeur* fresh = alloc_block<valeur>(static_cast<uint32_t>(count));
      if (fresh != nullptr) {
        for (int i = 0; i < std::min<int>(o->nbvaleurs, count) && o->valeurs != nullptr; ++i) fresh[i] = o->valeurs[i];
        GlobalFreeAndNull(&o->valeurs);
        o->valeurs = fresh;
        o->nbvaleurs = static_cast<int16_t>(count);
      }
    }
    if (t == TYPE_LOCUS && o->math.locus.nb_pts != count) locus_change_nb_points(o, static_cast<uint16_t>(count));
  } else {
    // A macro result keeps its computed values except where the kinds table says the record
    // carried one.
    for (int k = 0; k < 5 && k < o->nbvaleurs && o->valeurs != nullptr; ++k)
      if (kinds[k] != 0) o->valeurs[k] = values[k];
  }
  *out = o;
  if (has_text_value && o->valeurs != nullptr && o->nbvaleurs > 0) {
    o->valeurs[0].h = values[0].h;
    o->valeurs[0].v = values[0].v;
    o->valeurs[0].info.rayon = values[0].info.rayon;
  }
  // Any bit of the low nibble sets bit 2 of aux2; any bit of the high nibble sets bit 4.
  if ((flags & 0x0F) != 0) o->aux2 |= 2u;
  if ((flags & 0xF0) != 0) o->aux2 |= 4u;
  apply_style_record(style, t, &o->settings, &o->math);
  const bool labelled = rec.label != nullptr;
  if (labelled) {
    // The label replaces the object's text and is owned by the object from here on.
    free_text_window(o->te);
    o->te = rec.label;
    rec.label = nullptr;
    // The settings of a new label are the block the default gives, unless
    // the object has its own already.
    label_settings* font = get_default_font_info();
    if (o->label == nullptr) {
      o->label = font;
    } else {
      GlobalFreeAndNull(&font);
    }
  }
  if (framed) {
    // A formula's text is kept, compiled, in the slot after its last parent when that block has
    // room; GlobalSize makes sure the slot exists. The object itself shows an empty text in the
    // frame.
    if (class_is(cls, "Formula") || class_is(cls, "Exp_num_App")) {
      if (o->parents != nullptr && GlobalSize(o->parents) / sizeof(object*) > static_cast<uint32_t>(o->nbparents)) {
        void* old = o->parents[o->nbparents];
        GlobalFreeAndNull(&old);
        o->parents[o->nbparents] = reinterpret_cast<object*>(block_string(text));
        compile_calculation(o);
      }
      free_text_window(o->te);
      o->te = new_text("", frame);
    } else {
      std::string shown = text;
      if (t == TYPE_TEXT) {
        // Each byte 7 is the next reference, in order.
        shown.clear();
        int n = 0;
        // Each byte 7 becomes a numbered marker: "a\x07b\x07" becomes "a", marker 1, "b", marker
        // 2.
        for (char ch : text) {
          if (ch == '\x07')
            shown += format_reference_marker(++n);
          else
            shown.push_back(ch);
        }
        // The references move to the object and `refs` is nulled so the guard leaves them alone.
        free_text_references(&o->inserted);
        o->inserted = refs;
        refs = nullptr;
      }
      free_text_window(o->te);
      o->te = new_text(shown, frame);
      if (o->te != nullptr) {
        size_t caret = shown.size();
        // A "Num" record puts the caret before its first letter or byte 0xA1. Other records put it
        // at the first byte 7, found in the raw text but valid in the shown one, since nothing
        // before it was replaced. With neither, the caret goes at the end.
        if (class_is(cls, "Num")) {
          for (size_t k = 0; k < shown.size(); ++k)
            if (std::isalpha(static_cast<unsigned char>(shown[k])) || static_cast<uint8_t>(shown[k]) == 0xA1) {
              caret = k;
              break;
            }
        } else {
          caret = text.find('\x07');
          if (caret == std::string::npos) caret = shown.size();
        }
        o->te->sel_start = static_cast<int32_t>(caret);
        if (t == TYPE_NUMBER) o->te->edit_flags |= 1;
      }
    }
  }
  // The property's value block holds the two text pointers; GlobalSize makes sure both fit before
  // they are swapped in. The object's text is the first one.
  if (t == TYPE_PROPERTY && o->valeurs != nullptr && GlobalSize(o->valeurs) >= 2 * sizeof(TErec*)) {
    auto* texts = reinterpret_cast<TErec**>(o->valeurs);
    for (int k = 0; k < 2; ++k) {
      free_text_window(texts[k]);
      texts[k] = property_texts[k];
      property_texts[k] = nullptr;
    }
    o->te = texts[0];
  }
  if (polyreg_vertex && named == nullptr) {
    const int sides = o->math.polreg.nbsides;
    // The value at index `sides` gets the vertex angle index * 2π / sides: index 1 of 6 sides
    // gives π/3.
    if (method == 1 && o->valeurs != nullptr && sides > 0 && sides < o->nbvaleurs)
      o->valeurs[sides].info.rayon = o->math.polreg.index * 2 * M_PI / sides;
    share_polyreg_vertex_values(o);
  }
  if (set != nullptr) {
    link_intersection_point(o, set);
    intersection_set_refresh(o);
  }
  // The label where the file put it, its offset from the object kept for
  // the object's later moves: the computation places it anew.
  const te_point label_at = labelled && o->te != nullptr ? o->te->pos : te_point{};
  recompute_object(o);
  if (labelled && o->te != nullptr) {
    o->te->pos = label_at;
    restore_label_place(o);
  }
  // The number of bytes the record took, label included.
  return static_cast<int32_t>(c.p - start);
}

// One "Ma:" header; 0 when none starts here, -1 when it fails.
int32_t read_macro_instance(Cursor& c) {
  // 0 without moving the cursor, so the caller goes on with an object record.
  if (!c.starts("Ma:")) return 0;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  const uint8_t* start = c.p;
  construct_class* saved_class = current_class;
  const auto refuse = [&](const std::string& why) {
    current_class = saved_class;
    objlist_clear(fig->inputs);
    fail(why);
    return -1;
  };
  c.p += 4;
  flush_pending_selection();
  // Taken before apply_macro, so it is the last object present before the application;
  // begin_macro_results receives it afterwards.
  object* last = last_object();
  const std::string name = c.text();
  construct_class* cls = ti9x_find_macro_class(name.c_str());
  if (cls == nullptr)
    return refuse(kernel_string_filled(lang_row::reader_macro_not_loaded,
                                       "the figure uses the macro \"%1\", which is not loaded", name));
  const int16_t n = c.be16();
  // A count between 0 and kMaxMacroInitials.
  if (!c.ok || n < 0 || n > kMaxMacroInitials) return refuse("a macro application is cut");
  objlist_clear(fig->inputs);
  std::vector<object*> args;
  for (int k = 0; k < n; ++k) {
    // Each initial object is given as its file number and the tag it takes in the inputs.
    const int16_t number = c.be16();
    const int16_t tag = c.be16();
    if (!c.ok) return refuse("a macro application is cut");
    object* o = number > 0 ? find_object_by_file_number(static_cast<uint32_t>(number)) : nullptr;
    if (o == nullptr)
      return refuse(kernel_string_filled(lang_row::reader_macro_object_missing,
                                         "a macro is applied to object %1, which is not in the figure",
                                         std::to_string(number)));
    args.push_back(o);
    objlist_add(fig->inputs, o, static_cast<uint16_t>(tag));
  }
  const int16_t method = find_method_for_parents(cls, args.data(), static_cast<uint32_t>(args.size()));
  if (method < 0)
    return refuse(kernel_string_filled(lang_row::reader_macro_no_method,
                                       "no method of the macro \"%1\" takes the objects it is applied to", name));
  current_class = cls;
  apply_macro(method, 0);
  // apply_macro reports a refusal through this flag, not through a return value.
  if (macro_application_refused)
    return refuse(kernel_string_filled(lang_row::reader_macro_does_not_fit,
                                       "the macro \"%1\" does not fit the objects it is applied to", name));
  current_class = saved_class;
  objlist_clear(fig->inputs);
  // The macro's objects shift the numbering, so following records name parents by the renewed
  // numbers.
  next_number = ti9x_number_macro_objects();
  begin_macro_results(last);
  return static_cast<int32_t>(c.p - start);
}

// The macro definition at c into the fresh class.
bool read_macro_def(construct_class* cls, Cursor& c) {
  const std::string name = c.text();
  // The second string is stored with a leading byte 1 as the class's short name.
  const std::string second = c.text();
  if (!c.ok || name.empty()) return fail("a macro without its name");
  cls->name = block_string(name);
  // The English name shares the name's block; rename_loaded_class checks for exactly this sharing.
  cls->english_name = cls->name;
  cls->code = block_string(name);
  cls->short_name = block_string("\x01" + second);
  cls->icon = static_cast<uint8_t*>(GlobalAlloc(GPTR, kMacroIconSize));
  if (cls->name == nullptr || cls->code == nullptr || cls->short_name == nullptr || cls->icon == nullptr)
    return fail(out_of_memory_text());
  init_macro_icon(cls->icon, default_macro_icon16());
  double_icon(cls->icon);
  const int16_t methods = c.be16();
  // Between 1 and 64 methods.
  if (!c.ok || methods < 1 || methods > 64) return fail("bad method count");
  for (int m = 0; m < methods; ++m) {
    // Each method: initial count, step count, final count and an entry stored after the initials'
    // infos.
    const int16_t ni = c.be16(), steps = c.be16(), finals = c.be16(), last_entry = c.be16();
    if (!c.ok || ni < 0 || ni > kMaxMacroInitials || steps < 1 || steps > kMaxMacroSteps || finals < 1 ||
        finals > steps)
      return fail("bad macro counts");
    auto* method = alloc_block<construct_method>();
    macro_def* def = new_macro_def(ni, steps, finals);
    if (method == nullptr || def == nullptr) {
      GlobalFreeAndNull(&method);
      free_macro_def(&def);
      return fail(out_of_memory_text());
    }
    method->def = def;
    method->ident = identstd;
    method->args = alloc_block<TYPEOBJ>(static_cast<uint32_t>(ni + 1));
    def->macro_def_info[1 + ni] = last_entry;
    if (method->args == nullptr || !add_construct_method(cls, method)) {
      free_macro_method(&method);
      return fail(out_of_memory_text());
    }
    // Parent indexes count the initial objects first, each taking 1 + info slots, then the steps.
    // Example: initials with infos 0 and 2 give 4 slots, so step k may name parents 1 to 4 + k.
    int slots = 0;
    int style = 0;
    for (int k = 0; k < ni; ++k) {
      // The calculator's type code in kernel terms; 0 means it has none.
      const uint16_t code = ti9x_kernel_type(c.be16());
      const int16_t info = c.be16();
      uint8_t s[3] = {c.byte(), c.byte(), c.byte()};
      if (!c.ok || code == 0 || info < 0 || info > 16) return fail("bad initial object");
      method->args[k] = code;
      def->macro_def_info[1 + k] = info;
      slots += info + 1;
      object_settings& attrs = def->macro_def_styles[style++];
      // Codes of 100 and more take their styles as segments.
      apply_style_record(s, code >= 100 ? uint16_t{TYPE_SEGMENT} : code, &attrs, nullptr);
    }
    int seen_finals = 0;
    for (int k = 0; k < steps; ++k) {
      macro_object& step = def->macro_def_objects[k];
      const std::string code = c.raw();
      step.mo_class = ti9x_find_macro_class(code.c_str());
      int16_t mth = c.be16();
      step.mo_final = c.be16();
      step.mo_side_info = c.be32();
      step.mo_nb_parents = c.be16();
      step.mo_nb_values = c.be16();
      if (!c.ok || step.mo_class == nullptr || is_macro_class(step.mo_class))
        return fail("unknown step class \"" + code + "\"");
      if (step.mo_nb_parents < 0 || step.mo_nb_parents > 255 || step.mo_final < 0 || step.mo_final > 1)
        return fail("bad step counts");
      // Per-code method rules: "PI" is always method 0, "PP" with method 1 carries a real, and
      // "PS" methods above 4 move up by one.
      if (code == "PI") mth = 0;
      if (code == "PP" && mth == 1) step.mo_value = c.real();
      if (code == "PS" && mth > 4) ++mth;
      const bool locus = type_of_class(step.mo_class) == TYPE_LOCUS;
      int methods_of_class = 0;
      while (step.mo_class->methods != nullptr && step.mo_class->methods[methods_of_class] != nullptr)
        ++methods_of_class;
      // Loci are exempt from the upper bound; other steps need a method the class has.
      if (mth < 0 || (!locus && mth >= methods_of_class && methods_of_class > 0)) return fail("bad step method");
      step.mo_method = mth;
      if (step.mo_nb_parents > 0) {
        step.mo_parents = alloc_block<uint32_t>(static_cast<uint32_t>(step.mo_nb_parents));
        if (step.mo_parents == nullptr) return fail(out_of_memory_text());
        for (int p = 0; p < step.mo_nb_parents; ++p) {
          const int16_t idx = c.be16();
          // A parent is an initial object (or one of its points) or an
          // earlier step.
          if (!c.ok || idx < 1 || idx > slots + k) return fail("step parent out of range");
          step.mo_parents[p] = static_cast<uint32_t>(idx);
        }
      }
      if (step.mo_final == 1) {
        // Style records follow the initials' styles in the order the final steps come.
        if (++seen_finals > finals) return fail("more final steps than announced");
        uint8_t s[3] = {c.byte(), c.byte(), c.byte()};
        apply_style_record(s, type_of_class(step.mo_class), &def->macro_def_styles[style++], nullptr);
      }
      if (code == "FO") {
        step.mo_formula = block_string(c.text());
        if (step.mo_formula == nullptr) return fail(out_of_memory_text());
      }
      const uint16_t st = type_of_class(step.mo_class);
      if (st == TYPE_SEGMENT || st == TYPE_VECTOR) step.mo_nb_values = 2;
      if (st == TYPE_TRIANGLE || st == TYPE_POLYGON) step.mo_nb_values = static_cast<int16_t>(step.mo_nb_parents + 1);
      // An intersection step whose first two parents are in range gets the low half of its side
      // info repacked with the two parents' types.
      if (code == "PI" && step.mo_nb_parents >= 2 && step.mo_parents[0] <= static_cast<uint32_t>(slots + k) &&
          step.mo_parents[1] <= static_cast<uint32_t>(slots + k)) {
        const uint16_t t1 = macro_parent_type(def, method, &step, 0);
        const uint16_t t2 = macro_parent_type(def, method, &step, 1);
        step.mo_side_info = pack_index_pair(static_cast<uint16_t>(step.mo_side_info), t1, t2);
      }
      if (!c.ok) return fail("a macro step is cut");
    }
    if (seen_finals != finals) return fail("fewer final steps than announced");
  }
  return true;
}

// Renames the loaded class `old` to "name #k" and its tool with it.
void rename_loaded_class(construct_class* old) {
  // The first free "name #k", k from 1 to 998; when all are taken the last one tried is used.
  const std::string former = old->name != nullptr ? old->name : "";
  std::string fresh;
  for (int k = 1; k < 999; ++k) {
    fresh = former + " #" + std::to_string(k);
    if (find_class_by_name(fresh.c_str(), 0) == nullptr) break;
  }
  bool shown = false;
  // Only the first menu entry with the former name is renamed; the entries are read from index 1.
  for (int g = 0; tool_menus != nullptr && tool_menus[g] != nullptr && !shown; ++g) {
    menu* m = tool_menus[g];
    for (int i = 1; m->names != nullptr && m->names[i] != nullptr; ++i)
      if (former == m->names[i]) {
        char* copy = block_string(fresh);
        if (copy == nullptr) break;
        GlobalFreeAndNull(&m->names[i]);
        m->names[i] = copy;
        shown = true;
        break;
      }
  }
  // The English name is checked for sharing before anything is freed. A shared one takes the new
  // name block, and a separate one gets its own copy, so each block is freed only once.
  const bool english_shared = old->english_name == old->name;
  char* name = block_string(fresh);
  if (name == nullptr) return;
  char* old_name = const_cast<char*>(old->name);
  if (!english_shared) {
    char* old_english = const_cast<char*>(old->english_name);
    GlobalFreeAndNull(&old_english);
    old->english_name = block_string(fresh);
  } else {
    old->english_name = name;
  }
  GlobalFreeAndNull(&old_name);
  old->name = name;
  if (old->code != nullptr) {
    char* code = const_cast<char*>(old->code);
    GlobalFreeAndNull(&code);
    old->code = block_string(fresh);
  }
  // A class no menu showed gets an entry now.
  if (!shown) add_class_to_tools_menu(old);
}

}  // namespace

const std::string& ti9x_import_error() { return last_error; }

// An empty string when the file is a sound variable of the kind asked for.
std::string ti9x_variable_problem(const char* image, uint32_t len, bool macro) {
  const char* not_that_kind = macro ? kernel_string_or(kRowNotCalculatorMacro, "the file is not a calculator macro")
                                    : kernel_string_or(kRowNotCalculatorFigure, "the file is not a calculator figure");
  switch (ti9x_check_variable(image, len)) {
    case ti9x_variable::none: return {};
    case ti9x_variable::header_cut:
    case ti9x_variable::data_cut: return kernel_string_or(kRowFileCut, "the file is cut");
    case ti9x_variable::longer_than_said:
      return kernel_string_or(kRowLongerThanSaid, "the file is longer than its variable says");
    case ti9x_variable::checksum_wrong:
      return kernel_string_or(kRowChecksumWrong, "the file's checksum is not that of its bytes");
    case ti9x_variable::header_damaged:
    case ti9x_variable::no_end_mark: return not_that_kind;
    // A good figure where a macro was asked for is still the wrong kind, and the other way round.
    case ti9x_variable::figure: return macro ? not_that_kind : "";
    case ti9x_variable::macro: return macro ? "" : not_that_kind;
  }
  return {};
}

// The two straight-object codes pass unchanged. Codes 0 to 18 go through the table, which sends 9
// to 10, 10 to 11 and 11 to 9, and moves 12 to 18 up by one. Anything else gives 0.
uint16_t ti9x_kernel_type(int16_t code) {
  static constexpr uint16_t kTable[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 9, 13, 14, 15, 16, 17, 18, 19};
  if (code == ARG_STRAIGHT_BOUNDED || code == ARG_STRAIGHT) return static_cast<uint16_t>(code);
  if (code < 0 || code > 18) return 0;
  return kTable[code];
}

construct_class* ti9x_find_macro_class(const char* code) {
  if (code == nullptr || code[0] == '\0') return nullptr;
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k) {
    construct_class* cls = class_list[k];
    if (cls->code != nullptr && std::strcmp(cls->code, code) == 0) return cls;
  }
  // A macro loaded from a figure or macro text has no file code: the
  // calculator files name it by its English name.
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k) {
    construct_class* cls = class_list[k];
    if (is_macro_class(cls) && cls->english_name != nullptr && std::strcmp(cls->english_name, code) == 0) return cls;
  }
  return nullptr;
}

// The bytes the definition took, or -1 with last_error set.
int32_t ti9x_read_macro(const uint8_t* data, const uint8_t* end) {
  if (data == nullptr || end == nullptr || end < data) return -1;
  Cursor c{data, end};
  construct_class* cls = new_macro_class();
  if (cls == nullptr) return fail(out_of_memory_text()), -1;
  if (!read_macro_def(cls, c)) {
    free_construct_class(cls);
    return -1;
  }
  // A loaded class of the same name that is equal makes the new one redundant: it is freed and its
  // bytes are still counted as read. A different one is renamed, and the name is looked up again.
  while (construct_class* same = find_class_by_name(cls->name, 0)) {
    if (construct_class_equal(same, cls)) {
      free_construct_class(cls);
      return static_cast<int32_t>(c.p - data);
    }
    rename_loaded_class(same);
    // The rename had no free name left, so the loop would not end otherwise.
    if (find_class_by_name(cls->name, 0) == same) break;  // no free name left
  }
  if (!register_construct_class(cls)) {
    free_construct_class(cls);
    return fail(out_of_memory_text()), -1;
  }
  add_class_to_tools_menu(cls);
  return static_cast<int32_t>(c.p - data);
}

// d is where the 16-bit big-endian data length starts; the data follows it. The sums are done in
// 64 bits so a large d cannot wrap.
int ti9x_read_macro_file(const char* image, uint32_t len) {
  last_error.clear();
  const int d = ti9x_check_signature(image, len, nullptr);
  if (d < 0 || static_cast<uint64_t>(d) + 2 > len)
    return fail(kernel_string_or(kRowNotCalculatorMacro, "the file is not a calculator macro")), 0;
  const auto* b = reinterpret_cast<const uint8_t*>(image);
  uint32_t length = (uint32_t{b[d]} << 8) | b[d + 1];
  if (static_cast<uint64_t>(d) + 2 + length > len) return fail(kernel_string_or(kRowFileCut, "the file is cut")), 0;
  return ti9x_read_macro(b + d + 2, b + d + 2 + length) < 0 ? 0 : 1;
}

int ti9x_read_figure(const char* image, uint32_t len) {
  last_error.clear();
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (fig == nullptr) return fail("no current figure"), 0;
  const int d = ti9x_check_signature(image, len, nullptr);
  if (d < 0 || static_cast<uint64_t>(d) + 2 > len)
    return fail(kernel_string_or(kRowNotCalculatorFigure, "the file is not a calculator figure")), 0;
  const auto* b = reinterpret_cast<const uint8_t*>(image);
  const uint32_t length = (uint32_t{b[d]} << 8) | b[d + 1];
  if (static_cast<uint64_t>(d) + 2 + length > len) return fail(kernel_string_or(kRowFileCut, "the file is cut")), 0;
  Cursor c{b + d + 2, b + d + 2 + length};
  // Numbering restarts for each figure read.
  fig->nbobj = 0;
  next_number = 1;

  // Restore hands back reading_file, releases renumber_lock and brings back the three default
  // units on every return below.
  const uint8_t saved_reading = reading_file;
  reading_file = 1;
  // The file's units are those of the objects it makes: the defaults of new
  // lengths, areas and angles take them while it is read, and give them
  // back after, so that the preferences stay the user's in every window.
  struct Restore {
    uint8_t saved;
    uint8_t units[3] = {default_attrs[ATTRS_LENGTH].settings.unite, default_attrs[ATTRS_AREA].settings.unite,
                        default_attrs[ATTRS_ANGLE_MEASURE].settings.unite};
    ~Restore() {
      reading_file = saved;
      renumber_lock = 0;
      default_attrs[ATTRS_LENGTH].settings.unite = units[0];
      default_attrs[ATTRS_AREA].settings.unite = units[1];
      default_attrs[ATTRS_ANGLE_MEASURE].settings.unite = units[2];
    }
  } restore{saved_reading};

  // Each ti9x_read_macro call takes one definition. A result of 0 would make no progress, so it
  // fails like -1.
  if (c.starts("UMA:")) {
    c.p += 5;
    while (c.ok && !c.starts("FDE:")) {
      const int32_t used = ti9x_read_macro(c.p, c.end);
      if (used <= 0) {
        // Even on failure the figure gets its default objects.
        create_default_objects();
        return fail(last_error.empty()
                        ? kernel_string_or(kRowFigureMacroUnreadable, "a macro the figure carries cannot be read")
                        : last_error),
               0;
      }
      c.p += used;
    }
    if (!c.starts("FDE:")) {
      create_default_objects();
      return fail(kernel_string_or(kRowMacrosCut, "the file stops inside the figure's macros")), 0;
    }
    c.p += 5;
  }
  // Bits 10 and 11 hold the length unit plus one, floored at index 0. Example: 0x0800 gives length
  // index 1 and, bit 12 being clear, angle index 1, so the defaults become 33, 65 and 129.
  const auto settings = static_cast<uint16_t>(c.be16());
  length_unit_index = std::max(0, ((settings >> 10) & 3) - 1);
  angle_unit_index = (settings & 0x1000) == 0 ? 1 : 0;
  default_attrs[ATTRS_LENGTH].settings.unite = static_cast<uint8_t>(32 + length_unit_index);
  default_attrs[ATTRS_AREA].settings.unite = static_cast<uint8_t>(64 + length_unit_index);
  default_attrs[ATTRS_ANGLE_MEASURE].settings.unite = static_cast<uint8_t>(128 + angle_unit_index);
  // A count of 16-bit words the reader passes over.
  const int16_t skipped = c.be16();
  for (int k = 0; k < skipped && c.ok; ++k) c.be16();
  if (!c.ok || skipped < 0) {
    create_default_objects();
    return fail(kernel_string_or(kRowSettingsCut, "the file stops inside the figure's settings")), 0;
  }

  create_default_objects();
  // create_default_objects leaves the origin first and the axes second.
  object* origin = fig->first;
  object* axes = origin != nullptr ? origin->next : nullptr;
  if (origin == nullptr || axes == nullptr) return fail(out_of_memory_text()), 0;
  const double f = pixels_per_calculator_unit();
  // The origin as two 16-bit numbers and the axes' two vectors as four reals, then the three style
  // bytes.
  const double ox = c.be16(), oy = c.be16();
  const uint8_t origin_style = c.byte();
  double av[4];
  for (double& v : av) v = c.real();
  const uint8_t axes_style = c.byte();
  const uint8_t grid_style = c.byte();
  if (!c.ok) return fail(kernel_string_or(kRowAxesCut, "the file stops inside the figure's axes")), 0;
  if (origin->valeurs != nullptr && origin->nbvaleurs > 0) {
    origin->valeurs[0].h = ox * f;
    origin->valeurs[0].v = oy * f;
  }
  // Only values 1 and 2 of the axes come from the file.
  if (axes->valeurs != nullptr && axes->nbvaleurs >= 3) {
    axes->valeurs[1].h = av[0] * f;
    axes->valeurs[1].v = av[1] * f;
    axes->valeurs[2].h = av[2] * f;
    axes->valeurs[2].v = av[3] * f;
  }
  decode_style_bits(origin_style, TYPE_POINT, &origin->settings, &origin->math);
  decode_style_bits(axes_style, TYPE_AXES, &axes->settings, &axes->math);

  // The grid on the axes, always the third object.
  construct_class* saved_class = current_class;
  objlist_clear(fig->inputs);
  objlist_add(fig->inputs, axes, 0);
  current_class = &classe_grid;
  uint16_t created = 0;
  object* grid = create_object(0, &created, 1, 1, 1);
  current_class = saved_class;
  objlist_clear(fig->inputs);
  if (grid != nullptr) decode_style_bits(grid_style, TYPE_GRID, &grid->settings, &grid->math);
  // next_number follows the default objects, so the first record gets the number after them.
  renumber_objects();
  next_number = fig->nbobj + 1;

  figure_loading_done = 0;
  bool failed = false;
  int records = 0;
  // Each round is an optional "Ma:" header followed by one object record, until byte 0xE1 ends the
  // data.
  while (c.ok && c.p < c.end) {
    // 0xE1 ends the figure only as the very last byte; elsewhere it is data.
    if (*c.p == kTi9xFigureEnd && c.p + 1 == c.end) break;
    renumber_lock = 1;
    const int32_t m = read_macro_instance(c);
    renumber_lock = 0;
    if (m < 0) {
      failed = true;
      break;
    }
    if (c.p >= c.end || (*c.p == kTi9xFigureEnd && c.p + 1 == c.end)) break;
    object* o = nullptr;
    renumber_lock = 1;
    const int32_t n = read_object(&o, c);
    renumber_lock = 0;
    ++records;
    if (n < 0) {
      // The record's own message is wrapped with its 1-based place and replaces last_error.
      last_error = kernel_string_filled(kRowUnreadableRecord, "record %1 of the figure cannot be read: %2",
                                        std::to_string(records), last_error);
      failed = true;
      break;
    }
  }
  // A cut that no record reported as its own failure.
  if (!failed && !c.ok) {
    fail(kernel_string_or(kRowObjectsCut, "the file stops inside the figure's objects"));
    failed = true;
  }
  // Success or failure, what was read is renumbered, recomputed and marked loaded; 1 means every
  // record was read.
  flush_pending_selection();
  renumber_objects();
  for (object* o = fig->first; o != nullptr; o = o->next) recompute_object(o);
  figure_loading_done = 1;
  clear_object_flags(0x0F);
  return failed ? 0 : 1;
}
