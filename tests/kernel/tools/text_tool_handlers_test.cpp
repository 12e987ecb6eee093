// The tools that place texts, numbers, buttons, coordinates, expressions and
// tables: scripted clicks with the candidate under the cursor given as the
// designation step leaves it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "construction_fixture.h"
#include "kernel/model/recompute.h"
#include "kernel/model/table.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/text_tool_handlers.h"
#include "kernel/tools/tool_hooks.h"

namespace {

// Adds helpers that script clicks of the current construction tool and build the numbers,
// expressions and tables that the text-placing tools take.
class TextTools : public ConstructionTest {
 public:
  // The open text frame and formula_variable_count are globals, so they are reset before the base
  // teardown to keep them out of the next test.
  void TearDown() override {
    text_frame_cancel();
    formula_variable_count = 0;
    ConstructionTest::TearDown();
  }

  // A click of the current tool at (x, y) whose designation found `obj`
  // (none when null).
  object* click_on(object* obj, int x = 0, int y = 0, uint16_t tag = 0) {
    // picked holds only obj, with the given tag, as the designation step leaves it. The click
    // position is written to last_mouse and rubber_points[0] before run_construction_click. picked
    // is emptied again afterwards.
    objlist_clear(&picked);
    if (obj) objlist_add(&picked, obj, tag);
    last_mouse = tagPOINT{x, y};
    rubber_points[0].h = x;
    rubber_points[0].v = y;
    object* o = run_construction_click(tagPOINT{x, y});
    objlist_clear(&picked);
    return o;
  }

  object* number(double value) {
    object* n = make(classe_nombre, 0, {});
    // The number's value is kept in the rayon field of its first value.
    n->valeurs[0].info.rayon = value;
    return n;
  }

  object* expression(const char* text) {
    object* e = make(classe_exp_num, 0, {});
    EXPECT_NE(e->te, nullptr);
    set_text_record_text(e->te, text);
    return e;
  }

  object* axes() const {
    for (object* o = fig_->first; o; o = o->next)
      if (o->otype && o->otype->id == TYPE_AXES) return o;
    return nullptr;
  }

  // What the tool set-up does for the equation tool of a figure with one
  // coordinate system: the system is taken for granted.
  void take_the_only_axes() {
    // Marks every TYPE_AXES argument code of each equation method with ARG_MATCHED. The outer loop
    // stops at the first index for which class_method returns null, and each code list ends at 0.
    for (int m = 0; const construct_method* cm = class_method(&classe_equation, m); ++m)
      for (TYPEOBJ* a = cm->args; a && *a; ++a)
        if (*a == TYPE_AXES) *a |= ARG_MATCHED;
  }

  int rows(const object* table) const { return table->nbvaleurs; }
  // The cells of a table, row after row, joined by '|'.
  static std::string cells(const object* table) {
    // A null byte separates cells, so it becomes '|' while other bytes are kept. The record's
    // length, not a terminator, bounds the walk.
    std::string s;
    const TErec* te = table->te;
    for (int32_t i = 0; i < te->length; ++i) s += te->text[i] ? te->text[i] : '|';
    return s;
  }
};

// Each drag is pressed, moved halfway along x, then released. The text tool widens a frame to at
// least 100 by 20 and the table tool to at least 100 by 100, larger sizes are kept, and a drag
// up-left is normalised to the same rectangle as down-right.
TEST_F(TextTools, AFrameIsNeverSmallerThanTheToolsMinimum) {
  struct frame_case {
    tagPOINT press, release;
    tagRECT text;   // what the text tool builds
    tagRECT table;  // what the table tool builds
  };
  const frame_case cases[] = {
      {{50, 60}, {80, 65}, {50, 60, 150, 80}, {50, 60, 150, 160}},      // 30 by 5
      {{50, 60}, {250, 140}, {50, 60, 250, 140}, {50, 60, 250, 160}},   // larger: kept
      {{250, 140}, {50, 60}, {50, 60, 250, 140}, {50, 60, 250, 160}},   // dragged up-left
      {{70, 70}, {70, 70}, {70, 70, 170, 90}, {70, 70, 170, 170}},      // a click
  };
  for (const frame_case& c : cases) {
    for (construct_class* cls : {&classe_text, &classe_table}) {
      // With fig_->moving cleared, the table tool starts a new table; the table is read from
      // fig_->moving because the click does not return it.
      fig_->moving = nullptr;
      use_tool(cls);
      text_frame_press(c.press);
      text_frame_move(tagPOINT{(c.press.x + c.release.x) / 2, c.press.y});
      text_frame_move(c.release);
      object* made = click_on(nullptr, c.release.x, c.release.y);
      if (cls == &classe_table) made = fig_->moving;
      ASSERT_NE(made, nullptr);
      ASSERT_NE(made->te, nullptr);
      const tagRECT want = cls == &classe_text ? c.text : c.table;
      const TErec* te = made->te;
      EXPECT_EQ(te->pos.x, want.left) << cls->short_name;
      EXPECT_EQ(te->pos.y, want.top) << cls->short_name;
      EXPECT_EQ(te->size.w, want.right - want.left) << cls->short_name;
      EXPECT_EQ(te->size.h, want.bottom - want.top) << cls->short_name;
      // After the release click, no frame stays active.
      EXPECT_FALSE(text_frame_active());
    }
  }
}

// The number's text box takes the click (120, 45) as its position.
TEST_F(TextTools, ANumberIsPlacedAtTheClick) {
  use_tool(&classe_nombre);
  object* n = click_on(nullptr, 120, 45);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->classe, &classe_nombre);
  EXPECT_EQ(n->te->pos.x, 120);
  EXPECT_EQ(n->te->pos.y, 45);
}

