/*
 * Records a working session as a series of numbered figure snapshots and lets the user step
 * through them afterwards. For recording, session_start_recording makes a new folder from the
 * chosen name, then each session_record_action builds the current figure into the kernel file
 * image, writes it to base_N.fig with its first line replaced by the action and the elapsed time,
 * and frees the image. For viewing, session_open takes the number from a chosen snapshot's name,
 * and session_load_snapshot and session_show_snapshot load base_N.fig, check it is a figure, set
 * the caption from its first line and hand the path to the show_snapshot hook's window. All state
 * lives in the one session_state s, and the menu items follow its recording and viewing flags.
 */
#include "kernel/files/work_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/file_dialogs.h"
#include "kernel/files/file_paths.h"
#include "kernel/files/text_family.h"
#include "kernel/model/classes.h"
#include "kernel/model/label_text.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/tools/tool_state.h"
#include "kernel/window/window_hooks.h"
#include "platform/kelvo_wrap_machine.h"
#include "platform/kernel_services.h"
#include "platform/kp_files.h"
#include "platform/kp_menu.h"

// Indexed by the action code session_record_action receives, which kSessionActionCount bounds; the
// name goes into each snapshot's first line.
const char* const session_action_names[kSessionActionCount] = {
    "start",           "change aspect",  "remove stickers", "show all",         "construction",
    "creation",        "mesure&equation", "tabulate number", "edit name",       "edit number",
    "edit expression", "edit text",      "move object",     "move object fin",  "change object",
    "translate window", "animation",     "animation fin",   "scroll window",    "active window",
    "resize",          "Suppression"};

namespace {

// Rows of the kernel string table read through text_of; the item numbers below are the menu
// command identifiers the session updates.
constexpr int kRowFolderFailed = 300;
constexpr int kRowNotFigure1 = 296;
constexpr int kRowNotFigure2 = 297;
constexpr int kRowNewSession = 711;
constexpr int kRowRecordingStopped = 715;
constexpr int kRowOpenSession = 716;
constexpr int kRowAskOpen = 718;
constexpr int kRowSessionClosed = 719;
constexpr int kRowAskStop = 721;
constexpr int kRowFigureFilter = 694;
constexpr int kRowProposedName = 786;
constexpr int kRowStopText = 792;
constexpr int kRowCloseText = 793;
constexpr int kRowStartText = 787;
constexpr int kRowOpenText = 788;
constexpr size_t kCaptionCapacity = 152;
constexpr UINT kItemStart = 40032, kItemNext = 40034, kItemPrevious = 40035, kItemOpen = 40037;

// base is the prefix path_for adds a number and ".fig" to; number is the snapshot to write next
// while recording, or the one shown while viewing.
struct session_state {
  bool recording = false;
  bool viewing = false;
  HWND window = nullptr;
  std::string base;
  int number = 0;
  uint32_t start_tick = 0;
  // Numbers the proposed name; it rises each time the save dialog is offered, even when it is
  // cancelled.
  int name_counter = 1;
  // Time of the last recorded action of a move or scroll run, from which the scroll throttle is
  // measured.
  uint32_t throttle_tick = 0;
  bool in_move_run = false;
  bool in_scroll_run = false;
  // Keeps a failing folder from being reported at every action.
  bool write_failure_reported = false;
  char caption[kCaptionCapacity] = {};
};
session_state s;

// A missing row reads as an empty string, so the message and dialog calls never get null.
const char* text_of(int row) {
  const char* t = kernel_string(row);
  return t ? t : "";
}

// E.g. base "/d/run/run_" and number 12 give "/d/run/run_12.fig".
std::string path_for(int number) { return s.base + std::to_string(number) + ".fig"; }

// Reads a snapshot into the kernel file image and checks that it is a
// figure; on failure the user is told why (unless quiet) and nothing stays.
bool load_snapshot_image(const std::string& path, bool quiet) {
  // reopen_flag is held at 1 only for this open and then restored to its earlier value.
  const uint8_t reopen = reopen_flag;
  reopen_flag = 1;
  const int read = open_file_in_window(nullptr, path.c_str());
  reopen_flag = reopen;
  // Only a result of 1 counts as read; the image is then checked with the open path's sniffing.
  if (read != 1) return false;
  if (sniff_file_format() != FILE_KIND_FIGURE) {
    free_file_image();
    if (!quiet) {
      message_compose(text_of(kRowNotFigure1), path_last_separator(path.c_str()), text_of(kRowNotFigure2), nullptr);
      message_show(130);
    }
    return false;
  }
  return true;
}

void set_caption(const std::string& text) {
  // Text longer than 151 bytes is cut so the NUL still fits in the 152-byte caption.
  const size_t n = std::min(text.size(), kCaptionCapacity - 1);
  std::memcpy(s.caption, text.data(), n);
  s.caption[n] = '\0';
}

void close_session_window() {
  // s.window is cleared before the close message, so anything reacting to the close no longer
  // finds the session window.
  HWND window = s.window;
  s.window = nullptr;
  if (window) NSKelvoWrapMachine::sendMessage(window, WM_CLOSE, 0, 0);
}

// Writes first_line in place of the figure file's own header, then the rest of the kernel file
// image, which must hold the built figure file.
bool write_snapshot(const std::string& path, const std::string& first_line) {
  const char* image = file_buffer;
  const uint32_t length = file_buffer_len;
  // The rest of the figure file after its own first line and its line ends.
  uint32_t rest = 0;
  while (rest < length && image[rest] != '\r' && image[rest] != '\n') ++rest;
  while (rest < length && (image[rest] == '\r' || image[rest] == '\n')) ++rest;
  // Attributes are reset first so an earlier snapshot of the same number, whose attributes were
  // changed after it was written, can be opened for writing.
  SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  constexpr DWORD kTruncateExisting = 5, kOpenAlways = 4;
  // An existing file is opened truncated; only if that fails is it opened or created afresh. Share
  // mode 0 keeps other opens out while writing.
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kTruncateExisting,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == nullptr || h == INVALID_HANDLE_VALUE)
    h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kOpenAlways, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, first_line.data(), static_cast<DWORD>(first_line.size()), &written, nullptr) != 0;
  if (ok) ok = WriteFile(h, image + rest, length - rest, &written, nullptr) != 0;
  // A failed close also counts as a failed write.
  if (!CloseHandle(h)) ok = false;
  return ok;
}

}  // namespace

