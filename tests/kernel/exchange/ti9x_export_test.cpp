// A figure exported as a TI-89/92 figure variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <string>
#include <vector>

#include "../files/file_fixture.h"
#include "app/kernel_iface/figure_description.h"
#include "kernel/exchange/ti9x_export.h"
#include "kernel/exchange/ti9x_file.h"
#include "kernel/exchange/ti9x_import.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/macro_text.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_services.h"
#include "kernel/render/fonts.h"
#include "kernel/text/text_record.h"
#include "kernel/text/labels.h"
#include "kernel/tools/tool_state.h"
#include "kernel/exchange/ti_probe.h"
#include "kernel/files/file_services.h"
#include "kernel/model/deletion.h"
#include "kernel/model/object_store.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/model/undo.h"
#include "kernel/model/units.h"

namespace {

class Ti9xExport : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    saved_ppu_ = pixels_per_unit;
    pixels_per_unit = 38;
    // Macros are loaded from texts of this edition, whatever file came last.
    file_class = 0;
    file_platform = 0;
    std::snprintf(file_title_buffer, sizeof file_title_buffer, "%s", "circle.figure");
  }
  void TearDown() override {
    std::vector<construct_class*> macros;
    for (int i = 0; i < class_list_count(); ++i)
      if (is_macro_class(class_list[i])) macros.push_back(class_list[i]);
    for (construct_class* c : macros) {
      remove_class_from_list(c);
      free_construct_class(c);
    }
    pixels_per_unit = saved_ppu_;
    FileTest::TearDown();
  }

  // The variable data of the exported file.
  std::vector<uint8_t> body(int code = 6) {
    EXPECT_EQ(ti9x_export_figure(code), 1);
    if (file_buffer == nullptr || file_buffer_len < kTi9xOverhead) return {};
    const auto* b = reinterpret_cast<const uint8_t*>(file_buffer);
    return {b + kTi9xDataOffset, b + file_buffer_len - 2};
  }

  static int16_t be16_at(const std::vector<uint8_t>& b, size_t at) {
    int16_t v = 0;
    read_be16(b.data() + at, &v);
    return v;
  }

  double saved_ppu_ = 38;
};

TEST_F(Ti9xExport, ABodyWithoutMacrosStartsWithTheSettingsWordAndTheOrigin) {
  object* origin = KPGeoDocument::currentInfo()->first;
  origin->valeurs[0].h = 100;
  origin->valeurs[0].v = 200;
  build_small_figure();
  const uint32_t size = ti9x_body_size();
  const std::vector<uint8_t> b = body();
  ASSERT_GE(b.size(), 8u);
  EXPECT_EQ(size, b.size());  // the size pass is the write pass
  EXPECT_EQ(b[0], 0x18);
  EXPECT_EQ(b[1], 0x73);
  EXPECT_EQ(be16_at(b, 2), 0);
  EXPECT_EQ(be16_at(b, 4), 76);   // 100 * 29 / 38
  EXPECT_EQ(be16_at(b, 6), 153);  // 200 * 29 / 38, rounded
  EXPECT_EQ(b.back(), kTi9xFigureEnd);
  // The container: the TI-92 Plus signature, the name from the file name.
  EXPECT_EQ(std::string(file_buffer, 8), "**TI92P*");
  EXPECT_EQ(std::string(file_buffer + 64), "circle");
  char name[9];
  EXPECT_EQ(ti9x_check_signature(file_buffer, file_buffer_len, name), 86);
}

TEST_F(Ti9xExport, WithoutAGridNumbersAboveTwoMoveUpByOne) {
  build_small_figure();  // points 3, 4, 5, then segment 6 on 3 and 4
  const std::vector<uint8_t> b = body();
  // The segment's record: its code, its side word, its parent count, its
  // value count, its style record, then its parents as the calculator
  // numbers them.
  const std::string se("SE\0", 3);
  const auto at = std::search(b.begin(), b.end(), se.begin(), se.end());
  ASSERT_NE(at, b.end());
  const size_t k = static_cast<size_t>(at - b.begin()) + 3;
  EXPECT_EQ(be16_at(b, k + 4), 2);      // parents
  EXPECT_EQ(be16_at(b, k + 6), 0);      // a segment writes no values
  EXPECT_EQ(be16_at(b, k + 11), 4);     // point 3
  EXPECT_EQ(be16_at(b, k + 13), 5);     // point 4
}

