/*
 * Tests the filters that decide whether the current tool may pick an object under the cursor. They
 * cover the common visibility and state checks, the hide/show and fix/free tools with their
 * modifier keys, the appearance tools, the measurement transfer and its circle lookup, the
 * calculator, redefinition and point-on-object. Each filter is called directly with the object and
 * kAnywhere. hold() sets the modifier keys the filters see, and select_tool chooses which tool a
 * filter judges for.
 */
#include "tool_fixture.h"

namespace {
// Passed as the second argument of every filter call below.
constexpr int32_t kAnywhere = 0;
}

// The fixture creates hits_ from the point, axes and circle types in SetUp and keeps it for the
// whole test. It releases it before ToolTest::TearDown runs.
class FilterTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    hits_ = std::make_unique<hit_everything>(std::initializer_list<type*>{&type_point, &type_axes, &type_circle});
  }
  void TearDown() override {
    hits_.reset();
    ToolTest::TearDown();
  }
  // Replaces the whole modifier mask rather than adding to it, with each code setting bit 1 <<
  // code. For example {8, 3} gives 0x108, and hold({}) clears every key.
  void hold(std::initializer_list<uint32_t> codes) {
    services_seen().modifiers = 0;
    for (uint32_t c : codes) services_seen().modifiers |= 1u << c;
  }
  std::unique_ptr<hit_everything> hits_;
};

TEST_F(FilterTest, CommonFilterRefusesWhatCannotBePicked) {
  object* p = shown_point(10, 10);
  EXPECT_TRUE(manip_tool_common(p, kAnywhere));
  p->settings.visible = 0;
  EXPECT_FALSE(manip_tool_common(p, kAnywhere));
  p->settings.visible = 1;
  p->state |= OBJ_AT_INFINITY;
  EXPECT_FALSE(manip_tool_common(p, kAnywhere));
  // Assigning rather than or-ing drops the at-infinity flag, so this check sees the undefined
  // state alone.
  p->state = OBJ_UNDEFINED;
  EXPECT_FALSE(manip_tool_common(p, kAnywhere));
  p->state = 0;
  p->final_no = 0;
  EXPECT_FALSE(manip_tool_common(p, kAnywhere));
  // An undefined coordinate system can still be picked by the pointer.
  object* axes = fig_->first->next;
  axes->settings.visible = 1;
  axes->state |= OBJ_UNDEFINED;
  EXPECT_TRUE(manip_tool_common(axes, kAnywhere));
  EXPECT_FALSE(appearance_filter(axes, kAnywhere));
}

// The code comments name key 8 Option and key 3 Shift. With no key held the tool takes hidden and
// shown objects alike. With Option it takes only shown ones, and with both keys only hidden ones.
TEST_F(FilterTest, HideShowTakesHiddenObjectsButNeverTheOriginAndAxes) {
  object* p = shown_point(10, 10);
  p->settings.visible = 0;
  EXPECT_TRUE(hide_show_filter(p, kAnywhere));
  EXPECT_FALSE(manip_tool_common(p, kAnywhere));
  EXPECT_FALSE(hide_show_filter(fig_->first, kAnywhere));
  EXPECT_FALSE(hide_show_filter(fig_->first->next, kAnywhere));
  hold({8});
  EXPECT_FALSE(hide_show_filter(p, kAnywhere));  // Option: shown objects only
  hold({8, 3});
  EXPECT_TRUE(hide_show_filter(p, kAnywhere));  // Option and Shift: hidden ones only
  p->settings.visible = 1;
  EXPECT_FALSE(hide_show_filter(p, kAnywhere));
  // This flag makes the filter refuse the object even with no key held, so it rules alone.
  p->aux2 |= 2;  // a number living in a text
  hold({});
  EXPECT_FALSE(hide_show_filter(p, kAnywhere));
}

