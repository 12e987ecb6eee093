/*
 * Recognises calculator variable files in a raw file image by fixed offsets. A private signature
 * test gates the TI-89/92 checks. ti9x_check_signature finds where the variable data starts, and
 * ti9x_check_variable builds on it to walk the data's length word, checksum and end mark, naming
 * the first check that fails. ti83_check_file stands apart: it accepts a TI-83 Plus image by its
 * header words, tag bytes and a checksum over a table of records.
 */
#include "kernel/exchange/ti_probe.h"

#include <cstring>
#include <initializer_list>

namespace {

// Little-endian word, the order of the header fields.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Big-endian word, the order of the length at the start of the variable data.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The ten bytes a variable file of one of the four models starts with.
bool has_ti9x_signature(const char* image, uint32_t len) {
  if (image == nullptr || len < 10) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(image);
  bool sig = false;
  for (const char* s : {"**TI92**", "**TI92P*", "**TI89**"})
    if (std::memcmp(image, s, 8) == 0 && b[8] == 0x01 && b[9] == 0) sig = true;
  if (std::memcmp(image, "**TI92P*", 8) == 0 && b[8] == 0x08 && b[9] == 0) sig = true;
  return sig;
}

}  // namespace

int ti9x_check_signature(const char* image, uint32_t len, char* name_out) {
  if (image == nullptr || len < 66 || !has_ti9x_signature(image, len)) return -1;
  const auto* b = reinterpret_cast<const uint8_t*>(image);
  uint32_t p = le16(b + 60);
  // p must leave room for the two marker bytes before it and lie inside the image; the data starts
  // four bytes past it.
  if (p < 2 || p >= len || b[p - 2] != 0xA5 || b[p - 1] != 'Z') return -1;
  if (name_out != nullptr) {
    size_t k = 0;
    // Stops at a NUL, after eight characters or at the image end, so name_out needs room for nine
    // bytes.
    for (; k < 8 && 64 + k < len && image[64 + k] != '\0'; ++k) name_out[k] = image[64 + k];
    name_out[k] = '\0';
  }
  return static_cast<int>(p + 4);
}

ti9x_variable ti9x_check_variable(const char* image, uint32_t len) {
  if (!has_ti9x_signature(image, len)) return ti9x_variable::none;
  const auto* b = reinterpret_cast<const uint8_t*>(image);
  const int d = ti9x_check_signature(image, len, nullptr);
  // The signature is there but the header does not lead to a variable.
  if (d < 0) {
    // The header's own fields, up to the bytes before the variable entry.
    if (len < 62 || le16(b + 60) >= len) return ti9x_variable::header_cut;
    return ti9x_variable::header_damaged;
  }
  const auto at = static_cast<uint32_t>(d);
  if (uint64_t{at} + 2 > len) return ti9x_variable::data_cut;
  const uint32_t n = be16(b + at);
  // Example: data at 100 with n = 10 sums bytes 100 to 111 (the length word and the data), reads
  // the checksum from 112-113 and needs the image to reach 114.
  const uint64_t end = uint64_t{at} + n + 4;
  if (end > len) return ti9x_variable::data_cut;
  uint16_t sum = 0;
  for (uint32_t k = 0; k < n + 2; ++k) sum = static_cast<uint16_t>(sum + b[at + k]);
  // A wrong sum with bytes left after end is put down to a length word that is too small; with
  // none left, to changed bytes.
  if (sum != le16(b + at + n + 2)) return end < len ? ti9x_variable::longer_than_said : ti9x_variable::checksum_wrong;
  // The end mark is the last of the n data bytes; empty data has none and falls to no_end_mark.
  const uint8_t last = n > 0 ? b[at + 1 + n] : 0;
  if (last == 0xE1) return ti9x_variable::figure;
  if (last == 0xE2) return ti9x_variable::macro;
  return ti9x_variable::no_end_mark;
}

bool ti9x_header_names_macro(const char* image, uint32_t len) {
  return has_ti9x_signature(image, len) && len > 72 && static_cast<uint8_t>(image[72]) == 0x14;
}

int ti83_check_file(const char* image, uint32_t len, double* version) {
  if (image == nullptr || len <= 9 || std::memcmp(image, "**TI83F*", 8) != 0) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(image);
  if (len < 84) return 0;
  uint16_t data_len = le16(b + 57);
  if (b[59] != 0x15) return 0;
  if (le16(b + 70) != data_len || le16(b + 72) != static_cast<uint16_t>(data_len - 2)) return 0;
  if (std::memcmp(image + 74, "ZoVe", 4) != 0) return 0;
  if (b[78] != 'F' && b[78] != 'f') return 0;
  // A count byte of zero stands for 256 entries of 18 bytes each.
  uint32_t n = b[83] == 0 ? 256 : b[83];
  // Example: n = 2 sums bytes 55 to 119 and reads the checksum from 120-121, so the image needs
  // 122 bytes.
  uint32_t end = 83 + 18 * n;  // last byte summed
  if (uint64_t{end} + 3 > len) return 0;
  uint16_t sum = 0;
  for (uint32_t k = 55; k <= end; ++k) sum = static_cast<uint16_t>(sum + b[k]);
  if (sum != le16(b + end + 1)) return 0;
  *version = b[78] == 'F' ? 1.0 : 2.0;
  return 1;
}