TEST_F(Ti9xExport, NumbersWriteTheirDecimalsAndUnitInTheStyleRecord) {
  object* o = shown_point(0, 0);
  o->settings.nbre_decimales = 2;
  o->settings.unite = 1 << 5;
  uint8_t style[3];
  ti9x_style_record(o, style);
  EXPECT_EQ(style[0], 0);  // a point has no decimals
  object* a = shown_point(0, 0);
  object* b = shown_point(50, 0);
  object* seg = make2(&classe_segment, 0, a, b);
  object* length = make(&classe_length, 0, {{seg, 0}});
  ASSERT_NE(length, nullptr);
  length->settings.nbre_decimales = 2;
  length->settings.unite = 1 << 5;
  length->settings.visible = 1;
  length->settings.thickness = 0;
  length->settings.contraint = 0;
  ti9x_style_record(length, style);
  EXPECT_EQ(style[0], 2);
  EXPECT_EQ(style[1], 1);
  EXPECT_EQ(style[2] & 1, 1);
  length->settings.nbre_decimales = 0x82;
  length->settings.contraint = 1;
  ti9x_style_record(length, style);
  EXPECT_EQ(style[0], 0xFE);
  EXPECT_EQ(style[1], 0x81);
}

TEST_F(Ti9xExport, LeftOutObjectsComeBackAndTheFigureIsAsBefore) {
  build_small_figure();
  // A class without a calculator code cannot go.
  object* lost = make2(&classe_segment, 0, a_, c_);
  ASSERT_NE(lost, nullptr);
  const char* saved_code = classe_segment.code;
  const uint32_t before = KPGeoDocument::currentInfo()->nbobj;
  const kelvo_win_info* undo_copy = KPGeoDocument::currentInfo()->undo;
  ASSERT_NE(undo_copy, nullptr);
  const uint32_t undo_objects = undo_copy->nbobj;
  files_seen().answer = 0;  // yes
  KPGeoDocument::_undo_dirty(KPGeoDocument::currentInfo());
  classe_segment.code = nullptr;
  // Its line: its kind, then the objects it is built on, as the figure's
  // description names them (unnamed points as "_").
  const std::string line = describe_object(lost, nullptr) + ": _, _";
  EXPECT_EQ(ti9x_export_figure(8), 1);
  classe_segment.code = saved_code;
  ASSERT_EQ(files_seen().messages.size(), 1u) << file_buffer_len;
  // The question names the objects left out.
  EXPECT_NE(files_seen().messages[0].find("\n" + line + "\n"), std::string::npos) << files_seen().messages[0];
  EXPECT_EQ(KPGeoDocument::currentInfo()->nbobj, before);
  EXPECT_EQ(objlist_count(KPGeoDocument::currentInfo()->selection), 0);
  // The undo copy is the user's, as before the export, and a clean figure
  // stays clean.
  EXPECT_EQ(KPGeoDocument::currentInfo()->undo, undo_copy);
  EXPECT_EQ(undo_copy->nbobj, undo_objects);
  EXPECT_EQ(KPGeoDocument::currentInfo()->wflags & kFigureChanged, 0);
  EXPECT_EQ(std::string(file_buffer, 8), "**TI92P*");
  EXPECT_EQ(static_cast<uint8_t>(file_buffer[8]), 8);
  // Declining builds nothing and removes nothing.
  free_file_image();
  files_seen().answer = 1;  // no
  classe_segment.code = nullptr;
  EXPECT_EQ(ti9x_export_figure(7), 0);
  classe_segment.code = saved_code;
  EXPECT_EQ(file_buffer, nullptr);
  EXPECT_EQ(KPGeoDocument::currentInfo()->nbobj, before);
}