session_hooks& session_services() {
  static session_hooks hooks;
  return hooks;
}

bool session_recording() { return s.recording; }
bool session_viewing() { return s.viewing; }
HWND session_window() { return s.window; }
int session_snapshot_number() { return s.number; }
const std::string& session_base_path() { return s.base; }
const char* session_caption() { return s.caption; }

// Restores every field, name_counter to 1 included, without closing a window or touching menus.
void session_reset() { s = session_state{}; }

// Whole seconds, with hours and minutes only once reached: 3725000 ms gives "t=1h 2m 5s", 3600000
// gives "t=1h 0s", 999 gives "t=0s".
std::string format_elapsed_time(uint32_t milliseconds) {
  uint32_t seconds = milliseconds / 1000u;
  std::string out = "t=";
  if (seconds >= 3600u) {
    out += std::to_string(seconds / 3600u) + "h ";
    seconds %= 3600u;
  }
  if (seconds >= 60u) {
    out += std::to_string(seconds / 60u) + "m ";
    seconds %= 60u;
  }
  return out + std::to_string(seconds) + "s";
}

std::string strip_path_extension(const std::string& path) {
  // Only '/' counts as a separator: in "a.b/c" the dot belongs to a folder, so the path is
  // returned whole.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

void session_snapshot_caption(const char* image, uint32_t length) {
  // Only the first line counts, whatever follows it.
  uint32_t line_end = 0;
  while (line_end < length && image[line_end] != '\r' && image[line_end] != '\n' && image[line_end] != '\0')
    ++line_end;
  std::string rest;
  // The caption keeps what follows the first comma of the line, past further commas and blanks; a
  // line without a comma gives just the number.
  const void* comma = std::memchr(image, ',', line_end);
  if (comma) {
    uint32_t at = static_cast<uint32_t>(static_cast<const char*>(comma) - image);
    while (at < line_end && (image[at] == ',' || image[at] == ' ')) ++at;
    rest.assign(image + at, line_end - at);
  }
  // E.g. number 3 and a line "X, move object, t=5s" give "3, move object, t=5s  "; the cut to 149
  // leaves room for the two blanks, 151 bytes in all.
  std::string caption = std::to_string(s.number) + ", " + rest;
  if (caption.size() > kCaptionCapacity - 3) caption.resize(kCaptionCapacity - 3);
  set_caption(caption + "  ");
}

void update_session_menu_items(HMENU menu) {
  // Without a menu given, the main menu; Next and Previous are usable only while viewing.
  if (!menu) menu = KPMenusWrapper::mainMenu();
  if (!menu) return;
  const UINT flags = s.viewing ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(menu, kItemNext, flags);
  EnableMenuItem(menu, kItemPrevious, flags);
}

void update_session_menu_text(HMENU menu) {
  auto* wrapper = static_cast<KPMenusWrapper*>(menu ? menu : KPMenusWrapper::mainMenu());
  if (!wrapper) return;
  // The same two items toggle: Start reads as Stop while recording, Open as Close while viewing.
  KPMenusWrapper::modifyMenu(wrapper, kItemStart, 0, kItemStart, text_of(s.recording ? kRowStopText : kRowStartText));
  KPMenusWrapper::modifyMenu(wrapper, kItemOpen, 0, kItemOpen, text_of(s.viewing ? kRowCloseText : kRowOpenText));
}

void session_start_recording() {
  // Choosing Start while recording stops instead.
  if (s.recording) {
    session_stop_recording();
    return;
  }
  char name[kFileDialogBufferSize];
  // 16 bytes are kept free for the blank and the counter snprintf adds.
  strip_ampersand(name, text_of(kRowProposedName), kFileDialogBufferSize - 16);
  std::snprintf(file_path_buffer, kFileDialogBufferSize, "%s %d", name, s.name_counter++);
  file_title_buffer[0] = '\0';
  static const char kEveryFile[] = "*\0*\0";
  init_file_dialog_record(&file_dialog_record);
  file_dialog_record.lpstrFilter = kEveryFile;
  file_dialog_record.lpstrFile = file_path_buffer;
  file_dialog_record.nMaxFile = kFileDialogBufferSize;
  file_dialog_record.lpstrFileTitle = file_title_buffer;
  file_dialog_record.nMaxFileTitle = kFileDialogBufferSize;
  file_dialog_record.lpstrTitle = text_of(kRowNewSession);
  file_dialog_record.lpstrDefExt = "fig";
  file_dialog_record.Flags = 0x80866;
  const BOOL chosen = GetSaveFileName(&file_dialog_record);
  // The shared dialog record keeps no filter pointer after the dialog.
  file_dialog_record.lpstrFilter = nullptr;
  if (!chosen) return;
  // The chosen name without its extension becomes a new folder; create_directory returns false for
  // one that already exists, so recording never starts in an existing folder.
  const std::string folder = strip_path_extension(file_path_buffer);
  std::error_code error;
  const std::filesystem::path folder_path(folder);
  const std::string name_part = folder_path.filename().string();
  if (name_part.empty() || !std::filesystem::create_directory(folder_path, error)) {
    message_box_simple(text_of(kRowFolderFailed));
    return;
  }
  // E.g. a chosen "/d/run.fig" gives folder "/d/run" and base "/d/run/run_", so snapshots are
  // "/d/run/run_1.fig", "/d/run/run_2.fig" and so on.
  s.base = folder + "/" + name_part + "_";
  s.recording = true;
  s.write_failure_reported = false;
  s.in_move_run = s.in_scroll_run = false;
  update_session_menu_text(nullptr);
  s.number = 1;
  s.start_tick = window_tick_count();
  // Snapshot 1 is written at once, under action code 15, with the start tick just set as the
  // origin of its time.
  session_record_action(KPGeoDocument::currentInfo(), 15);
}

void session_record_action(kelvo_win_info* figure, int code) {
  // Nothing is recorded while a file image exists, since the snapshot is built in that image;
  // out-of-range codes are ignored.
  if (!s.recording || !figure || !figure->first || file_buffer != nullptr) return;
  if (code < 0 || code >= kSessionActionCount) return;
  kelvo_win_info* previous = KPGeoDocument::currentInfo();
  KPGeoDocument::setCurrentInfo(figure);
  // Empty text objects of the recorded figure are deleted first; it is made current only for this
  // call.
  if (tool_services().delete_empty_text_objects) tool_services().delete_empty_text_objects();
  KPGeoDocument::setCurrentInfo(previous);
  const uint32_t now = window_tick_count();
  // Codes 12 and 16 (move object, animation) record only the first action of a run; any other code
  // ends the run.
  if (code == 12 || code == 16) {
    if (s.in_move_run) return;
    s.throttle_tick = now;
    s.in_move_run = true;
  } else {
    s.in_move_run = false;
  }
  // Codes 15 and 18 (translate and scroll window) record at most one action per 2000 ms of a run,
  // timed from the last recorded one: of actions at 0, 1500 and 2100 ms, the first and last are
  // written.
  if (code == 15 || code == 18) {
    if (s.in_scroll_run && now - s.throttle_tick <= 1999u) return;
    s.throttle_tick = now;
    s.in_scroll_run = true;
  } else {
    s.in_scroll_run = false;
  }
  if (!figure->first) return;

  KPGeoDocument::setCurrentInfo(figure);
  const uint8_t linked = figure->linked_pictures;
  // Linked pictures are switched off only while the figure file is built, then restored.
  figure->linked_pictures = 0;
  const int built = txt_write_figure_file();
  figure->linked_pictures = linked;
  KPGeoDocument::setCurrentInfo(previous);
  if (!built || !file_buffer) return;

  char header[128];
  // The session's own header line without line ends, then ", action", the tool's name for code 4,
  // ", t=..." and two CR LF pairs.
  const int32_t n = txt_write_header(header, FILE_KIND_FIGURE, 0);
  std::string line(header, static_cast<size_t>(std::max<int32_t>(n, 0)));
  line += ", ";
  line += session_action_names[code];
  if (code == 4 && current_class) {
    // The tool's name, or its English name when it has none.
    const char* tool = current_class->name ? current_class->name : current_class->english_name;
    if (tool) line += std::string(": ") + tool;
  }
  line += ", " + format_elapsed_time(now - s.start_tick) + "\r\n\r\n";
  const std::string path = path_for(s.number);
  const bool ok = write_snapshot(path, line);
  // The image is freed whether or not the write worked, so the next action can be recorded.
  free_file_image();
  if (ok) {
    SetFileAttributes(path.c_str(), 1);
    ++s.number;
  } else if (!s.write_failure_reported) {
    // Once per session: the series stays without gaps, so stepping through
    // it goes on past the action that was not recorded.
    s.write_failure_reported = true;
    message_compose(text_of(kRowFolderFailed), " ", path.c_str(), nullptr);
    message_show(130);
  }
}

void session_stop_recording() {
  s.base.clear();
  // The message appears only when something was being recorded; any session being viewed is closed
  // as well, with its window and menu items.
  if (s.recording) message_box_simple(text_of(kRowRecordingStopped));
  s.recording = false;
  update_session_menu_text(nullptr);
  if (s.viewing) {
    message_box_simple(text_of(kRowSessionClosed));
    s.viewing = false;
    update_session_menu_text(nullptr);
    close_session_window();
    update_session_menu_items(nullptr);
  }
}

void session_document_closing(HWND window) {
  // Closing the viewing window clears s.window first so close_session_window sends it no second
  // WM_CLOSE; closing any other document while recording stops the recording.
  if (s.viewing && window && window == s.window) {
    s.window = nullptr;
    session_stop_recording();
  } else if (s.recording) {
    session_stop_recording();
  }
}

void session_close_viewing() {
  if (!s.viewing) return;
  s.base.clear();
  s.viewing = false;
  update_session_menu_text(nullptr);
  close_session_window();
  update_session_menu_items(nullptr);
}

// Leaves the loaded image for the caller to read and free; nothing is shown on failure.
bool session_read_snapshot(int number) { return s.viewing && number >= 1 && load_snapshot_image(path_for(number), true); }

bool session_open(int title_row) {
  if (s.recording) {
    message_compose(text_of(kRowAskStop), nullptr, nullptr, nullptr);
    // Answer 0 cancels the open and recording goes on.
    if (message_show(131) == 0) return false;
    session_stop_recording();
  }
  // Open while viewing acts as Close: the shown session ends and nothing is opened.
  if (s.viewing) {
    session_close_viewing();
    message_box_simple(text_of(kRowSessionClosed));
    return false;
  }
  file_path_buffer[0] = '\0';
  file_title_buffer[0] = '\0';
  // The filter list is pairs of NUL-ended strings closed by an extra NUL, which push_back keeps
  // inside the std::string; it must live until the dialog returns.
  std::string filters = std::string(text_of(kRowFigureFilter)) + " (*.fig)";
  filters.push_back('\0');
  filters += "*.fig";
  filters.push_back('\0');
  filters.push_back('\0');
  init_file_dialog_record(&file_dialog_record);
  file_dialog_record.lpstrFilter = filters.c_str();
  file_dialog_record.lpstrFile = file_path_buffer;
  file_dialog_record.nMaxFile = kFileDialogBufferSize;
  file_dialog_record.lpstrFileTitle = file_title_buffer;
  file_dialog_record.nMaxFileTitle = kFileDialogBufferSize;
  file_dialog_record.lpstrTitle = text_of(title_row);
  file_dialog_record.lpstrDefExt = "fig";
  file_dialog_record.Flags = kOfnHideReadOnly | kOfnPathMustExist | kOfnFileMustExist;
  const BOOL chosen = GetOpenFileName(&file_dialog_record);
  file_dialog_record.lpstrFilter = nullptr;
  if (!chosen) return false;
  const std::string path = file_path_buffer;

  // The number follows the last "_" of the file's name; a name without one
  // (or without a number after it) is no snapshot.
  const std::string stem = strip_path_extension(path);
  const size_t slash = stem.find_last_of('/');
  const size_t underscore = stem.find_last_of('_');
  const bool in_name = underscore != std::string::npos && (slash == std::string::npos || underscore > slash);
  const std::string digits = in_name ? stem.substr(underscore + 1) : std::string();
  // One to nine digits only, so std::stoi below cannot overflow: "/d/run/run_12.fig" gives base
  // "/d/run/run_" and number 12.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    message_compose(text_of(kRowNotFigure1), path_last_separator(path.c_str()), text_of(kRowNotFigure2), nullptr);
    message_show(130);
    return false;
  }
  if (!load_snapshot_image(path, false)) return false;
  s.base = stem.substr(0, underscore + 1);
  s.number = std::stoi(digits);
  s.viewing = true;
  update_session_menu_text(nullptr);
  update_session_menu_items(nullptr);
  // The caption is taken from the image before it is freed; the window then reads the snapshot by
  // its path through the show_snapshot hook.
  session_snapshot_caption(file_buffer, file_buffer_len);
  free_file_image();
  HWND window = session_services().show_snapshot ? session_services().show_snapshot(nullptr, path.c_str()) : nullptr;
  // Without a window no viewing state stays, and win_pos_from_file is cleared.
  if (!window) {
    win_pos_from_file = 0;
    s.viewing = false;
    s.base.clear();
    update_session_menu_text(nullptr);
    update_session_menu_items(nullptr);
    return false;
  }
  s.window = window;
  return true;
}

