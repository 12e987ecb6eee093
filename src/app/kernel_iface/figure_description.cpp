#include "app/kernel_iface/figure_description.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "kernel/files/text_convert.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/model/label_text.h"
#include "kernel/model/memory.h"
#include "kernel/text/text_record.h"
#include "platform/mac_roman.h"
#include "platform/rtf_reader.h"

namespace {

const char* name_of(const object* o) { return o && o->te && o->te->text && o->te->text[0] ? o->te->text : nullptr; }

// The characters of o's text, one for each byte of it, as its rich text
// holds them: a character Mac Roman lacks is '?' among the bytes, one the
// figure file's code page lacks is the stand-in the file gave back ('_'
// for the signs less or greater than or equal), and only the rich text
// knows it. Empty when there is no rich text or it does not match the bytes
// character for character.
std::u32string rich_characters(const object* o) {
  if (!o || !o->te || !o->te->text || !o->te->rtf_data || o->te->rtf_is_rtfd) return {};
  const std::u16string plain =
      read_rtf(o->te->rtf_data, strnlen(o->te->rtf_data, GlobalSize(o->te->rtf_data))).plain();
  std::u32string chars;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    char32_t c = plain[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < plain.size() && plain[i + 1] >= 0xDC00 && plain[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (plain[++i] - 0xDC00);
    chars += c;
  }
  const char* bytes = o->te->text;
  if (chars.size() != std::strlen(bytes)) return {};
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const unsigned char mapped = unicode_to_mac_roman(chars[i]);
    if (mapped != b && !(b == '?' && mapped == 0) && !(mapped != 0 && file_text_round_trip(mapped) == b)) return {};
  }
  return chars;
}

// How a text is written: in the kernel's Mac Roman bytes, or as the user
// reads it, in UTF-8 (the unit signs shown as such, the characters only
// the rich text knows kept).
struct writing {
  bool utf8 = false;
  // A kernel text of the program's own (a kind, a construction's name).
  std::string own(const char* text) const {
    if (!text) return {};
    return utf8 ? unit_text_to_utf8(text) : std::string(text);
  }
  // Bytes [from, to) of o's text.
  void object_bytes(std::string& out, const object* o, const std::u32string& rich, std::size_t from,
                    std::size_t to) const {
    const char* bytes = o->te->text;
    for (std::size_t i = from; i < to; ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (!utf8) {
        out += static_cast<char>(b);
        continue;
      }
      // Where the byte reads otherwise than the rich text's character, it
      // stands in for that character: '?' for one Mac Roman lacks, the
      // file's stand-in, or a sign typed as 0xB2 or 0xB3 into a label read
      // from a file, where those bytes read as raised digits.
      const char32_t read_as = record_text_code_point(b, o->te->text_kind);
      append_utf8(out, i < rich.size() && rich[i] != read_as ? rich[i] : read_as);
    }
  }
  // o's name; empty for none.
  std::string name(const object* o) const {
    const char* n = name_of(o);
    if (!n) return {};
    if (!utf8) return n;
    std::string out;
    object_bytes(out, o, rich_characters(o), 0, std::strlen(n));
    return out;
  }
};

bool is_text(const object* o) { return o && o->otype == &type_text; }
bool is_number(const object* o) { return o && o->otype == &type_number; }
bool is_intermediate(const object* o) { return o->final_no == 0 && o->macro; }

const char* class_name(const construct_class* cls) {
  if (!cls) return nullptr;
  if (cls->name && cls->name[0]) return cls->name;
  return cls->english_name;
}

// Whether every reference of the text is o, or (for an equation or
// coordinates) another such object on the same parent.
bool text_shows_only_object(const object* text, const object* o) {
  if (!text) return true;
  for (const insert_object* r = text->inserted; r; r = r->next) {
    if (r->obj == o) continue;
    if (o->classe == &classe_equation && r->obj && r->obj->classe == &classe_equation && r->obj->nbparents > 0 &&
        o->nbparents > 0 && r->obj->parents[0] == o->parents[0])
      continue;
    return false;
  }
  return true;
}

// The number a text shows alone, or null.
const object* find_construct_component(const object* text) {
  if (!is_text(text) || !text->inserted) return nullptr;
  for (const insert_object* r = text->inserted; r; r = r->next)
    if (is_number(r->obj)) return text_shows_only_object(text, r->obj) ? r->obj : nullptr;
  return nullptr;
}

bool class_named_in_description(const construct_class* cls) {
  static const char* const kNamed[] = {"PReg", "Pt/",   "IntSet", "Int",   "PolReg",  "Mid",   "PBiss",   "Par",
                                       "Perp", "Biss",  "Transf", "Tran",  "Refl",    "Sym",   "Rot",     "Dil",
                                       "Inv",  "Lgth",  "Area",   "Slo",   "AngVal",  "Eq/Co", "Col?",    "Par?",
                                       "Perp?", "Equi?", "IsOn?", "Formula", "Exp_num_App", "Exp_num"};
  if (!cls || !cls->short_name) return false;
  for (const char* n : kNamed)
    if (std::strcmp(n, cls->short_name) == 0) return true;
  return false;
}

// The type's name after its first blank when something follows it, one
// leading byte 1 skipped.
std::string type_name_tail(const char* name) {
  if (!name) return {};
  if (*name == 1) ++name;
  const char* blank = std::strchr(name, ' ');
  if (blank && blank[1]) return blank + 1;
  return name;
}

void bound(std::string& text, bool utf8 = false) {
  if (text.size() > kDescriptionTextLimit) {
    std::size_t cut = kDescriptionTextLimit - 3;
    // A character written in several bytes goes whole.
    while (utf8 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
}

void blank_controls(std::string& text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
}

// Every macro whose password is `password` (and, with `also_without`, every
// macro without one) counts as unlocked.
void unlock_macros_with(const char* password, bool also_without) {
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k) {
    construct_class* cls = class_list[k];
    if (!is_macro_class(cls)) continue;
    const char* own = macro_password(cls);
    if ((own == nullptr && also_without) || (own != nullptr && password != nullptr && std::strcmp(own, password) == 0))
      set_macro_password_state(cls, 2);
  }
}

bool ask(const char* password) { return validate_macro_password != nullptr && validate_macro_password(password); }

// Asks a protected macro's password when it was never asked: given, every
// macro with that password is unlocked; refused, this one stays locked.
void ask_macro_password_once(construct_class* cls) {
  const char* password = macro_password(cls);
  if (password == nullptr || macro_password_state(cls) != 0) return;
  if (ask(password)) {
    set_macro_password_state(cls, 2);
    unlock_macros_with(password, false);
  } else {
    set_macro_password_state(cls, 1);
  }
}

using reference_index = std::unordered_map<const object*, std::vector<const object*>>;

// The texts referencing each object, built once per walk.
reference_index text_references(const kelvo_win_info* fig) {
  reference_index index;
  for (const object* t = fig ? fig->first : nullptr; t; t = t->next)
    if (is_text(t))
      for (const insert_object* r = t->inserted; r; r = r->next)
        if (r->obj) {
          auto& texts = index[r->obj];
          if (texts.empty() || texts.back() != t) texts.push_back(t);
        }
  return index;
}

bool lists_object(const object* o, const description_state* s, const reference_index& refs) {
  if (!o) return false;
  if (o->classe == &classe_interset) return false;
  if (o->macro && o->final_no == 0 && is_optional_class(o->macro->im_class)) return false;
  if (o->state & OBJ_UNDEFINED) return false;
  if (is_number(o)) {
    // A number that only texts showing just it quote is shown by them.
    auto it = refs.find(o);
    if (it != refs.end()) {
      bool only = true;
      for (const object* t : it->second)
        if (!text_shows_only_object(t, o)) only = false;
      if (only) return false;
    }
  }
  const bool show_hidden = s && s->show_hidden;
  const bool show_interim = s && s->show_interim;
  // A protected macro applied after the list began to show intermediate
  // objects: its password is asked when its objects would be listed.
  if (show_interim && is_intermediate(o) && o->macro->im_class) ask_macro_password_once(o->macro->im_class);
  if (o->state & OBJ_NEW) return false;
  if (!is_intermediate(o)) return o->settings.visible || show_hidden;
  if (!show_interim) return false;
  const construct_class* cls = o->macro->im_class;
  return !macro_password(cls) || macro_password_state(cls) == 2;
}

}  // namespace


bool toggle_intermediate_objects(kelvo_win_info* fig, description_state* s) {
  if (s == nullptr) return false;
  if (!s->show_interim && fig != nullptr) {
    if (fig->password != nullptr && !fig->password_given) {
      if (!ask(fig->password)) return false;
      fig->password_given = 1;
    }
    if (fig->password != nullptr) unlock_macros_with(fig->password, true);
    for (const object* o = fig->first; o != nullptr; o = o->next) {
      if (!is_intermediate(o) || o->macro->im_class == nullptr) continue;
      construct_class* cls = o->macro->im_class;
      const char* password = macro_password(cls);
      if (password == nullptr || macro_password_state(cls) != 0) continue;
      if (!ask(password)) {
        set_macro_password_state(cls, 1);
        return false;
      }
      set_macro_password_state(cls, 2);
      unlock_macros_with(password, false);
    }
  }
  s->show_interim = !s->show_interim;
  return true;
}

bool description_lists_object(const object* o, const description_state* s) {
  reference_index refs;
  if (is_number(o)) {
    // Find the figure through the list the object sits in.
    const object* first = o;
    while (first->prev) first = first->prev;
    for (const object* t = first; t; t = t->next)
      if (is_text(t))
        for (const insert_object* r = t->inserted; r; r = r->next)
          if (r->obj == o) {
            refs[o].push_back(t);
            break;
          }
  }
  return lists_object(o, s, refs);
}

std::string describe_object(const object* o, const description_state* s) {
  std::string text;
  if (!o) return text;
  const bool intersection_point = o->classe == &classe_ptint;
  const type* t = intersection_point ? &type_interset : o->otype;
  text = type_name_tail(t ? t->name : nullptr);
  if (text.empty()) return text;
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  const char* construction = nullptr;
  if (o->macro && o->macro->im_class && !(s && s->show_interim && !is_optional_class(o->macro->im_class))) {
    construction = class_name(o->macro->im_class);
  } else if (intersection_point) {
    construction = class_name(&classe_interset);
  } else if (const object* number = find_construct_component(o)) {
    construction = class_name(number->classe);
  } else if (class_named_in_description(o->classe)) {
    construction = class_name(o->classe);
  }
  if (construction && construction[0]) {
    text += " (";
    text += construction;
    text += ')';
  }
  bound(text);
  return text;
}

namespace {

// A text as it reads: each reference marker replaced by the name of the
// object it quotes (nothing for one without a name).
std::string shown_text(const object* o, const writing& w) {
  std::string text;
  if (!o || !o->te || !o->te->text) return text;
  const std::u32string rich = w.utf8 ? rich_characters(o) : std::u32string();
  const char* start = o->te->text;
  const std::size_t length = std::strlen(start);
  if (!is_text(o) || !o->inserted) {
    w.object_bytes(text, o, rich, 0, length);
    return text;
  }
  for (const char* p = start; *p;) {
    uint16_t len = 0;
    if (const insert_object* r = find_text_reference_at(p, o->inserted, &len); r && len > 0) {
      text += w.name(r->obj);
      p += len;
    } else {
      const auto at = static_cast<std::size_t>(p - start);
      w.object_bytes(text, o, rich, at, at + 1);
      ++p;
    }
    if (text.size() > kDescriptionTextLimit) break;
  }
  return text;
}

description_line object_name_line(const object* o, const description_state* s, const writing& w) {
  description_line line;
  if (!o) return line;
  if (o->te && o->te->text) line.object_text = shown_text(o, w);
  line.type_text = w.own(describe_object(o, s).c_str());
  const object* source = o;
  if (o->classe == &classe_locus) {
    line.type_text += ": ";
    const std::string a = o->nbparents > 0 ? w.name(o->parents[0]) : std::string();
    const std::string b = o->nbparents > 1 ? w.name(o->parents[1]) : std::string();
    line.type_text += a.empty() ? "_" : a;
    line.type_text += ", ";
    line.type_text += b.empty() ? "_" : b;
  } else {
    if (o->classe == &classe_ptint && o->nbparents > 0 && o->parents[0]) {
      source = o->parents[0];
    } else if (const object* number = find_construct_component(o)) {
      source = number;
    }
    if (source->nbparents > 0) {
      line.type_text += ": ";
      for (int i = 0; i < source->nbparents && line.type_text.size() <= kDescriptionTextLimit; ++i) {
        // A text among the parents is named by what it shows: its
        // references' markers are not for the reader.
        const object* parent = source->parents[i];
        std::string name = is_text(parent) && parent->inserted ? shown_text(parent, w) : std::string();
        if (name.empty()) name = w.name(parent);
        line.type_text += name.empty() ? "_" : name;
        line.type_text += ", ";
      }
      if (!line.type_text.empty() && line.type_text.back() == ' ') line.type_text.pop_back();
      if (!line.type_text.empty() && line.type_text.back() == ',') line.type_text.pop_back();
    }
  }
  if (source->classe == &classe_aire || source->classe == &classe_equation) {
    // The texts of areas and equations are the program's own.
    const std::string bytes = o->te && o->te->text ? shown_text(o, writing{}) : std::string();
    if (const char* expanded = expand_label_controls(bytes.c_str(), 0)) line.object_text = w.own(expanded);
  }
  blank_controls(line.object_text);
  blank_controls(line.type_text);
  bound(line.object_text, w.utf8);
  bound(line.type_text, w.utf8);
  return line;
}

}  // namespace



description_line describe_object_name(const object* o, const description_state* s) {
  return object_name_line(o, s, writing{});
}

description_line describe_object_name_as_read(const object* o, const description_state* s) {
  return object_name_line(o, s, writing{true});
}

std::string shown_text_as_read(const object* o) { return shown_text(o, writing{true}); }

std::string text_bytes_as_read(const object* o, std::size_t from, std::size_t to) {
  std::string out;
  if (!o || !o->te || !o->te->text) return out;
  const std::size_t length = std::strlen(o->te->text);
  writing{true}.object_bytes(out, o, rich_characters(o), std::min(from, length), std::min(to, length));
  return out;
}

bool is_parent_in_description(const object* sel, const object* o) {
  if (!sel || !o) return false;
  if ((sel->classe == &classe_milieu || sel->classe == &classe_mediatrice) && sel->nbparents > 0 && sel->parents[0]) {
    const object* poly = sel->parents[0];
    if (poly->otype == &type_triangle || poly->otype == &type_polygon || poly->otype == &type_regular_polygon) {
      const int n = poly->nbparents;
      if (n <= 0) return false;
      const int i = sel->math.side.index;
      return poly->parents[i % n] == o || poly->parents[(i + 1) % n] == o;
    }
  }
  for (int i = 0; i < sel->nbparents; ++i)
    if (sel->parents[i] == o) return true;
  if (is_text(sel))
    for (const insert_object* r = sel->inserted; r; r = r->next)
      if (r->obj == o) return true;
  return false;
}

std::vector<object*> description_objects(const kelvo_win_info* fig, const description_state* s) {
  std::vector<object*> rows;
  if (!fig) return rows;
  const reference_index refs = text_references(fig);
  for (object* o = fig->first; o; o = o->next)
    if (lists_object(o, s, refs)) rows.push_back(o);
  return rows;
}

std::string description_plain_text(const kelvo_win_info* fig, const description_state* s) {
  std::string out;
  for (const object* o : description_objects(fig, s)) {
    const description_line line = describe_object_name_as_read(o, s);
    out += line.object_text;
    out += '\t';
    out += line.type_text;
    out += "\r\n";
  }
  return out;
}

uint32_t description_line_color(const object* o) {
  if (o && is_intermediate(o)) return kDescriptionLime;
  if (o && !o->settings.visible) return kDescriptionLightGray;
  return kDescriptionBlack;
}
