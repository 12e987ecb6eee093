// Deleting objects with what is built on them, the references that only
// quote them, macro intermediates, sticky protection, undo; taking back the
// last pick of a tool; reordering the list by dependency.
#include <string>
#include <vector>

#include "kernel/macros/macro_records.h"
#include "kernel/model/deletion.h"
#include "kernel/model/engine_fixture.h"
#include "kernel/model/object_store.h"
#include "kernel/model/table.h"
#include "kernel/objects/intersection_set.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_handler.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_state.h"

namespace {

// Fixture for deletion on an engine figure that starts with the default objects, which the first
// test finds as numbers 1 (origin) and 2 (axes).
class Deletion : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // create_default_objects returns 0 on success.
    ASSERT_EQ(create_default_objects(), 0);
  }
  void TearDown() override {
    // The tools' global pick lists outlive the figure, so their blocks are freed and their
    // capacities reset for the next test.
    GlobalFreeAndNull(&picked.items);
    GlobalFreeAndNull(&picked.tags);
    picked.capacity = 0;
    current_class = nullptr;
    GlobalFreeAndNull(&points_on_objects.items);
    GlobalFreeAndNull(&points_on_objects.tags);
    points_on_objects.capacity = 0;
    EngineTest::TearDown();
  }

  // Only compares pointers, so it can be asked about an object that has already been deleted and
  // freed.
  bool alive(const object* target) {
    for (object* o = fig_->first; o; o = o->next)
      if (o == target) return true;
    return false;
  }
  void select(object* o, uint16_t tag = 0) { objlist_add(fig_->selection, o, tag); }
  // After any deletion or sort, the numbers must run 1, 2, 3 in list order and nbobj must equal
  // the count.
  void expect_numbered() {
    uint32_t n = 0;
    for (object* o = fig_->first; o; o = o->next) EXPECT_EQ(o->num, ++n);
    EXPECT_EQ(fig_->nbobj, n);
  }
  // A text showing the objects, one marker each, separated by words.
  object* text_quoting(std::vector<object*> quoted) {
    // Builds "x" followed by one marker and " y" for each object, so three objects give "x$1$ y$2$
    // y$3$ y".
    object* text = make(&classe_text, 0, {});
    std::string content = "x";
    for (object* q : quoted) {
      content += format_reference_marker(add_text_reference(q, &text->inserted));
      content += " y";
    }
    EXPECT_TRUE(set_text_record_text(text->te, content.c_str()));
    return text;
  }
  object* table_of(std::vector<object*> numbers) {
    object* table = make(&classe_table, 0, {});
    // The default parents are replaced with two slots per number, both holding that number, and
    // nbvaleurs starts at 0 so that each compute_table call adds one row.
    GlobalFreeAndNull(&table->parents);
    table->nbparents = static_cast<int16_t>(2 * numbers.size());
    table->parents = alloc_block<object*>(static_cast<uint32_t>(table->nbparents));
    for (size_t j = 0; j < numbers.size(); ++j) table->parents[2 * j] = table->parents[2 * j + 1] = numbers[j];
    table->nbvaleurs = 0;
    return table;
  }
  object* number(const char* text) {
    object* n = make(&classe_nombre, 0, {});
    // The number's value comes from its text, so "1.5 cm" carries a unit.
    EXPECT_TRUE(n && n->te && set_text_record_text(n->te, text));
    return n;
  }
};

TEST_F(Deletion, SelectionSparesOriginAndAxesAndTakesDependants) {
  object* origin = find_object_by_number(1);
  object* axes = find_object_by_number(2);
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* c = point(5, 5);
  object* ab = make2(&classe_segment, 0, a, b);
  object* mid = make2(&classe_milieu, 0, a, b);
  object* bc = make2(&classe_segment, 0, b, c);
  select(origin);
  select(axes);
  select(a);
  // nullptr deletes the selection: the origin and axes are spared, and everything built on a goes
  // with it.
  delete_objects(nullptr);
  EXPECT_TRUE(alive(origin));
  EXPECT_TRUE(alive(axes));
  EXPECT_FALSE(alive(a));
  EXPECT_FALSE(alive(ab));
  EXPECT_FALSE(alive(mid));
  EXPECT_TRUE(alive(b) && alive(c) && alive(bc));
  EXPECT_EQ(objlist_count(fig_->selection), 0);
  // With the current object gone, cur2 falls back to the axes.
  EXPECT_EQ(fig_->cur2, axes);
  EXPECT_EQ(remembered_object_count, fig_->nbobj);
  expect_numbered();
}

