/*
 * Drives the designation step of the construction tools through ConstructionTest. Each test builds
 * a small figure with the fixture's point, segment, line and make helpers, picks a tool with
 * use_tool, then moves the pointer with hover or designate_under_cursor. It then checks the
 * globals the step leaves behind: picked, ambiguous_designation, designation_cursor_id and the
 * shown text. Later tests call the lower helpers directly: candidate admission, text placement and
 * personalisation, argument-type matching, reference cursors and dependency chains. The Previews
 * group calls each class's rubber-band preview and checks the pixels inked on moving_display and
 * the values left in rubber_points.
 */
#include <cmath>

#include "construction_fixture.h"
#include "kernel/model/units.h"
#include "kernel/tools/handler_helpers.h"

namespace {

using Hover = ConstructionTest;

// Hovering at (101, 101) lies within reach of p and of both segments through it. The midpoint tool
// still gets p alone, with no ambiguity, so a point beats both the segment built before it and the
// one built after it.
TEST_F(Hover, APointOnASegmentWinsWhateverTheOrder) {
  object* a = point(0, 100);
  object* b = point(200, 100);
  object* early = segment(a, b);
  object* p = point(100, 100);
  segment(point(100, 0), point(100, 200));  // a later segment through p
  use_tool(&classe_milieu);
  hover(101, 101);
  ASSERT_EQ(objlist_count(&picked), 1);
  EXPECT_EQ(picked.items[0], p);
  EXPECT_EQ(ambiguous_designation, 0);
  (void)early;
}

// Points at x=100 and x=103 are both near the pointer at x=101. With nothing selected the step
// reports ambiguity and shows the which-object cursor and text; once b is in the figure's
// selection, the same hover picks b alone.
TEST_F(Hover, TwoPlainPointsAreAmbiguousUnlessOneIsSelected) {
  point(100, 100);
  object* b = point(103, 100);
  use_tool(&classe_segment);
  hover(101, 100);
  EXPECT_EQ(ambiguous_designation, 1);
  EXPECT_EQ(designation_cursor_id, CURSOR_ID_WHICH);
  EXPECT_EQ(shown_designation_text(), "Which object?");

  // Putting b into the figure's selection is what breaks the tie, so the hover is repeated at the
  // same spot.
  objlist_add(fig_->selection, b, 0);
  hover(101, 100);
  EXPECT_EQ(ambiguous_designation, 0);
  ASSERT_EQ(objlist_count(&picked), 1);
  EXPECT_EQ(picked.items[0], b);
}

// Two lines crossing at (100, 100) give a single pending intersection point. A third line through
// that spot turns it into a multi-point intersection, and pending_point_kind drops back to 0.
TEST_F(Hover, CrossingsMakeIntersectionPoints) {
  line(point(0, 0), point(200, 200));
  line(point(0, 200), point(200, 0));
  use_tool(&classe_segment);
  hover(100, 101);
  EXPECT_EQ(pending_point_kind, 1);
  EXPECT_EQ(designated_crossing, 1);
  EXPECT_EQ(shown_designation_text(), "intersection point");
  EXPECT_EQ(designation_cursor_id, CURSOR_ID_POINT_ON);

  // This vertical line makes three lines meet at the hovered crossing.
  line(point(100, 0), point(100, 300));
  hover(101, 100);
  EXPECT_EQ(pending_point_kind, 0);
  EXPECT_EQ(pending_multi_point, 1);
  EXPECT_EQ(pending_multi_point_kind, 1);
  EXPECT_EQ(shown_designation_text(), "intersection of these objects");
}

// admit_candidate decides whether an object joins the candidate list. Beside a plain point, the
// 10-by-8 triangle is admitted while the 300-pixel segment and the number are refused, so the list
// keeps its single entry. The second half admits a point into a list holding only a segment, which
// empties it.
TEST_F(Hover, OnlyTinyShapesStandBesideAPlainPoint) {
  object* p = point(100, 100);
  object* tiny = make(classe_triangle, 0, {point(100, 100), point(110, 100), point(105, 108)}, 4);
  object* big = segment(point(0, 100), point(300, 100));
  object* n = make(classe_nombre, 0, {});
  dyn_array_object list{};
  objlist_init(&list);
  objlist_add(&list, p, 0);
  EXPECT_TRUE(admit_candidate(tiny, 0, &list));
  EXPECT_FALSE(admit_candidate(big, 0, &list));
  EXPECT_FALSE(admit_candidate(n, 0, &list));
  EXPECT_EQ(objlist_count(&list), 1);
  // A point empties a list without plain points.
  objlist_clear(&list);
  objlist_add(&list, big, 0);
  EXPECT_TRUE(admit_candidate(p, 0, &list));
  EXPECT_EQ(objlist_count(&list), 0);
  // The local list is not part of the fixture, so its item and tag arrays are released here.
  GlobalFreeAndNull(&list.items);
  GlobalFreeAndNull(&list.tags);
}

// The first hover, far from the point, sets the baseline count. Moving onto the point draws once
// to show "point", and the same hover again leaves the count unchanged. designate_under_cursor at
// the unchanged position makes no pass at all.
TEST_F(Hover, AnUnchangedTextIsNotDrawnAgain) {
  point(100, 100);
  use_tool(&classe_segment);
  hover(300, 250);
  const uint32_t drawn = designation_text_draw_count();
  hover(102, 101);
  EXPECT_EQ(designation_text_draw_count(), drawn + 1);
  EXPECT_EQ(shown_designation_text(), "point");
  hover(102, 101);
  EXPECT_EQ(designation_text_draw_count(), drawn + 1);
  designate_under_cursor(102, 101);  // the mouse did not move: no pass at all
  EXPECT_EQ(designation_text_draw_count(), drawn + 1);
}

// A blink step draws the selection's marks once: drawn again after the
// name beside the pointer only when a picture was copied over them since.
TEST_F(Hover, ABlinkStepDrawsTheSelectionOnce) {
  // These are static so the capture-less lambdas handed to designation_hooks can reach them.
  static int drawn = 0;
  static bool picture_over = false;
  point(100, 100);
  use_tool(&classe_segment);
  // The two passes differ only in whether blink_selection copies moving_display onto itself, which
  // counts as a picture laid over the marks. In that pass drawn ends at 2 instead of 1, because
  // draw_selection_marks runs again after the name is drawn.
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "a picture copied over the marks" : "the marks left as drawn");
    drawn = 0;
    picture_over = over;
    designation_hooks().blink_selection = [] {
      ++drawn;
      if (picture_over) dd_copy_bitmap(moving_display, moving_display, 0);
      return true;
    };
    designation_hooks().draw_selection_marks = [] { ++drawn; };
    designate_under_cursor(102, 101);
    EXPECT_EQ(shown_designation_text(), "point");
    EXPECT_EQ(drawn, over ? 2 : 1);
  }
}

