/*
 * Owns the kernel's single file image and the detection state that the text readers consult, and
 * recognises a file's kind from its first bytes. load_file_image copies bytes into a NUL-ended
 * block; sniff_file_format and txt_detect_header then run detect, which reads a text header (kind
 * word, edition word, platform word, version) or hands over to detect_other_kinds for calculator
 * variables, preference files and old binary signatures. Each path that accepts a file sets
 * file_class, file_platform and file_version, which stay until the next detection or reset. The
 * writers return lengths and only count for a null destination or one inside txt_scratch. The
 * scanners turn centimetre numbers of a line into pixels.
 */
#include "kernel/files/text_family.h"

#include <cmath>
#include <cstring>

#include "kernel/exchange/ti_probe.h"
#include "kernel/files/object_reader.h"
#include "kernel/files/text_output.h"
#include "kernel/model/memory.h"
#include "kernel/model/units.h"
#include "kernel/model/version_info.h"
#include "platform/kp_files.h"

// Block from GlobalAlloc; load_file_image and free_file_image replace or free it here, and each
// resets the length with it.
char* file_buffer = nullptr;
uint32_t file_buffer_len = 0;
// A destination anywhere in this array makes the writers count only, so a first pass can size
// output without a real buffer.
char txt_scratch[kTxtScratchSize];

// Set by detect and its helpers and by reset_file_detection; a refused file may leave some of them
// from the previous detection.
uint8_t file_class = 0;
uint8_t file_platform = 0;
double file_version = 0;
uint8_t file_mac_header = 0;

// 72 dots per inch until the shell measures the screen.

const char* const txt_kind_words[4] = {"Figure Kelvo", "Macro Kelvo", "Menus Kelvo",
                                       "Situations Kelvo"};

