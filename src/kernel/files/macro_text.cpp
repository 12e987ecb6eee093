/*
 * Reads and writes the text form of macros, the construction classes a user builds from steps.
 * Writing runs txt_write_macro for a password line, a name line, the icon, the help and then, for
 * each method, a head, one line per initial object and one line per step; txt_write_macro_file and
 * txt_write_used_macros wrap it. Reading goes from txt_read_macro_file through txt_read_macro_text
 * to txt_load_used_macro, which fills a fresh class with read_macro_description and then drops it,
 * renames it or registers it. The namespace-level last_error and failed_at hold the latest
 * refusal, and last_instance keeps an instance's "Ma:" line from being written twice in a row. The
 * find_ functions match a name on an instance line back to a loaded class.
 */
#include "kernel/files/macro_text.h"
#include "kernel/files/old_binary.h"
#include "kernel/files/duo_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/object_reader.h"
#include "kernel/files/object_writer.h"
#include "kernel/files/text_convert.h"
#include "kernel/files/text_family.h"
#include "kernel/files/text_output.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/measure/formula_text.h"
#include "kernel/model/classes.h"
#include "kernel/model/identical.h"
#include "kernel/model/memory.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/tools/cursors.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/text/reference_marker.h"
#include "platform/kernel_services.h"

namespace {

// The text of the latest refusal, which macro_text_error returns; read_macro_description clears it
// before each read.
std::string last_error;
// The instance whose "Ma:" line was written last; txt_write_macro_instance_line writes nothing
// more for it until txt_forget_macro_instance clears this.
const infomacro* last_instance = nullptr;

// Caps on the name line: the line is cut at 399 characters and the short name at 199.
constexpr int kMaxNameLine = 399;
constexpr int kMaxShortName = 199;
// A renamed macro counts "name #1", "name #2" ... and stops at this number
// even when that name is taken.
constexpr uint32_t kLastRenameNumber = 999;

bool starts(const char* p, const char* word) { return txt_starts_with(p, word); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Skips blanks and line ends together, so it can pass over any number of empty lines.
const char* skip_white(const char* p) {
  while (*p == '\r' || *p == '\n' || is_blank(*p)) ++p;
  return p;
}

const char* end_of_line(const char* p) {
  while (!txt_is_line_end(*p)) ++p;
  return p;
}

const char* next_line(const char* p) { return p + skip_to_next_line(p); }

// The next integer on this line (a '-' right before its digits makes it
// negative); false when the line has none or it is out of range.
bool next_int(const char*& p, int64_t* v, int64_t lo, int64_t hi) {
  // Any other text before the digits is skipped, which is how the labels in "CN:2, ON:4, FN:1,
  // PO:3" are passed over: four calls read 2, 4, 1 and 3.
  const char* s = p;
  while (!txt_is_line_end(*s) && !txt_is_digit(*s)) ++s;
  if (!txt_is_digit(*s)) return false;
  // Only a '-' right against the digits counts, so "- 3" reads as 3.
  const char* start = (s > p && s[-1] == '-') ? s - 1 : s;
  int64_t value = 0;
  const size_t used = txt_parse_long(start, &value);
  // On failure p is left where it was, so the caller's place still points at the offending line.
  if (used == 0 || value < lo || value > hi) return false;
  *v = value;
  p = start + used;
  return true;
}

// Why a whole macro file is refused, as the language says it.
constexpr int kRowEmptyFile = 185;
// Rows of the kernel string table, each passed to kernel_string_or together with an English
// fallback.
constexpr int kRowNotMacroFile = 1009;
// The parts of a macro text a cut names.
constexpr int kRowPartMacroHeading = 311;
constexpr int kRowPartMacroInitials = 312;
constexpr int kRowPartMacroSteps = 313;

// Where the definition read last was refused.
const char* failed_at = nullptr;

// Always returns false, so callers can write `return fail(...), -1` or `, 0` to give their own
// failure value.
bool fail(const std::string& why) {
  last_error = why;
  return false;
}

// A refusal at p, the place the reader had come to.
bool fail_at(const char* p, const std::string& why) {
  // failed_at is what txt_read_macro_text later uses to decide whether a refusal means the text
  // was cut short.
  failed_at = p;
  return fail(why);
}

// The reason the object reader gave, or `fallback` when it gave none.
std::string reader_reason(const char* fallback) {
  // An empty reason counts as none, so the fallback wording is used.
  const char* why = object_reader_error();
  return why != nullptr && *why != '\0' ? std::string(why) : std::string(fallback);
}

// The part of a macro text that `at` stands in: its heading (name, icon,
// help) until the first "Mth:" line, then a method's initial objects until
// its "Const:" line, then that method's steps.
std::string macro_part_at(const char* text, const char* at) {
  // The last "Mth:" or "Const:" that starts a line before `at` decides the part. Step parent lists
  // also contain "Const:", but only in the middle of a step line, so they are not counted. A
  // second method's "Mth:" sets the part back to initial objects.
  int row = kRowPartMacroHeading;
  for (const char* p = text; p < at && *p != '\0'; p = next_line(p)) {
    const char* q = p;
    while (is_blank(*q)) ++q;
    if (starts(q, "Mth:")) row = kRowPartMacroInitials;
    else if (starts(q, "Const:")) row = kRowPartMacroSteps;
  }
  switch (row) {
    case kRowPartMacroInitials: return kernel_string_or(kRowPartMacroInitials, "a method's initial objects");
    case kRowPartMacroSteps: return kernel_string_or(kRowPartMacroSteps, "a method's steps");
    default: return kernel_string_or(kRowPartMacroHeading, "the macro's name, icon and help");
  }
}

// GPTR asks GlobalAlloc for zero-filled memory, so the terminating NUL and the `extra` bytes come
// zeroed. Returns null when the allocation fails.
char* new_block_string(const std::string& s, size_t extra = 0) {
  auto* b = static_cast<char*>(GlobalAlloc(GPTR, static_cast<uint32_t>(s.size() + 1 + extra)));
  if (b != nullptr) std::memcpy(b, s.data(), s.size());
  return b;
}

std::string from_file(const std::string& s) {
  // The buffer is twice the size plus two, so the in-place charset conversion has room to lengthen
  // the text; afterwards the result is trimmed at its first NUL.
  std::string grown(s.size() * 2 + 2, '\0');
  std::memcpy(grown.data(), s.data(), s.size());
  text_charset_convert(grown.data(), 0, grown.size());
  grown.resize(std::strlen(grown.c_str()));
  return grown;
}

// read_macro_description stores a short name read from a file behind a leading 1 byte; that byte
// is dropped here before writing.
const char* short_name_text(const construct_class* c) {
  if (c->short_name == nullptr) return nullptr;
  return c->short_name[0] == 1 ? c->short_name + 1 : c->short_name;
}

// The stored short name is compared as it stands, so a name kept behind the 1 byte does not match
// the plain name.
construct_class* class_by_short_name(const std::string& name) {
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k)
    if (class_list[k]->short_name != nullptr && name == class_list[k]->short_name) return class_list[k];
  return nullptr;
}

bool class_named(const construct_class* c, const char* short_name) {
  return c != nullptr && c->short_name != nullptr && std::strcmp(c->short_name, short_name) == 0;
}

// Counts initial codes up to the 0 that ends args; a method whose args is null has none.
int code_count(const construct_method* m) {
  int n = 0;
  while (m->args != nullptr && m->args[n] != 0) ++n;
  return n;
}

// The parts of a name block: the name, then (after a rename) the former
// name and the number of the load that renamed it.
const char* name_part(const construct_class* c, int part) {
  // The english_name block may hold several NUL-separated strings, and GlobalSize bounds the walk
  // through them. For example, with "A #1\0A\0" followed by the load number, part 1 gives "A" and
  // part 2 gives the load number. Null when the block ends before the part asked for.
  const char* block = c->english_name;
  if (block == nullptr) return nullptr;
  const uint32_t size = GlobalSize(const_cast<char*>(block));
  uint32_t at = 0;
  for (int k = 0; k < part; ++k) {
    while (at < size && block[at] != '\0') ++at;
    if (++at >= size) return nullptr;
  }
  return block + at;
}

}  // namespace

