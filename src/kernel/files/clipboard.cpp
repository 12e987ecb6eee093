/*
 * Copies the current figure's selection to the system pasteboard in several flavours, and pastes
 * object records back. A copy grows the selection by the parents and quoted objects its records
 * need, numbers those objects, and writes each one as a text record in a sizing pass and then a
 * writing pass. It then cuts the selection back and adds the drawn picture as a bitmap, the texts
 * as RTF and the tables as plain text. The file-scope `cleared` lets only the first flavour of a
 * copy clear the pasteboard. Pasting reads the records in the current text format and shifts free
 * objects by an offset that grows on each paste until it is reset.
 */
#include "kernel/files/clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/exchange/bmp_writer.h"
#include "kernel/files/object_helpers.h"
#include "kernel/files/object_reader.h"
#include "kernel/files/object_writer.h"
#include "kernel/files/text_family.h"
#include "kernel/model/classes.h"
#include "kernel/model/deletion.h"
#include "kernel/model/object_store.h"
#include "kernel/model/recompute.h"
#include "kernel/model/undo.h"
#include "kernel/render/display_device.h"
#include "kernel/render/object_colors.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/rtf_writer.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/text/text_view.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_ids.h"
#include "platform/kernel_services.h"
#include "platform/kp_pasteboard.h"

// Nonzero when the next paste starts the offset again at 5 instead of adding 5 to it.
uint8_t paste_restart = 1;
// Added to the first value of each shifted pasted object; grows by 5 on each paste.
int32_t paste_dx = 0;
int32_t paste_dy = 0;

