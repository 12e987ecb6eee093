/*
 * Steps through the current figure's objects in construction order inside a modal panel, hiding
 * each object after the current step with the OBJ_REPLAY_HIDDEN state bit. replay_dialog_proc
 * drives everything: initialisation resets to the first steps, the buttons move replay_current,
 * and each move goes through show_replay_step, which redraws, selects and writes the
 * describe_replay_step text into the panel. visible_rule decides which objects count as steps,
 * asking macro passwords where allowed. Every way out (OK, Cancel, closing) must end in
 * end_replay_construction, which kills the timer, clears the bit and resets the shared globals.
 */
#include "kernel/window/replay.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/kernel_iface/figure_description.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/deletion.h"
#include "kernel/model/figure.h"
#include "kernel/model/object_store.h"
#include "kernel/model/undo.h"
#include "kernel/render/display_device.h"
#include "kernel/render/drawing_passes.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_view.h"
#include "kernel/tools/cursors.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/draw_feedback.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/tool_state.h"
#include "platform/kernel_services.h"
#include "platform/kp_cursor.h"
#include "platform/kp_timer.h"
#include "platform/mac_roman.h"

uint8_t replay_running = 0;
uint8_t replay_shows_macro_internals = 0;
object* replay_current = nullptr;
int (*run_replay_construction_panel)(HWND, const char*, HWND, WNDPROC) = nullptr;