// Clicking a point with the equation tool builds the text "($1$; $2$)". It quotes two equation
// objects, the abscissa (format 0) and the ordinate (format 1), each with the point and the axes
// as parents. A second click on the same point makes a new text that reuses both equations, so
// their count stays 2 and the inputs end empty.
TEST_F(TextTools, CoordinatesReuseTheNumbersOfThePoint) {
  object* p = point(76, -38);
  take_the_only_axes();
  use_tool(&classe_equation);
  take_the_only_axes();
  object* text = click_on(p, 76, -38);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->classe, &classe_text);
  EXPECT_EQ(count_class(&classe_equation), 2);
  ASSERT_NE(text->te, nullptr);
  EXPECT_STREQ(text->te->text, "($1$; $2$)");
  // The first reference shows the abscissa, the second the ordinate.
  ASSERT_NE(text->inserted, nullptr);
  object* x = find_text_reference(1, nullptr, text->inserted)->obj;
  object* y = find_text_reference(2, nullptr, text->inserted)->obj;
  EXPECT_EQ(x->math.equa.format, 0);
  EXPECT_EQ(y->math.equa.format, 1);
  EXPECT_EQ(x->parents[0], p);
  EXPECT_EQ(x->parents[1], axes());

  take_the_only_axes();
  object* again = click_on(p, 76, -38);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, text);
  EXPECT_EQ(count_class(&classe_equation), 2);
  EXPECT_EQ(count_class(&classe_text), 2);
  EXPECT_EQ(find_text_reference(1, nullptr, again->inserted)->obj, x);
  EXPECT_EQ(find_text_reference(2, nullptr, again->inserted)->obj, y);
  EXPECT_EQ(objlist_count(fig_->inputs), 0);
}

// After the expression, formula_variable_count is 2 and the tool wants a number or axes. After a
// and b it turns to placing the text. The applied expression takes the numbers and then the
// expression as parents, and its box sits at the click minus (75, 10).
TEST_F(TextTools, AnExpressionInTwoVariablesTakesTwoNumbersThenAPlacingClick) {
  object* e = expression("a*b+1");
  object* a = number(2);
  object* b = number(3);
  use_tool(&classe_exp_num_app);
  click_on(e);
  EXPECT_EQ(formula_variable_count, 2);
  EXPECT_TRUE(expression_wants_number());
  EXPECT_TRUE(expression_wants_axes());
  click_on(a);
  EXPECT_TRUE(expression_wants_number());
  click_on(b);
  EXPECT_TRUE(placing_text);
  EXPECT_FALSE(expression_wants_number());
  EXPECT_FALSE(expression_wants_axes());
  EXPECT_EQ(count_class(&classe_exp_num_app), 0);
  object* applied = click_on(nullptr, 200, 100);
  ASSERT_NE(applied, nullptr);
  EXPECT_EQ(applied->classe, &classe_exp_num_app);
  ASSERT_EQ(applied->nbparents, 3);
  EXPECT_EQ(applied->parents[0], a);
  EXPECT_EQ(applied->parents[1], b);
  EXPECT_EQ(applied->parents[2], e);
  EXPECT_FALSE(placing_text);
  ASSERT_NE(applied->te, nullptr);
  EXPECT_EQ(applied->te->pos.x, 200 - 75);
  EXPECT_EQ(applied->te->pos.y, 100 - 10);
}