// The straight-object argument codes are looked up as segment and line types. An empty string is
// returned when no type matches.
const char* type_name_of_code(TYPEOBJ code) {
  uint16_t id = code;
  if (code == ARG_STRAIGHT_BOUNDED) id = TYPE_SEGMENT;
  if (code == ARG_STRAIGHT) id = TYPE_LINE;
  for (type* t : type_slots)
    if (t != nullptr && t->id == id && t->english_name != nullptr) return t->english_name;
  return "";
}

// Writes "Mth: index", then "CN:, ON:, FN:, PO:" and then "CT:", each on its own line. The step
// count comes from macro_def_info[0], the main result from macro_def_info[1 + cn], and FN counts
// the steps with a nonzero mo_final. Returns the number of bytes written.
int32_t txt_write_macro_method_head(const construct_method* method, int index, char* dst) {
  TxtOut out(dst);
  const macro_def* def = method->def;
  const int cn = code_count(method);
  const int on = def->macro_def_info[0];
  int fn = 0;
  for (int i = 0; i < on; ++i) fn += def->macro_def_objects[i].mo_final != 0 ? 1 : 0;
  out.put("Mth: ");
  out.i(index);
  out.crlf();
  out.put("CN:");
  out.i(cn);
  out.put(", ON:");
  out.i(on);
  out.put(", FN:");
  out.i(fn);
  out.put(", PO:");
  out.i(def->macro_def_info[1 + cn]);
  out.crlf();
  out.put("CT:");
  out.crlf();
  return out.len;
}

const char* macro_text_error() { return last_error.c_str(); }

void txt_forget_macro_instance() { last_instance = nullptr; }

// The icon block holds 256 bytes for the 16x16 picture, then 1024 for the 32x32 one. The 16x16
// picture is left out when it is the default, the 32x32 one when it is the doubled small picture
// (the reader rebuilds it with double_icon), and both together mean no "Icon:" section at all.
int32_t txt_write_macro_icon(const uint8_t* icon, char* buffer) {
  TxtOut out(buffer);
  if (icon == nullptr) return 0;
  const bool small_default = is_default_icon(icon);
  const bool doubled = is_icon32_doubled(icon);
  if (small_default && doubled) return 0;
  out.put("Icon:");
  out.crlf();
  auto rows = [&out](const uint8_t* px, int n) {
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const uint8_t v = px[y * n + x];
        // Each value takes three characters: 12 is written as "12 " and 7 as " 7 ".
        if (v > 9) {
          out.u(v);
          out.ch(' ');
        } else {
          out.ch(' ');
          out.u(v);
          out.ch(' ');
        }
      }
      out.crlf();
    }
  };
  if (!small_default) {
    out.put("16x16");
    out.crlf();
    rows(icon, 16);
  }
  if (!doubled) {
    out.put("32x32");
    out.crlf();
    rows(icon + 256, 32);
  }
  return out.len;
}

// For each colour or fill block that is present, the title is followed by the nonzero channels
// only. A 0 means the channel has no parameter, and the reader leaves a block out when all three
// channels are 0.
int32_t txt_write_macro_param_colors(const macro_object* step, char* buffer) {
  TxtOut out(buffer);
  const uint32_t* blocks[2] = {step->mo_color_params, step->mo_fill_params};
  const char* titles[2] = {"Param color:", "Param fill:"};
  const char* names[3] = {"red:", "green:", "blue:"};
  for (int b = 0; b < 2; ++b) {
    if (blocks[b] == nullptr) continue;
    out.put(titles[b]);
    for (int c = 0; c < 3; ++c) {
      if (blocks[b][c] == 0) continue;
      out.put(names[c]);
      out.u(blocks[b][c]);
    }
  }
  return out.len;
}

