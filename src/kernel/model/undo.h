// The one-level undo copy of the current figure: a second figure record,
// refreshed before or after each change and swapped with the figure by the
// Undo/Redo command.
#pragma once

#include <cstdint>

struct kelvo_win_info;
struct object;

// Number of objects of the figure at the last full snapshot (and after a
// deletion); the tools pass it back once a construction has added objects.
extern uint32_t remembered_object_count;
// Undo menu state: the copy exists; the item offers Undo (1) or Redo (0);
// a further word set to 0xFFFF by each snapshot.
extern uint16_t undo_available;
extern uint8_t undo_offers_undo;
extern uint16_t undo_state_word;

// Refreshes the undo copy with the first `limit` objects (all for 0). A
// full snapshot leaves nothing to undo (the Undo item is greyed); a limited
// one makes the objects above the limit undoable.
void save_undo_state(uint32_t limit);
// A full snapshot taken just before a change of the objects in place (a
// drag): the Undo item stays available and brings that state back. Every
// change of a figure made in place (not a construction, whose copy is cut
// at the remembered object count) is one undo step so: the copy taken just
// before it, the change ending with set_document_dirty(), which offers the
// step.
void save_undo_state_before_change();
// A figure window that becomes active takes up its own figure's undo: the
// Undo item reads as that figure left it (Undo, or Redo after an Undo,
// enabled while its copy holds the other side of an action), and the next
// construction's copy counts that figure's objects.
void resume_figure_undo();

// Whether the current figure's undo copy holds the other side of its last
// action (WFLAG_UNDO_STEP), and the Undo item enabled or greyed with it. A
// change ends by offering it (set_document_dirty); a full snapshot, taken
// to start afresh, withdraws it.
void offer_undo_step(bool offered);
bool undo_step_offered(const kelvo_win_info* fig);
// Counts the copies taken (every save_undo_state), so that what was noted
// about the copy can tell whether it is still the same one.
uint32_t undo_copy_generation();
// The current figure's copy holds the figure from before its last action:
// the item offers Undo, not Redo.
bool undo_offered();


// The object the last undo step of the current figure made (a text, a
// number, a button, a table): the first characters typed into it belong to
// that step, so that Undo takes the object away whole. Forgotten at the next
// snapshot or swap.
void note_undo_step_made(const object* made);
bool made_by_last_undo_step(const object* obj);
// A figure freed takes its note with it.
void forget_undo_step_of(const kelvo_win_info* fig);

// Exchanges the current figure and its undo copy, whether or not the figure
// was saved since: a Save leaves Undo and Redo as they were.
void undo_swap_state();
// The Undo/Redo command: the swap, and the item then offers the other one.
// Nothing while the figure offers no step (the item is grey).
void undo_or_redo();

// Destroys every object of the current figure's undo copy.
void empty_undo_copy();
// Back to the state of start-up: no object count remembered, no Undo item
// state, no step noted. For a program that goes on without the figure the
// state described (a test program run whole).
void reset_undo_state();