namespace {

// Kernel string row shown when building the records runs out of memory.
constexpr int kRowCopyFailed = 337;

// Set once the clipboard was cleared by the copy in progress.
bool cleared = false;

kelvo_win_info* figure() { return KPGeoDocument::currentInfo(); }

bool is_text(const object* o) { return object_type_id(o) == TYPE_TEXT; }

// The types whose parents (and, for texts, referenced objects) go with them.
bool extends_selection(uint16_t t) { return (t >= 2 && t <= 5) || (t >= 7 && t <= 16); }

struct selection_entries {
  std::vector<object*> objects;  // the object each entry stands for
  // The same objects, for membership tests while the selection grows.
  std::unordered_set<const object*> set;
};

selection_entries entries_of(const kelvo_win_info* fig) {
  selection_entries e;
  // Each entry resolves through its tag to the object it stands for; entries that resolve to null
  // are left out, and a missing tag array counts as tag 0.
  if (!fig || !fig->selection || !fig->selection->items) return e;
  for (int i = 0; fig->selection->items[i] != nullptr; ++i) {
    object* o = resolve_text_reference(fig->selection->items[i], fig->selection->tags ? fig->selection->tags[i] : 0);
    if (!o) continue;
    e.objects.push_back(o);
    e.set.insert(o);
  }
  return e;
}

// The selection grows by what the copied objects need; answers how many
// entries were texts. The added entries are taken out again by the caller.
int extend_selection(kelvo_win_info* fig, selection_entries* e) {
  int texts = 0;
  auto add = [&](object* o) {
    if (!o || e->set.count(o)) return;
    // Added objects go after the selection's own entries; build_records cuts the list back at the
    // original count.
    objlist_add(fig->selection, o, 0);
    e->set.insert(o);
    e->objects.push_back(o);
  };
  // An indexed loop, because add appends: the parents added here are visited in turn, so the whole
  // chain of ancestors joins the selection.
  for (size_t i = 0; i < e->objects.size(); ++i) {
    object* o = e->objects[i];
    if (!extends_selection(object_type_id(o))) continue;
    if (is_text(o)) ++texts;
    // For a regular polygon built on a vertex object, that vertex's own parents are taken too.
    if (o->nbparents > 1 && o->parents && o->parents[1] && o->parents[1]->classe == &classe_point_polyreg) {
      object* vertex = o->parents[1];
      for (int k = 0; vertex->parents && k < vertex->nbparents; ++k) add(vertex->parents[k]);
    }
    for (int k = 0; o->parents && k < o->nbparents; ++k) add(o->parents[k]);
    if (is_text(o))
      for (insert_object* n = o->inserted; n; n = n->next) add(n->obj);
  }
  return texts;
}

bool all_parents_in(const object* o, const std::unordered_set<const object*>& set) {
  for (int k = 0; o->parents && k < o->nbparents; ++k)
    if (!set.count(o->parents[k])) return false;
  return true;
}

// The record of one copied object, adjusted so that it can be read back
// without what was not copied.
int32_t write_copy(const object* o, const std::unordered_set<const object*>& set,
                   const std::unordered_set<const object*>& referenced, char* dst) {
  // A classe_ptint point is judged by the parents of its first parent; any other object is judged
  // by its own parents.
  const bool incomplete = o->classe == &classe_ptint
                              ? (o->nbparents > 0 && o->parents && o->parents[0] && !all_parents_in(o->parents[0], set))
                              : !all_parents_in(o, set);
  // Only this copy is altered; the figure's object keeps its fields.
  object c = *o;
  // An object with final_no 0 is written as 1 and hidden.
  if (c.final_no == 0) {
    c.final_no = 1;
    c.settings.visible = 0;
  }
  c.macro = nullptr;
  c.bitmap = nullptr;
  const uint16_t t = object_type_id(o);
  if (t == TYPE_NUMBER && !referenced.count(o)) c.aux2 &= ~uint32_t{2 | 4};
  // An object whose parents were not all copied is written as a free point, or as a free number
  // for numbers, with no parents and one value, so the pasted records refer to nothing left
  // behind.
  if (incomplete) {
    c.aux1 = 0;
    c.nbparents = 0;
    c.nbvaleurs = 1;
    c.parents = nullptr;
    c.methode = 0;
    if (t == TYPE_NUMBER) {
      c.classe = &classe_nombre;
      c.settings.contraint = 0;
    } else {
      c.classe = &classe_point;
      c.otype = classe_point.ctype;
    }
  }
  // A button keeps its associated list only when every object in it was copied.
  if (t == TYPE_BUTTON) {
    for (objectptrlist* n = o->associated; n; n = n->next)
      if (!set.count(n->obj)) {
        c.associated = nullptr;
        break;
      }
  }
  // A regular polygon whose second parent is not a polygon vertex is written as a plain polygon.
  if (c.classe == &classe_polyreg && !(o->nbparents > 1 && o->parents && o->parents[1] &&
                                       o->parents[1]->classe == &classe_point_polyreg)) {
    c.classe = &classe_polygone;
    c.otype = classe_polygone.ctype;
  }
  // With dst null this only measures the record, as the sizing pass of build_records uses it.
  return txt_write_object(&c, dst);
}

// Numbers the objects to copy 1..n in figure order (0 for the others).
uint32_t number_copied_objects(kelvo_win_info* fig, const std::unordered_set<const object*>& set) {
  uint32_t n = 0;
  for (object* o = fig->first; o; o = o->next) {
    const uint16_t t = object_type_id(o);
    // Properties, equations, tables and classe_interset objects get num 0 and are not written even
    // when selected; num is what build_records tests to write a record.
    const bool copied = set.count(o) && t != TYPE_PROPERTY && t != TYPE_EQUATION && t != TYPE_TABLE &&
                        o->classe != &classe_interset;
    o->num = copied ? ++n : 0;
  }
  return n;
}

// Builds the records of the selection and leaves the figure as it was.
// *texts and *entries: how many entries were texts, how many were selected.
std::string build_records(kelvo_win_info* fig, int* texts, int* entries) {
  *texts = 0;
  *entries = objlist_count(fig->selection);
  // An empty selection gives no records and leaves the figure as it was.
  if (*entries <= 0) return {};
  selection_entries e = entries_of(fig);
  *texts = extend_selection(fig, &e);
  // Objects quoted by copied texts; write_copy keeps the aux2 flags of these numbers.
  std::unordered_set<const object*> referenced;
  for (const object* o : e.objects)
    if (is_text(o))
      for (insert_object* n = o->inserted; n; n = n->next) referenced.insert(n->obj);
  std::string out;
  // Two passes over the figure: the first sums the record sizes without a buffer, the second
  // writes into a string one byte longer, which is then cut to what was written.
  if (number_copied_objects(fig, e.set) > 0) {
    int32_t total = 0;
    for (object* o = fig->first; o; o = o->next)
      if (o->num) total += write_copy(o, e.set, referenced, nullptr);
    out.resize(static_cast<size_t>(total) + 1);
    int32_t at = 0;
    for (object* o = fig->first; o; o = o->next)
      if (o->num) at += write_copy(o, e.set, referenced, out.data() + at);
    out.resize(static_cast<size_t>(at));
  }
  // Ending the list at the original count drops the entries extend_selection appended.
  if (fig->selection && fig->selection->items) fig->selection->items[*entries] = nullptr;
  // The temporary 1..n numbering gives way to the figure's own.
  renumber_objects();
  return out;
}

// The pixels of the figure (its layer with the moving objects), cropped to
// the selection rectangle when one is shown.
std::vector<uint8_t> figure_picture() {
  // The moving display is preferred so that moving objects are in the picture.
  DisplayDevice* dd = moving_display ? moving_display : static_display;
  if (!dd || !dd->viewLayer) return {};
  const auto* layer = static_cast<const KPContext*>(dd->viewLayer);
  // Only rows of 32-bit pixels, at least as long as the layer is wide, are read.
  if (!layer->pixels() || layer->bytesPerRow() % 4 != 0 || layer->bytesPerRow() < layer->width() * 4) return {};
  // The layer's rows may lie further apart than it is wide (the memory of a
  // larger one, kept while a window is resized): the picture is taken from
  // rows of that length, cut to the layer.
  const int pitch = layer->bytesPerRow() / 4;
  tagRECT crop{0, 0, layer->width(), layer->height()};
  if (selection_rect_shown) {
    // The selection rectangle is in window coordinates; subtracting the port origin makes it
    // relative to the layer, and inverted edges are swapped.
    crop.left = selection_rect.left - dd->portRect.left;
    crop.right = selection_rect.right - dd->portRect.left;
    crop.top = selection_rect.top - dd->portRect.top;
    crop.bottom = selection_rect.bottom - dd->portRect.top;
    if (crop.left > crop.right) std::swap(crop.left, crop.right);
    if (crop.top > crop.bottom) std::swap(crop.top, crop.bottom);
    // The layer holds device pixels: the rectangle follows the zoom.
    if (dd->ratio > 0 && dd->ratio != 1.0) {
      // Rounding outward keeps partly covered pixels: with ratio 1.5, left 3 and right 7 become 4
      // and 11.
      crop.left = static_cast<int32_t>(std::floor(crop.left * dd->ratio));
      crop.top = static_cast<int32_t>(std::floor(crop.top * dd->ratio));
      crop.right = static_cast<int32_t>(std::ceil(crop.right * dd->ratio));
      crop.bottom = static_cast<int32_t>(std::ceil(crop.bottom * dd->ratio));
    }
    // The pitch is passed below as the width, so without this clamp a crop past the layer's width
    // would take pixels from the wider rows.
    crop.right = std::min<int32_t>(crop.right, layer->width());
  }
  return dib_to_nsimage(layer->pixels(), pitch, layer->height(), &crop, nullptr, 0, 0, 0);
}

void put_string(const std::string& bytes, const char* flavor) {
  // Empty flavours are not put, so they neither clear the pasteboard nor add an empty entry.
  if (!bytes.empty()) pasteboard_put_flavor(bytes.data(), bytes.size(), flavor);
}

bool table_with_cells(const object* o) { return object_type_id(o) == TYPE_TABLE && o->nbvaleurs > 0 && o->te; }

// The text with each reference marker replaced by the text of the object
// it quotes (a marker without one stays as it is).
std::string shown_text(const object* o) {
  const char* text = o->te->text;
  const auto length = static_cast<int32_t>(std::strlen(text));
  std::string out;
  int32_t at = 0;
  // Markers are taken in order; one without quoted text, or starting before the end of the last
  // replacement, is skipped and its characters stay. Example: "a # b" with a one-character marker
  // at 2 quoting "x" gives "a x b".
  for (const text_marker& m : list_text_markers(text, length, o->inserted)) {
    const object* quoted = m.node ? m.node->obj : nullptr;
    if (!quoted || !quoted->te || !quoted->te->text || m.at < at) continue;
    out.append(text + at, static_cast<size_t>(m.at - at));
    out += quoted->te->text;
    at = m.at + m.length;
  }
  // The text after the last replaced marker.
  out.append(text + at, static_cast<size_t>(length - at));
  return out;
}

// Objects of these classes have their first value moved by the paste offset.
bool shifted_on_paste(const object* o) {
  return o->classe == &classe_point || o->classe == &classe_ptsur || o->classe == &classe_text ||
         o->classe == &classe_nombre || o->classe == &classe_exp_num || object_type_id(o) == TYPE_TEXT;
}

}  // namespace