bool session_show_snapshot(int number) {
  // The number is set before loading and goes back if the snapshot cannot be shown.
  if (!s.viewing || !s.window || number < 1) return false;
  const int previous = s.number;
  s.number = number;
  // Neither 'n' nor 'p': the snapshot of the number now set.
  if (session_load_snapshot('=')) return true;
  s.number = previous;
  return false;
}

bool session_load_snapshot(char mode) {
  // With no session shown, the user is asked to open one; answer 0 gives up.
  if (!s.viewing || !s.window) {
    message_compose(text_of(kRowAskOpen), nullptr, nullptr, nullptr);
    if (message_show(131) == 0) return false;
    return session_open(kRowOpenSession);
  }
  // Tool 0 is selected and the session window activated before its figure is replaced.
  select_tool(0);
  NSKelvoWrapMachine::sendMessage(s.window, WM_NCACTIVATE, 1, 0);
  const int previous = s.number;
  // 'n' and 'p' step by one: at snapshot 1, 'p' tries 0 and is refused; past the last snapshot the
  // missing file fails quietly. Either way the number goes back.
  if (mode == 'n') ++s.number;
  else if (mode == 'p') --s.number;
  const std::string path = path_for(s.number);
  if (s.number < 1 || !load_snapshot_image(path, true)) {
    s.number = previous;
    return false;
  }
  session_snapshot_caption(file_buffer, file_buffer_len);
  free_file_image();
  if (!session_services().show_snapshot || !session_services().show_snapshot(s.window, path.c_str())) {
    s.number = previous;
    return false;
  }
  // The window names the snapshot on show by its whole path, which tells
  // the session's folder as well as the snapshot's number.
  NSKelvoWrapMachine::setWindowText(s.window, path.c_str());
  return true;
}