// A text placed at x=395 is pushed left so that its right end plus 25 pixels lands exactly on the
// port's right edge. A null text then clears what is shown.
TEST_F(Hover, TextsNearTheRightEdgeMoveLeft) {
  const char* text = "a rather long designation text";
  draw_designation_text(text, tagPOINT{395, 100}, default_color);
  const int32_t width = dd_text_width(moving_display, text);
  EXPECT_EQ(shown_designation_position().x + width + 25, moving_display->portRect.right);
  draw_designation_text(nullptr, tagPOINT{}, 0);
  EXPECT_TRUE(shown_designation_text().empty());
}

// The name starts with a 0x01 byte that the personalised result does not show. The phrase "this
// point" becomes the lowercased name, a text without such a phrase is kept as it is, and a null
// name leaves the text unchanged.
TEST_F(Hover, GivenNamesReplaceTheObjectWord) {
  object* p = point(0, 0);
  static char name[] = "\x01" "Apex";
  p->str = name;
  EXPECT_STREQ(personalise_designation_text("take this point", p), "take apex");
  EXPECT_STREQ(personalise_designation_text("no determiner", p), "no determiner");
  p->str = nullptr;
  EXPECT_STREQ(personalise_designation_text("take this point", p), "take this point");
}

// A group of alternatives is filled only by one of its own types: a point
// passes the circle-or-arc group by, leaving it open for a later circle.
TEST_F(Hover, GroupCodesStayOpenUntilOneOfTheirTypesComes) {
  // The array is static because match_argument_type writes flags back into it and the assertions
  // read them afterwards; the list ends with 0.
  static TYPEOBJ codes[] = {0x2002, TYPE_CIRCLE, TYPE_ARC, TYPE_POINT, 0};
  static construct_method m = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, codes, nullptr};
  static construct_method* list[] = {&m, nullptr};
  construct_class cls{};
  cls.methods = list;
  // Matching TYPE_POINT returns index 3 and rewrites that entry to 1 | 0x8000, leaving the first
  // three entries as they were. Matching TYPE_ARC then returns 2 and sets the top two bits of
  // entries 0 to 2 to 0x8000.
  EXPECT_EQ(match_argument_type(&cls, 0, TYPE_POINT), 3);
  EXPECT_EQ(codes[0], 0x2002);
  EXPECT_EQ(codes[1], TYPE_CIRCLE);
  EXPECT_EQ(codes[2], TYPE_ARC);
  EXPECT_EQ(codes[3], 1 | 0x8000);
  EXPECT_EQ(match_argument_type(&cls, 0, TYPE_ARC), 2);
  for (TYPEOBJ c : {codes[0], codes[1], codes[2]}) EXPECT_EQ(c & 0xC000, 0x8000);
  // Full: anything more rules the list out.
  EXPECT_EQ(match_argument_type(&cls, 0, TYPE_SEGMENT), -1);
  for (TYPEOBJ c : {codes[0], codes[1], codes[2], codes[3]}) EXPECT_TRUE(c & ARG_RULED_OUT);
  cls.methods = nullptr;
}

