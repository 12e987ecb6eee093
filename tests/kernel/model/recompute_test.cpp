// Recomputation order, undefinedness and the undo copy.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/model/engine_fixture.h"
#include "kernel/model/object_store.h"
#include "kernel/model/recompute.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "kernel/support/main_menu.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_record.h"

namespace {

// Each patched compute function appends its object here. The tests clear it just before the pass
// they check, so it holds only that pass's calls, in the order they ran.
std::vector<object*> calls;

// A segment's values are its end points.
void test_segment_compute(object* o) {
  calls.push_back(o);
  // Each of the segment's two values is the first value of one parent point. So a segment from
  // (4,0) to (10,0) has h 4 in its first value.
  o->valeurs[0] = o->parents[0]->valeurs[0];
  o->valeurs[1] = o->parents[1]->valeurs[0];
}
// The midpoint; at infinity when both points coincide.
void test_midpoint_compute(object* o) {
  calls.push_back(o);
  const valeur& a = o->parents[0]->valeurs[0];
  const valeur& b = o->parents[1]->valeurs[0];
  o->valeurs[0].h = (a.h + b.h) / 2;
  o->valeurs[0].v = (a.v + b.v) / 2;
  // The at-infinity bit is only ever set here, never cleared. For (3,3) and (3,3), the result is
  // the point (3,3) with OBJ_AT_INFINITY.
  if (a.h == b.h && a.v == b.v) o->state |= OBJ_AT_INFINITY;
}
// Records the call and nothing else. For lengths and texts, what the tests see is then only what
// recompute_object itself does to state and text.
void test_number_compute(object* o) { calls.push_back(o); }

class RecomputeTest : public EngineTest {
 protected:
  // The class records are shared globals. The patched compute functions stay in place for every
  // test of this fixture until TearDown puts nullptr back.
  void SetUp() override {
    EngineTest::SetUp();
    calls.clear();
    classe_segment.methods[0]->compute = test_segment_compute;
    classe_milieu.methods[0]->compute = test_midpoint_compute;
    classe_length.methods[1]->compute = test_number_compute;
    classe_text.methods[0]->compute = test_number_compute;
  }
  void TearDown() override {
    classe_segment.methods[0]->compute = nullptr;
    classe_milieu.methods[0]->compute = nullptr;
    classe_length.methods[1]->compute = nullptr;
    classe_text.methods[0]->compute = nullptr;
    // One test clears manage_infinity. It is set back to 1 here so the next test starts with
    // infinity handled.
    manage_infinity = 1;
    EngineTest::TearDown();
  }
  // Walks the figure from first through next. Objects made earlier come first, so parents are
  // recomputed before what is built on them.
  void recompute_all() {
    for (object* o = KPGeoDocument::currentInfo()->first; o; o = o->next) recompute_object(o);
  }
};

TEST_F(RecomputeTest, DependantsFollowInListOrder) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* seg = make2(&classe_segment, 0, a, b);
  object* mid = make2(&classe_milieu, 0, a, b);
  a->valeurs[0].h = 4;
  calls.clear();
  recompute_all();
  // Points have no patched compute, so only the segment and the midpoint are logged. With a at h
  // 4, the midpoint is (4+10)/2 = 7.
  EXPECT_EQ(calls, (std::vector<object*>{seg, mid}));
  EXPECT_EQ(seg->valeurs[0].h, 4);
  EXPECT_EQ(mid->valeurs[0].h, 7);
}

TEST_F(RecomputeTest, UndefinedParentSpreadsAndComesBack) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  object* seg = make2(&classe_segment, 0, a, b);
  object* mid = make2(&classe_milieu, 0, a, b);
  const double before = mid->valeurs[0].h;
  a->state |= OBJ_UNDEFINED;
  a->valeurs[0].h = 100;
  calls.clear();
  recompute_all();
  // recompute_object skips compute when a parent is undefined and marks the child undefined
  // instead.
  EXPECT_TRUE(calls.empty());  // not computed from an undefined parent
  EXPECT_NE(seg->state & OBJ_UNDEFINED, 0u);
  EXPECT_NE(mid->state & OBJ_UNDEFINED, 0u);
  EXPECT_EQ(mid->valeurs[0].h, before);  // keeps its previous values

  a->state &= ~OBJ_UNDEFINED;
  recompute_all();
  EXPECT_EQ(seg->state & OBJ_UNDEFINED, 0u);
  EXPECT_EQ(mid->state & OBJ_UNDEFINED, 0u);
  // With a at h 100 and b at h 10, the midpoint comes back as (100+10)/2 = 55.
  EXPECT_EQ(mid->valeurs[0].h, 55);

  // A parent whose value is an error counts as undefined too.
  b->aux2 |= 16;
  // Only the segment is recomputed. It turns undefined because bit 16 is set in b's aux2, even
  // though b is not marked undefined.
  recompute_object(seg);
  EXPECT_NE(seg->state & OBJ_UNDEFINED, 0u);
}

