// File handles, directory listing, the open and save dialogs and the
// support-files folder. File paths are the file system's bytes (UTF-8) and
// are never converted; dialog titles are kernel texts (Mac Roman).
// Plain C++: the kernel includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_constants.h"
#include "platform/win_types.h"

// A handle is invalid when it is null (an open that failed) or
// INVALID_HANDLE_VALUE (an access mode that is not provided): callers test
// for both, and every call below refuses both.
//
// A file opened for writing is written to a temporary file beside it, which
// replaces the file only when CloseHandle succeeds: a crash or a failed
// write leaves the old file as it was.
//
// A file opened for reading passes kp_open_named_file: it is never a device,
// a pipe or a folder, nor longer than kMaxReadFileBytes.
HANDLE CreateFile(const char* path, DWORD access, DWORD share_mode, void* security, DWORD disposition,
                  DWORD flags, HANDLE template_file);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
// FALSE when fewer than count bytes were written (a full disk); the file is
// then left unchanged at CloseHandle.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
// The low 32 bits of the size, the high ones in *high (when given).
DWORD GetFileSize(HANDLE file, DWORD* high);
// FALSE when the handle is invalid or the written data could not be put in
// place.
BOOL CloseHandle(HANDLE file);
BOOL SetFileAttributes(const char* path, DWORD attributes);

// ---- Files the user names ----
//
// Every file the program reads because the user named it (a figure, a
// macro, a tool menu, preferences, a language, a picture, a work session's
// snapshot) is opened here first. Only a regular file is read: a device
// (/dev/zero) never ends, and a pipe with no writer would hold the whole
// program inside open() until something wrote to it, so the file is opened
// without waiting and looked at before a byte is read.
//
// The longest file read is 2^31 - 1 bytes. A figure text is the longest of
// the formats the program reads, and the writer counts its length in a
// signed 32-bit number, so no figure the program saved is longer; the
// kernel's file image and memory blocks take 32-bit lengths as well. A file
// past it is refused before any of it is read, whatever it claims to be.
inline constexpr uint64_t kMaxReadFileBytes = (uint64_t{1} << 31) - 1;

enum class KPReadRefusal : uint8_t {
  None,        // readable (or read)
  NotAllowed,  // the system does not let the program read it
  Folder,
  NotThere,
  NotAFile,    // a device, a pipe, a socket
  TooLong,     // longer than kMaxReadFileBytes
  Failed,      // any other reason the system gives (error)
};
struct KPReadOutcome {
  KPReadRefusal refusal = KPReadRefusal::None;
  int error = 0;      // the system's error number, for Failed
  uint64_t size = 0;  // the file's length, for TooLong and a file read
  bool ok() const { return refusal == KPReadRefusal::None; }
};

// Opens the file for reading with the checks above: a descriptor (the
// caller closes it) or -1 with the reason in *outcome.
int kp_open_named_file(const char* path, KPReadOutcome* outcome);
// The whole file into *bytes (left empty on a refusal); a file that grows
// past the bound while it is read is refused as too long.
KPReadOutcome kp_read_named_file(const char* path, std::string* bytes);

// The entries of the current directory matching a pattern ("*.*" and "*"
// match every entry), in name order.
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE search);

// The support-files folder joined with a name, in a buffer the function
// keeps: valid until the next call, never freed by the caller. Null when
// there is no such folder.
const char* support_file_path(const char* name);
// The application sets the folder at start-up (UTF-8 path).
void kp_set_support_folder(const char* folder);

// ---- File dialogs ----
class KPFilePanel;
struct KPFileDialogRequest {
  bool save = false;
  std::string title;           // UTF-8
  std::string directory;       // file-system path
  std::string proposed_name;   // save only
  // Save only: a panel that takes one kind of file gives a name typed
  // without an extension that kind's extension (no dot; empty for none).
  std::string default_suffix;
  std::vector<std::string> name_filters;  // Qt name filters, empty for every file
  // The panel with its accessory (platform/kp_file_accessories.h), when the
  // dialog has one: a chooser works its controls as the user would, and its
  // allowed types then restrict the dialog.
  KPFilePanel* panel = nullptr;
  // Save only: answers true for a name the program will not write to, once
  // it has told the user why. The dialog then stays open for another name,
  // before it asks whether a file of that name may be replaced.
  std::function<bool(const std::string&)> refuse;
};
// Answers the chosen path, or nothing when cancelled. Tests install one.
using KPFileChooser = std::function<std::optional<std::string>(const KPFileDialogRequest&)>;
void kp_set_file_chooser(KPFileChooser chooser);
// Runs the dialog of the request (the installed chooser, else a QFileDialog);
// a name chosen is confirmed to the panel's delegate, a Cancel is not.
std::optional<std::string> kp_choose_file(const KPFileDialogRequest& request);

// Reads the record's filter list into the request; answers the extensions
// the dialog accepts (empty when it accepts every file).
std::vector<std::string> set_panel_file_types(const OPENFILENAME* record, KPFileDialogRequest* request);
// The name a save dialog proposes.
std::string kp_proposed_save_name(const char* name, const char* default_extension, bool every_file);
BOOL GetOpenFileName(OPENFILENAME* record);
BOOL GetSaveFileName(OPENFILENAME* record);
