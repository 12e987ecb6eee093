// The description list's rules on small hand-made figures: which objects
// get a line, the kind and parent texts of a line, and the red lines.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "../model/geometry_fixture.h"
#include "app/kernel_iface/figure_description.h"
#include "kernel/text/text_record.h"

namespace {

// Builds figures by hand, without construction. Objects, name records, name strings and parent
// arrays live in deques, so pointers to them stay valid as more are appended. add links each new
// object at the tail of figure_'s list.
class Description : public GeometryTest {
 protected:
  // An object of the class (of its type unless given), named when `name`
  // is not null, appended to the hand-made figure.
  object* add(construct_class& cls, const char* name, std::initializer_list<object*> parents = {},
              type* t = nullptr) {
    object& o = objects_.emplace_back();
    o.classe = &cls;
    o.otype = t ? t : cls.ctype;
    o.final_no = 1;
    o.settings.visible = 1;
    if (name) {
      TErec& te = records_.emplace_back();
      // te.text points into the string kept in names_; the cast is needed because the record holds
      // a non-const char pointer.
      te.text = const_cast<char*>(names_.emplace_back(name).c_str());
      te.length = static_cast<int32_t>(std::strlen(te.text));
      o.te = &te;
    }
    // The parent vector is kept in parent_lists_ so o.parents can point into it; an empty list
    // leaves parents null.
    auto& list = parent_lists_.emplace_back(parents);
    o.parents = list.empty() ? nullptr : list.data();
    o.nbparents = static_cast<int16_t>(list.size());
    // The first object becomes figure_.first, and each later one is chained after last_ in both
    // directions.
    if (last_) {
      last_->next = &o;
      o.prev = last_;
    } else {
      figure_.first = &o;
    }
    last_ = &o;
    return &o;
  }
  // Makes `text` quote `obj` as its marker number n.
  void quote(object* text, object* obj, int16_t n) {
    // Each insert is pushed onto the front of text's inserted list, so the latest quote comes
    // first.
    insert_object& r = inserts_.emplace_back();
    r.obj = obj;
    r.number = n;
    r.next = text->inserted;
    text->inserted = &r;
  }
  // Formats each listed object as "name | kind", the form the assertions compare against.
  std::vector<std::string> lines(const description_state* s = nullptr) {
    std::vector<std::string> out;
    for (object* o : description_objects(&figure_, s)) {
      const description_line l = describe_object_name(o, s);
      out.push_back(l.object_text + " | " + l.type_text);
    }
    return out;
  }
  // Falls back to english_name when the class name is null or empty.
  static std::string name(const construct_class& c) { return c.name && *c.name ? c.name : c.english_name; }
  // Rebuilds a type's shown kind: it drops a leading 0x01 byte, keeps what follows the first space
  // when something does, and capitalises an initial ASCII lowercase letter, so "a point" would
  // give "Point".
  static std::string tname(const type& t) {
    std::string n = t.name && *t.name ? t.name : t.english_name;
    if (!n.empty() && n[0] == 1) n.erase(0, 1);
    if (auto b = n.find(' '); b != std::string::npos && b + 1 < n.size()) n = n.substr(b + 1);
    if (!n.empty() && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 32);
    return n;
  }

  kelvo_win_info figure_{};
  std::deque<object> objects_;
  std::deque<TErec> records_;
  std::deque<std::string> names_;
  std::deque<std::vector<object*>> parent_lists_;
  std::deque<insert_object> inserts_;
  object* last_ = nullptr;
};

// The intersection set gets no line of its own, so four objects give three lines. The line of the
// set's point names the set's kind and class, then the set's parents.
TEST_F(Description, IntersectionSetHasNoLineItsPointsShowItsKindAndParents) {
  object* a = add(classe_droite, "d");
  object* b = add(classe_cercle, nullptr);
  object* set = add(classe_interset, nullptr, {a, b});
  add(classe_ptint, "I", {set});
  const auto shown = lines();
  ASSERT_EQ(shown.size(), 3u);
  // An unnamed parent reads as its kind.
  EXPECT_EQ(shown[2], "I | " + tname(type_interset) + " (" + name(classe_interset) + "): d, " + tname(type_circle));
}

// The length, quoted only as marker 1 of the text, is left out. The text's line shows the number
// in place of $1$, with the length's class and parents. Quoting a as marker 2 as well brings the
// length's line back, giving four.
TEST_F(Description, NumberShownOnlyByTextsHasNoLineTheTextCarriesIt) {
  object* a = add(classe_point, "A");
  object* b = add(classe_point, "B");
  object* len = add(classe_length, "7.5", {a, b});
  object* text = add(classe_text, "AB = $1$ cm", {}, &type_text);
  quote(text, len, 1);
  auto shown = lines();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2], "AB = 7.5 cm | " + tname(type_text) + " (" + name(classe_length) + "): A, B");
  // A text quoting something else too no longer shows the number alone.
  quote(text, a, 2);
  shown = lines();
  EXPECT_EQ(shown.size(), 4u);
}