TEST_F(Deletion, TextLosesOnlyTheReferenceAndIsRenumbered) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* c = point(20, 0);
  object* text = text_quoting({a, b, c});
  ASSERT_STREQ(text->te->text, "x$1$ y$2$ y$3$ y");
  // Only the reference is removed from the text, and the remaining markers are renumbered so $2$
  // becomes $1$.
  delete_objects(a);
  ASSERT_TRUE(alive(text));
  EXPECT_STREQ(text->te->text, "x y$1$ y$2$ y");
  ASSERT_NE(text->inserted, nullptr);
  EXPECT_EQ(text->inserted->obj, b);
  EXPECT_EQ(text->inserted->number, 1);
  ASSERT_NE(text->inserted->next, nullptr);
  EXPECT_EQ(text->inserted->next->obj, c);
  EXPECT_EQ(text->inserted->next->number, 2);
  EXPECT_EQ(text->inserted->next->next, nullptr);

  // Selected on its second reference (tag 0x102 + 2): only that goes.
  select(text, 0x104);
  delete_objects(nullptr);
  ASSERT_TRUE(alive(text));
  EXPECT_TRUE(alive(c));
  EXPECT_STREQ(text->te->text, "x y$1$ y y");
  EXPECT_EQ(text->inserted->obj, b);
  EXPECT_EQ(text->inserted->next, nullptr);
}

TEST_F(Deletion, LabelSelectedByItsFrameLosesOnlyTheLabel) {
  object* a = point(0, 0);
  a->te = create_text_record(0, 0, 40, 21, 0);
  ASSERT_NE(a->te, nullptr);
  // Tag 0x102 selects the label's frame, so only the text record is deleted and the point stays.
  select(a, 0x102);
  delete_objects(nullptr);
  ASSERT_TRUE(alive(a));
  EXPECT_EQ(a->te, nullptr);
}

TEST_F(Deletion, TableLosesTheColumnOfTheDeletedNumber) {
  object* n1 = number("1.5 cm");
  object* n2 = number("2");
  object* table = table_of({n1, n2});
  {
    // Each compute_table call is made while a tabulation_step exists and adds one row.
    const tabulation_step step;
    compute_table(table);
  }
  ASSERT_EQ(table->nbvaleurs, 1);
  // Deleting a number removes its pair of parent slots and its column, so the table shows only
  // "2".
  delete_objects(n1);
  ASSERT_TRUE(alive(table));
  ASSERT_EQ(table->nbparents, 2);
  EXPECT_EQ(table->parents[1], n2);
  EXPECT_EQ(table->nbvaleurs, 1);
  EXPECT_STREQ(table->te->text, "2");
  delete_objects(n2);
  ASSERT_TRUE(alive(table));
  EXPECT_EQ(table->nbparents, 0);
  EXPECT_EQ(table->nbvaleurs, 0);
}

TEST_F(Deletion, ARowChosenInTheTableDoesNotKeepTheColumnOfADeletedNumber) {
  object* n1 = number("1");
  object* n2 = number("2");
  object* table = table_of({n1, n2});
  for (int row = 0; row < 2; ++row) {
    const tabulation_step step;
    compute_table(table);
  }
  ASSERT_EQ(table->nbvaleurs, 2);
  // A row chosen by a click but not yet removed must not keep the deleted number's column.
  table_row_request(table->te) = 1;  // chosen by a click, not removed yet
  delete_objects(n1);
  ASSERT_TRUE(alive(table));
  ASSERT_EQ(table->nbparents, 2);
  EXPECT_EQ(table->parents[1], n2);
  EXPECT_EQ(table->nbvaleurs, 2);
}