// Everything the file goes without is named: what it cannot hold (a sticky
// conic, which once stayed in the figure and was written without a code,
// the point on it, a button, an expression), then, apart, the objects whose
// texts lose their format. A text already in the calculator's format is
// not named, and a labelled point comes back with its label where it was.
TEST_F(Ti9xExport, TheQuestionNamesWhatIsLeftOutThenWhatLosesItsFormat) {
  a_ = shown_point(10, 20);
  b_ = shown_point(110, 60);
  c_ = shown_point(40, 140);
  make2(&classe_segment, 0, a_, b_);
  object* conic = make(&classe_conic, 0,
                       {{a_, 0}, {b_, 0}, {c_, 0}, {shown_point(150, 20), 0}, {shown_point(90, 200), 0}});
  ASSERT_NE(conic, nullptr);
  conic->settings.sticky = 1;
  object* on_conic = make(&classe_ptsur, 0, {{conic, 0}}, 150, 20);
  ASSERT_NE(on_conic, nullptr);
  variable_nb_values = 1;
  object* button = make(&classe_button, 0, {{a_, 0}}, 30, 40);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(set_text_record_text(button->te, "Go"));
  object* expression = make(&classe_exp_num, 0, {}, 60, 80);
  ASSERT_NE(expression, nullptr);
  object* plain = make(&classe_text, 0, {});
  ASSERT_TRUE(set_text_record_text(plain->te, "Plain"));
  object* calculator = make(&classe_text, 0, {});
  ASSERT_TRUE(set_text_record_text(calculator->te, "Small"));
  calculator->te->format.font_id = font_id_by_name_or_create("Arial", ti9x_text_size());
  calculator->te->format.size = ti9x_text_size();
  calculator->te->format.color = 0;
  calculator->te->format.style = 0;
  ASSERT_TRUE(init_object_text_records(a_));
  ASSERT_TRUE(set_text_record_text(a_->te, "A"));
  a_->te->pos = {a_->te->pos.x + 17, a_->te->pos.y - 9};
  restore_label_place(a_);
  const te_point label = a_->te->pos;
  renumber_objects();

  files_seen().messages.clear();
  files_seen().answer = 0;  // yes
  ASSERT_EQ(ti9x_export_figure(7), 1);
  ASSERT_EQ(files_seen().messages.size(), 1u);
  const std::string& m = files_seen().messages[0];
  EXPECT_EQ(m.find('\t'), std::string::npos) << m;
  const size_t apart = m.find("\n\n", m.find("\n\n") + 2);
  ASSERT_NE(apart, std::string::npos) << m;
  const auto at = [&m](const object* o) { return m.find("\n" + describe_object(o, nullptr)); };
  for (const object* o : {conic, on_conic, expression}) EXPECT_LT(at(o), apart) << describe_object(o, nullptr) << m;
  EXPECT_LT(m.find("\nGo => "), apart) << m;
  EXPECT_GT(m.find("\nPlain => "), apart) << m;
  EXPECT_GT(m.find("\nA => "), apart) << m;
  EXPECT_EQ(m.find("Small"), std::string::npos) << m;
  const std::string image(file_buffer, file_buffer_len);
  EXPECT_EQ(image.find(std::string("BU\0", 3)), std::string::npos);
  EXPECT_EQ(image.find(std::string("EN\0", 3)), std::string::npos);
  // The figure keeps them all.
  EXPECT_EQ(conic->classe, &classe_conic);
  EXPECT_EQ(button->classe, &classe_button);

  kelvo_win_info* saved = fig_;
  new_figure_info();
  ASSERT_EQ(read_figure_file(image.data(), static_cast<uint32_t>(image.size()), "/tmp/x.89a"), 1)
      << figure_file_error();
  const object* read_a = nullptr;
  for (object* o = KPGeoDocument::currentInfo()->first; o != nullptr; o = o->next) {
    EXPECT_NE(o->classe, &classe_button);
    if (o->te != nullptr && o->te->text != nullptr && std::string(o->te->text) == "A") read_a = o;
  }
  ASSERT_NE(read_a, nullptr);
  EXPECT_EQ(read_a->te->pos.x, label.x);
  EXPECT_EQ(read_a->te->pos.y, label.y);
  free_test_figure(KPGeoDocument::currentInfo());
  KPGeoDocument::setCurrentInfo(saved);
}