TEST_F(RecomputeTest, NumbersShowTheUndefinedTextAndTextsToleratethem) {
  // The array is static so that kernel_strings[306] stays valid while it points here. sizeof
  // counts the terminator, hence the length check against sizeof minus one.
  static char undefined_text[] = "undefined, with a long explanation";
  kernel_strings[306] = undefined_text;
  ASSERT_EQ(create_default_objects(), 0);
  object* a = point(1, 1);
  object* len = make(&classe_length, 1, {{a, 0}, {find_object_by_number(2), 1}});
  ASSERT_NE(len, nullptr);
  ASSERT_NE(len->te, nullptr);
  object* text_of_number = make(&classe_text, 0, {{len, 0}});
  object* text_of_point = make(&classe_text, 0, {{a, 0}});
  a->state |= OBJ_UNDEFINED;
  recompute_object(len);
  recompute_object(text_of_number);
  recompute_object(text_of_point);
  EXPECT_NE(len->state & OBJ_UNDEFINED, 0u);
  EXPECT_STREQ(len->te->text, undefined_text);
  EXPECT_EQ(len->te->length, static_cast<int32_t>(sizeof(undefined_text) - 1));
  // The text block must hold the whole string plus its terminator.
  EXPECT_GE(GlobalSize(len->te->text), sizeof(undefined_text));
  // A text built on an undefined number stays defined. A text built on the undefined point does
  // not.
  EXPECT_EQ(text_of_number->state & OBJ_UNDEFINED, 0u);
  EXPECT_NE(text_of_point->state & OBJ_UNDEFINED, 0u);
  kernel_strings[306] = nullptr;
}

TEST_F(RecomputeTest, InfinityIsUndefinedOnlyWithoutManageInfinity) {
  object* a = point(3, 3);
  object* b = point(3, 3);
  object* mid = make2(&classe_milieu, 0, a, b);
  EXPECT_EQ(mid->state & (OBJ_AT_INFINITY | OBJ_UNDEFINED), OBJ_AT_INFINITY);
  manage_infinity = 0;
  recompute_object(mid);
  // The state is the same at-infinity result as before. Only with manage_infinity at 0 does
  // recompute_object add OBJ_UNDEFINED to it.
  EXPECT_EQ(mid->state & (OBJ_AT_INFINITY | OBJ_UNDEFINED), OBJ_AT_INFINITY | OBJ_UNDEFINED);
}

TEST_F(RecomputeTest, MethodsWithoutComputeLeaveStateAlone) {
  object* a = point(0, 0);
  a->state |= OBJ_UNDEFINED | OBJ_AT_INFINITY;
  // Point has no compute here, so recompute_object leaves both bits exactly as they were set.
  recompute_object(a);
  EXPECT_EQ(a->state & (OBJ_UNDEFINED | OBJ_AT_INFINITY), OBJ_UNDEFINED | OBJ_AT_INFINITY);
}

// A full snapshot (a new figure) leaves nothing to undo: the Undo item is
// grey. A figure saved since its last change (its changed mark cleared)
// still swaps with its copy: a Save leaves Undo and Redo as they were.
TEST_F(RecomputeTest, UndoIsGreyAfterAFullSnapshotAndASaveKeepsIt) {
  // Gives menu_item_enabled a main menu with an Undo item to read.
  install_test_main_menu();
  point(0, 0);
  save_undo_state(0);
  EXPECT_FALSE(menu_item_enabled(KPApplication::mainMenu(), kUndoMenuItem));
  point(10, 0);
  save_undo_state(remembered_object_count);
  EXPECT_TRUE(menu_item_enabled(KPApplication::mainMenu(), kUndoMenuItem));
  // Clearing kFigureChanged is the effect of a save.
  fig_->wflags &= ~kFigureChanged;
  undo_swap_state();
  EXPECT_NE(KPGeoDocument::currentInfo(), fig_);
  undo_swap_state();
  EXPECT_EQ(KPGeoDocument::currentInfo(), fig_);
}

TEST_F(RecomputeTest, UndoAndRedoOfOneSegment) {
  for (int i = 0; i < 5; ++i) point(i * 10, 0);
  save_undo_state(0);
  object* seg = make2(&classe_segment, 0, find_object_by_number(1), find_object_by_number(2));
  ASSERT_NE(seg, nullptr);
  // The object count remembered at the previous save goes in, and the copy keeps five objects.
  save_undo_state(remembered_object_count);
  ASSERT_EQ(fig_->nbobj, 6u);

  undo_swap_state();
  kelvo_win_info* undone = KPGeoDocument::currentInfo();
  ASSERT_NE(undone, fig_);
  EXPECT_EQ(undone->nbobj, 5u);
  // The undone figure keeps the original as its own undo, which is what lets the next swap redo.
  EXPECT_EQ(undone->undo, fig_);
  EXPECT_EQ(remembered_object_count, 5u);

  undo_swap_state();
  EXPECT_EQ(KPGeoDocument::currentInfo(), fig_);
  EXPECT_EQ(fig_->nbobj, 6u);
  // Redo brings back the very same segment object, still numbered 6.
  EXPECT_EQ(find_object_by_number(6), seg);

  // Undo, then build something else: the figure goes on from the undone state.
  undo_swap_state();
  kelvo_win_info* cur = KPGeoDocument::currentInfo();
  object* p = point(1, 2);
  // The new point takes number 6 because the undone figure holds five objects.
  EXPECT_EQ(p->num, 6u);
  save_undo_state(0);
  EXPECT_EQ(cur->undo->nbobj, 6u);
}

TEST_F(RecomputeTest, UndoCopyRemapsParentsByNumber) {
  object* a = point(0, 0);
  object* b = point(10, 0);
  make2(&classe_segment, 0, a, b);
  save_undo_state(0);
  kelvo_win_info* copy = fig_->undo;
  ASSERT_EQ(copy->nbobj, 3u);
  object* seg_copy = copy->first->next->next;
  // The copy's parents point at the copy's own first and second objects, matched by number, not at
  // the originals.
  EXPECT_EQ(seg_copy->parents[0], copy->first);
  EXPECT_EQ(seg_copy->parents[1], copy->first->next);
}

}  // namespace