// The handler is called directly. With e and then a picked it returns false each time; once the
// axes are picked with tag 1 it returns true.
TEST_F(TextTools, WithAxesAnExpressionInTwoVariablesTakesOneNumber) {
  object* e = expression("a*b");
  object* a = number(2);
  use_tool(&classe_exp_num_app);
  for (object* o : {e, a}) {
    objlist_clear(&picked);
    objlist_add(&picked, o, 0);
    uint16_t method = 9;
    object* designated = nullptr;
    EXPECT_FALSE(expression_apply_tool_handler(&method, &designated));
  }
  EXPECT_TRUE(expression_wants_axes());
  // With the axes the remaining variable runs along them: no more numbers.
  objlist_clear(&picked);
  objlist_add(&picked, axes(), 1);
  // The value 9 is preset so that reading 1 afterwards shows the handler wrote the method.
  uint16_t method = 9;
  object* designated = nullptr;
  EXPECT_TRUE(expression_apply_tool_handler(&method, &designated));
  EXPECT_EQ(method, 1);
  EXPECT_FALSE(expression_wants_number());
  objlist_clear(&picked);
}

// The first click only anchors the button at (40, 40), and the second makes a button 80 wide.
// Clicking the button starts editing it; each point click then toggles that point among its
// targets and the inputs, and a removed point rejoins at the end.
TEST_F(TextTools, TheButtonToolTogglesTargets) {
  use_tool(&classe_button);
  EXPECT_EQ(click_on(nullptr, 40, 40), nullptr);
  EXPECT_TRUE(placing_text);
  object* button = click_on(nullptr, 120, 70);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->classe, &classe_button);
  EXPECT_EQ(button->te->pos.x, 40);
  EXPECT_EQ(button->te->size.w, 80);

  object* p = point(10, 10);
  object* q = point(20, 10);
  use_tool(&classe_button);
  click_on(button);  // editing the button
  ASSERT_EQ(objlist_count(fig_->inputs), 1);
  click_on(p);
  click_on(q);
  auto targets = [&] {
    std::vector<object*> v;
    for (objectptrlist* n = button->associated; n; n = n->next) v.push_back(n->obj);
    return v;
  };
  EXPECT_EQ(targets(), (std::vector<object*>{p, q}));
  EXPECT_EQ(objlist_count(fig_->inputs), 3);
  click_on(p);
  EXPECT_EQ(targets(), (std::vector<object*>{q}));
  EXPECT_EQ(objlist_find(fig_->inputs, p), -1);
  click_on(p);
  EXPECT_EQ(targets(), (std::vector<object*>{q, p}));

  // Editing again lists the button and then its targets.
  objlist_clear(fig_->inputs);
  // Editing again lists the button first, then its targets in the order of the associated list, q
  // then p.
  click_on(button);
  ASSERT_EQ(objlist_count(fig_->inputs), 3);
  EXPECT_EQ(fig_->inputs->items[0], button);
  EXPECT_EQ(fig_->inputs->items[1], q);
  EXPECT_EQ(fig_->inputs->items[2], p);

  // The second removal finds q already gone and changes nothing.
  remove_dependant(q, button);
  remove_dependant(q, button);  // absent: nothing
  EXPECT_EQ(targets(), (std::vector<object*>{p}));
  free_object_list(&button->associated);
  EXPECT_EQ(button->associated, nullptr);
}

// With no button at the head of the inputs, a point click adds nothing.
TEST_F(TextTools, ATargetNeedsAButtonAtTheHeadOfTheArguments) {
  use_tool(&classe_button);
  object* p = point(10, 10);
  click_on(p);
  EXPECT_EQ(objlist_count(fig_->inputs), 0);
}

// Clicking a number adds a column to the table in fig_->moving. Each column adds two parents, as
// nbparents going from 4 to 6 shows.
TEST_F(TextTools, AddingAColumnNeverDropsARecordedRow) {
  object* a = number(1);
  object* b = number(2);
  object* c = number(3);
  use_tool(&classe_table);
  click_on(nullptr, 10, 10);
  object* first = fig_->moving;
  ASSERT_NE(first, nullptr);
  click_on(a);
  EXPECT_EQ(rows(first), 1);
  // A second column at once: the row recorded for the first column showed
  // the same moment and is recorded again with both columns.
  click_on(b);
  EXPECT_EQ(rows(first), 1);
  EXPECT_EQ(first->nbparents, 4);

  // A second table gets a column: that says nothing of the first one.
  fig_->moving = nullptr;
  click_on(nullptr, 200, 10);
  object* second = fig_->moving;
  ASSERT_NE(second, first);
  click_on(a);
  EXPECT_EQ(rows(second), 1);

  // The end of a drag records a row in each table.
  {
    // While the tabulation_step is in scope, recomputing a table records one row in it.
    const tabulation_step step;
    for (object* t : {first, second}) recompute_object(t);
  }
  EXPECT_EQ(rows(first), 2);
  EXPECT_EQ(rows(second), 2);

  // With two rows already recorded, adding c adds a third, and both earlier rows show "-" in the
  // new column.
  fig_->moving = first;
  click_on(c);
  EXPECT_EQ(rows(first), 3);
  EXPECT_EQ(first->nbparents, 6);
  // Earlier rows show "-" in the new column.
  const std::string s = cells(first);
  EXPECT_EQ(std::count(s.begin(), s.end(), '-'), 2) << s;
  fig_->moving = second;
  click_on(b);
  EXPECT_EQ(rows(second), 3);
}