// What a figure is, as the round trip compares it.
struct Seen {
  std::string code;
  int parents;
  double x, y;
  std::string text;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> describe() {
  std::vector<Seen> out;
  for (object* o = KPGeoDocument::currentInfo()->first; o != nullptr; o = o->next) {
    if (o->classe == nullptr || o->classe->code == nullptr || std::string(o->classe->code) == "IntSet") continue;
    const bool point = o->otype != nullptr && o->otype->id == TYPE_POINT && o->valeurs != nullptr;
    // Calculator units are 1/29 cm: positions come back within one.
    const double x = point ? std::round(o->valeurs[0].h * 29 / 38) : 0;
    const double y = point ? std::round(o->valeurs[0].v * 29 / 38) : 0;
    const bool texty = o->otype != nullptr && o->otype->id == TYPE_TEXT;
    out.push_back({o->classe->code, o->nbparents, x, y, texty && o->te && o->te->text ? o->te->text : ""});
  }
  return out;
}

TEST_F(Ti9xExport, AnExportedFigureReadsBackAsTheSameObjects) {
  a_ = shown_point(10, 20);
  b_ = shown_point(110, 60);
  c_ = shown_point(40, 140);
  make2(&classe_segment, 0, a_, b_);
  make2(&classe_cercle, 1, a_, c_);
  make2(&classe_droite, 1, b_, c_);
  object* mid = make2(&classe_milieu, 0, a_, b_);
  ASSERT_NE(mid, nullptr);
  object* seg = make2(&classe_segment, 0, b_, c_);
  object* length = make(&classe_length, 0, {{seg, 0}});
  ASSERT_NE(length, nullptr);
  const std::vector<Seen> before = describe();
  ASSERT_EQ(ti9x_export_figure(7), 1);
  const std::string image(file_buffer, file_buffer_len);
  // A second export writes the same bytes.
  free_file_image();
  ASSERT_EQ(ti9x_export_figure(7), 1);
  EXPECT_EQ(std::string(file_buffer, file_buffer_len), image);

  kelvo_win_info* saved = fig_;
  new_figure_info();
  ASSERT_EQ(read_figure_file(image.data(), static_cast<uint32_t>(image.size()), "/tmp/x.89a"), 1)
      << figure_file_error();
  std::vector<Seen> after = describe();
  // The calculator's figure always has a grid, third.
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[2].code, "GR");
  after.erase(after.begin() + 2);
  EXPECT_EQ(after, before);
  free_test_figure(KPGeoDocument::currentInfo());
  KPGeoDocument::setCurrentInfo(saved);
}

// Two points, their midpoint and the segment from the first one to it.
const char kMid2[] =
    "Mid2, M2\r\nMth: 0\r\nCN:2, ON:2, FN:2, PO:0\r\nCT:\r\n"
    "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\n"
    "Const:\r\n"
    "Mid, Mth:0, 1, CN:2, VN:1, Const: 1 2, default settings, \r\n"
    "Seg, Mth:0, 1, CN:2, VN:2, Const: 1 3, default settings, \r\n";