// Resolved objects are compared, so an entry and a tagged reference to the same object match.
bool selection_contains_item(object* item, uint16_t tag) {
  kelvo_win_info* fig = figure();
  if (!fig || !fig->selection || !fig->selection->items) return false;
  object* target = resolve_text_reference(item, tag);
  for (int i = 0; fig->selection->items[i] != nullptr; ++i)
    if (resolve_text_reference(fig->selection->items[i], fig->selection->tags ? fig->selection->tags[i] : 0) == target)
      return true;
  return false;
}

std::string clipboard_records_of_selection() {
  kelvo_win_info* fig = figure();
  if (!fig) return {};
  int texts = 0, entries = 0;
  // The counts are not needed here; build_records already restores the selection.
  return build_records(fig, &texts, &entries);
}

std::string text_selection_rtf() {
  kelvo_win_info* fig = figure();
  std::string out;
  if (!fig) return out;
  for (const object* o : entries_of(fig).objects) {
    const uint16_t t = object_type_id(o);
    // Only types from TYPE_TEXT to TYPE_EQUATION that have text become RTF, each with its quoted
    // texts in place.
    if (t < TYPE_TEXT || t > TYPE_EQUATION || !o->te || !o->te->text) continue;
    const std::string text = shown_text(o);
    out += text_to_rtf(text.data(), text.size(), o->te);
  }
  return out;
}