// The origin click takes o, and rubber_points[1] gives the first direction (40, 0). The parallel
// direction (80, 0) is refused, so only the figure's own system exists. (0, -40) is accepted,
// builds axes with method 0 and clears axes_direction_set.
TEST_F(TextTools, AxesFromAnOriginAndTwoDirections) {
  object* o = point(100, 100);
  use_tool(&classe_axe);
  click_on(o, 100, 100);
  EXPECT_EQ(objlist_count(fig_->inputs), 1);
  rubber_points[1] = valeur{40, 0, {}, 0};
  click_on(nullptr, 140, 100);
  EXPECT_TRUE(axes_direction_set);
  // A second direction along the first one is refused.
  rubber_points[2] = valeur{80, 0, {}, 0};
  EXPECT_EQ(click_on(nullptr, 180, 100), nullptr);
  EXPECT_EQ(count_class(&classe_axe), 1);  // the figure's own system
  rubber_points[2] = valeur{0, -40, {}, 0};
  object* made = click_on(nullptr, 100, 60);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->classe, &classe_axe);
  EXPECT_EQ(made->methode, 0);
  EXPECT_FALSE(axes_direction_set);
}

// Tracing a point that does not depend on the driver is refused and empties the inputs. The
// midpoint of the driver and other does depend on it, so the locus is built with the driver first
// and the traced object last.
TEST_F(TextTools, ALocusWhoseTracedObjectIgnoresTheDriverIsRefused) {
  object* c = make(classe_cercle, 1, {point(0, 0), point(50, 0)});
  object* driver = point_on(c, 0, 50, 0);
  object* other = point(200, 200);
  use_tool(&classe_locus);
  click_on(other);
  EXPECT_EQ(click_on(driver), nullptr);
  EXPECT_EQ(objlist_count(fig_->inputs), 0);
  EXPECT_EQ(count_class(&classe_locus), 0);

  object* traced = make(classe_milieu, 0, {driver, other});
  use_tool(&classe_locus);
  click_on(traced);
  object* locus = click_on(driver);
  ASSERT_NE(locus, nullptr);
  EXPECT_EQ(locus->classe, &classe_locus);
  EXPECT_EQ(locus->parents[0], driver);
  EXPECT_EQ(locus->parents[locus->nbparents - 1], traced);
}

}  // namespace

namespace {

// The click at (130, 90) gives p a label whose centre has x above 100 and y below 100. That centre
// lies within 30 plus the box's diagonal of the point.
TEST_F(TextTools, TheLabelToolGivesAnObjectALabelAtTheClick) {
  object* p = point(100, 100);
  ASSERT_EQ(p->te, nullptr);
  p->settings.visible = 1;
  use_tool(&classe_label);
  EXPECT_EQ(click_on(p, 130, 90), p);
  ASSERT_NE(p->te, nullptr);
  // The label is pulled near its point, on the side of the click.
  const double cx = p->te->pos.x + p->te->size.w / 2.0;
  const double cy = p->te->pos.y + p->te->size.h / 2.0;
  EXPECT_GT(cx, 100);
  EXPECT_LT(cy, 100);
  EXPECT_LT(std::hypot(cx - 100, cy - 100), 30 + std::hypot(p->te->size.w, p->te->size.h));
}

// Clicking a text with tag 258 while the number tool is current switches current_class to the text
// tool and creates no number.
TEST_F(TextTools, TheNumberToolOnATextHandsOverToTheTextTool) {
  object* text = make(classe_text, 0, {}, 1);
  ASSERT_NE(text, nullptr);
  use_tool(&classe_nombre);
  const int numbers = count_class(&classe_nombre);
  click_on(text, 10, 10, 258);
  EXPECT_EQ(current_class, &classe_text);
  EXPECT_EQ(count_class(&classe_nombre), numbers);
}

}  // namespace