TEST_F(Ti9xExport, MacroApplicationsAndTextsWithAccentsTravel) {
  ASSERT_GT(txt_load_used_macro(kMid2, 0), 0);
  construct_class* mid2 = class_list[class_list_count() - 1];
  object* a = shown_point(0, 0);
  object* b = shown_point(76, 38);
  current_class = mid2;
  objlist_clear(fig_->inputs);
  objlist_add(fig_->inputs, a, 0);
  objlist_add(fig_->inputs, b, 0);
  ASSERT_NE(apply_macro(0, 0), nullptr);
  current_class = nullptr;
  object* seg = make2(&classe_segment, 0, a, b);
  object* length = make(&classe_length, 0, {{seg, 0}});
  ASSERT_NE(length, nullptr);
  object* text = make(&classe_text, 0, {});
  ASSERT_NE(text, nullptr);
  // "\x8E" is e acute in the kernel's characters; "pi" a word of its own.
  std::string content = "L\x8Ength 2pi ";
  content += format_reference_marker(add_text_reference(length, &text->inserted));
  ASSERT_TRUE(set_text_record_text(text->te, content.c_str()));
  renumber_objects();
  const std::vector<Seen> before = describe();

  ASSERT_EQ(ti9x_export_figure(7), 1);
  const std::string image(file_buffer, file_buffer_len);
  const std::string uma("UMA:", 5);
  EXPECT_EQ(image.compare(kTi9xDataOffset, 5, uma), 0);
  EXPECT_NE(image.find(std::string("Ma:\0Mid2\0", 10)), std::string::npos);
  // One header for the application, one record per final, none for steps.
  const auto count = [&image](const std::string& word) {
    size_t n = 0;
    for (size_t at = image.find(word); at != std::string::npos; at = image.find(word, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(std::string("Ma:\0", 4)), 1u);
  EXPECT_EQ(count(std::string("MaR\0", 4)), 2u);
  // Read into a fresh figure of the same session: the macro is the loaded one.
  kelvo_win_info* saved = fig_;
  new_figure_info();
  ASSERT_EQ(read_figure_file(image.data(), static_cast<uint32_t>(image.size()), "/tmp/x.89a"), 1)
      << figure_file_error();
  std::vector<Seen> after = describe();
  ASSERT_GE(after.size(), 3u);
  after.erase(after.begin() + 2);
  EXPECT_EQ(after, before);
  int macro_classes = 0;
  for (int i = 0; i < class_list_count(); ++i) macro_classes += is_macro_class(class_list[i]);
  EXPECT_EQ(macro_classes, 1);
  object* read_text = nullptr;
  for (object* o = KPGeoDocument::currentInfo()->first; o != nullptr; o = o->next)
    if (o->classe == &classe_text) read_text = o;
  ASSERT_NE(read_text, nullptr);
  ASSERT_NE(read_text->inserted, nullptr);
  EXPECT_EQ(read_text->inserted->obj->classe, &classe_length);
  // Texts come in the calculator's one format.
  ASSERT_NE(read_text->te, nullptr);
  EXPECT_EQ(read_text->te->format.size, ti9x_text_size());
  EXPECT_EQ(read_text->te->format.font_id, font_id_by_name("Arial"));
  free_test_figure(KPGeoDocument::currentInfo());
  KPGeoDocument::setCurrentInfo(saved);
}

// A macro variable of the class, as the calculator keeps it.
std::string macro_file(const construct_class* cls) {
  const uint32_t length = ti9x_write_macro_def(cls, nullptr) + 1;
  std::vector<uint8_t> image(length + kTi9xOverhead, 0);
  EXPECT_EQ(ti9x_write_macro_def(cls, image.data() + kTi9xDataOffset) + 1, length);
  image[kTi9xDataOffset + length - 1] = kTi9xMacroEnd;
  ti9x_fill_container(image.data(), length, *ti9x_model_for_code(7), kTi9xMacroType, "mid2");
  return {image.begin(), image.end()};
}

int macro_count() {
  int n = 0;
  for (int i = 0; i < class_list_count(); ++i) n += is_macro_class(class_list[i]);
  return n;
}

TEST_F(Ti9xExport, AMacroReadTwiceIsOneToolAndAnotherOfTheSameNameRenamesTheFirst) {
  ASSERT_GT(txt_load_used_macro(kMid2, 0), 0);
  construct_class* mid2 = class_list[class_list_count() - 1];
  const std::string file = macro_file(mid2);
  // The loaded macro itself: nothing new.
  EXPECT_EQ(ti9x_read_macro_file(file.data(), static_cast<uint32_t>(file.size())), 1) << ti9x_import_error();
  EXPECT_EQ(macro_count(), 1);
  // Another macro of that name: the loaded one becomes "Mid2 #1".
  std::string other = kMid2;
  other.replace(other.find("Const: 1 3"), 10, "Const: 2 3");
  remove_class_from_list(mid2);
  free_construct_class(mid2);
  ASSERT_GT(txt_load_used_macro(other.c_str(), 0), 0);
  construct_class* loaded = class_list[class_list_count() - 1];
  EXPECT_EQ(ti9x_read_macro_file(file.data(), static_cast<uint32_t>(file.size())), 1) << ti9x_import_error();
  EXPECT_EQ(macro_count(), 2);
  EXPECT_STREQ(loaded->name, "Mid2 #1");
  EXPECT_NE(find_class_by_name("Mid2", 0), nullptr);
  EXPECT_EQ(ti9x_read_macro_file(file.data(), static_cast<uint32_t>(file.size())), 1);
  EXPECT_EQ(macro_count(), 2);
}

TEST_F(Ti9xExport, ReadingGivesAGridUnitsAndDropsFinalsNoRecordNames) {
  // Two finals that do not depend on each other.
  const char kTwo[] =
      "Two, T2\r\nMth: 0\r\nCN:2, ON:2, FN:2, PO:0\r\nCT:\r\n"
      "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\n"
      "Const:\r\n"
      "Mid, Mth:0, 1, CN:2, VN:1, Const: 1 2, default settings, \r\n"
      "Seg, Mth:0, 1, CN:2, VN:2, Const: 1 2, default settings, \r\n";
  ASSERT_GT(txt_load_used_macro(kTwo, 0), 0);
  construct_class* mid2 = class_list[class_list_count() - 1];
  object* a = shown_point(0, 0);
  object* b = shown_point(76, 38);
  current_class = mid2;
  objlist_clear(fig_->inputs);
  objlist_add(fig_->inputs, a, 0);
  objlist_add(fig_->inputs, b, 0);
  ASSERT_NE(apply_macro(0, 0), nullptr);
  current_class = nullptr;
  object* seg = make2(&classe_segment, 0, a, shown_point(10, 80));
  object* length = make(&classe_length, 0, {{seg, 0}});
  ASSERT_NE(length, nullptr);
  length->settings.unite = 1 << 5;
  // The first final (the midpoint) goes: only the macro's segment is left.
  for (object* o = fig_->first; o != nullptr; o = o->next)
    if (o->macro != nullptr && o->classe == &classe_milieu) {
      fig_->first->settings.visible = 1;
      delete_objects(o);
      break;
    }
  ASSERT_EQ(ti9x_export_figure(7), 1);
  const std::string image(file_buffer, file_buffer_len);
  kelvo_win_info* saved = fig_;
  new_figure_info();
  ASSERT_EQ(read_figure_file(image.data(), static_cast<uint32_t>(image.size()), "/tmp/x.89a"), 1)
      << figure_file_error() << "|" << ti9x_import_error();
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  object* third = fig->first->next->next;
  EXPECT_EQ(third->classe, &classe_grid);
  EXPECT_EQ(third->settings.visible, 0);
  int mids = 0, segs = 0;
  object* read_length = nullptr;
  for (object* o = fig->first; o != nullptr; o = o->next) {
    mids += o->classe == &classe_milieu && o->macro != nullptr;
    segs += o->classe == &classe_segment;
    if (o->classe == &classe_length) read_length = o;
  }
  EXPECT_EQ(mids, 0);
  EXPECT_EQ(segs, 2);
  ASSERT_NE(read_length, nullptr);
  EXPECT_EQ(read_length->settings.unite, 33);  // length kind, unit 1 of the settings word 0x1873
  free_test_figure(fig);
  KPGeoDocument::setCurrentInfo(saved);
}

TEST_F(Ti9xExport, DamagedFilesAreRefusedWithAReason) {
  build_small_figure();
  ASSERT_EQ(ti9x_export_figure(7), 1);
  const std::string image(file_buffer, file_buffer_len);
  kelvo_win_info* saved = fig_;
  // Every cut and every changed byte: a clear answer, never a crash.
  for (size_t cut = 0; cut < image.size(); cut += 7) {
    new_figure_info();
    std::string bad = image.substr(0, cut);
    const int8_t r = read_figure_file(bad.data(), static_cast<uint32_t>(bad.size()), "/tmp/x.89a");
    if (r != 1) {
      EXPECT_STRNE(figure_file_error(), "");
    }
    free_test_figure(KPGeoDocument::currentInfo());
  }
  for (size_t at = kTi9xDataOffset; at + 2 < image.size(); ++at) {
    std::string bad = image;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    // With the checksum put right, so that the reader sees the change.
    uint16_t sum = 0;
    for (size_t k = 86; k + 2 < bad.size(); ++k) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(bad[k]));
    bad[bad.size() - 2] = static_cast<char>(sum & 0xFF);
    bad[bad.size() - 1] = static_cast<char>(sum >> 8);
    new_figure_info();
    (void)read_figure_file(bad.data(), static_cast<uint32_t>(bad.size()), "/tmp/x.89a");
    free_test_figure(KPGeoDocument::currentInfo());
  }
  KPGeoDocument::setCurrentInfo(saved);
}

// A record the reader cannot take: the reason says which record, in its
// row (1016), then the reader's short code; the file as a whole is refused.
TEST_F(Ti9xExport, ARecordThatCannotBeReadIsNamedByItsPlace) {
  build_small_figure();  // points 3, 4, 5, then segment 6 on 3 and 4
  ASSERT_EQ(ti9x_export_figure(7), 1);
  std::string bad(file_buffer, file_buffer_len);
  const size_t code = bad.find(std::string("SE\0", 3), kTi9xDataOffset);
  ASSERT_NE(code, std::string::npos);
  bad[code + 1] = 'Q';
  uint16_t sum = 0;
  for (size_t k = 86; k + 2 < bad.size(); ++k) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(bad[k]));
  bad[bad.size() - 2] = static_cast<char>(sum & 0xFF);
  bad[bad.size() - 1] = static_cast<char>(sum >> 8);
  kelvo_win_info* saved = fig_;
  for (const char* row : {static_cast<const char*>(nullptr), "REC %1 <%2>"}) {
    SCOPED_TRACE(row != nullptr ? row : "built-in");
    char* kept = kernel_strings[1016];
    kernel_strings[1016] = const_cast<char*>(row);
    new_figure_info();
    EXPECT_EQ(read_figure_file(bad.data(), static_cast<uint32_t>(bad.size()), "/tmp/x.89a"), 0);
    const std::string why = figure_file_error();
    kernel_strings[1016] = kept;
    free_test_figure(KPGeoDocument::currentInfo());
    if (row == nullptr)
      EXPECT_EQ(why, "record 4 of the figure cannot be read: unknown class \"SQ\"");
    else
      EXPECT_EQ(why, "REC 4 <unknown class \"SQ\">");
  }
  // A variable longer than the file (past the probe, which refuses such a
  // file before): the reader's reason is row 997's.
  std::string cut(file_buffer, file_buffer_len);
  const int at = ti9x_check_signature(cut.data(), static_cast<uint32_t>(cut.size()), nullptr);
  ASSERT_GT(at, 0);
  cut[at] = static_cast<char>(0x7F);
  for (const char* row : {static_cast<const char*>(nullptr), "CUT SHORT"}) {
    char* kept = kernel_strings[997];
    kernel_strings[997] = const_cast<char*>(row);
    new_figure_info();
    EXPECT_EQ(ti9x_read_figure(cut.data(), static_cast<uint32_t>(cut.size())), 0);
    EXPECT_EQ(ti9x_import_error(), row != nullptr ? row : "the file is cut");
    EXPECT_EQ(ti9x_read_macro_file(cut.data(), static_cast<uint32_t>(cut.size())), 0);
    EXPECT_EQ(ti9x_import_error(), row != nullptr ? row : "the file is cut");
    kernel_strings[997] = kept;
    free_test_figure(KPGeoDocument::currentInfo());
  }
  KPGeoDocument::setCurrentInfo(saved);
}