TEST_F(Deletion, StickyDependantProtectsItsChain) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* ab = make2(&classe_segment, 0, a, b);
  object* mid = make2(&classe_milieu, 0, a, b);
  // A sticky dependant blocks deleting its parents but not its siblings.
  mid->settings.sticky = 1;
  EXPECT_FALSE(object_can_be_deleted(a));
  EXPECT_TRUE(object_can_be_deleted(ab));
  // The walk that checks deletability leaves OBJ_WALK clear on every object.
  for (object* o = fig_->first; o; o = o->next) EXPECT_EQ(o->state & OBJ_WALK, 0u);
  select(a);
  select(ab);
  // a and ab are both selected, but only ab is deleted because a is protected.
  delete_objects(nullptr);
  EXPECT_TRUE(alive(a) && alive(mid));
  EXPECT_FALSE(alive(ab));
}

TEST_F(Deletion, LastUserOfAMacroIntermediateTakesItAlong) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  // A macro application: a hidden midpoint (final_no 0) and two finals
  // built on it.
  object* mid = make2(&classe_milieu, 0, a, b);
  object* f1 = make2(&classe_segment, 0, mid, b);
  object* f2 = make2(&classe_segment, 0, a, mid);
  infomacro* im = alloc_block<infomacro>();
  im->im_nb_initials = 2;
  im->im_initials = alloc_block<object*>(2);
  im->im_initials[0] = a;
  im->im_initials[1] = b;
  for (object* o : {mid, f1, f2}) o->macro = im;
  // final_no 0 marks mid as a hidden intermediate of the application; it is deleted only once it
  // has no users left.
  mid->final_no = 0;
  delete_objects(f1);
  EXPECT_FALSE(alive(f1));
  EXPECT_TRUE(alive(mid));  // f2 still uses it
  delete_objects(f2);
  EXPECT_FALSE(alive(f2));
  EXPECT_FALSE(alive(mid));
  EXPECT_TRUE(alive(a) && alive(b));
  expect_numbered();
}

TEST_F(Deletion, InitialObjectOfAMacroApplicationTakesTheApplication) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* c = point(20, 5);
  object* f = make2(&classe_segment, 0, b, c);  // built by the macro from a and b
  infomacro* im = alloc_block<infomacro>();
  im->im_nb_initials = 1;
  im->im_initials = alloc_block<object*>(1);
  im->im_initials[0] = a;
  f->macro = im;
  // Deleting an initial removes objects the application built, even when their own parents are
  // other objects.
  delete_objects(a);
  EXPECT_FALSE(alive(f));
  EXPECT_TRUE(alive(b) && alive(c));
}

TEST_F(Deletion, ButtonLosesDeletedTargetsAndShowsItsOwnWhenDeleted) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* button = make(&classe_button, 0, {});
  ASSERT_NE(button, nullptr);
  for (object* t : {a, b}) {
    auto* node = alloc_block<objectptrlist>();
    node->obj = t;
    // Each node is pushed at the head, so the list holds b, then a.
    node->next = button->associated;
    button->associated = node;
  }
  b->settings.visible = 0;
  delete_objects(a);
  ASSERT_NE(button->associated, nullptr);
  EXPECT_EQ(button->associated->obj, b);
  EXPECT_EQ(button->associated->next, nullptr);
  // Deleting the button makes its hidden target b visible again.
  delete_objects(button);
  EXPECT_EQ(b->settings.visible, 1);
}

TEST_F(Deletion, UndoBringsTheDeletedObjectsBack) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  make2(&classe_segment, 0, a, b);
  const uint32_t before = fig_->nbobj;
  // The state is saved before the deletion so that the swap brings back the figure with all its
  // objects.
  save_undo_state(0);
  select(a);
  delete_objects(nullptr);
  EXPECT_EQ(fig_->nbobj, before - 2);
  undo_swap_state();
  // The swap makes a different figure current.
  kelvo_win_info* back = KPGeoDocument::currentInfo();
  ASSERT_NE(back, fig_);
  EXPECT_EQ(back->nbobj, before);
  object* seg = nullptr;
  for (object* o = back->first; o; o = o->next)
    if (o->classe == &classe_segment) seg = o;
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->parents[0]->valeurs[0].h, 0);
  // fig_ now names the restored figure.
  fig_ = back;
}