// Each tag is paired with the cursor id it must produce. Tag 258 is absent from the table and
// leaves a preset id of 7 untouched.
TEST_F(Hover, ReferenceCursorsFollowTheFrameHandles) {
  const struct {
    uint16_t tag;
    int cursor;
  } cases[] = {{257, 195}, {262, 195}, {260, 2040}, {264, 2040}, {259, 2010}, {261, 2020}, {263, 2000}, {265, 2030}};
  for (const auto& c : cases) {
    // Resetting the id before each call keeps a value from an earlier case from passing the check.
    designation_cursor_id = 0;
    set_reference_cursor(c.tag);
    EXPECT_EQ(designation_cursor_id, c.cursor) << c.tag;
  }
  designation_cursor_id = 7;
  set_reference_cursor(258);
  EXPECT_EQ(designation_cursor_id, 7);
}

// m depends on a, and c depends on m. collect_dependency_chain returns 0 for an unrelated object,
// 2 from a to m and 3 from a to c, leaving m and c at positions 1 and 2 of the figure's inputs.
// comparable_parent_count gives 2 for the circle against itself, and 0 for a line and a ray on the
// same two points.
TEST_F(Hover, DependencyChains) {
  object* a = point(0, 0);
  object* b = point(50, 0);
  object* m = make(classe_milieu, 0, {a, b});
  object* c = make(classe_cercle, 1, {m, point(80, 80)});
  object* lone = point(300, 300);
  EXPECT_EQ(collect_dependency_chain(a, lone), 0);
  EXPECT_EQ(collect_dependency_chain(a, m), 2);
  ASSERT_EQ(collect_dependency_chain(a, c), 3);
  EXPECT_EQ(fig_->inputs->items[1], m);
  EXPECT_EQ(fig_->inputs->items[2], c);
  EXPECT_EQ(comparable_parent_count(c, c), 2);
  EXPECT_EQ(comparable_parent_count(make(classe_droite, 1, {a, b}), make(classe_demidroite, 1, {a, b})), 0);
}

// ---------------------------------------------------------------- previews

using Previews = ConstructionTest;