namespace {

// The running panel; show_replay_step writes the step text only while it is set, and
// end_replay_construction clears it.
HWND g_dialog = nullptr;
// replay_step_text hands out a pointer into this string, valid until the next show_replay_step.
std::string g_step_text;

// Kernel rows of the panel's texts.
constexpr int kRowQuestion = 291;
constexpr int kRowOk = 342;
constexpr int kRowCancel = 344;
constexpr int kRowTitle = 564;
constexpr int kRowInterim = 759;
constexpr int kRowFirstStep = 727;
constexpr int kRowLastStep = 728;
constexpr int kRowStart = 729;

kelvo_win_info* figure() { return KPGeoDocument::currentInfo(); }

// An object a macro built that has no final number is one of the macro's hidden workings.
bool is_intermediate(const object* o) { return o->final_no == 0 && o->macro; }

// Null for a null object, a missing text record or an empty text, so callers can both test and use
// the result.
const char* label_of(const object* o) { return o && o->te && o->te->text && o->te->text[0] ? o->te->text : nullptr; }

// What a text shows, as the user reads it (UTF-8): its stored text with
// each reference marker replaced by the text of the object it quotes (a
// value, a name).
std::string shown_text(const object* o) {
  const char* text = label_of(o);
  if (!text) return {};
  const auto length = static_cast<int32_t>(std::strlen(text));
  std::string out;
  int32_t at = 0;
  for (const text_marker& m : list_text_markers(text, length, o->inserted)) {
    const object* quoted = m.node ? m.node->obj : nullptr;
    // A marker starting inside the stretch already copied is skipped, so no byte is written twice.
    // With 10 bytes and a marker at 2 of length 3 quoting "4.5", the output is bytes 0–1, "4.5",
    // then bytes 5–9.
    if (m.at < at) continue;
    out += text_bytes_as_read(o, static_cast<size_t>(at), static_cast<size_t>(m.at));
    if (label_of(quoted)) out += text_bytes_as_read(quoted, 0, std::strlen(label_of(quoted)));
    at = m.at + m.length;
  }
  out += text_bytes_as_read(o, static_cast<size_t>(at), static_cast<size_t>(length));
  return out;
}

// A program's own text (Mac Roman) as the user reads it.
std::string own(const char* text) { return text ? mac_roman_to_utf8(text) : std::string(); }

// The bytes of a UTF-8 text that hold its first `count` characters.
std::size_t utf8_prefix(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  // Each step passes one lead byte and its 10xxxxxx continuation bytes, so utf8_prefix("éa", 1) is
  // 2; a count past the end gives the whole size.
  for (std::size_t n = 0; at < text.size() && n < count; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

const char* class_name(const construct_class* cls) {
  if (!cls) return nullptr;
  // An empty localised name falls back to the English one.
  return cls->name && cls->name[0] ? cls->name : cls->english_name;
}

// Unlocks every macro class with the same password.
void unlock_macros_with(const char* password) {
  if (!password) return;
  // State 2 is unlocked: every macro class sharing the password opens at once.
  for (int i = 0; class_list && i < class_list_count(); ++i) {
    construct_class* c = class_list[i];
    const char* p = c && is_macro_class(c) ? macro_password(c) : nullptr;
    if (p && std::strcmp(p, password) == 0) set_macro_password_state(c, 2);
  }
}

// True only in state 2. Failure sets state 1, and asking happens only in state 0, so a class is
// asked at most once; an object not built by a password-protected macro is always allowed.
bool macro_allowed(const object* o, bool may_ask) {
  construct_class* cls = o->macro ? o->macro->im_class : nullptr;
  const char* password = cls ? macro_password(cls) : nullptr;
  if (!password) return true;
  uint8_t state = macro_password_state(cls);
  // With may_ask false (is_replay_visible) no prompt is ever shown.
  if (state == 0 && may_ask) {
    const bool given = validate_macro_password && validate_macro_password(password);
    if (given) {
      unlock_macros_with(password);
    } else {
      set_macro_password_state(cls, 1);
    }
    state = macro_password_state(cls);
  }
  return state == 2;
}

bool visible_rule(const object* obj, bool may_ask) {
  if (!obj || obj->classe == &classe_interset) return false;
  const bool interim = is_intermediate(obj);
  // A macro keeps its hidden steps out of sight (their own setting is off):
  // shown at the user's request, they show whatever that setting says.
  if (interim && replay_shows_macro_internals && macro_allowed(obj, may_ask)) return true;
  // Hidden objects count as steps only while the show/hide tool is current.
  if (!obj->settings.visible && attribute_mask != ATTR_HIDE_SHOW) return false;
  return !interim;
}

void redraw_all(int reason) {
  tool_redraw_figure(1, reason);
  if (HWND w = kp_current_figure_window()) InvalidateRect(w, nullptr, 0);
}

// A label (UTF-8) cut after `keep` characters.
void append_label(std::string& out, const std::string& label, std::size_t keep) {
  // Keeps `keep` characters and marks a cut: "Segment" with 4 gives "Segm...".
  const std::size_t n = utf8_prefix(label, keep);
  out.append(label, 0, n);
  if (n < label.size()) out += "...";
}

}  // namespace

bool is_replay_visible(const object* obj) { return visible_rule(obj, false); }

bool replay_object_visible(const object* obj) { return visible_rule(obj, true); }

const char* replay_step_text() { return g_step_text.c_str(); }

std::string describe_replay_step(const object* obj, bool use_macro_name) {
  std::string out;
  // Null describes the start, not an object.
  if (!obj) return own(kernel_string(kRowStart));
  const bool is_text = obj->otype && obj->otype->id == TYPE_TEXT;
  // Texts show their references resolved; other objects show their raw label.
  if (const std::string label = is_text ? shown_text(obj) : text_bytes_as_read(obj, 0, std::string::npos);
      !label.empty()) {
    append_label(out, label, 4);
    out += ':';
  }
  const char* construction = nullptr;
  const bool macro_step = obj->macro && obj->macro->im_class && use_macro_name;
  if (macro_step) {
    construction = class_name(obj->macro->im_class);
  } else if (obj->classe == &classe_ptint && obj->nbparents > 0 && obj->parents[0]) {
    construction = class_name(obj->parents[0]->classe);
  } else {
    construction = class_name(obj->classe);
  }
  if (construction) out += own(construction);
  const bool locus = obj->otype && obj->otype->id == TYPE_LOCUS;
  const bool intersection = obj->classe == &classe_ptint;
  // The objects whose names follow: the step's own parents (for an object
  // a macro built, the macro's workings it stands on), a locus's first and
  // last parents, an intersection point's set's parents.
  const object* const* parents = obj->parents;
  int count = obj->nbparents;
  const object* pair[2] = {};
  // A locus names only its first and last parents.
  if (locus && obj->nbparents > 0) {
    pair[0] = obj->parents[0];
    pair[1] = obj->parents[obj->nbparents - 1];
    parents = pair;
    count = 2;
  } else if (intersection && obj->nbparents > 0 && obj->parents[0]) {
    parents = obj->parents[0]->parents;
    count = std::min(2, static_cast<int>(obj->parents[0]->nbparents));
  }
  // Without parents a single space still separates the marker added below.
  if (count <= 0 || !parents) {
    out += ' ';
  } else if (!(obj->otype && obj->otype->id == TYPE_TEXT)) {
    // At most four names: with five parents A to E this gives " A, B, C, D...".
    for (int i = 0; i < count && i < 4; ++i) {
      out += i == 0 ? " " : ", ";
      const object* p = parents[i];
      if (label_of(p)) {
        append_label(out, text_bytes_as_read(p, 0, std::string::npos), 8);
      } else {
        // Unnamed: its kind, and "_" for the name it does not have.
        const char* kind = kind_word(p);
        // An unnamed point gives its kind word then "_" ("point _"); an empty kind word gives "_"
        // alone.
        out += *kind ? own(kind) + " _" : std::string("_");
      }
    }
    if (count > 4) out += "...";
  }
  // The object numbered 3 takes the first-step marker, which wins over the last-step marker of an
  // object with no successor.
  const char* marker = obj->num == 3 ? kernel_string(kRowFirstStep) : !obj->next ? kernel_string(kRowLastStep) : "";
  if (marker[0]) {
    if (out.empty() || out.back() != ' ') out += ' ';
    out += own(marker);
  }
  // Control bytes become spaces so the description stays one line.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  // Cuts at 509 bytes, backing off to the start of a UTF-8 character, so the text plus "..." stays
  // within the 512-byte limit.
  if (out.size() > kReplayStepTextLimit) {
    std::size_t cut = kReplayStepTextLimit - 3;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

void show_replay_step(object* obj) {
  if (!obj) return;
  redraw_object(obj);
  select_figure_object(obj, 0, 0);
  g_step_text = describe_replay_step(obj, true);
  if (g_dialog) NSKelvoWrapMachine::setDlgItemTextUtf8(g_dialog, kReplayStepText, g_step_text.c_str());
}

void reset_replay() {
  kelvo_win_info* fig = figure();
  replay_current = nullptr;
  if (!fig || !fig->first) return;
  // Everything is hidden first, then the first three objects are shown again.
  for (object* o = fig->first; o; o = o->next) o->state |= OBJ_REPLAY_HIDDEN;
  // The first three objects are shown; a smaller figure starts at its last.
  object* o = fig->first;
  // A two-object figure ends with replay_current on its second object.
  for (int i = 0; i < 3 && o; ++i) {
    o->state &= ~OBJ_REPLAY_HIDDEN;
    replay_current = o;
    o = o->next;
  }
  show_replay_step(replay_current);
  redraw_all(16);
}

void truncate_after_replay_step() {
  if (!replay_current || !replay_current->next) return;
  const char* question = kernel_string(kRowQuestion);
  message_compose(question ? question : "", "", "", "");
  // The safe answer is the default: a second Return keeps the objects.
  if (message_show(131, true) != 1) return;
  update_cursor(KPCursor::loadCursor(kCursorBusy));
  clear_selection();
  // Undo gives back the whole figure, shown as it is outside the replay.
  std::vector<object*> hidden;
  for (object* o = figure()->first; o; o = o->next)
    if (o->state & OBJ_REPLAY_HIDDEN) {
      hidden.push_back(o);
      o->state &= ~OBJ_REPLAY_HIDDEN;
    }
  save_undo_state(0);
  for (object* o : hidden) o->state |= OBJ_REPLAY_HIDDEN;
  // The objects after the current step become the selection, which delete_objects(nullptr) removes
  // with their dependants.
  for (object* o = replay_current->next; o; o = o->next) select_figure_object(o, 0, 1);
  delete_objects(nullptr);
  set_document_dirty();
}

void end_replay_construction() {
  // The timer lives on the figure window, not on the panel.
  if (HWND w = kp_current_figure_window()) KPTimer::killTimer(w, kReplayTimer);
  replay_running = 0;
  g_dialog = nullptr;
  replay_current = nullptr;
  // Clears the bit on every object so nothing stays hidden after the panel.
  clear_object_flags(OBJ_REPLAY_HIDDEN);
  clear_selection();
  redraw_all(0);
}

LRESULT replay_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // g_dialog must be set before reset_replay so the first step text reaches the panel.
      g_dialog = window;
      replay_running = 1;
      reset_replay();
      auto text = [](int row) {
        const char* t = kernel_string(row);
        return t ? t : "";
      };
      NSKelvoWrapMachine::setWindowText(window, text(kRowTitle));
      NSKelvoWrapMachine::setDlgItemText(window, IDOK, text(kRowOk));
      NSKelvoWrapMachine::setDlgItemText(window, IDCANCEL, text(kRowCancel));
      NSKelvoWrapMachine::setDlgItemText(window, kReplayInterim, text(kRowInterim));
      // A 20 ms timer on the figure window, stopped by end_replay_construction.
      if (HWND w = kp_current_figure_window()) KPTimer::setTimer(w, kReplayTimer, 20, nullptr);
      return 1;
    }
    // Painting is claimed as handled.
    case WM_PAINT:
      return 1;
    case WM_CLOSE:
      // Closing the panel is Cancel: nothing may outlive it.
      if (replay_running) end_replay_construction();
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  switch (static_cast<int>(wparam)) {
    case kReplayPrevious: {
      object* cur = replay_current;
      // Never moves before the object numbered 3. The current object is hidden, then the walk back
      // hides each invisible object until it reaches a visible one.
      if (!cur || cur->num <= 3 || !cur->prev) return 0;
      cur->state |= OBJ_REPLAY_HIDDEN;
      for (object* o = cur->prev; o; o = o->prev) {
        if (replay_object_visible(o)) {
          replay_current = o;
          break;
        }
        o->state |= OBJ_REPLAY_HIDDEN;
      }
      show_replay_step(replay_current);
      select_figure_object(replay_current, 0, 0);
      redraw_all(19);
      return 0;
    }
    case kReplayNext: {
      object* cur = replay_current;
      if (!cur || !cur->next) return 0;
      cur->state &= ~OBJ_REPLAY_HIDDEN;
      // Each object passed is revealed, invisible ones included; when none ahead is visible all
      // are shown and replay_current stays put.
      for (object* o = cur->next; o; o = o->next) {
        o->state &= ~OBJ_REPLAY_HIDDEN;
        if (replay_object_visible(o)) {
          replay_current = o;
          break;
        }
      }
      show_replay_step(replay_current);
      redraw_all(18);
      return 0;
    }
    case kReplayLast: {
      object* cur = replay_current;
      if (!cur) return 0;
      // Last reveals every remaining object without applying the visibility rule.
      while (cur->next) {
        cur = cur->next;
        cur->state &= ~OBJ_REPLAY_HIDDEN;
      }
      replay_current = cur;
      show_replay_step(cur);
      redraw_all(20);
      return 0;
    }
    case kReplayFirst:
      reset_replay();
      return 0;
    case kReplayInterim: {
      bool ticked = NSKelvoWrapMachine::sendDlgItemMessage(window, kReplayInterim, BM_GETCHECK, 0, 0) != 0;
      kelvo_win_info* fig = figure();
      // The figure's password is asked once per figure; a wrong one unticks the box.
      if (ticked && fig && fig->password && !fig->password_given) {
        if (validate_macro_password && validate_macro_password(fig->password)) {
          fig->password_given = 1;
        } else {
          ticked = false;
          NSKelvoWrapMachine::sendDlgItemMessage(window, kReplayInterim, BM_SETCHECK, 0, 0);
        }
      }
      // A ticked box also unlocks every macro class sharing the figure's password.
      if (ticked && fig && fig->password) unlock_macros_with(fig->password);
      replay_shows_macro_internals = ticked ? 1 : 0;
      redraw_all(0);
      return 0;
    }
    case IDOK:
      // Truncation comes first because it needs replay_current and the hidden bits that ending
      // clears.
      truncate_after_replay_step();
      end_replay_construction();
      return 0;
    case IDCANCEL:
      end_replay_construction();
      return 0;
    default:
      return 0;
  }
}

void start_replay_construction() {
  kelvo_win_info* fig = figure();
  HWND window = kp_current_figure_window();
  if (replay_running || !window || !fig || !fig->first) return;
  // The show/hide tool is kept so hidden objects stay in the steps; any other tool is dropped.
  if (attribute_mask != ATTR_HIDE_SHOW) select_tool(0);
  // Without an installed panel runner nothing happens.
  if (run_replay_construction_panel) run_replay_construction_panel(nullptr, "REPLAYCONSTRUCTION", window, replay_dialog_proc);
}