TEST_F(Deletion, IntersectionPointLeavesItsSet) {
  object* o = point(0, 0);
  object* a = point(100, 0);
  object* b = point(0, -200);
  // The circle about o through a and the line through o and b cross twice, and both crossings are
  // made as points.
  object* c = make2(&classe_cercle, 1, o, a);
  object* l = make2(&classe_droite, 1, o, b);
  object* set = get_intersection_set(l, c, nullptr);
  ASSERT_NE(set, nullptr);
  object* made = create_intersection_point(set, 0);
  ASSERT_NE(made, nullptr);
  create_intersection_point(set, 1);
  const int records = intersection_record_count(set);
  delete_objects(made);
  EXPECT_FALSE(alive(made));
  // The set stays only while it still has another record; its last point takes it along.
  if (records > 1) {
    ASSERT_TRUE(alive(set));
    EXPECT_EQ(intersection_record_count(set), records - 1);
  } else {
    EXPECT_FALSE(alive(set));
  }
}

TEST_F(Deletion, SortPutsEveryObjectAfterItsParents) {
  std::vector<object*> chain{point(0, 0)};
  // 21 objects, each a midpoint built on the one before it and the first.
  for (int i = 0; i < 20; ++i) chain.push_back(make2(&classe_milieu, 0, chain.back(), chain.front()));
  // Reverse the whole list.
  std::vector<object*> all;
  for (object* o = fig_->first; o; o = o->next) all.push_back(o);
  object* prev = nullptr;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    (*it)->prev = prev;
    (*it)->next = nullptr;
    if (prev) prev->next = *it;
    prev = *it;
  }
  fig_->first = all.back();
  // The list was relinked by hand, so the cached hint is cleared before sorting.
  fig_->last_hint = nullptr;
  EXPECT_TRUE(sort_objects_by_dependency());
  expect_numbered();
  for (object* o = fig_->first; o; o = o->next)
    for (int i = 0; i < o->nbparents; ++i) EXPECT_LT(o->parents[i]->num, o->num);
}

TEST_F(Deletion, SortReportsACycleAndEnds) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* m1 = make2(&classe_milieu, 0, a, b);
  object* m2 = make2(&classe_milieu, 0, m1, b);
  // m1 now depends on m2, which depends on m1: a cycle.
  m1->parents[0] = m2;  // a redefinition gone wrong
  // The sort reports the cycle with false, yet still leaves a numbered list with b ahead of m1.
  EXPECT_FALSE(sort_objects_by_dependency());
  expect_numbered();
  EXPECT_LT(b->num, m1->num);
}

// Puts `moved` right before `before` in the list, numbers following.
void place_before(kelvo_win_info* fig, object* moved, object* before) {
  // Unlinks moved, updating first when it was the head, then relinks it before `before`;
  // renumbering makes num follow the new order.
  if (moved->prev) moved->prev->next = moved->next;
  else fig->first = moved->next;
  if (moved->next) moved->next->prev = moved->prev;
  moved->prev = before->prev;
  moved->next = before;
  if (before->prev) before->prev->next = moved;
  else fig->first = moved;
  before->prev = moved;
  fig->last_hint = nullptr;
  renumber_objects();
}

TEST_F(Deletion, SortPutsATextAfterWhatItQuotesAndTheTextsShowingThat) {
  object* n = number("2");
  object* shows = make(&classe_text, 0, {{n, 0}});
  ASSERT_EQ(shows->nbparents, 1);
  object* early = text_quoting({});
  object* comment = text_quoting({n});
  object* still = text_quoting({});
  // The comment quotes n but is placed ahead of it.
  place_before(fig_, comment, n);
  ASSERT_LT(comment->num, n->num);
  EXPECT_TRUE(sort_objects_by_dependency());
  expect_numbered();
  EXPECT_GT(comment->num, n->num);
  EXPECT_GT(comment->num, shows->num) << "a text showing what the comment quotes comes first";
  EXPECT_EQ(comment->next, early) << "the comment goes right after what it follows";
  EXPECT_EQ(early->next, still);

  // Texts quoting each other cannot both follow: the parents still rule.
  object* other = text_quoting({comment});
  add_text_reference(other, &comment->inserted);
  EXPECT_TRUE(sort_objects_by_dependency());
  expect_numbered();
  EXPECT_GT(shows->num, n->num);
}

