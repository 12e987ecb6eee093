// Recognition of calculator files in the kernel file image: the TI-89/92
// variable-file signature and the TI-83 Plus application-variable probe.
#pragma once

#include <cstdint>

// Offset of the data of a TI-89/92 variable file (p + 4, p being the word at
// bytes 60-61, with 0xA5 'Z' before it), or -1 when the image is not one.
// Copies the variable name at byte 64 (at most 8 characters: byte 72 is the
// variable type) into name_out (9 bytes, NUL-terminated) when it is not null.
int ti9x_check_signature(const char* image, uint32_t len, char* name_out);

// What a file that may be a TI-89/92 variable file holds, from its header
// to its end mark: no calculator signature at all; a signature with a
// header that stops short or does not lead to a variable; a variable whose
// data goes past the file's end, or whose checksum does not match, either
// because its length leaves bytes of the file after it or because its
// bytes changed; data without a figure's or a macro's end mark; or a whole
// figure or macro.
enum class ti9x_variable {
  none,
  header_cut,
  header_damaged,
  data_cut,
  longer_than_said,
  checksum_wrong,
  no_end_mark,
  figure,
  macro,
};
ti9x_variable ti9x_check_variable(const char* image, uint32_t len);
// Whether a file with the calculator's signature names its variable a
// macro in its header (type 0x14), whatever its data holds: a macro file
// that does not hold together is still one.
bool ti9x_header_names_macro(const char* image, uint32_t len);

// 1 when the image is a TI-83 Plus figure of this system, with *version set
// to 1 (first data format) or 2 (second); 0 otherwise, *version untouched.
int ti83_check_file(const char* image, uint32_t len, double* version);