// fix_free_filter reads sticky as fixed. Option narrows the choice to fixed objects, and Option
// with Shift to free ones.
TEST_F(FilterTest, FixFreeWithOptionTakesFixedAndWithShiftFreeObjects) {
  object* fixed = shown_point(1, 1);
  object* free = shown_point(2, 2);
  fixed->settings.sticky = 1;
  EXPECT_TRUE(fix_free_filter(fixed, kAnywhere));
  EXPECT_TRUE(fix_free_filter(free, kAnywhere));
  hold({8});
  EXPECT_TRUE(fix_free_filter(fixed, kAnywhere));
  EXPECT_FALSE(fix_free_filter(free, kAnywhere));
  hold({8, 3});
  EXPECT_FALSE(fix_free_filter(fixed, kAnywhere));
  EXPECT_TRUE(fix_free_filter(free, kAnywhere));
}

TEST_F(FilterTest, AppearanceToolsTakeOnlyWhatTheyWouldChange) {
  object* p = shown_point(1, 1);
  select_tool(make_tool_id(138, 3));  // Color
  current_attrs->settings.Color = 0x0000FF;
  p->settings.Color = 0x0000FF;
  EXPECT_FALSE(appearance_filter(p, kAnywhere));
  p->settings.Color = 0xFF0000;
  EXPECT_TRUE(appearance_filter(p, kAnywhere));
  EXPECT_EQ(tool_cursors[1], kernel_cursors[CURSOR_PAINT]);

  select_tool(make_tool_id(138, 4));  // Fill: points take none
  EXPECT_FALSE(appearance_filter(p, kAnywhere));
  EXPECT_EQ(tool_cursors[2], kernel_cursors[CURSOR_FILL]);

  select_tool(make_tool_id(138, 7));  // Dotted never takes a point
  EXPECT_FALSE(appearance_filter(p, kAnywhere));

  // The filter compares the tool's point_style with the point's graph_type and takes the point
  // only when they differ.
  select_tool(make_tool_id(138, 8));  // Modify Appearance: point style
  current_attrs->point_style = 3;
  p->settings.graph_type = 3;
  EXPECT_FALSE(appearance_filter(p, kAnywhere));
  p->settings.graph_type = 1;
  EXPECT_TRUE(appearance_filter(p, kAnywhere));

  // Modify Appearance takes a coordinate system whose display (the axes
  // style) differs from the current one, whatever its other bytes hold.
  object* axes = fig_->first->next;
  axes->settings.visible = 1;
  current_attrs->axes_style = 2;
  // Only typeunite is compared with axes_style: equal at 2 with format 0 is refused, while
  // differing with format 2 is taken.
  axes->math.equa.typeunite = 2;
  axes->math.equa.format = 0;
  EXPECT_FALSE(appearance_filter(axes, kAnywhere));
  axes->math.equa.typeunite = 0;
  axes->math.equa.format = 2;
  EXPECT_TRUE(appearance_filter(axes, kAnywhere));
}

// circle_of_point returns the one circle a point lies on as its through point. The centre has
// none. A second circle through p makes the answer ambiguous, so it returns null.
TEST_F(FilterTest, CircleOfAPointMustBeUnique) {
  object* centre = shown_point(0, 0);
  object* p = shown_point(10, 0);
  object* c1 = make2(&classe_cercle, 0, centre, p);
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(circle_of_point(p), c1);
  EXPECT_EQ(circle_of_point(centre), nullptr);
  object* other = shown_point(5, 5);
  make2(&classe_cercle, 0, other, p);
  EXPECT_EQ(circle_of_point(p), nullptr);

  // Measurement transfer: a point is taken by a plain click, on two
  // circles, on one, or on none (its value then waits for a placing
  // click), and with Option too.
  select_tool(make_tool_id(132, 8));
  EXPECT_TRUE(transfer_filter(p, kAnywhere));
  EXPECT_TRUE(transfer_filter(centre, kAnywhere));
  hold({8});
  EXPECT_TRUE(transfer_filter(p, kAnywhere));
  hold({});
  // Once a circle is among the inputs, the transfer tool takes only a point of that circle: p is
  // on c1, while other is just the centre of another circle.
  objlist_add(fig_->inputs, c1, 0);
  EXPECT_TRUE(transfer_filter(p, kAnywhere));  // c1's own point
  EXPECT_FALSE(transfer_filter(other, kAnywhere));
}