std::string table_selection_text() {
  kelvo_win_info* fig = figure();
  std::string out;
  if (!fig) return out;
  for (const object* o : entries_of(fig).objects) {
    if (!table_with_cells(o)) continue;
    // Sized with a null buffer, then written after the text already gathered and cut to the length
    // written.
    const int32_t n = txt_write_table_text(o, nullptr);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    out.resize(at + static_cast<size_t>(txt_write_table_text(o, out.data() + at)));
  }
  return out;
}

int32_t pasteboard_put_flavor(const void* bytes, size_t length, const char* flavor) {
  // Only the first put of a copy clears the pasteboard, so later flavours join it; a failed clear
  // leaves cleared false, and the next put tries again.
  if (!cleared) {
    const int32_t status = kp_pasteboard_clear();
    if (status != kPasteboardOk) return status;
    cleared = true;
  }
  return kp_pasteboard_put(flavor, bytes, length);
}

int32_t pasteboard_read_flavor(std::string* out, bool rtf) {
  out->clear();
  // rtf picks the RTF flavour, otherwise the program's own records.
  return kp_pasteboard_copy(rtf ? kFlavorRtf : kFlavorKelvo, out);
}

void copy_to_clipboard() {
  // Each new copy must clear the pasteboard again.
  cleared = false;
  kelvo_win_info* fig = figure();
  const int entries = fig ? objlist_count(fig->selection) : 0;
  // After copying a selection, the next paste starts again at offset 5.
  paste_restart = entries > 0 ? 1 : 0;
  int texts = 0;
  if (entries > 0) {
    int counted = 0;
    // When memory runs out, the selection is cut back and renumbered as build_records would have
    // done, and a message is shown.
    try {
      const std::string records = build_records(fig, &texts, &counted);
      put_string(records, kFlavorKelvo);
    } catch (const std::bad_alloc&) {
      // The other flavours are still put.
      if (fig->selection && fig->selection->items) fig->selection->items[entries] = nullptr;
      renumber_objects();
      message_box_simple(kernel_string(kRowCopyFailed));
    }
  }
  // Without a figure, no other flavour is put.
  if (!fig) return;
  const std::vector<uint8_t> picture = figure_picture();
  if (!picture.empty()) pasteboard_put_flavor(picture.data(), picture.size(), kFlavorBmp);
  // RTF is put only when the text count from build_records equals the number of selected entries;
  // after a failed build the count is 0.
  if (texts == entries) put_string(text_selection_rtf(), kFlavorRtf);
  put_string(table_selection_text(), kFlavorText);
}

