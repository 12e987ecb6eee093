// Files the user names (a figure, a macro, a tool menu, preferences, a
// picture, a work session's snapshot), read through the platform's one
// checked opening (kp_read_named_file), and why one is refused, in the
// language's words.
#pragma once

#include <string>

#include "platform/kp_files.h"

// Why the file cannot be read (Mac Roman), "" for a file that can: the
// language's words for the reasons it knows (rows 1024, 984, 985; a file too
// long is named with its length and the bound), the system's own for the
// others.
std::string named_file_refusal_reason(const KPReadOutcome& outcome);
// "The file "<path>" could not be opened: <reason>." (row 1020); `path` is
// the file system's bytes (UTF-8).
std::string named_file_refusal_text(const char* path, const KPReadOutcome& outcome);
// Reads the file into the kernel file image (load_file_image); on a refusal
// no image is left and *outcome says why.
bool load_named_file_image(const char* path, KPReadOutcome* outcome);
