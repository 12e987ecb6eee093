/*
 * Keeps one linked copy of the current figure for a single undo step and drives the Undo menu item
 * from the figure's flags. save_undo_state takes a fresh copy and links it both ways with the
 * figure. undo_or_redo makes the copy the current figure; since each side's undo field points at
 * the other, the next call swaps back. Each swap flips the redo flag, so the menu alternates
 * between Undo and Redo. Module globals hold the remembered object count and the object made by
 * the last undo step, tied to the figure it was made in.
 */
#include "kernel/model/undo.h"

#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/exchange/bitmap_info.h"
#include "kernel/model/figure.h"
#include "kernel/render/draw_object.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/tools/tool_state.h"
#include "platform/kernel_services.h"
#include "platform/kp_menu.h"

uint32_t remembered_object_count = 0;
uint16_t undo_available = 0;
uint8_t undo_offers_undo = 0;
uint16_t undo_state_word = 0;

namespace {
constexpr int kNoUndoCopyText = 336;
constexpr int kUndoItemText = 546;
constexpr int kRedoItemText = 547;

// The figure and the object its last undo step made.
const kelvo_win_info* g_step_figure = nullptr;
// These two are only ever checked together: a recorded object counts only while its figure is the
// current one, so switching figures hides it without clearing it.
const object* g_step_made = nullptr;

// Counts the copies taken.
uint32_t g_copy_generation = 0;

// The Undo item as the figure leaves it: Undo or Redo, enabled while the
// copy holds the other side of an action.
void show_undo_item(const kelvo_win_info* fig) {
  // A null figure shows Undo, and the item is grayed because undo_step_offered fails on null.
  undo_offers_undo = fig && (fig->wflags & WFLAG_OFFERS_REDO) ? 0 : 1;
  set_undo_menu_text(kernel_string(undo_offers_undo ? kUndoItemText : kRedoItemText));
  EnableMenuItem(KPApplication::mainMenu(), kUndoMenuItem, undo_step_offered(fig) ? 0u : MF_GRAYED | MF_DISABLED);
}

void set_undo_step_flag(kelvo_win_info* fig, bool offered) {
  if (!fig) return;
  fig->wflags = static_cast<char>(offered ? fig->wflags | WFLAG_UNDO_STEP : fig->wflags & ~WFLAG_UNDO_STEP);
}
}  // namespace

// This needs both a linked copy and the step flag; a copy alone, as save_undo_state(0) leaves it,
// does not enable the item.
bool undo_step_offered(const kelvo_win_info* fig) { return fig && fig->undo && (fig->wflags & WFLAG_UNDO_STEP); }

uint32_t undo_copy_generation() { return g_copy_generation; }

bool undo_offered() {
  const kelvo_win_info* fig = KPGeoDocument::currentInfo();
  return undo_step_offered(fig) && !(fig->wflags & WFLAG_OFFERS_REDO);
}

void offer_undo_step(bool offered) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  set_undo_step_flag(fig, offered);
  EnableMenuItem(KPApplication::mainMenu(), kUndoMenuItem, undo_step_offered(fig) ? 0u : MF_GRAYED | MF_DISABLED);
}

void reset_undo_state() {
  remembered_object_count = 0;
  undo_available = 0;
  undo_offers_undo = 0;
  undo_state_word = 0;
  g_step_figure = nullptr;
  g_step_made = nullptr;
}

void empty_undo_copy() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (fig && fig->undo) empty_figure(fig->undo);
}

void save_undo_state(uint32_t limit) {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig) return;
  // The object remembered for the last undo step belongs to the state being replaced, so it is
  // dropped before the copy is retaken.
  forget_undo_step_of(fig);
  ++g_copy_generation;
  // Only a full copy (limit 0) resets the remembered object count.
  if (limit == 0) remembered_object_count = fig->nbobj;
  empty_undo_copy();
  // On failure the old copy has been freed by the copy routine.
  kelvo_win_info* copy = duplicate_figure_info(fig->undo, limit);
  fig->undo = copy;
  // The back link lets undo_swap_state make the copy current and still reach the figure it
  // replaced through the copy's undo field.
  if (copy) copy->undo = fig;
  if (!copy) message_box_simple(kernel_string(kNoUndoCopyText));
  fig->wflags = static_cast<char>(fig->wflags & ~WFLAG_OFFERS_REDO);
  // A full copy is not offered as a step here; save_undo_state_before_change offers it right after
  // this call.
  set_undo_step_flag(fig, limit != 0);
  show_undo_item(fig);
  undo_available = copy ? 1 : 0;
  undo_state_word = 0xFFFF;
}

void resume_figure_undo() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (fig) remembered_object_count = fig->nbobj;
  show_undo_item(fig);
}

void save_undo_state_before_change() {
  save_undo_state(0);
  offer_undo_step(true);
}

void undo_swap_state() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !fig->undo) return;
  forget_undo_step_of(fig);
  kelvo_win_info* copy = fig->undo;
  // The copy inherits the figure's flags, so the redo flag carried over is the one undo_or_redo
  // then flips on it.
  copy->wflags = fig->wflags;
  if (fig->dd) dd_draw_background(fig->dd);
  // While a tool runs, the figure's `selection` points at one of its own
  // lists and the user's selection waits aside: keep that arrangement.
  if (saved_selection) {
    dyn_array_object* same_list = copy->inputs;
    if (fig->selection == fig->list3)
      same_list = copy->list3;
    else if (fig->selection == fig->list4)
      same_list = copy->list4;
    dyn_array_object* copy_selection = copy->selection;
    copy->selection = same_list;
    fig->selection = saved_selection;
    saved_selection = copy_selection;
  }
  KPGeoDocument::setCurrentInfo(copy);
  KPGeoDocument::_do_dirty(copy);
  figure_view_show_figure(current_figure_view, copy);
  remembered_object_count = copy->nbobj;
  // The objects now shown have their bitmaps freed through free_bitmap_dib before the view is
  // invalidated and repainted.
  for (object* o = copy->first; o; o = o->next)
    if (o->bitmap) free_bitmap_dib(o->bitmap);
  if (current_figure_view) {
    invalidate_figure_view(current_figure_view);
    refresh_figure_description(current_figure_view);
  }
}

void undo_or_redo() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!undo_step_offered(fig)) return;
  undo_swap_state();
  kelvo_win_info* now = KPGeoDocument::currentInfo();
  // When no swap took place, the flags and the menu are left as they were.
  if (now == fig) return;
  now->wflags = static_cast<char>(now->wflags ^ WFLAG_OFFERS_REDO);
  show_undo_item(now);
}

void note_undo_step_made(const object* made) {
  // A null object clears both globals, so made_by_last_undo_step then fails for every object.
  g_step_figure = made ? KPGeoDocument::currentInfo() : nullptr;
  g_step_made = g_step_figure ? made : nullptr;
}

bool made_by_last_undo_step(const object* obj) {
  return obj && obj == g_step_made && g_step_figure == KPGeoDocument::currentInfo();
}

void forget_undo_step_of(const kelvo_win_info* fig) {
  if (fig != g_step_figure) return;
  g_step_figure = nullptr;
  g_step_made = nullptr;
}