bool paste_rtf_into_text_editor(void (*insert_rtf)(const char* data, size_t length)) {
  std::string rtf;
  if (pasteboard_read_flavor(&rtf, true) != kPasteboardOk || rtf.empty() || !insert_rtf) return false;
  insert_rtf(rtf.data(), rtf.size());
  return true;
}

void cut_selection_command() {
  kelvo_win_info* fig = figure();
  if (fig && objlist_count(fig->selection) > 0) {
    // The undo state is saved before the copy and the deletion, so the cut can be undone.
    save_undo_state(0);
    set_document_dirty();
  }
  copy_to_clipboard();
  // Checked again after the copy, which has cut the selection back to its own entries.
  if (fig && objlist_count(fig->selection) > 0) delete_objects(nullptr);
}

void paste_object_records(const char* data, size_t length) {
  kelvo_win_info* fig = figure();
  if (!fig || !data) return;
  // The records are the program's current text format, whatever file was
  // examined last; that file's kind stays as it was found.
  const uint8_t saved_class = file_class, saved_platform = file_platform, saved_mac = file_mac_header;
  const double saved_version = file_version;
  file_class = 0;
  file_platform = 0;
  file_version = 1.0;
  file_mac_header = 1;
  // The figure's table is set aside so that a table among the records can be told apart from it.
  object* table_before = fig->table_object;
  fig->table_object = nullptr;
  save_undo_state(0);
  for (object* o = fig->first; o; o = o->next) o->num = 0;
  // The objects read are taken to follow this one; it is null when the figure was empty.
  object* before_paste = last_object();

  // A NUL-terminated copy bounds every scan of the reader.
  const std::string text(data, length);
  const char* p = text.c_str();
  const char* end = p + text.size();
  begin_record_numbers();
  while (p < end && *p != '\0') {
    object* o = nullptr;
    const int32_t used = read_object_record(&o, p);
    // A record that reads nothing or fails ends the paste; the objects already read stay.
    if (used <= 0) break;
    p += used;
    while (p < end && (*p == '\r' || *p == '\n' || *p == ' ')) ++p;
    if (!o) continue;
    o->state &= ~OBJ_NEW;
    set_document_dirty();
    // Free points, numbers and texts move by the paste offset and are recomputed from their new
    // value.
    if (shifted_on_paste(o) && o->valeurs && o->nbvaleurs > 0) {
      o->valeurs[0].h += paste_dx;
      o->valeurs[0].v += paste_dy;
      recompute_object(o);
    }
    // The last table read becomes the figure's table.
    if (object_type_id(o) == TYPE_TABLE) fig->table_object = o;
  }
  resolve_record_numbers();
  // A record gives its object's values as they were in the copied figure;
  // what the pasted objects show follows from their pasted parents (an
  // intersection point, say, from the lines it was read after), so they
  // are computed again in list order.
  for (object* o = before_paste ? before_paste->next : fig->first; o; o = o->next) recompute_object(o);
  if (table_before) {
    // A figure keeps one table: its own.
    if (fig->table_object && fig->table_object != table_before) delete_object_quietly(fig->table_object);
    fig->table_object = table_before;
  }
  renumber_objects();
  // The examined file's kind is restored after reading.
  file_class = saved_class;
  file_platform = saved_platform;
  file_version = saved_version;
  file_mac_header = saved_mac;
}

