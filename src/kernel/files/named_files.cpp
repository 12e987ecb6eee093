/*
 * Turns the outcome of reading a file the user named into a reason in the language's words (Mac
 * Roman) and loads the file's bytes into the kernel file image. Refusals the program knows take
 * their words from language rows, falling back to built-in English. Any other failure takes the
 * system's own error text.
 */
#include "kernel/files/named_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "kernel/files/text_family.h"
#include "kernel/text/kernel_strings.h"
#include "platform/mac_roman.h"

namespace {

constexpr int kRowCannotOpenWhy = 1020;  // "%1": the path, "%2": why
constexpr int kRowOpenRefusals = 1024;   // not allowed|a folder|not there
constexpr int kRowNotAFile = 984;
constexpr int kRowTooLong = 985;         // "%1": the file's length, "%2": the bound

// The n-th of the '|'-separated reasons of a row, or the built-in one.
std::string listed_reason(int row, size_t n, const char* builtin) {
  const std::string all = kernel_string(row);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar = all.find('|'); bar != std::string::npos; bar = all.find('|', start)) {
    parts.push_back(all.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(all.substr(start));
  return n < parts.size() && !parts[n].empty() ? parts[n] : std::string(builtin);
}

}  // namespace

std::string named_file_refusal_reason(const KPReadOutcome& outcome) {
  switch (outcome.refusal) {
    case KPReadRefusal::None:
      return {};
    case KPReadRefusal::NotAllowed:
      return listed_reason(kRowOpenRefusals, 0, "you may not read it");
    case KPReadRefusal::Folder:
      return listed_reason(kRowOpenRefusals, 1, "it is a folder");
    case KPReadRefusal::NotThere:
      return listed_reason(kRowOpenRefusals, 2, "it does not exist");
    case KPReadRefusal::NotAFile:
      return kernel_string_or(kRowNotAFile, "it is not a file but a device, a pipe or a socket");
    case KPReadRefusal::TooLong:
      return kernel_string_filled(kRowTooLong, "it is %1 bytes long, longer than any figure can be (%2 bytes at most)",
                                  std::to_string(outcome.size), std::to_string(kMaxReadFileBytes));
    case KPReadRefusal::Failed:
      break;
  }
  // A failure without an error number is reported as EIO. The system's UTF-8 text is converted to
  // Mac Roman like the language's rows.
  return utf8_to_mac_roman(std::strerror(outcome.error != 0 ? outcome.error : EIO));
}

std::string named_file_refusal_text(const char* path, const KPReadOutcome& outcome) {
  return kernel_string_filled(kRowCannotOpenWhy, "The file \"%1\" could not be opened: %2.",
                              utf8_to_mac_roman(path != nullptr ? path : ""), named_file_refusal_reason(outcome));
}

bool load_named_file_image(const char* path, KPReadOutcome* outcome) {
  std::string bytes;
  KPReadOutcome read = kp_read_named_file(path, &bytes);
  // A file read well whose image cannot be made is reported as Failed with ENOMEM, so its reason
  // becomes the system's out-of-memory text.
  if (read.ok() && !load_file_image(bytes.data(), bytes.size())) {
    read.refusal = KPReadRefusal::Failed;
    read.error = ENOMEM;
  }
  if (outcome != nullptr) *outcome = read;
  return read.ok();
}
