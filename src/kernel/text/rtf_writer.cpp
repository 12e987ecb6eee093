/*
 * Writes RTF documents from runs of styled UTF-16 text. runs_to_rtf first gathers every font name
 * and colour in the order first seen into a font table and a colour table, then writes each run as
 * a group that refers to those tables by index. record_rtf_run turns a text record's format into
 * an empty styled run; text_to_rtf fills one such run from Mac Roman bytes. store_rich_text
 * replaces a record's stored RTF block with the runs' document, or with none.
 */
#include "kernel/text/rtf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kernel/files/text_convert.h"
#include "kernel/model/memory.h"
#include "kernel/render/fonts.h"
#include "kernel/text/text_record.h"
#include "platform/mac_roman.h"

namespace {

// Font names may hold only characters that need no escape in a font table.
std::string font_name(const std::string& name) {
  // Control characters, bytes from 0x80 up and the RTF delimiters are dropped, so "A{b};" gives
  // "Ab"; a name left empty becomes the default face, so the table never holds an empty entry.
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x80 || c == '\\' || c == '{' || c == '}' || c == ';') continue;
    out.push_back(static_cast<char>(c));
  }
  return out.empty() ? std::string(kDefaultFaceName) : out;
}

void put_text(std::string* out, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == 0x2029) {
      // A CR LF pair skips its LF and so gives a single \par; a lone CR, a lone LF and U+2029 each
      // give one.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      *out += "\\par\n";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c == u'\t') {
      *out += "\\tab ";
    } else if (c < 0x20) {
      // Other control characters are dropped.
      continue;
    } else if (c < 0x80) {
      *out += static_cast<char>(c);
    } else {
      // \uN takes a signed 16-bit number.
      const auto code = static_cast<uint32_t>(c);
      const int32_t n = code > 0x7FFF ? static_cast<int32_t>(code) - 0x10000 : static_cast<int32_t>(code);
      *out += "\\u" + std::to_string(n);
      // The fallback for readers without Unicode: the Windows-1252 byte
      // where Latin-1 and it agree, else '?'.
      if (code >= 0xA0 && code <= 0xFF) {
        // Lower-case hex of the code unit, so U+00E9 gives the fallback \'e9.
        static const char hex[] = "0123456789abcdef";
        *out += "\\'";
        *out += hex[code >> 4];
        *out += hex[code & 15];
      } else {
        *out += '?';
      }
    }
  }
}

}  // namespace

// The colour table starts with an empty entry, so colour index 0 (\cf0) means no colour of the
// run's own and a run's colour index is its position in `colors` plus one.
std::string runs_to_rtf(const std::vector<rtf_run>& runs) {
  std::vector<std::string> fonts;
  std::vector<uint32_t> colors;
  auto font_index = [&fonts](const std::string& name) {
    const std::string clean = font_name(name);
    const auto it = std::find(fonts.begin(), fonts.end(), clean);
    if (it != fonts.end()) return static_cast<int>(it - fonts.begin());
    fonts.push_back(clean);
    return static_cast<int>(fonts.size()) - 1;
  };
  // Both tables are filled before anything is written, so the second pass's font_index calls only
  // find existing entries and every index is stable.
  for (const rtf_run& r : runs) {
    font_index(r.font);
    if (r.has_color && std::find(colors.begin(), colors.end(), r.color & 0xFFFFFF) == colors.end())
      colors.push_back(r.color & 0xFFFFFF);
  }
  // With no runs the font table still holds f0, the font \deff0 names.
  if (fonts.empty()) fonts.emplace_back(kDefaultFaceName);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) out += "{\\f" + std::to_string(i) + "\\fnil " + fonts[i] + ";}";
  out += "}{\\colortbl;";
  for (const uint32_t c : colors)
    out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
           std::to_string(c & 0xFF) + ";";
  out += "}\n\\pard\\plain";
  for (const rtf_run& r : runs) {
    // \fs is in half points: 10.5 points gives \fs21; a non-finite size gives 12, so \fs24; the
    // clamp keeps the value within 2..3276.
    const double size = std::isfinite(r.size) ? std::clamp(r.size, 1.0, 1638.0) : 12.0;
    int color = 0;
    if (r.has_color)
      color = static_cast<int>(std::find(colors.begin(), colors.end(), r.color & 0xFFFFFF) - colors.begin()) + 1;
    out += "{\\f" + std::to_string(font_index(r.font)) + "\\fs" + std::to_string(std::lround(size * 2)) + "\\cf" +
           std::to_string(color);
    if (r.bold) out += "\\b";
    if (r.italic) out += "\\i";
    if (r.underline) out += "\\ul";
    if (r.strike) out += "\\strike";
    // A positive script is superscript, a negative one subscript, zero neither.
    if (r.script > 0) out += "\\super";
    if (r.script < 0) out += "\\sub";
    // The space ends the last control word, so a run starting with a letter or digit is not read
    // as part of it.
    out += ' ';
    put_text(&out, r.text);
    out += "}";
  }
  out += "}";
  return out;
}

rtf_run record_rtf_run(const TErec* te) {
  rtf_run run;
  run.font = kDefaultFaceName;
  run.size = 12;
  run.has_color = true;
  if (te != nullptr) {
    if (te->format.font_id != 0) {
      if (const char* name = font_name_by_id(te->format.font_id); name != nullptr && *name != '\0') run.font = name;
    }
    if (te->format.size > 0 && te->format.size < 1000) run.size = te->format.size;
    run.bold = te->format.style & 1;
    run.italic = te->format.style & 2;
    run.underline = te->format.style & 4;
    run.strike = te->format.style & 128;
    run.color = te->format.color & 0x00FFFFFF;
  }
  return run;
}

// Bytes below 0x80 go in as they are, others through the Mac Roman table; a null text gives a run
// with no characters, still styled.
std::string text_to_rtf(const char* text, size_t length, const TErec* te) {
  rtf_run run = record_rtf_run(te);
  for (size_t i = 0; text != nullptr && i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    run.text += c < 0x80 ? static_cast<char16_t>(c) : static_cast<char16_t>(mac_roman_to_unicode(c));
  }
  return runs_to_rtf({run});
}

// Sizes are compared exactly, as doubles.
bool rtf_same_style(const rtf_run& a, const rtf_run& b) {
  return a.font == b.font && a.size == b.size && a.has_color == b.has_color && a.color == b.color &&
         a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
         a.script == b.script;
}

bool text_beyond_file_text(std::u16string_view text) {
  for (const char16_t c : text)
    if (file_text_lacks(c)) return true;
  return false;
}

bool runs_beyond_file_text(const std::vector<rtf_run>& runs) {
  for (const rtf_run& r : runs)
    if (text_beyond_file_text(r.text)) return true;
  return false;
}

// The old block is freed and the RTFD flag cleared before anything else, so keep=false leaves the
// record with no rich text, and so does a failed allocation. The block includes the terminating
// NUL.
void store_rich_text(TErec* te, const std::vector<rtf_run>& runs, bool keep) {
  GlobalFreeAndNull(&te->rtf_data);
  te->rtf_is_rtfd = 0;
  if (!keep) return;
  const std::string rtf = runs_to_rtf(runs);
  if (char* block = alloc_block<char>(static_cast<uint32_t>(rtf.size() + 1))) {
    std::memcpy(block, rtf.c_str(), rtf.size() + 1);
    te->rtf_data = block;
  }
}