// Each class gets the number of picked points listed in its case, then its fil callback runs with
// the pointer at (260, 90). Every preview must ink at least one pixel and leave the pointer in
// rubber_points[0].
TEST_F(Previews, EveryDrawingPreviewInksTheMovingDevice) {
  struct Case {
    construct_class* cls;
    int picked;
  };
  const Case cases[] = {{&classe_segment, 1}, {&classe_vecteur, 1}, {&classe_droite, 1}, {&classe_demidroite, 1},
                        {&classe_axe, 1},     {&classe_triangle, 2}, {&classe_polygone, 2}, {&classe_cercle, 1},
                        {&classe_arc, 2},     {&classe_angle, 2},    {&classe_polyreg, 2}};
  object* p[2] = {point(150, 150), point(220, 150)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls->short_name);
    // Clearing the background first makes inked_pixels count only this class's drawing.
    dd_draw_background(moving_display);
    current_class = c.cls;
    objlist_clear(fig_->inputs);
    for (int i = 0; i < c.picked; ++i) objlist_add(fig_->inputs, p[i], 0);
    tagPOINT mouse{260, 90};
    c.cls->fil(&mouse);
    EXPECT_GT(inked_pixels(), 0);
    EXPECT_EQ(rubber_points[0].h, mouse.x);
    EXPECT_EQ(rubber_points[0].v, mouse.y);
  }
  objlist_clear(fig_->inputs);
}

// A 10-degree direction snaps to 15 degrees and ends with a length of 100. (40, 41) snaps to 45
// degrees with equal components, and the length is dx times the square root of 2. With the last
// argument true, the short vector (3, 1) gets a length of one unit (pixels_per_unit) rather than
// 0.
TEST_F(Previews, ShiftSnapsToFifteenDegrees) {
  double dx = 100, dy = 100 * std::tan(10 * M_PI / 180), length = 0;
  snap_direction(&dx, &dy, &length, false);
  EXPECT_NEAR(std::atan2(dy, dx) * 180 / M_PI, 15, 1e-9);
  EXPECT_NEAR(length, 100, 1e-9);
  dx = 40, dy = 41;
  snap_direction(&dx, &dy, &length, false);
  EXPECT_EQ(dx, dy);
  EXPECT_NEAR(length, dx * std::sqrt(2.0), 1e-9);
  dx = 3, dy = 1;
  snap_direction(&dx, &dy, &length, true);
  EXPECT_NEAR(length, pixels_per_unit, 1e-9);  // never 0 units
}

// build_star_polygon_table reports 110 entries, and with no inputs the preview sets the side limit
// to 12. With centre c, vertex v and the pointer 3 pixels off v, the angle is tiny, so the preview
// stores 12 in rubber_points[2].h and 1 in its v field.
TEST_F(Previews, StarPolygonsAndTheSideLimit) {
  EXPECT_EQ(build_star_polygon_table(), 110);
  current_class = &classe_polyreg;
  objlist_clear(fig_->inputs);
  tagPOINT mouse{0, 0};
  regular_polygon_preview(&mouse);
  EXPECT_EQ(regular_polygon_side_limit, 12);
  object* c = point(200, 150);
  object* v = point(300, 150);
  current_class = &classe_polyreg;
  objlist_add(fig_->inputs, c, 0);
  objlist_add(fig_->inputs, v, 0);
  mouse = tagPOINT{300, 147};  // a tiny angle: as many sides as allowed
  regular_polygon_preview(&mouse);
  EXPECT_EQ(rubber_points[2].h, 12);
  EXPECT_EQ(rubber_points[2].v, 1);
  objlist_clear(fig_->inputs);
}

// The three points share y=10, so no circle passes through them. The drawing still inks more than
// 30 pixels, as the 80-pixel span between the outer points would.
TEST_F(Previews, ThreeCollinearArcPointsDrawASegment) {
  const valeur a{10, 10, {0}, 0}, b{50, 10, {0}, 0}, c{90, 10, {0}, 0};
  draw_arc_through_points(a, b, c, 1, default_attrs[ATTRS_ARC].settings);
  EXPECT_GT(inked_pixels(), 30);
}

// A 150-by-20 box at (395, 295) would overrun the port. It is pulled back so its right and bottom
// edges stay at least one pixel inside, and its width stays 150.
TEST_F(Previews, TheTextBoxStaysInsideThePort) {
  placing_text = 1;
  text_box_width = 150;
  text_box_height = 20;
  tagPOINT mouse{395, 295};
  test_preview(&mouse);
  EXPECT_LE(rubber_rect.right, moving_display->portRect.right - 1);
  EXPECT_LE(rubber_rect.bottom, moving_display->portRect.bottom - 1);
  EXPECT_EQ(rubber_rect.right - rubber_rect.left, 150);
}

}  // namespace