TEST_F(Deletion, SortKeepsAMacroApplicationTogetherAndItsFinalsInOrder) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* first = make2(&classe_milieu, 0, a, b);
  object* second = make2(&classe_segment, 0, first, b);
  object* third = make2(&classe_segment, 0, a, b);
  infomacro* im = alloc_block<infomacro>();
  im->im_nb_initials = 2;
  im->im_initials = alloc_block<object*>(2);
  im->im_initials[0] = a;
  im->im_initials[1] = b;
  int16_t rank = 0;
  for (object* o : {first, second, third}) {
    o->macro = im;
    // Finals are ranked 1, 2, 3 in creation order.
    o->final_no = ++rank;
  }
  // Built on the application's first object, but listed before it.
  object* user = make2(&classe_segment, 0, a, first);
  // Both moves put objects ahead of first: user, which is built on it, and the application's last
  // final.
  place_before(fig_, user, first);
  // The last final listed before the others it follows.
  place_before(fig_, third, first);
  EXPECT_TRUE(sort_objects_by_dependency());
  expect_numbered();
  EXPECT_LT(first->num, second->num);
  EXPECT_LT(second->num, third->num) << "finals keep their order";
  // The finals end up consecutive and in rank order, and user is moved after the whole
  // application.
  EXPECT_GT(user->num, third->num) << "the application was split";
}

// A handler that records what it is given.
std::vector<std::pair<object*, uint16_t>> replayed;
// Records the first picked object and its tag, designates nothing and returns false.
bool recording_select(uint16_t*, object** designated) {
  uint16_t tag = picked.tags ? picked.tags[0] : 0;
  replayed.emplace_back(picked.items ? picked.items[0] : nullptr, tag);
  *designated = nullptr;
  return false;
}

TEST_F(Deletion, CancelLastSelectionDestroysThePickMadeOnTheFlyAndReplays) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* fresh = point(20, 0);
  fresh->state |= OBJ_NEW;
  // A copy of the triangle class, so the global class's select handler is left unchanged.
  construct_class replaying = classe_triangle;
  replaying.select = &recording_select;
  current_class = &replaying;
  objlist_add(fig_->inputs, a, 3);
  objlist_add(fig_->inputs, b, 0);
  objlist_add(fig_->inputs, fresh, 0);
  const uint32_t before = fig_->nbobj;
  replayed.clear();
  // The last pick was made on the fly (OBJ_NEW), so it is deleted, and the picks before it are
  // replayed through the class's select with their tags.
  cancel_last_selection(1, 1);
  EXPECT_FALSE(alive(fresh));
  EXPECT_EQ(fig_->nbobj, before - 1);
  ASSERT_EQ(replayed.size(), 2u);
  EXPECT_EQ(replayed[0], std::make_pair(a, uint16_t{3}));
  EXPECT_EQ(replayed[1], std::make_pair(b, uint16_t{0}));
  expect_numbered();

  // A pick that was not made on the fly stays in the figure.
  objlist_clear(fig_->inputs);
  objlist_add(fig_->inputs, a, 0);
  objlist_add(fig_->inputs, b, 0);
  cancel_last_selection(1, 1);
  // The last pick b was already in the figure, so cancelling it leaves it in place.
  EXPECT_TRUE(alive(b));
}

TEST_F(Deletion, CancelLastSelectionPreparesTheToolAgain) {
  object* a = point(0, 0);
  object* s = make2(&classe_segment, 0, a, point(10, 0));
  current_class = &classe_perpendiculaire;
  // Before any pick, the perpendicular tool accepts points.
  setup_current_tool(current_class);
  ASSERT_TRUE(accepted_list_has(&accepted_types, TYPE_POINT));
  // The point taken marks its code: points are no longer offered.
  objlist_clear(&picked);
  objlist_add(&picked, a, 0);
  uint16_t method = 0;
  object* designated = nullptr;
  // Taking the point records it as an input, and preparing the tool again then stops offering
  // points.
  take_tool_argument(&method, &designated);
  ASSERT_EQ(objlist_count(fig_->inputs), 1);
  setup_current_tool(&classe_perpendiculaire);
  ASSERT_FALSE(accepted_list_has(&accepted_types, TYPE_POINT));
  // Cancelling the pick empties the inputs and must make points acceptable again.
  cancel_last_selection(1, 1);
  EXPECT_EQ(objlist_count(fig_->inputs), 0);
  EXPECT_TRUE(accepted_list_has(&accepted_types, TYPE_POINT)) << "the tool still refuses points";
  EXPECT_TRUE(alive(s));
}

}  // namespace