// Password lines are written only when asked for: txt_write_macro_file asks and
// txt_write_used_macros does not. A missing short name is written as "no name", which the reader
// treats as none. Returns the byte count.
int32_t txt_write_macro(construct_class* macro, char* buffer, uint8_t with_defaults, uint8_t with_password) {
  TxtOut out(buffer);
  if (macro == nullptr) return 0;
  if (with_password && macro_password(macro) != nullptr) {
    out.add(txt_write_password_line(out.here(), macro_password(macro)));
    out.crlf();
  }
  out.put(macro->name != nullptr ? macro->name : "");
  out.put(", ");
  const char* short_name = short_name_text(macro);
  out.put(short_name != nullptr ? short_name : "no name");
  out.crlf();
  out.add(txt_write_macro_icon(macro->icon, out.here()));
  if (macro->help_text != nullptr && macro->help_text[0] != '\0') {
    out.put("Help:");
    out.crlf();
    out.add(txt_write_quoted(macro->help_text, out.here()));
    out.crlf();
  }
  for (int m = 0; macro->methods != nullptr && macro->methods[m] != nullptr; ++m) {
    construct_method* method = macro->methods[m];
    const macro_def* def = method->def;
    if (def == nullptr) continue;
    const int cn = code_count(method);
    const int on = def->macro_def_info[0];
    out.add(txt_write_macro_method_head(method, m, out.here()));
    auto* defaults = static_cast<macro_default_entry*>(method->figdata);
    // One line per initial object gives its type name, its CS count, its style and an optional
    // "DEF n".
    for (int i = 0; i < cn; ++i) {
      const TYPEOBJ code = method->args[i];
      out.put(type_name_of_code(code));
      out.put(", CS ");
      out.i(def->macro_def_info[1 + i]);
      out.put(", ");
      // Straight-object codes are styled as segment or line, the same mapping
      // read_macro_description uses when it reads the style back.
      const uint16_t as_type = code == ARG_STRAIGHT_BOUNDED ? uint16_t{TYPE_SEGMENT} : code == ARG_STRAIGHT ? uint16_t{TYPE_LINE} : code;
      out.add(txt_write_style(out.here(), nullptr, &def->macro_def_styles[i], as_type, true));
      // A default object is written by its figure number; the reader keeps that number in the obj
      // field of the entry.
      if (with_defaults && defaults != nullptr && defaults[i].obj != nullptr) {
        out.put("DEF ");
        out.u(defaults[i].obj->num);
        out.put(", ");
      }
      out.crlf();
    }
    out.put("Const:");
    out.crlf();
    // Styles follow one order: the cn initial objects come first, then one style for each final
    // step in step order. The reader keeps the same counter.
    int style = cn;
    for (int i = 0; i < on; ++i) {
      const macro_object& s = def->macro_def_objects[i];
      out.put(s.mo_class != nullptr && s.mo_class->short_name != nullptr ? s.mo_class->short_name : "");
      out.put(", Mth:");
      out.i(s.mo_method);
      out.put(", ");
      out.i(s.mo_final);
      out.put(", CN:");
      out.i(s.mo_nb_parents);
      out.put(", VN:");
      out.i(s.mo_nb_values);
      out.put(", ");
      std::vector<uint16_t> ptypes;
      for (int k = 0; k < s.mo_nb_parents; ++k)
        ptypes.push_back(macro_parent_type(def, method, &s, static_cast<int16_t>(k)));
      math_info w{};
      w.bitsfield = s.mo_side_info;
      out.add(txt_write_type_info_word(out.here(), s.mo_class, s.mo_method, w, ptypes.data(), s.mo_nb_parents));
      // A "PReg" step built by method 1 also carries its angle value.
      if (class_named(s.mo_class, "PReg") && s.mo_method == 1) {
        out.put("VAng: ");
        out.g(s.mo_value, 6);
        out.put(", ");
      }
      if (s.mo_nb_parents > 0) {
        out.put("Const:");
        for (int k = 0; k < s.mo_nb_parents; ++k) {
          out.ch(' ');
          // Parents are written as indices counted from 1, first over the initial objects' slots
          // and then over the steps.
          out.u(s.mo_parents[k]);
        }
      }
      const bool text_step = class_named(s.mo_class, "Text");
      if (text_step && s.mo_nb_text_refs > 0) {
        out.put(", inc.elmts:");
        for (int r = 0; r < s.mo_nb_text_refs; ++r) {
          out.ch(' ');
          out.u(s.mo_text_refs[r]);
        }
      }
      // Only final steps carry a style and colour parameters, in that order.
      if (s.mo_final != 0) {
        out.put(", ");
        const uint16_t t = s.mo_class != nullptr && s.mo_class->ctype != nullptr ? s.mo_class->ctype->id : 0;
        if (def->macro_def_styles != nullptr)
          out.add(txt_write_style(out.here(), nullptr, &def->macro_def_styles[style++], t, true));
        out.add(txt_write_macro_param_colors(&s, out.here()));
      }
      // The formula is written in the C locale; the reader converts it back with
      // text_c_to_decimal_slash.
      if (class_named(s.mo_class, "Formula")) {
        out.put(", formula: ");
        std::string f = s.mo_formula != nullptr ? s.mo_formula : "";
        f.push_back('\0');
        convert_formula_to_c_locale(f.data());
        out.put(f.c_str());
      }
      out.crlf();
      // A Text step's own text follows on the next line, in quotes.
      if (text_step && s.mo_text != nullptr) {
        out.add(txt_write_quoted(s.mo_text, out.here()));
        out.crlf();
      }
    }
  }
  return out.len;
}

bool txt_write_macro_file(construct_class* macro) {
  // The first pass only measures the image: the header goes to scratch space and the macro to no
  // buffer. The second pass writes into a block one byte longer than that total.
  int32_t total = txt_write_header(txt_scratch, 1, 2);
  total += txt_write_macro(macro, nullptr, 0, 1);
  auto* image = static_cast<char*>(GlobalAlloc(GPTR, static_cast<uint32_t>(total) + 1));
  if (image == nullptr) {
    message_box_simple(kernel_string(294));
    return false;
  }
  int32_t at = txt_write_header(image, 1, 2);
  at += txt_write_macro(macro, image + at, 0, 1);
  // The previous image is freed before file_buffer takes the new one; when the allocation fails, a
  // message is shown and file_buffer is left alone.
  free_file_image();
  file_buffer = image;
  file_buffer_len = static_cast<uint32_t>(at);
  return true;
}