// Without show_hidden the hidden point is skipped; with it, the hidden point is listed in light
// gray.
TEST_F(Description, HiddenObjectsAreListedOnlyWhenAskedAndInLightGray) {
  add(classe_point, "A");
  object* h = add(classe_point, "H");
  h->settings.visible = 0;
  description_state s;
  EXPECT_EQ(lines(&s).size(), 1u);
  s.show_hidden = 1;
  EXPECT_EQ(lines(&s).size(), 2u);
  EXPECT_EQ(description_line_color(h), kDescriptionLightGray);
  EXPECT_EQ(description_line_color(figure_.first), kDescriptionBlack);
}

TEST_F(Description, ObjectsBeingBuiltOrMissingHaveNoLine) {
  add(classe_point, "A")->state |= OBJ_NEW;
  add(classe_point, "B")->state |= OBJ_UNDEFINED;
  EXPECT_TRUE(lines().empty());
}

// The midpoint of P and P has no name, so the locus line reads it as its kind followed by its
// class in parentheses.
TEST_F(Description, LocusLineNamesItsTwoParentsTheUnnamedByItsKind) {
  object* p = add(classe_point, "P");
  object* m = add(classe_milieu, nullptr, {p, p});
  add(classe_locus, "L", {p, m});
  const auto shown = lines();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2], "L | " + tname(type_locus) + ": P, " + tname(type_point) + " (" + name(classe_milieu) + ")");
}

// mid takes side index 2 of the triangle, and the expectations make that side's ends C and A but
// not B. A polygon with no parents has no sides, and a text's red parents are the objects it
// quotes.
TEST_F(Description, ParentsOfTheSelectedObjectAreRed) {
  object* a = add(classe_point, "A");
  object* b = add(classe_point, "B");
  object* c = add(classe_point, "C");
  object* tri = add(classe_triangle, nullptr, {a, b, c});
  object* mid = add(classe_milieu, nullptr, {tri});
  mid->math.side.index = 2;
  EXPECT_TRUE(is_parent_in_description(mid, c));
  EXPECT_TRUE(is_parent_in_description(mid, a));
  EXPECT_FALSE(is_parent_in_description(mid, b));
  // A polygon without vertices makes nothing red (and divides by nothing).
  object* empty = add(classe_polygone, nullptr);
  object* mid2 = add(classe_milieu, nullptr, {empty});
  EXPECT_FALSE(is_parent_in_description(mid2, a));
  object* text = add(classe_text, "$1$", {}, &type_text);
  quote(text, b, 1);
  EXPECT_TRUE(is_parent_in_description(text, b));
  EXPECT_FALSE(is_parent_in_description(text, a));
  EXPECT_FALSE(is_parent_in_description(nullptr, a));
}

// The bytes 0x01 and 0x02 each read as a blank. A 5000-character name is cut to at most
// kDescriptionTextLimit characters and ends in "...".
TEST_F(Description, ControlBytesBecomeBlanksAndLongNamesAreBounded) {
  add(classe_point, "A\x01\x02" "B");
  std::string long_name(5000, 'x');
  add(classe_point, long_name.c_str());
  const auto all = description_objects(&figure_, nullptr);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(describe_object_name(all[0], nullptr).object_text, "A  B");
  const description_line l = describe_object_name(all[1], nullptr);
  EXPECT_LE(l.object_text.size(), kDescriptionTextLimit);
  EXPECT_EQ(l.object_text.substr(l.object_text.size() - 3), "...");
}

// The 0x01 byte ending the area's text is shown as the byte 0xB2.
TEST_F(Description, AreaTextsShowExponentCodes) {
  object* a = add(classe_point, "A");
  add(classe_aire, "12 cm\x01", {a});
  const auto all = description_objects(&figure_, nullptr);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(describe_object_name(all[1], nullptr).object_text, "12 cm\xB2");
}

// Each line holds the name, a tab and the kind, and ends with CR LF.
TEST_F(Description, CopiedTextHoldsOneTabSeparatedLinePerObject) {
  add(classe_point, "A");
  add(classe_point, "B");
  EXPECT_EQ(description_plain_text(&figure_, nullptr),
            "A\t" + tname(type_point) + "\r\nB\t" + tname(type_point) + "\r\n");
}

}  // namespace