namespace {

// Paired by index with kPlatformCodes: the header word MacOS gives platform 1, DOS 2, MS-Windows
// 0, the codes file_platform uses.
const char* const kPlatformWords[3] = {"MacOS", "DOS", "MS-Windows"};
const uint8_t kPlatformCodes[3] = {1, 2, 0};

// Old PC signatures, each ending in CR LF; entries 0 and 1 mean a figure, 2 and 3 a macro.
const char* const kPcSignatures[4] = {"figure version 1.7\r\n", "figure version 1.6\r\n",
                                      "macro version 1.7\r\n", "macro version 1.6\r\n"};
const char kMacSignature[] = "Kelvo-planisto version ";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares exactly n bytes and a NUL does not stop it, so the caller must check that both ranges
// hold n bytes.
bool same_ci(const char* a, const char* b, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (lower(a[k]) != lower(b[k])) return false;
  return true;
}

// The version number at p as "%lG" reads it: blanks and line ends skipped.
bool read_version(const char* buf, uint32_t len, uint32_t pos, double* out) {
  while (pos < len && (buf[pos] == ' ' || buf[pos] == '\t' || buf[pos] == '\r' ||
                       buf[pos] == '\n' || buf[pos] == '\v' || buf[pos] == '\f'))
    ++pos;
  if (pos >= len) return false;
  double v = 0;
  // txt_parse_real returns the characters it used, so 0 means no number at pos; an infinite or NaN
  // value is refused too.
  if (txt_parse_real(buf + pos, &v) == 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}


// Sets the three values together for kinds found without a text header; file_mac_header keeps its
// value.
void set_state(uint8_t cls, uint8_t platform, double version) {
  file_class = cls;
  file_platform = platform;
  file_version = version;
}

// The kinds a text header does not give: calculator files, preference
// files and old binary files.
int detect_other_kinds(uint32_t len, const char* buf, bool sniffing) {
  // The calculator variable probe runs only on more than 72 bytes; a TI-89/92 figure or macro
  // becomes class 1, platform 3, version 1.
  if (len > 72) {
    const ti9x_variable variable = ti9x_check_variable(buf, len);
    if (variable == ti9x_variable::figure || variable == ti9x_variable::macro) {
      set_state(1, 3, 1);
      return variable == ti9x_variable::figure ? FILE_KIND_FIGURE : FILE_KIND_MACRO;
    }
    // A variable whose data does not hold together is refused; the readers
    // say why (ti9x_variable_problem).
    if (variable == ti9x_variable::data_cut || variable == ti9x_variable::longer_than_said ||
        variable == ti9x_variable::checksum_wrong)
      return FILE_KIND_REFUSED;
  }
  // A TI-83 Plus file (check result 1) is always a figure and keeps the version the check reads.
  double ti83_version = 0;
  if (ti83_check_file(buf, len, &ti83_version) == 1) {
    set_state(1, 4, ti83_version);
    return FILE_KIND_FIGURE;
  }
  const size_t prefs_len = std::strlen(kTxtPrefsHeader);
  // Property lists, binary or in the XML form the preferences export
  // writes.
  if (sniffing && ((len >= 7 && std::memcmp(buf, "bplist", 6) == 0) || is_xml_property_list(buf, len))) {
    set_state(1, 0, 1);
    return FILE_KIND_PREFS;
  }
  // While sniffing the prefs header is looked for only at byte 1; otherwise at byte 0 and then at
  // byte 1.
  for (uint32_t off = sniffing ? 1 : 0; off <= 1; ++off) {
    if (len >= off + prefs_len && std::memcmp(buf + off, kTxtPrefsHeader, prefs_len) == 0) {
      set_state(1, 0, 1);
      return FILE_KIND_PREFS;
    }
  }
  // Each PC signature is tried, ignoring case, at the first 100 offsets while more than 20 bytes
  // remain from the offset; a hit is class 2, DOS, version 1.
  for (uint32_t i = 0; i < 100 && len > i && len - i > 20; ++i) {
    for (int s = 0; s < 4; ++s) {
      size_t n = std::strlen(kPcSignatures[s]);
      if (len - i >= n && same_ci(buf + i, kPcSignatures[s], n)) {
        set_state(2, 2, 1);
        return s < 2 ? FILE_KIND_FIGURE : FILE_KIND_MACRO;
      }
    }
  }
  const size_t mac_len = sizeof kMacSignature - 1;
  // The same search for the Mac signature, needing more than 23 bytes from the offset; a hit is
  // always an old binary MacOS figure.
  for (uint32_t i = 0; i < 100 && len > i && len - i > 23; ++i) {
    if (same_ci(buf + i, kMacSignature, mac_len)) {
      set_state(2, 1, 1);
      return FILE_KIND_FIGURE;
    }
  }
  return FILE_KIND_REFUSED;
}

// Parses a header such as "Figure Kelvo Nova vers. MS-Windows 1.5": kind word, at most one blank,
// edition word, blanks, platform word, blanks, an optional "(MAC", then the version.
int detect(uint32_t len, const char* buf, bool sniffing) {
  if (buf == nullptr) return FILE_KIND_REFUSED;
  if (const auto bom = static_cast<uint32_t>(utf8_bom_length(buf, len)); bom != 0) {
    // Past the mark only a text is taken, whose reader skips its header
    // line with the mark: a calculator's or an old binary file's reader
    // reads from the first byte, where the mark stands.
    const int kind = detect(len - bom, buf + bom, sniffing);
    // file_class and file_platform are what the inner call just set, so a mark before a calculator
    // or old binary file refuses it.
    return file_class == 2 || file_platform >= 3 ? FILE_KIND_REFUSED : kind;
  }
  int kind = -1;
  uint32_t pos = 0;
  for (int k = 0; k < 4; ++k) {
    size_t n = std::strlen(txt_kind_words[k]);
    // n < len requires at least one byte after the kind word; the first of the four words that
    // matches wins.
    if (n < len && same_ci(buf, txt_kind_words[k], n)) {
      kind = k;
      pos = static_cast<uint32_t>(n);
      break;
    }
  }
  if (kind < 0) return detect_other_kinds(len, buf, sniffing);

  if (pos < len && buf[pos] == ' ') ++pos;
  const size_t nova = std::strlen(kTxtCurrentEdition);
  const size_t duo = std::strlen(kTxtOlderEdition);
  // The edition words also need a byte after them; the Situations kind has no older edition.
  if (pos + nova < len && same_ci(buf + pos, kTxtCurrentEdition, nova)) {
    file_class = 0;
    pos += static_cast<uint32_t>(nova);
  } else if (kind != FILE_KIND_SITUATIONS && pos + duo < len &&
             same_ci(buf + pos, kTxtOlderEdition, duo)) {
    file_class = 1;
    pos += static_cast<uint32_t>(duo);
  } else {
    // Without an edition word the generation is unknown: refuse rather than
    // read the file with the generation of whatever was detected before.
    return FILE_KIND_REFUSED;
  }

  // Blanks are skipped only while at least 11 bytes remain, so near the end of the buffer skipping
  // stops early.
  auto skip_blanks = [&] {
    while (len - pos >= 11 && buf[pos] == ' ') ++pos;
  };
  skip_blanks();
  int platform = -1;
  for (int w = 0; w < 3; ++w) {
    size_t n = std::strlen(kPlatformWords[w]);
    if (pos + n < len && same_ci(buf + pos, kPlatformWords[w], n)) {
      platform = kPlatformCodes[w];
      pos += static_cast<uint32_t>(n);
      break;
    }
  }
  double version = 0;
  if (platform >= 0) {
    file_platform = static_cast<uint8_t>(platform);
    skip_blanks();
    // Sniffing leaves file_mac_header as it was; with "(MAC" the version is read after those four
    // bytes.
    bool mac = pos + 4 <= len && std::memcmp(buf + pos, "(MAC", 4) == 0;
    if (!sniffing) file_mac_header = mac ? 1 : 0;
    if (!read_version(buf, len, mac ? pos + 4 : pos, &version)) return FILE_KIND_REFUSED;
    file_version = version;
    // The older edition takes any version from 1 upward, the current edition any up to
    // max_version.
    if (file_class == 1 && version >= 1) return kind;
    if (file_class == 0 && version <= max_version) return kind;
    return FILE_KIND_REFUSED;
  }
  // Without a platform word only a version of exactly 1 is taken, and the file is read as MacOS.
  if (!read_version(buf, len, pos, &version) || version != 1) return FILE_KIND_REFUSED;
  file_platform = 1;
  file_version = 1;
  return kind;
}

}  // namespace

size_t utf8_bom_length(const char* bytes, size_t len) {
  return bytes != nullptr && len >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

bool load_file_image(const void* bytes, size_t len) {
  // The image is replaced, not forgotten: what was detected stays until it
  // is detected again.
  GlobalFreeAndNull(&file_buffer);
  file_buffer_len = 0;
  // This refusal comes after the old image is freed, so a too long file also leaves no image.
  if (len > kMaxReadFileBytes) return false;
  // One byte more than len for the NUL that file_buffer_len never counts; zero bytes still give a
  // block holding only the NUL.
  auto* block = static_cast<char*>(GlobalAlloc(GPTR, static_cast<uint32_t>(len) + 1));
  if (block == nullptr) return false;
  if (len != 0) std::memcpy(block, bytes, len);
  block[len] = '\0';
  file_buffer = block;
  file_buffer_len = static_cast<uint32_t>(len);
  return true;
}

void free_file_image() {
  GlobalFreeAndNull(&file_buffer);
  file_buffer_len = 0;
  reset_file_detection();
}

void reset_file_detection() {
  file_resolution = 0;
  file_class = 0;
  file_platform = 0;
  file_version = 0;
  file_mac_header = 0;
}

bool txt_is_counting(const char* dst) {
  return dst == nullptr || (dst >= txt_scratch && dst < txt_scratch + kTxtScratchSize);
}

int32_t txt_put_crlf(char* dst) {
  TxtOut out(dst);
  out.crlf();
  return out.len;
}

int32_t txt_write_section_title(char* dst, const char* title) {
  TxtOut out(dst);
  out.put(title);
  out.crlf();
  out.crlf();
  return out.len;
}

int32_t txt_write_header(char* dst, int kind, int n) {
  TxtOut out(dst);
  // A kind outside 0..3 writes nothing and returns 0.
  if (kind < 0 || kind > 3) return 0;
  out.put(txt_kind_words[kind]);
  out.ch(' ');
  out.put(kTxtCurrentEdition);
  // The header always names the current edition and MS-Windows, so detect reads it back as class
  // 0, platform 0.
  out.put(" MS-Windows ");
  out.put(version_string != nullptr ? version_string : "");
  for (int k = 0; k < n; ++k) out.crlf();
  return out.len;
}

int txt_detect_header(uint32_t len, const char* buf) { return detect(len, buf, false); }

// Unlike txt_detect_header, this also takes property lists, checks the prefs header only at byte 1
// and leaves file_mac_header alone.
int sniff_file_format() { return detect(file_buffer_len, file_buffer, true); }

// Walks the line until a digit or sign starts a number txt_parse_real accepts; a sign with no
// number after it is passed over.
int32_t txt_scan_number(double* out, const char* text) {
  const char* p = text;
  double v = 0;
  size_t used = 0;
  for (;; ++p) {
    if (txt_is_line_end(*p)) return 0;
    if (txt_is_digit(*p) || *p == '-' || *p == '+') {
      used = txt_parse_real(p, &v);
      if (used != 0) break;
      // Parsing failed at a digit (after an optional sign and point): the number exists but does
      // not fit, so the scan stops instead of reading on.
      const char* digits = txt_is_digit(*p) ? p : p + 1;
      if (*digits == '.') ++digits;
      if (txt_is_digit(*digits)) return 0;  // a number, but out of range
    }
  }
  const char* end = p + used;
  // A '_' after the number adds 1/300 after a last digit 3, else 1/150, away from zero: "0.33_"
  // gives 0.3333..., "0.66_" gives 0.6666....
  if (*end == '_') {
    double third = end[-1] == '3' ? 1.0 / 300 : 1.0 / 150;
    v += v > 0 ? third : -third;
    ++end;
  }
  // Centimetres to pixels; the count returned includes the '_', and nothing is stored unless the
  // value is finite.
  v *= pixels_per_unit;
  if (!std::isfinite(v) || end - text > INT32_MAX) return 0;
  *out = v;
  return static_cast<int32_t>(end - text);
}

int32_t txt_scan_int(int16_t* out, const char* text) {
  double v = 0;
  int32_t used = txt_scan_number(&v, text);
  if (used == 0) return 0;
  // Halves round upward: 2.5 gives 3 and -2.5 gives -2; a value outside int16 returns 0 and leaves
  // *out unchanged.
  double r = std::floor(v + 0.5);
  if (r < INT16_MIN || r > INT16_MAX) return 0;
  *out = static_cast<int16_t>(r);
  return used;
}