// When all_macros is 0, only macro classes used by an object of the current figure are written.
// The "Used macro" heading comes once, before the first macro, each macro is preceded by an empty
// line, and one more empty line closes the list. Nothing is written when no macro qualifies.
int32_t txt_write_used_macros(char* buffer, uint8_t all_macros, uint8_t with_defaults) {
  TxtOut out(buffer);
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  bool any = false;
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k) {
    construct_class* c = class_list[k];
    if (!is_macro_class(c)) continue;
    if (!all_macros) {
      bool used = false;
      for (object* o = fig != nullptr ? fig->first : nullptr; o != nullptr && !used; o = o->next)
        used = o->macro != nullptr && o->macro->im_class == c;
      if (!used) continue;
    }
    if (!any) {
      out.put("Used macro");
      out.crlf();
    }
    out.crlf();
    out.add(txt_write_macro(c, out.here(), with_defaults, 0));
    any = true;
  }
  if (any) out.crlf();
  return out.len;
}

int32_t txt_write_macro_instance_line(object* obj, char* buffer) {
  TxtOut out(buffer);
  const infomacro* im = obj != nullptr ? obj->macro : nullptr;
  // Objects built by one instance share its infomacro, so a run of them writes a single line. An
  // instance without a class writes nothing.
  if (im == nullptr || im == last_instance || im->im_class == nullptr) return 0;
  last_instance = im;
  out.put("Ma: ");
  out.put(im->im_class->english_name != nullptr ? im->im_class->english_name : "");
  out.put(", Const:");
  const construct_method* method = class_method(im->im_class, im->im_method);
  // The number of codes comes from the instance's method when it can be found, and from
  // im_nb_initials otherwise; the loop is bounded by both.
  const int codes = method != nullptr ? code_count(method) : im->im_nb_initials;
  for (int i = 0; i < codes && i < im->im_nb_initials; ++i) {
    const object* initial = im->im_initials[i];
    out.ch(' ');
    out.u(initial != nullptr ? initial->num : 0);
    out.put(" i: ");
    const uint16_t t = initial != nullptr && initial->otype != nullptr ? initial->otype->id : 0;
    // Tags are written only for the types tested here; any other initial, or a missing one, gives
    // 0.
    out.u(t == TYPE_TRIANGLE || t == TYPE_POLYGON || t == 6 ? im->im_tags[i] : 0);
  }
  // An expression drawn over axes: the numbers the user gave its other
  // letters come after the axes and the expression.
  if (im->im_class == &classe_exp_num_app && im->im_method == 1)
    for (const object* o = obj; o != nullptr; o = o->next) {
      if (o->macro != im || o->classe != &classe_exp_num_app) continue;
      for (int k = 0; k < o->nbparents && o->parents != nullptr; ++k) {
        const object* p = o->parents[k];
        if (p == nullptr || p->macro == im || p->otype == nullptr || p->otype->id != TYPE_NUMBER) continue;
        out.ch(' ');
        out.u(p->num);
        out.put(" i: 0");
      }
      break;
    }
  out.crlf();
  return out.len;
}

// Returns the number of characters used, 0 when there is no icon section, or -1 with last_error
// set. The block starts as the default icon, so any part that is left out keeps the default. On
// success the block replaces *icon, and the old icon is freed; when icon is null the block is
// freed and the text is only skipped.
int32_t read_macro_icon(uint8_t** icon, const char* text) {
  const char* p = text;
  auto* block = static_cast<uint8_t*>(GlobalAlloc(GPTR, kMacroIconSize));
  if (block == nullptr) return fail(out_of_memory_text()), -1;
  init_macro_icon(block, nullptr);
  auto values = [&p](uint8_t* px, int count) {
    for (int k = 0; k < count; ++k) {
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
      int64_t v = 0;
      const size_t used = txt_is_digit(*p) ? txt_parse_long(p, &v) : 0;
      // A value must begin with a digit, so a sign or a missing value is refused here.
      if (used == 0) return fail_at(p, "icon incomplete");
      if (v > 15) return fail_at(p, "icon value beyond the palette");
      px[k] = static_cast<uint8_t>(v);
      p += used;
    }
    // Trailing blanks and line ends are skipped, so a following "32x32" starts at p.
    p = skip_white(p);
    return true;
  };
  if (file_class != 0 && file_platform == 1 && file_version == 1) {
    // The first edition on MacOS kept no icon: the macro takes the default
    // one, and its optional "lettrine list" line is passed over.
    if (starts(p, "lettrine list")) p = skip_white(next_line(p));
  } else if (file_class != 0 && starts(p, "Icon:")) {
    // Sixteen rows of sixteen hexadecimal digits in the older palette order.
    p = next_line(p);
    for (int y = 0; y < 16; ++y) {
      const char* eol = end_of_line(p);
      for (int x = 0; x < 16; ++x) {
        // A row shorter than 16 characters is padded with '0'.
        const char c = p + x < eol ? p[x] : '0';
        const char* at = std::strchr("0123456789ABCDEF", c);
        // strchr finds the terminator when it is given '\0', hence the extra test. Lowercase
        // letters and any other character count as 0.
        const int digit = c != '\0' && at != nullptr ? static_cast<int>(at - "0123456789ABCDEF") : 0;
        block[y * 16 + x] = macro_icon_palette_order[digit];
      }
      p = next_line(eol);
    }
    // The older format has only the small picture, so the 32x32 part is derived from it.
    double_icon(block);
  } else if (starts(p, "Icon:")) {
    p = skip_white(p + 5);
    bool ok = true;
    if (starts(p, "16x16")) {
      p += 5;
      ok = values(block, 256);
      // The large picture is derived here so that a "32x32" section that follows overwrites it.
      double_icon(block);
    }
    if (ok && starts(p, "32x32")) {
      p += 5;
      ok = values(block + 256, 1024);
    }
    if (!ok) {
      GlobalFreeAndNull(&block);
      return -1;
    }
  }
  if (icon != nullptr) {
    GlobalFreeAndNull(icon);
    *icon = block;
  } else {
    GlobalFreeAndNull(&block);
  }
  return static_cast<int32_t>(p - text);
}

