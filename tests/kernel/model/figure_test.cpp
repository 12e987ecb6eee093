/*
 * Tests for the figure model: object lists that grow, shrink, remove and copy entries, the pool
 * that hands out object records in blocks, deep and limited copies of a figure into its undo copy
 * with parents and owned data remapped, freeing a figure together with its undo copy, text record
 * copies, and binding macro classes to the current figure. The helpers in the anonymous namespace
 * build objects directly with append_new_object instead of going through tools. FigureTest gives
 * each test a fresh current figure. On teardown it frees that figure and its undo copy and checks
 * that the kernel's count of live blocks is back where it started.
 */
#include "kernel/model/figure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/exchange/bitmap_info.h"
#include "kernel/macros/macro_records.h"
#include "kernel/model/classes.h"
#include "kernel/model/memory.h"
#include "kernel/model/object_store.h"
#include "kernel/model/undo.h"
#include "kernel/objects/intersection_set.h"
#include "kernel/render/colors.h"
#include "kernel/render/object_colors.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/tool_state.h"

namespace {

// Bare type descriptors: only the type tag is set and every other slot is null.
type point_type{TYPE_POINT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
type segment_type{TYPE_SEGMENT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
type text_type{TYPE_TEXT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
type number_type{TYPE_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
type polygon_type{TYPE_POLYGON, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
type interset_type{TYPE_INTERSECTION_SET, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
type property_type{TYPE_PROPERTY, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Zero-initialised classes, used only as the class pointer of test objects.
construct_class point_class{};
construct_class segment_class{};

// Appends an object of the given type with `nvals` values and the given
// parents to the current figure, numbered as the next object.
object* add_object(type* t, construct_class* cls, int nvals, std::initializer_list<object*> parents = {}) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  object* o = append_new_object();
  EXPECT_NE(o, nullptr);
  // The count goes up before numbering, so numbers start at 1 and the third object gets num 3.
  fig->nbobj += 1;
  o->num = fig->nbobj;
  o->otype = t;
  o->classe = cls;
  o->final_no = 1;
  o->settings.visible = 1;
  o->nbvaleurs = static_cast<int16_t>(nvals);
  if (nvals) o->valeurs = alloc_block<valeur>(static_cast<uint32_t>(nvals));
  // Each object gets distinct values; object 3 with two values gets h = 30 and 31, which lets a
  // copy's values be compared with the source's.
  for (int i = 0; i < nvals; ++i) o->valeurs[i].h = 10.0 * o->num + i;
  o->nbparents = static_cast<int16_t>(parents.size());
  if (parents.size()) {
    // The parents array is a kernel block, so the figure's free must give it back for the
    // live-block check to pass.
    o->parents = alloc_block<object*>(static_cast<uint32_t>(parents.size()));
    int i = 0;
    for (object* p : parents) o->parents[i++] = p;
  }
  return o;
}

// A point with one value and no parents.
object* add_point() { return add_object(&point_type, &point_class, 1); }

// Copies the string, terminator included, into a kernel block so the figure's free functions can
// release it and block accounting counts it.
char* block_string(const char* s) {
  char* b = static_cast<char*>(GlobalAlloc(0, static_cast<uint32_t>(std::strlen(s) + 1)));
  std::strcpy(b, s);
  return b;
}

// The position {5, 6} is checked again after copy_terec, as pos.x == 5.
TErec* text_record(const char* s) {
  TErec* te = alloc_block<TErec>();
  te->text = block_string(s);
  te->length = static_cast<int32_t>(std::strlen(s));
  te->pos = {5, 6};
  return te;
}

// Name and pixels are kernel blocks, so a picture shared between a figure and its undo copy shows
// up in the block count if it is freed twice or never.
bitmap_info* picture(const char* name) {
  bitmap_info* bi = alloc_block<bitmap_info>();
  bi->name = block_string(name);
  bi->pixels = alloc_block<uint8_t>(16);
  bi->width = 2;
  bi->height = 2;
  return bi;
}

// Walks the next chain in order, so index i is the i-th object of the figure.
std::vector<object*> objects_of(const kelvo_win_info* fig) {
  std::vector<object*> out;
  for (object* o = fig->first; o; o = o->next) out.push_back(o);
  return out;
}

class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The baseline is taken before the figure exists, so the figure's own blocks must also be
    // freed by the end of the test.
    baseline_ = kernel_live_blocks();
    KPGeoDocument::setCurrentInfo(nullptr);
    // new_figure_info makes the new figure current; fig_ reads it back from there.
    new_figure_info();
    fig_ = KPGeoDocument::currentInfo();
    ASSERT_NE(fig_, nullptr);
  }

  // Frees the figure and its undo copy and checks that every block went back.
  void free_all(bool copy_first = false) {
    // The undo pointer is read first because the figure record may be gone once it is freed.
    kelvo_win_info* copy = fig_->undo;
    // Either order must free the blocks the two figures share exactly once; FreeOrder runs both.
    if (copy_first) {
      free_figure_info(copy, false);
      free_figure_info(fig_, false);
    } else {
      free_figure_info(fig_, false);
      free_figure_info(copy, false);
    }
    // Nulling fig_ stops TearDown from freeing it a second time.
    fig_ = nullptr;
    EXPECT_EQ(kernel_live_blocks(), baseline_);
  }

  void TearDown() override {
    // Tests that already called free_all have left fig_ null and skip this.
    if (fig_) free_all();
    reset_undo_state();
  }

  std::size_t baseline_ = 0;
  kelvo_win_info* fig_ = nullptr;
};

// ------------------------------------------------------------------ lists

TEST(ObjectList, GrowsByTwentyWhenTheTerminatorSlotIsReached) {
  dyn_array_object list{};
  objlist_init(&list);
  // A new list starts with 20 slots.
  EXPECT_EQ(list.capacity, 20);
  object objs[45]{};
  // Nineteen entries fill every slot but the last, which stays a null terminator, so capacity does
  // not change yet.
  for (int i = 0; i < 19; ++i) objlist_add(&list, &objs[i], static_cast<uint16_t>(100 + i));
  EXPECT_EQ(list.capacity, 20);
  EXPECT_EQ(list.items[19], nullptr);
  // The twentieth entry reaches the terminator slot: capacity grows by 20 to 40, and items[20] is
  // the new terminator.
  objlist_add(&list, &objs[19], 119);
  EXPECT_EQ(list.capacity, 40);
  ASSERT_EQ(objlist_count(&list), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(list.items[i], &objs[i]);
    EXPECT_EQ(list.tags[i], 100 + i);
  }
  EXPECT_EQ(list.items[20], nullptr);

  // Shrinking a grown list empties it back to 20 slots.
  objlist_shrink(&list);
  // Shrinking a 40-slot list drops it back to 20 slots and leaves it empty.
  EXPECT_EQ(list.capacity, 20);
  EXPECT_EQ(objlist_count(&list), 0);

  // A list of 20 slots keeps its contents.
  objlist_add(&list, &objs[0], 1);
  objlist_shrink(&list);
  EXPECT_EQ(objlist_count(&list), 1);
  // objlist_free releases a heap list and nulls the caller's pointer.
  dyn_array_object* header = objlist_copy(&list);
  objlist_free(&header);
  EXPECT_EQ(header, nullptr);
  // This list is on the stack, so only its two arrays are released.
  GlobalFreeAndNull(&list.items);
  GlobalFreeAndNull(&list.tags);
}

TEST(ObjectList, RemoveReplaceCopyAndMembership) {
  dyn_array_object* list = objlist_new();
  object a{}, b{}, c{}, d{};
  objlist_add(list, &a, 1);
  objlist_add(list, &b, 2);
  objlist_add(list, &c, 3);
  // b is added twice, with tags 2 and 4.
  objlist_add(list, &b, 4);

  // Only the first b goes, with its tag 2, so c and tag 3 move up to index 1.
  objlist_remove(list, &b);  // first occurrence with its tag
  ASSERT_EQ(objlist_count(list), 3);
  EXPECT_EQ(list->items[1], &c);
  EXPECT_EQ(list->tags[1], 3);
  EXPECT_EQ(list->tags[2], 4);

  objlist_replace(list, &b, &d);  // tags stay
  EXPECT_EQ(list->items[2], &d);
  EXPECT_EQ(list->tags[2], 4);

  // The items shift but the tags stay: items become [c, d] while tags[0] is still 1.
  objlist_remove_item(list, &a);  // items only: the tags do not move
  EXPECT_EQ(list->items[0], &c);
  EXPECT_EQ(list->tags[0], 1);

  dyn_array_object* copy = objlist_copy(list);
  ASSERT_NE(copy, nullptr);
  // The copy has its own items array.
  EXPECT_NE(copy->items, list->items);
  EXPECT_EQ(objlist_count(copy), 2);
  EXPECT_EQ(copy->items[1], &d);

  dyn_array_object* dst = objlist_new();
  // Pairs are (from, to): for a pair whose first object is in list, the second goes into dst with
  // the tag at the first's position. d sits at index 1, so a is added with list->tags[1]; b is not
  // in list and adds nothing.
  objlist_add_members(list, {{&d, &a}, {&b, &c}}, dst);  // b is not in list
  ASSERT_EQ(objlist_count(dst), 1);
  EXPECT_EQ(dst->items[0], &a);
  EXPECT_EQ(dst->tags[0], list->tags[1]);

  objlist_free(&list);
  objlist_free(&copy);
  objlist_free(&dst);
}

// A list holds a selection of a whole large figure, past the 32,767
// entries a 16-bit count would allow, whichever way it grows.
TEST(ObjectList, HoldsMoreEntriesThanASixteenBitCount) {
  // 33,000 entries, past the 32,767 a signed 16-bit count can hold.
  constexpr int kEntries = 33000;
  std::vector<object> objs(kEntries);
  std::vector<object*> all;
  for (object& o : objs) all.push_back(&o);
  dyn_array_object* one_by_one = objlist_new();
  dyn_array_object* at_once = objlist_new();
  for (object* o : all) objlist_add(one_by_one, o, 7);
  // objlist_append adds the whole vector in one call, each entry with tag 7.
  objlist_append(at_once, all, 7);
  for (dyn_array_object* list : {one_by_one, at_once}) {
    ASSERT_EQ(objlist_count(list), kEntries);
    EXPECT_EQ(list->items[kEntries - 1], all.back());
    EXPECT_EQ(list->tags[kEntries - 1], 7);
  }
  dyn_array_object* copy = objlist_copy(one_by_one);
  EXPECT_EQ(objlist_count(copy), kEntries);
  // objlist_free nulls only the loop's copy of each pointer; the lists are not used again.
  for (dyn_array_object* list : {one_by_one, at_once, copy}) objlist_free(&list);
}

TEST(ObjectList, GlobalListsAndTablesAreSetUpAndFreed) {
  // Freeing first keeps lists grown by earlier tests out of the count taken before init.
  free_object_lists();  // lists a tool grew before start over
  const std::size_t before = kernel_live_blocks();
  init_object_lists();
  // Each global list starts with 20 slots, like a new list.
  EXPECT_EQ(picked.capacity, 20);
  EXPECT_EQ(points_on_objects.capacity, 20);
  EXPECT_EQ(designation_args.capacity, 20);
  EXPECT_NE(designation_intersectables.entries, nullptr);
  // The attributes used for objects without a class take the kernel's default dot style.
  EXPECT_EQ(no_class_attrs.settings.dot_style.lg, kernel_default_attrs.settings.dot_style.lg);
  free_object_lists();
  // Freeing nulls the arrays and returns every block init made.
  EXPECT_EQ(picked.items, nullptr);
  EXPECT_EQ(kernel_live_blocks(), before);
}

// ---------------------------------------------------------- pool and list

TEST_F(FigureTest, NewFigureIsCurrentWithAnUndoCopyPointingBack) {
  // A new figure gets the background colour, and it and its undo copy point at each other.
  EXPECT_EQ(fig_->bgcolor, back_color);
  ASSERT_NE(fig_->undo, nullptr);
  EXPECT_EQ(fig_->undo->undo, fig_);
  // All four of the figure's lists exist from the start, at 20 slots each.
  for (dyn_array_object* l : {fig_->inputs, fig_->selection, fig_->list3, fig_->list4}) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->capacity, 20);
  }
  EXPECT_EQ(fig_->first, nullptr);
  EXPECT_EQ(last_object(), nullptr);
}

// Pool blocks are made without clearing: a block made over the memory of a
// freed one (records written all over) still hands out clear records.
TEST_F(FigureTest, PoolBlockMadeOverFreedMemoryHandsOutClearRecords) {
  // Two full blocks of records, each with several fields dirtied, so the memory later reused holds
  // non-zero bytes.
  for (int i = 0; i < 2 * kSlabRecords; ++i) {
    object* o = add_point();
    o->aux1 = 77;
    o->aux2 = 78;
    o->state = OBJ_NEW | OBJ_CHOSEN;
    o->settings.marked = 1;
    o->math.bitsfield = 0xFFFFFFFFu;
  }
  free_all();
  // The new figure's blocks can land on the memory the freed ones left behind.
  new_figure_info();
  fig_ = KPGeoDocument::currentInfo();
  ASSERT_NE(fig_, nullptr);
  for (int i = 0; i < 2 * kSlabRecords; ++i) {
    object* o = append_new_object();
    ASSERT_NE(o, nullptr);
    // Each record handed out is marked in use, with every other checked field zero or null.
    EXPECT_EQ(o->in_use, 1);
    EXPECT_EQ(o->aux1, 0u);
    EXPECT_EQ(o->aux2, 0u);
    EXPECT_EQ(o->state, 0u);
    EXPECT_EQ(o->settings.marked, 0);
    EXPECT_EQ(o->math.bitsfield, 0u);
    EXPECT_EQ(o->valeurs, nullptr);
    EXPECT_EQ(o->te, nullptr);
  }
  // Only the records handed out count: with them gone the block is empty.
  for (object* o = fig_->first; o;) {
    object* next = o->next;
    destroy_object(o);
    o = next;
  }
  EXPECT_TRUE(slab_is_empty(fig_->slabs));
}

TEST_F(FigureTest, PoolHandsOutBlocksOfRecordsAndReusesFreedSlotsCleared) {
  std::vector<object*> objs;
  // kSlabRecords + 1 points fill the first block and put the last one at records[0] of a second
  // block.
  for (int i = 0; i <= kSlabRecords; ++i) objs.push_back(add_point());
  object* const last = objs[kSlabRecords];
  ASSERT_NE(fig_->slabs, nullptr);
  ASSERT_NE(fig_->slabs->next, nullptr);
  EXPECT_EQ(fig_->slabs->next->next, nullptr);
  EXPECT_EQ(last, &fig_->slabs->next->records[0]);
  EXPECT_EQ(last_object(), last);
  EXPECT_EQ(last->prev, objs[kSlabRecords - 1]);

  // A destroyed slot is the first one handed out again, with nothing of
  // the object it held.
  object* third = objs[2];
  third->settings.marked = 1;
  third->aux1 = 77;
  destroy_object(third);
  // The count is lowered by hand, matching add_object's increment, so the next object's number
  // stays in step.
  fig_->nbobj -= 1;
  EXPECT_EQ(third->in_use, 0);
  // The destroyed record is unlinked from the object chain.
  EXPECT_EQ(objs[1]->next, objs[3]);
  object* again = add_point();
  // The freed slot comes back first, appended at the end of the chain after the last object.
  EXPECT_EQ(again, third);
  EXPECT_EQ(again->settings.marked, 0);
  EXPECT_EQ(again->aux1, 0u);
  EXPECT_EQ(last_object(), again);
  EXPECT_EQ(again->prev, last);
  // The search goes on from the block it last gave from: the next slot
  // free after the refilled gap, no record handed out twice.
  object* next_free = add_point();
  // After the refilled gap, the next record comes from the second block, at records[1].
  EXPECT_EQ(next_free, &fig_->slabs->next->records[1]);
  destroy_object(next_free);
  fig_->nbobj -= 1;

  // Emptying the first block lets compaction give it back; the head moves.
  object_slab* second = fig_->slabs->next;
  for (object* o = fig_->first; o;) {
    object* next = o->next;
    // The address range picks out the records that live in the first block.
    if (o >= &fig_->slabs->records[0] && o < &fig_->slabs->records[kSlabRecords]) {
      destroy_object(o);
      fig_->nbobj -= 1;
    }
    o = next;
  }
  EXPECT_TRUE(slab_is_empty(fig_->slabs));
  // Compaction releases the empty first block, so the chain now starts at the record in the second
  // block.
  compact_record_pool(fig_);
  EXPECT_EQ(fig_->slabs, second);
  EXPECT_EQ(fig_->first, last);
  // Renumbering gives the one remaining object number 1; numbers 0 and 3 match nothing.
  renumber_objects();
  EXPECT_EQ(find_object_by_number(1), last);
  EXPECT_EQ(find_object_by_number(0), nullptr);
  EXPECT_EQ(find_object_by_number(3), nullptr);
}

// -------------------------------------------------------------- duplicate

TEST_F(FigureTest, DuplicatingAnEmptyFigureGivesEmptyLists) {
  // Copying an empty figure leaves the current figure as it was and gives the copy its own empty
  // lists.
  kelvo_win_info* copy = duplicate_figure_info(nullptr, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(KPGeoDocument::currentInfo(), fig_);
  EXPECT_EQ(copy->first, nullptr);
  EXPECT_EQ(copy->nbobj, 0u);
  EXPECT_NE(copy->inputs, fig_->inputs);
  for (dyn_array_object* l : {copy->inputs, copy->selection, copy->list3, copy->list4}) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(objlist_count(l), 0);
  }
  // The back link is cut before freeing, so freeing the copy cannot reach fig_.
  copy->undo = nullptr;
  free_figure_info(copy, true);
  EXPECT_EQ(KPGeoDocument::currentInfo(), fig_);
}

TEST_F(FigureTest, DeepCopyRemapsParentsAndRebuildsOwnedData) {
  object* a = add_point();
  object* b = add_point();
  object* seg = add_object(&segment_type, &segment_class, 2, {a, b});
  seg->te = text_record("AB");
  // A 12-byte label block; the copy's label must have the same size.
  seg->label = static_cast<label_settings*>(GlobalAlloc(0, 12));
  seg->data = GlobalAlloc(0, 20);
  seg->bitmap = picture("photo.png");
  // The copy keeps only OBJ_UNDEFINED: OBJ_NEW, OBJ_CHOSEN and the extra bit 256 are cleared.
  seg->state = OBJ_NEW | OBJ_CHOSEN | OBJ_UNDEFINED | 256;
  object* r = add_object(&number_type, &point_class, 1);
  object* txt = add_object(&text_type, &point_class, 1);
  txt->te = text_record("value $1$");
  insert_object* ref = alloc_block<insert_object>();
  ref->obj = seg;
  ref->number = 1;
  ref->area[0] = {3, 4};
  txt->inserted = ref;
  txt->associated = alloc_block<objectptrlist>();
  txt->associated->obj = a;
  // r becomes seg's red colour parameter; in the copy it must point to r's copy, c[3].
  ASSERT_TRUE(set_object_color_params(seg, r, nullptr, nullptr));
  objlist_add(fig_->selection, seg, 7);
  objlist_add(fig_->list3, b, 2);
  fig_->moving = seg;
  fig_->text0 = block_string("figure text");

  // Mode 0 copies the whole figure into fig_->undo.
  save_undo_state(0);
  kelvo_win_info* copy = fig_->undo;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(KPGeoDocument::currentInfo(), fig_);
  // Five objects: a, b, seg, r and txt, in that order.
  ASSERT_EQ(copy->nbobj, 5u);
  auto c = objects_of(copy);
  ASSERT_EQ(c.size(), 5u);
  object* cseg = c[2];
  EXPECT_EQ(cseg->num, 3u);
  EXPECT_EQ(cseg->parents[0], c[0]);
  EXPECT_EQ(cseg->parents[1], c[1]);
  EXPECT_EQ(cseg->state, OBJ_UNDEFINED);
  EXPECT_NE(cseg->valeurs, seg->valeurs);
  EXPECT_EQ(cseg->valeurs[1].h, seg->valeurs[1].h);
  ASSERT_NE(cseg->te, nullptr);
  EXPECT_NE(cseg->te->text, seg->te->text);
  EXPECT_STREQ(cseg->te->text, "AB");
  EXPECT_EQ(GlobalSize(cseg->label), 12u);
  EXPECT_NE(cseg->data, seg->data);
  // Pictures are not duplicated, which is why freeing both figures has to free them only once.
  EXPECT_EQ(cseg->bitmap, seg->bitmap);  // pictures are shared
  ASSERT_NE(cseg->pcolor, nullptr);
  EXPECT_EQ(cseg->pcolor->red, c[3]);
  EXPECT_EQ(copy->moving, cseg);

  object* ctxt = c[4];
  ASSERT_NE(ctxt->inserted, nullptr);
  EXPECT_NE(ctxt->inserted, ref);
  EXPECT_EQ(ctxt->inserted->obj, cseg);
  EXPECT_EQ(ctxt->inserted->area[0].y, 4);
  ASSERT_NE(ctxt->associated, nullptr);
  EXPECT_EQ(ctxt->associated->obj, c[0]);

  ASSERT_EQ(objlist_count(copy->selection), 1);
  EXPECT_EQ(copy->selection->items[0], cseg);
  EXPECT_EQ(copy->selection->tags[0], 7);
  EXPECT_EQ(copy->list3->items[0], c[1]);
  // The inputs list is not carried into the copy.
  EXPECT_EQ(objlist_count(copy->inputs), 0);
  ASSERT_NE(copy->text0, nullptr);
  EXPECT_STREQ(copy->text0, "figure text");

  // Deleting the object in the figure keeps the picture alive for the copy;
  // the next snapshot lets it go.
  destroy_object(txt);
  fig_->nbobj -= 1;
  destroy_object(seg);
  fig_->nbobj -= 1;
  EXPECT_EQ(cseg->bitmap->width, 2);
  save_undo_state(0);
  EXPECT_EQ(fig_->undo->nbobj, 3u);
}

TEST_F(FigureTest, LimitedCopyKeepsTheFirstObjectsAndOnlyTheirReferences) {
  object* a = add_point();
  object* b = add_point();
  object* c = add_point();
  infomacro* im = alloc_block<infomacro>();
  im->im_nb_initials = 2;
  im->im_initials = alloc_block<object*>(2);
  im->im_initials[0] = a;
  im->im_initials[1] = c;
  im->im_tags = alloc_block<uint8_t>(2);
  // Only the second macro tag is set; the copy must keep it at the same index.
  im->im_tags[1] = 5;
  b->macro = im;
  object* m2 = add_object(&segment_type, &segment_class, 2, {a, b});
  m2->macro = im;
  objlist_add(fig_->selection, a, 0);
  objlist_add(fig_->selection, c, 0);

  // Mode 2 copies only the first two objects, a and b.
  save_undo_state(2);
  kelvo_win_info* copy = fig_->undo;
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->nbobj, 2u);
  auto objs = objects_of(copy);
  ASSERT_EQ(objs.size(), 2u);
  // The selection held a and c; c was not copied, so only a's entry is kept.
  EXPECT_EQ(objlist_count(copy->selection), 1);
  EXPECT_EQ(copy->selection->items[0], objs[0]);
  infomacro* cim = objs[1]->macro;
  ASSERT_NE(cim, nullptr);
  EXPECT_NE(cim, im);
  EXPECT_EQ(cim->im_initials[0], objs[0]);
  // A macro reference to an object left out of the copy becomes null, and its tag stays.
  EXPECT_EQ(cim->im_initials[1], nullptr);  // c was not copied
  EXPECT_EQ(cim->im_tags[1], 5);

  // A full copy: both macro objects share one new record.
  save_undo_state(0);
  objs = objects_of(fig_->undo);
  ASSERT_EQ(objs.size(), 4u);
  EXPECT_EQ(objs[1]->macro, objs[3]->macro);
  EXPECT_NE(objs[1]->macro, im);
  EXPECT_EQ(objs[3]->parents[1], objs[1]);
}

TEST_F(FigureTest, RegularPolygonVerticesAndIntersectionRecordsFollowTheCopy) {
  object* centre = add_point();
  object* pol = add_object(&polygon_type, &segment_class, 6, {centre});
  object* vertex = add_object(&point_type, &classe_point_polyreg, 0, {pol});
  vertex->math.polreg.index = 2;
  vertex->nbvaleurs = 1;
  // The vertex's value points into the polygon's values at index 2, so its copy must point at the
  // same offset into the copied polygon.
  vertex->valeurs = pol->valeurs + 2;
  object* other = add_point();
  object* set = add_object(&interset_type, &segment_class, 0, {pol, centre});
  // Four records, with only two owners set; the third owner must stay null in the copy.
  inter_rec* recs = alloc_block<inter_rec>(4);
  recs[0].owner = vertex;
  recs[0].index = 3;
  recs[1].owner = other;
  recs[1].index = 4;
  set->data = recs;

  save_undo_state(0);
  auto objs = objects_of(fig_->undo);
  ASSERT_EQ(objs.size(), 5u);
  EXPECT_EQ(objs[2]->valeurs, objs[1]->valeurs + 2);
  auto* crecs = static_cast<inter_rec*>(objs[4]->data);
  // Owners are remapped to the copies: vertex to objs[2], other to objs[3].
  EXPECT_EQ(crecs[0].owner, objs[2]);
  EXPECT_EQ(crecs[0].index, 3u);
  EXPECT_EQ(crecs[1].owner, objs[3]);
  EXPECT_EQ(crecs[2].owner, nullptr);
}

TEST_F(FigureTest, PropertyChecksCopyBothTextRecords) {
  object* a = add_point();
  object* check = add_object(&property_type, &point_class, 0, {a});
  TErec** texts = alloc_block<TErec*>(2);
  texts[0] = text_record("yes");
  texts[1] = text_record("no");
  // The check keeps two text record pointers in its values array, and te aliases the second.
  check->valeurs = reinterpret_cast<valeur*>(texts);
  check->te = texts[1];

  save_undo_state(0);
  auto objs = objects_of(fig_->undo);
  ASSERT_EQ(objs.size(), 2u);
  auto** ctexts = reinterpret_cast<TErec**>(objs[1]->valeurs);
  ASSERT_NE(ctexts, texts);
  EXPECT_STREQ(ctexts[0]->text, "yes");
  // te must point at the copied second record, not the original one.
  EXPECT_EQ(objs[1]->te, ctexts[1]);
}

// ------------------------------------------------------------------- free

class FreeOrder : public FigureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FreeOrder, FigureAndUndoCopyFreeEverySharedBlockOnce) {
  object* a = add_point();
  a->bitmap = picture("pin.png");
  fig_->background = picture("sheet.png");
  fig_->text0 = block_string("zero");
  fig_->text1 = block_string("one");
  add_point();
  save_undo_state(0);
  // The undo copy shares the background by pointer, so the free order matters.
  ASSERT_EQ(fig_->undo->background, fig_->background);
  // The parameter picks which of the two figures is freed first.
  free_all(GetParam());  // sanitizers report any double free
}

INSTANTIATE_TEST_SUITE_P(BothOrders, FreeOrder, ::testing::Bool());

TEST_F(FigureTest, SwappedRecordsStillFreeOnce) {
  fig_->background = picture("sheet.png");
  add_point();
  save_undo_state(0);
  // After an undo the copy is the current figure and the old record its copy.
  kelvo_win_info* copy = fig_->undo;
  // The copy becomes current and gets an object that the old record lacks.
  KPGeoDocument::setCurrentInfo(copy);
  add_point();
  // fig_ now names the copy, so TearDown starts freeing from the swapped side.
  fig_ = copy;
}

// A figure closed while a tool works on one of its lists: the selection the
// tool set aside is the figure's and goes with it, and the next figure's
// selection is its own again.
TEST_F(FigureTest, AFigureFreedWhileAToolWorksOnItsListsTakesTheSelectionSetAside) {
  // Makes sure there is a list to hand to the tool.
  if (!fig_->inputs) fig_->inputs = objlist_new();
  // Installing another list as the selection sets the figure's own selection aside.
  install_selection_list(fig_->inputs);
  ASSERT_FALSE(has_no_saved_selection());
  // Freeing the figure also releases the selection that was set aside.
  free_all();
  EXPECT_TRUE(has_no_saved_selection());
}

// ------------------------------------------------------------ text copies

TEST(TextRecordCopy, CopiesOwnedBlocksAndFailsCleanlyWithoutStringSupport) {
  const std::size_t before = kernel_live_blocks();
  TErec* te = text_record("hello");
  te->column_widths = alloc_block<int32_t>(3);
  te->column_widths[0] = 2;
  // A non-null view pointer; the copy comes back with text_view null.
  te->text_view = reinterpret_cast<void*>(0x10);
  TErec* copy = copy_terec(te);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->text, "hello");
  EXPECT_NE(copy->text, te->text);
  // The column widths block is copied with its contents.
  EXPECT_EQ(copy->column_widths[0], 2);
  EXPECT_EQ(copy->text_view, nullptr);
  EXPECT_EQ(copy->pos.x, 5);
  free_text_window(copy);