// What the independent reader says of a file, and the file it writes back.
std::string independent_reading(const std::string& in, const std::string& out) {
#ifdef KELVO_TI83_CHECKER
  FILE* pipe = popen(("'" KELVO_TI83_CHECKER "' '" + in + "' '" + out + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  return got && status == 0 ? line : std::string();
#else
  (void)in, (void)out;
  return {};
#endif
}

TEST_F(Ti9xExport, TheIndependentReaderSeesEachModelsFiguresAndMacros) {
#ifndef KELVO_TI83_CHECKER
  GTEST_SKIP() << "libtifiles2 (Debian libtifiles-dev) is not installed: the independent check is skipped";
#else
  ASSERT_GT(txt_load_used_macro(kMid2, 0), 0);
  construct_class* mid2 = class_list[class_list_count() - 1];
  build_small_figure();
  struct Model {
    int code;
    const char* name;
    const char* ext;
  };
  // The fourth model's files carry the TI-92 Plus signature with another
  // product byte, which the library writes back as its own.
  for (const Model& m : {Model{5, "TI92", "92"}, Model{6, "TI92+", "9x"}, Model{7, "TI89", "89"}}) {
    SCOPED_TRACE(m.name);
    free_file_image();
    ASSERT_EQ(ti9x_export_figure(m.code), 1);
    std::string figure(file_buffer, file_buffer_len);
    std::string macro = macro_file(mid2);
    std::memcpy(macro.data(), figure.data(), 10);  // this model's signature
    uint32_t length = 0;
    for (const auto& [kind, image, type] : {std::tuple{"a", &figure, "FIG"}, std::tuple{"x", &macro, "MAC"}}) {
      const std::string in = path(std::string("v.") + m.ext + kind), out = path(std::string("w.") + m.ext + kind);
      write(in, *image);
      const std::string seen = independent_reading(in, out);
      EXPECT_NE(seen.find(std::string("model=") + m.name + " "), std::string::npos) << seen;
      EXPECT_NE(seen.find(std::string("type=") + type + " "), std::string::npos) << seen;
      const auto* b = reinterpret_cast<const uint8_t*>(image->data());
      const std::string sum = std::to_string(b[image->size() - 2] | (b[image->size() - 1] << 8));
      EXPECT_NE(seen.find("checksum=" + sum + " stored=" + sum), std::string::npos) << seen;
      const std::string again = read(out);
      ASSERT_EQ(again.size(), image->size());
      for (size_t k = 0; k < again.size(); ++k) {
        if (k != 16 && k != 17) {
          EXPECT_EQ(again[k], (*image)[k]) << "byte " << k;
        }
      }
      length = static_cast<uint32_t>(image->size());
    }
    EXPECT_GT(length, 0u);
  }
#endif
}

TEST_F(Ti9xExport, TypeAndMethodCodes) {
  const std::pair<uint16_t, int16_t> types[] = {{1, 1}, {8, 8}, {9, 11}, {10, 9}, {11, 10}, {12, 0},
                                                {13, 12}, {19, 18}, {20, 0}, {100, 100}, {101, 101}};
  for (const auto& [id, code] : types) EXPECT_EQ(ti9x_type_code(id), code) << id;
}

}  // namespace