namespace {

// An older file gives the numbers a text step shows as its parents: each
// becomes a reference of the text, its marker appended to the text ("$1$"
// for the first), and leaves the parents. False when memory runs out.
bool older_text_numbers_to_references(const macro_def* def, const construct_method* method, macro_object* s) {
  // Example: with parents [3, 5, 7], where 5 and 7 are numbers, kept is [3] and numbers is [5, 7].
  // The text gains markers 1 and 2, the refs become [5, 7], and one parent is left. On failure the
  // step is left unchanged.
  std::vector<uint32_t> kept, numbers;
  for (int16_t k = 0; k < s->mo_nb_parents && s->mo_parents != nullptr; ++k)
    (macro_parent_type(def, method, s, k) == TYPE_NUMBER ? numbers : kept).push_back(s->mo_parents[k]);
  if (numbers.empty()) return true;
  std::string text = s->mo_text != nullptr ? s->mo_text : "";
  for (size_t n = 1; n <= numbers.size(); ++n) text += format_reference_marker(static_cast<int>(n));
  char* block = new_block_string(text);
  auto* refs = alloc_block<uint32_t>(static_cast<uint32_t>(numbers.size()));
  if (block == nullptr || refs == nullptr) {
    GlobalFreeAndNull(&block);
    GlobalFreeAndNull(&refs);
    return false;
  }
  std::memcpy(refs, numbers.data(), numbers.size() * sizeof(uint32_t));
  GlobalFreeAndNull(&s->mo_text);
  GlobalFreeAndNull(&s->mo_text_refs);
  s->mo_text = block;
  s->mo_text_refs = refs;
  s->mo_nb_text_refs = static_cast<int16_t>(numbers.size());
  // The parents left keep their order at the head of their block.
  for (size_t k = 0; k < kept.size(); ++k) s->mo_parents[k] = kept[k];
  s->mo_nb_parents = static_cast<int16_t>(kept.size());
  if (kept.empty()) GlobalFreeAndNull(&s->mo_parents);
  return true;
}

}  // namespace