  // A stored string that nothing can copy makes the copy fail.
  te->text_view = nullptr;
  // With a stored string set, copy_terec returns null instead of a partial copy.
  te->stored_string = reinterpret_cast<void*>(0x20);
  EXPECT_EQ(copy_terec(te), nullptr);
  // The marker is cleared before freeing, so the free does not touch it.
  te->stored_string = nullptr;
  free_text_window(te);
  // Copying null gives null, and every block made here has been returned.
  EXPECT_EQ(copy_terec(nullptr), nullptr);
  EXPECT_EQ(kernel_live_blocks(), before);
}

// ------------------------------------------------------------------ macros

TEST(MacroBinding, PerFigureDataFollowsTheCurrentFigure) {
  // A non-null def marks the method as a macro's, which makes is_macro_class true for its class.
  macro_def* def = reinterpret_cast<macro_def*>(0x1);
  construct_method method{};
  method.def = def;
  construct_methodptr methods[] = {&method, nullptr};
  construct_class macro_class{};
  macro_class.methods = methods;
  construct_class* list[] = {&macro_class, nullptr};
  // The class list is null-terminated.
  class_list = list;
  ASSERT_TRUE(is_macro_class(&macro_class));

  // Two zeroed figures on the stack; first starts as the current one.
  kelvo_win_info first{};
  kelvo_win_info second{};
  KPGeoDocument::setCurrentInfo(&first);
  void* data = GlobalAlloc(0, 16);
  method.figdata = data;

  // Binding to second makes it current, moves the method's figdata into first's macro_inf and
  // clears the method's copy.
  bind_macro_classes(&second);
  EXPECT_EQ(KPGeoDocument::currentInfo(), &second);
  EXPECT_EQ(method.figdata, nullptr);
  ASSERT_NE(first.macro_inf, nullptr);
  EXPECT_EQ(first.macro_inf->figdata, data);

  // Binding back puts the data into the method again and clears first.macro_inf; second had no
  // data to save.
  bind_macro_classes(&first);
  EXPECT_EQ(method.figdata, data);
  EXPECT_EQ(first.macro_inf, nullptr);
  EXPECT_EQ(second.macro_inf, nullptr);  // nothing to save for it
  // Frees the data and restores the globals so later tests start from nothing.
  GlobalFreeAndNull(&method.figdata);
  class_list = nullptr;
  KPGeoDocument::setCurrentInfo(nullptr);
}

}  // namespace