void reset_paste_offset() {
  paste_restart = 1;
  paste_dx = paste_dy = 0;
}

void paste_from_clipboard() {
  if (paste_restart) {
    // The first paste after a reset or a copy moves by 5,5, each later one by 5 more (10,10, then
    // 15,15); the offset grows even when nothing is read.
    paste_dx = paste_dy = 5;
    paste_restart = 0;
  } else {
    paste_dx += 5;
    paste_dy += 5;
  }
  std::string data;
  const bool read = pasteboard_read_flavor(&data, false) == kPasteboardOk && !data.empty();
  if (read && figure()) paste_object_records(data.data(), data.size());
  // The view is refreshed whether or not anything was pasted.
  refresh_figure_description(current_figure_view);
  invalidate_current_figure_window();
}

std::vector<uint8_t> dib_to_nsimage(const void* bits, int width, int height, const tagRECT* crop,
                                    const uint32_t* palette, uint32_t key_color, uint32_t replacement, int stamp) {
  // Builds a 32-bit BMP file image from 8-bit palette indices when a palette is given, else from
  // 32-bit pixels, in rows of `width` pixels.
  if (!bits || width <= 0 || height <= 0) return {};
  int32_t left = 0, top = 0, right = width, bottom = height;
  if (crop) {
    // The crop is clipped to the image; an empty result returns nothing.
    left = std::max<int32_t>(crop->left, 0);
    top = std::max<int32_t>(crop->top, 0);
    right = std::min<int32_t>(crop->right, width);
    bottom = std::min<int32_t>(crop->bottom, height);
  }
  if (right <= left || bottom <= top) return {};
  const uint32_t w = static_cast<uint32_t>(right - left);
  const uint32_t h = static_cast<uint32_t>(bottom - top);
  // Images of more than 2^28 pixels are refused.
  if (uint64_t{w} * h > (uint64_t{1} << 28)) return {};
  bmp_info info;
  if (!make_bmp_info_header(static_cast<int32_t>(w), static_cast<int32_t>(h), 1, 32, &info)) return {};
  info.header.biXPelsPerMeter = 54;
  info.header.biYPelsPerMeter = 54;
  // The header takes the first 54 bytes; the pixels are written after it.
  std::vector<uint8_t> out = bmp_file_bytes(info, nullptr);
  auto put32 = [&out](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };

  // Tool icons get their marks on a copy of their pixels; only icons of at
  // most 32 x 32 pixels have the places the marks are made at.
  std::vector<uint8_t> icon;
  const auto* indices = static_cast<const uint8_t*>(bits);
  if (palette && (stamp == 1 || stamp == 2) && width <= 32 && height <= 32) {
    icon.assign(indices, indices + static_cast<size_t>(width) * height);
    static const std::vector<int> k16[2] = {{237, 238, 239, 254}, {222, 238, 239, 254}};
    static const std::vector<int> k32[2] = {{955, 956, 957, 958, 959, 988, 989, 990, 1021},
                                            {892, 924, 925, 956, 957, 958, 988, 989, 1020}};
    // The 16-pixel table is used only at width 16, and any other width takes the 32-pixel one;
    // places past the icon's size are skipped.
    for (int i : (width == 16 ? k16 : k32)[stamp - 1])
      if (i < static_cast<int>(icon.size())) icon[static_cast<size_t>(i)] = 254;
    indices = icon.data();
  }
  size_t at = 54;
  // BMP rows run bottom-up, so the last cropped row is written first: with height 4 and no crop,
  // row 3 comes first and row 0 last.
  for (int32_t row = bottom - 1; row >= top; --row) {
    for (int32_t x = left; x < right; ++x) {
      const size_t index = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x);
      uint32_t color;
      if (palette) {
        color = palette[indices[index]];
        // In palette mode the key colour is swapped for the replacement.
        if (color == key_color) color = replacement;
      } else {
        // Direct pixels have their top byte cleared.
        color = static_cast<const uint32_t*>(bits)[index] & 0x00FFFFFF;
      }
      put32(at, color);
      at += 4;
    }
  }
  return out;
}