// Returns the number of characters used, or -1. The layout is read in the same order
// txt_write_macro writes it. On -1 the class may already hold what was read, and
// txt_load_used_macro frees the whole class.
int32_t read_macro_description(construct_class* macro, const char* text) {
  last_error.clear();
  failed_at = nullptr;
  const char* p = skip_white(text);
  // p is captured by reference, so each refusal records the place the reader has reached at that
  // moment.
  const auto refuse = [&p](const std::string& why) { return fail_at(p, why), -1; };
  char* password = nullptr;
  p += txt_read_password(p, &password);
  if (password != nullptr) set_macro_password(macro, password);

  // Name line: the short name follows the last comma.
  const char* eol = end_of_line(p);
  // The short name follows the last comma, so a name containing commas keeps them: "Mid, perp, MP"
  // gives the name "Mid, perp" and the short name "MP".
  if (eol - p > kMaxNameLine) eol = p + kMaxNameLine;
  const char* comma = nullptr;
  for (const char* s = p; s < eol; ++s)
    if (*s == ',') comma = s;
  std::string name(p, comma != nullptr ? comma : eol);
  std::string short_name;
  if (comma != nullptr) {
    const char* s = comma + 1;
    while (s < eol && (is_blank(*s) || *s == ',')) ++s;
    short_name.assign(s, eol);
    if (short_name.size() > kMaxShortName) short_name.resize(kMaxShortName);
  }
  // The emptiness test runs before the charset conversion.
  if (name.empty()) return refuse("macro without a name");
  name = from_file(name);
  short_name = from_file(short_name);
  p = next_line(end_of_line(p));
  char* name_block = new_block_string(name);
  if (name_block == nullptr) return fail(out_of_memory_text()), -1;
  macro->name = name_block;
  // name and english_name share one block, and txt_load_used_macro replaces both at once.
  macro->english_name = name_block;
  if (!short_name.empty() && short_name != "no name") {
    // The leading 1 byte marks a short name read from a file; short_name_text strips it when
    // writing.
    char* s = new_block_string("\x01" + short_name);
    if (s == nullptr) return fail(out_of_memory_text()), -1;
    macro->short_name = s;
  }
  p = skip_white(p);

  const int32_t icon_used = read_macro_icon(&macro->icon, p);
  if (icon_used < 0) return -1;
  p = skip_white(p + icon_used);

  // The help text's keyword line is "Help:", or another word in a file of
  // another language: any line before the first method.
  if (starts(p, "Help:") || (*p != '\0' && !starts(p, "Mth:"))) {
    p = skip_white(next_line(p));
    char* help = nullptr;
    const uint32_t used = read_quoted_string(p, &help);
    if (used > 0) {
      macro->help_text = help;
      p = skip_white(p + used);
    } else {
      GlobalFreeAndNull(&help);
    }
  }

  while (starts(p, "Mth:")) {
    p = next_line(p);
    int64_t cn = 0, on = 0, fn = 0, po = 0;
    // po is bounded by on - 1, so it always indexes a step; whether that step is final is checked
    // at the end of the method.
    if (!next_int(p, &cn, 0, kMaxMacroInitials) || !next_int(p, &on, 1, kMaxMacroSteps) ||
        !next_int(p, &fn, 1, on) || !next_int(p, &po, 0, on - 1))
      return refuse("macro method counts out of range");
    p = skip_white(next_line(p));
    if (!starts(p, "CT:")) return refuse("macro method without its initial objects");
    p = skip_white(next_line(p));

    auto* method = alloc_block<construct_method>();
    macro_def* def = new_macro_def(static_cast<int>(cn), static_cast<int>(on), static_cast<int>(fn));
    if (method == nullptr || def == nullptr) {
      GlobalFreeAndNull(&method);
      return refuse(out_of_memory_text());
    }
    method->def = def;
    method->ident = identstd;
    // The extra entry is the terminator that code_count stops at.
    method->args = alloc_block<TYPEOBJ>(static_cast<uint32_t>(cn + 1));
    def->generation = file_class;
    def->macro_def_info[1 + cn] = static_cast<int16_t>(po);
    // From here on the method belongs to the class, which frees it with
    // everything read so far when the definition is refused.
    if (method->args == nullptr || !add_construct_method(macro, method)) {
      free_macro_method(&method);
      return refuse(out_of_memory_text());
    }

    int64_t slots = 0;
    for (int i = 0; i < cn; ++i) {
      const char* c = p;
      while (!txt_is_line_end(*c) && *c != ',') ++c;
      const std::string tname(p, c);
      TYPEOBJ code = 0;
      for (type* t : type_slots)
        if (t != nullptr && t->english_name != nullptr && tname == t->english_name) {
          // A segment type is kept as the bounded straight argument code, the reverse of the
          // mapping the writer uses.
          code = t->id == TYPE_SEGMENT ? uint16_t{ARG_STRAIGHT_BOUNDED} : t->id;
          break;
        }
      // Type names must equal a type's english_name exactly; the writer writes those names.
      if (code == 0) return refuse("unknown initial type \"" + tname + "\"");
      method->args[i] = code;
      p = c;
      int64_t cs = 0;
      if (!starts(p, ", CS")) return refuse("initial object without CS");
      if (!next_int(p, &cs, 0, 16)) return refuse("bad CS count");
      def->macro_def_info[1 + i] = static_cast<int16_t>(cs);
      // Each initial object takes its CS count plus one slot. Example: with CS 0 and CS 2, slots
      // reaches 4, so step 2 (i = 2) may name parents 1 to 6.
      slots += cs + 1;
      while (*p == ',' || is_blank(*p)) ++p;
      const uint32_t used =
          read_object_style(p, code == ARG_STRAIGHT_BOUNDED ? uint16_t{TYPE_SEGMENT} : code, nullptr, &def->macro_def_styles[i], nullptr);
      // An unreadable style is refused only when something other than a line end or "DEF" follows
      // it.
      if (used == 0 && !txt_is_line_end(*p) && !starts(p, "DEF"))
        return refuse(reader_reason("an initial object's style cannot be read"));
      p += used;
      if (starts(p, "DEF")) {
        int64_t n = 0;
        if (!next_int(p, &n, 0, INT32_MAX)) return refuse("bad default object");
        // The defaults block is made on the first DEF, with cn + 1 entries. When that allocation
        // fails, the default is dropped without a refusal. The stored value is the object number
        // cast into the pointer field.
        if (method->figdata == nullptr) method->figdata = alloc_block<macro_default_entry>(static_cast<uint32_t>(cn + 1));
        if (method->figdata != nullptr)
          static_cast<macro_default_entry*>(method->figdata)[i].obj = reinterpret_cast<object*>(static_cast<uintptr_t>(n));
      }
      p = skip_white(next_line(p));
    }

    if (!starts(p, "Const:")) return refuse("macro method without its steps");
    p = skip_white(next_line(p));
    int style = static_cast<int>(cn);
    int finals = 0;
    for (int i = 0; i < on; ++i) {
      macro_object& s = def->macro_def_objects[i];
      const char* c = p;
      while (!txt_is_line_end(*c) && *c != ',' && !is_blank(*c)) ++c;
      const std::string sname(p, c);
      s.mo_class = class_by_short_name(sname);
      // A macro cannot be a step of another macro, so macro classes are refused here.
      if (s.mo_class == nullptr || is_macro_class(s.mo_class))
        return refuse("unknown step class \"" + sname + "\"");
      p = c;
      int64_t mth = 0, fin = 0, np = 0, nv = 0, packed = 0;
      // Files with a nonzero file_class carry a packed word before the parent count. Other files
      // carry a type-information word after the counts instead.
      if (!next_int(p, &mth, 0, 255) || !next_int(p, &fin, 0, 1) ||
          (file_class != 0 && !next_int(p, &packed, 0, UINT32_MAX)) || !next_int(p, &np, 0, 255) ||
          !next_int(p, &nv, 0, 1000))
        return refuse("bad step counts");
      const bool locus = s.mo_class->ctype != nullptr && s.mo_class->ctype->id == TYPE_LOCUS;
      if (class_named(s.mo_class, "Int")) mth = 0;
      // A locus step is checked against the three locus kinds instead of its class's method count.
      if (!locus && mth >= class_method_count(s.mo_class)) return refuse("step method beyond its class");
      if (locus && mth > 2) return refuse("bad locus kind");
      s.mo_method = static_cast<int16_t>(mth);
      s.mo_final = static_cast<int16_t>(fin);
      s.mo_nb_parents = static_cast<int16_t>(np);
      s.mo_nb_values = static_cast<int16_t>(nv);
      while (*p == ',' || is_blank(*p)) ++p;
      if (file_class == 0) {
        math_info w{};
        const int32_t ti = read_type_info_word(p, s.mo_class, &w);
        if (ti < 0) return refuse(reader_reason("a step's type information cannot be read"));
        p += ti;
        s.mo_side_info = w.bitsfield;
      }
      while (*p == ',' || is_blank(*p)) ++p;
      if (starts(p, "VAng:")) {
        p += 5;
        while (is_blank(*p)) ++p;
        double v = 0;
        const size_t used = txt_parse_real(p, &v);
        if (used == 0) return refuse("bad angle");
        s.mo_value = v;
        p += used;
        while (*p == ',' || is_blank(*p)) ++p;
      }
      if (np > 0) {
        if (!starts(p, "Const:")) return refuse("step without its parents");
        p += 6;
        s.mo_parents = alloc_block<uint32_t>(static_cast<uint32_t>(np));
        if (s.mo_parents == nullptr) return refuse(out_of_memory_text());
        for (int k = 0; k < np; ++k) {
          int64_t idx = 0;
          // A parent is an initial object (or one of its points) or an
          // earlier step: never the step itself or a later one.
          if (!next_int(p, &idx, 1, slots + i)) return refuse("step parent out of range");
          s.mo_parents[k] = static_cast<uint32_t>(idx);
        }
        while (*p == ',' || is_blank(*p)) ++p;
      }
      if (file_class != 0) {
        uint32_t word = static_cast<uint32_t>(packed);
        // In an "Int" step with at least two parents, the low 16 bits are packed again together
        // with the types of the first two parents. Only "Int" steps keep the word as their side
        // information; every other step gets 0.
        if (class_named(s.mo_class, "Int") && np >= 2)
          word = pack_index_pair(static_cast<uint16_t>(word & 0xFFFF), macro_parent_type(def, method, &s, 0),
                                 macro_parent_type(def, method, &s, 1));
        s.mo_side_info = class_named(s.mo_class, "Int") ? word : 0;
        unpack_object_side_info(word, nullptr, method, &s, static_cast<int16_t>(nv));
      }
      const bool text_step = class_named(s.mo_class, "Text");
      if (text_step && starts(p, "inc.elmts:")) {
        p += 10;
        std::vector<uint32_t> refs;
        for (;;) {
          while (is_blank(*p)) ++p;
          if (!txt_is_digit(*p)) break;
          int64_t idx = 0;
          // A text may reference at most 255 objects, each an initial slot or an earlier step.
          if (!next_int(p, &idx, 1, slots + i) || refs.size() >= 255) return refuse("bad text reference");
          refs.push_back(static_cast<uint32_t>(idx));
        }
        if (!refs.empty()) {
          s.mo_text_refs = alloc_block<uint32_t>(static_cast<uint32_t>(refs.size()));
          if (s.mo_text_refs == nullptr) return refuse(out_of_memory_text());
          std::memcpy(s.mo_text_refs, refs.data(), refs.size() * sizeof(uint32_t));
          s.mo_nb_text_refs = static_cast<int16_t>(refs.size());
        }
        while (*p == ',' || is_blank(*p)) ++p;
      }
      if (s.mo_final != 0) {
        // Final steps are counted as they come, so an extra final step is refused at once; too few
        // are refused after the method's last step.
        if (++finals > fn) return refuse("more final steps than announced");
        const uint16_t t = s.mo_class->ctype != nullptr ? s.mo_class->ctype->id : 0;
        // The style's read result is not checked, so an unreadable style takes up no text and
        // leaves the style slot as it was.
        const uint32_t used = read_object_style(p, t, nullptr, &def->macro_def_styles[style++], nullptr);
        p += used;
        const char* titles[2] = {"Param color:", "Param fill:"};
        uint32_t** blocks[2] = {&s.mo_color_params, &s.mo_fill_params};
        for (int b = 0; b < 2; ++b) {
          while (*p == ',' || is_blank(*p)) ++p;
          if (!starts(p, titles[b])) continue;
          p += std::strlen(titles[b]);
          uint32_t values[3] = {};
          const char* names[3] = {"red:", "green:", "blue:"};
          for (int k = 0; k < 3; ++k) {
            if (!starts(p, names[k])) continue;
            p += std::strlen(names[k]);
            int64_t v = 0;
            // Colour parameters may name any slot or step up to slots + on, not only the earlier
            // ones.
            if (!next_int(p, &v, 1, slots + on)) return refuse("bad colour parameter");
            values[k] = static_cast<uint32_t>(v);
          }
          // Three zero channels make no block, matching the writer, which leaves empty channels
          // out.
          if (values[0] != 0 || values[1] != 0 || values[2] != 0) {
            *blocks[b] = alloc_block<uint32_t>(3);
            if (*blocks[b] == nullptr) return refuse(out_of_memory_text());
            std::memcpy(*blocks[b], values, sizeof values);
          }
        }
      }
      const uint16_t stype = s.mo_class->ctype != nullptr ? s.mo_class->ctype->id : 0;
      // The value count read from VN is overridden: segments and vectors always get 2, triangles
      // and polygons one more than their parents.
      if (stype == TYPE_SEGMENT || stype == TYPE_VECTOR) s.mo_nb_values = 2;
      if (stype == TYPE_TRIANGLE || stype == TYPE_POLYGON) s.mo_nb_values = static_cast<int16_t>(np + 1);
      // The formula is the rest of the line after its first ':', converted back from the C locale.
      if (class_named(s.mo_class, "Formula")) {
        const char* f = p;
        while (!txt_is_line_end(*f) && *f != ':') ++f;
        if (*f == ':') {
          ++f;
          while (is_blank(*f)) ++f;
          std::string formula = from_file(std::string(f, end_of_line(f)));
          text_c_to_decimal_slash(formula.data());
          s.mo_formula = new_block_string(formula);
        }
      }
      p = skip_white(next_line(p));
      if (text_step && *p == '"') {
        char* t = nullptr;
        p += read_quoted_string(p, &t);
        s.mo_text = t;
        p = skip_white(p);
      }
      // Older files give text numbers as parents; they are moved into references here.
      if (text_step && file_class != 0 && !older_text_numbers_to_references(def, method, &s))
        return refuse(out_of_memory_text());
    }
    if (finals != fn) return refuse("fewer final steps than announced");
    if (def->macro_def_objects[po].mo_final == 0) return refuse("main result is not a final step");
  }
  // Reading stops at the first line that is not "Mth:", and any text from there on is left for the
  // caller.
  if (class_method_count(macro) == 0) return refuse("macro without a method");
  return static_cast<int32_t>(p - text);
}