// An intersection point lies on the two objects of its intersection set:
// the circle among them is its circle, for the compass and the transfer.
TEST_F(FilterTest, AnIntersectionPointFindsItsCircleThroughItsSet) {
  object* centre = shown_point(0, 0);
  object* through = shown_point(10, 0);
  object* c = make2(&classe_cercle, 0, centre, through);
  ASSERT_NE(c, nullptr);
  object* line = shown_point(50, 50);
  object* set = shown_point(60, 60);
  // The parent arrays live on this test's stack. They are set back to null at the end so nothing
  // reads them once the test returns.
  object* set_parents[] = {line, c};
  set->classe = &classe_interset;
  set->parents = set_parents;
  set->nbparents = 2;
  object* crossing = shown_point(0, 10);
  object* crossing_parents[] = {set};
  crossing->classe = &classe_ptint;
  crossing->parents = crossing_parents;
  crossing->nbparents = 1;
  EXPECT_EQ(circle_of_point(crossing), c);

  select_tool(make_tool_id(132, 8));
  objlist_add(fig_->inputs, c, 0);
  EXPECT_TRUE(transfer_filter(crossing, kAnywhere)) << "the circle's intersection point is refused";
  objlist_clear(fig_->inputs);
  object* other = make2(&classe_cercle, 0, shown_point(90, 90), shown_point(95, 90));
  objlist_add(fig_->inputs, other, 0);
  EXPECT_FALSE(transfer_filter(crossing, kAnywhere));
  objlist_clear(fig_->inputs);
  for (object* o : {set, crossing}) {
    o->parents = nullptr;
    o->nbparents = 0;
  }
}

TEST_F(FilterTest, CalculatorRefusesNumbersThatDependOnTheEditedOne) {
  // A static copy of the number type whose hit test always succeeds. It gives the three points a
  // number's type without changing type_number itself. The last line sets the objects back to
  // type_number.
  static type number_type = type_number;
  number_type.hit_test = [](object*, tagPOINT*) { return true; };
  object* a = shown_point(0, 0);
  object* b = shown_point(1, 1);
  object* c = shown_point(2, 2);
  for (object* o : {a, b, c}) o->otype = &number_type;
  object* parents[] = {a};
  b->parents = parents;
  b->nbparents = 1;
  // a is the number being edited. a itself and b, which has a as a parent, are refused because the
  // edited number would then depend on them. c is independent and is taken.
  services_seen().calculator_edited = a;
  EXPECT_FALSE(formula_filter(a, kAnywhere));
  EXPECT_FALSE(formula_filter(b, kAnywhere));
  EXPECT_TRUE(formula_filter(c, kAnywhere));
  EXPECT_FALSE(formula_filter(fig_->first, kAnywhere));  // not a number
  b->parents = nullptr;
  b->nbparents = 0;
  for (object* o : {a, b, c}) o->otype = &type_number;
}

TEST_F(FilterTest, RedefinitionAndPointOnObjectRules) {
  object* p = shown_point(1, 1);
  fig_->first->settings.visible = 1;
  EXPECT_FALSE(redefinition_filter(fig_->first, kAnywhere));
  // Base objects such as the origin are refused unless this switch is set. It is cleared again at
  // once so the checks below see the default.
  designation_allows_base_objects = 1;
  EXPECT_TRUE(redefinition_filter(fig_->first, kAnywhere));
  designation_allows_base_objects = 0;
  EXPECT_TRUE(redefinition_filter(p, kAnywhere));
  p->classe = &classe_interset;
  EXPECT_FALSE(redefinition_filter(p, kAnywhere));
  p->classe = &classe_point;
  p->otype = &type_locus;
  EXPECT_FALSE(point_on_object_filter(p, kAnywhere));  // not a valid traced locus
  p->otype = &type_point;
}