int32_t txt_load_used_macro(const char* text, uint8_t install) {
  // The busy cursor is set at the start of the load; a new class is then read.
  KPCursor::setCursorByID(kCursorBusy);
  construct_class* cls = new_macro_class();
  if (cls == nullptr) return fail(out_of_memory_text()), -1;
  const int32_t used = read_macro_description(cls, text);
  if (used < 0) {
    free_construct_class(cls);
    return -1;
  }
  if (construct_class* same = find_class_by_name(cls->name, 0)) {
    // An identical class is already loaded, so the copy just read is freed and no duplicate is
    // registered.
    if (construct_class_equal(same, cls)) {
      free_construct_class(cls);
      return used;
    }
    // Renamed "name #n", n counting on until the name is free; the block
    // keeps the former name and the number of this load after the new one.
    const std::string former = cls->name;
    std::string fresh;
    // Example: "Mid" with "Mid #1" taken becomes "Mid #2".
    for (uint32_t n = 1;; ++n) {
      fresh = former + " #" + std::to_string(n);
      if (find_class_by_name(fresh.c_str(), 0) == nullptr || n >= kLastRenameNumber) break;
    }
    // The block is "fresh\0former\0load number", and new_block_string's zeroed memory ends it with
    // a NUL. find_macro_class_for_line reads parts 1 and 2 of it.
    std::string block = fresh;
    block.push_back('\0');
    block += former;
    block.push_back('\0');
    block += load_number_text;
    char* name_block = new_block_string(block);
    if (name_block == nullptr) {
      free_construct_class(cls);
      return fail(out_of_memory_text()), -1;
    }
    char* old = const_cast<char*>(cls->name);
    GlobalFreeAndNull(&old);
    cls->name = name_block;
    cls->english_name = name_block;
    // When the class has a code string, it is replaced by the new name.
    if (cls->code != nullptr) {
      char* code = const_cast<char*>(cls->code);
      GlobalFreeAndNull(&code);
      cls->code = new_block_string(fresh);
    }
  }
  if (!register_construct_class(cls)) {
    free_construct_class(cls);
    return fail(out_of_memory_text()), -1;
  }
  // Only when install is set does the class go into the tools menu.
  if (install) add_class_to_tools_menu(cls);
  return used;
}

// Returns 1 when a macro was loaded and 0 with last_error set otherwise. The first line, the
// header, is skipped.
int8_t txt_read_macro_text(const char* image, uint32_t len) {
  if (image == nullptr || len == 0) return fail(kernel_string_or(kRowEmptyFile, "the file is empty")), 0;
  // The reader walks the text up to its NUL: give it one after the bytes.
  const std::string copy(image, len);
  const char* text = copy.c_str();
  // The reader stops at a NUL byte: NUL bytes that only pad the end hide
  // nothing, any other text after one is not read.
  const char* const end = text + len;
  const char* const stop = text + std::strlen(text);
  const char* p = skip_white(next_line(text));
  // nul_inside_text decides whether a NUL before the end of the bytes cuts the text short.
  if (nul_inside_text(stop, end)) return fail(text_cut_reason(text, stop, end, macro_part_at(p, stop))), 0;
  if (p >= stop) return fail(kernel_string_or(kRowEmptyFile, "the file is empty")), 0;
  // The last line may end without a line end: it is a line all the same.
  // A definition that runs out of text, or fails on a last line that has
  // no line end, was cut.
  if (txt_load_used_macro(p, 1) >= 0) return 1;
  // A refusal that names no place, such as running out of memory, keeps its own reason.
  if (failed_at == nullptr) return 0;
  const bool on_last_line = std::find_if(failed_at, stop, [](char c) { return c == '\r' || c == '\n'; }) == stop;
  // When the failure lies only in white space before the end, or on a last line that ends inside
  // it, the reason is replaced by a cut-text reason. That reason names the part in which the text
  // stops.
  if (skip_white(failed_at) >= stop || (on_last_line && text_ends_inside_line(text, stop)))
    fail(text_cut_reason(text, stop, end, macro_part_at(p, stop)));
  return 0;
}

int8_t txt_read_macro_file(const char* image, uint32_t len) {
  if (image == nullptr || len == 0) return fail(kernel_string_or(kRowEmptyFile, "the file is empty")), 0;
  const std::string copy(image, len);
  const int kind = txt_detect_header(len, copy.c_str());
  // Macro files with file_class 2 are handed to the old binary importer.
  if (kind == FILE_KIND_MACRO && file_class == 2) {
    if (import_old_macro_v2(copy.c_str(), len) == 1) return 1;
    return fail(old_binary_error()), 0;
  }
  // Other kinds, or a file_class or platform beyond those handled, are refused as not a macro
  // file.
  if (kind != FILE_KIND_MACRO || file_class > 1 || file_platform > 2)
    return fail(kernel_string_or(kRowNotMacroFile, "the file is not a macro file of this edition")), 0;
  // The default attributes are reset before the text is read.
  init_default_attrs(nullptr);
  return txt_read_macro_text(image, len);
}

construct_class* find_macro_class_for_line(const char* name) {
  // A macro renamed during this same load (its load number matches) is preferred when its former
  // name equals the given name. That way an instance line in the same file finds "Mid #1" and not
  // another "Mid".
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k) {
    construct_class* c = class_list[k];
    if (!is_macro_class(c)) continue;
    const char* former = name_part(c, 1);
    const char* load = name_part(c, 2);
    if (former != nullptr && load != nullptr && std::strcmp(former, name) == 0 &&
        std::strcmp(load, load_number_text) == 0)
      return c;
  }
  return find_class_by_second_name(name);
}

// *method is set to -1, and *known tells whether any candidate class was found. Candidates are
// tried in order: the class matched for the line, then classes whose english_name equals the name,
// then, for an empty name, the two optional classes. The first candidate with a method that has
// steps and fits the parents is returned; null when none fits.
construct_class* find_macro_class_for_instance(const char* name, object** args, uint32_t count, int16_t* method,
                                               bool* known) {
  *method = -1;
  std::vector<construct_class*> candidates;
  auto consider = [&candidates](construct_class* c) {
    if (c == nullptr) return;
    for (construct_class* seen : candidates)
      if (seen == c) return;
    // Only a class with a method that rebuilds steps can be applied.
    for (int m = 0; c->methods != nullptr && c->methods[m] != nullptr; ++m)
      if (c->methods[m]->def != nullptr) {
        candidates.push_back(c);
        return;
      }
  };
  consider(find_macro_class_for_line(name));
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k)
    if (class_list[k]->name != nullptr && class_list[k]->english_name != nullptr &&
        std::strcmp(class_list[k]->english_name, name) == 0)
      consider(class_list[k]);
  // Earlier writings gave the compass and the vector sum no name at all.
  if (name[0] == '\0') {
    consider(optional_classes[0]);
    consider(optional_classes[1]);
  }
  *known = !candidates.empty();
  for (construct_class* c : candidates) {
    int16_t m = find_method_for_parents(c, args, count);
    // The expression plot's numbers follow its axes and expression.
    if (m < 0 && c == &classe_exp_num_app && count > 2) m = find_method_for_parents(c, args, 2);
    const construct_method* found = m >= 0 ? class_method(c, m) : nullptr;
    if (found != nullptr && found->def != nullptr) {
      *method = m;
      return c;
    }
  }
  return nullptr;
}
