// Kernel texts are 8-bit Mac Roman byte strings; the rest of the world speaks
// Unicode. These convert between the two. Plain C++: the kernel may include
// this header. The QString forms are in mac_roman_qt.h.
#pragma once

#include <string>
#include <string_view>

// Each byte of a Mac Roman text as UTF-8.
std::string mac_roman_to_utf8(std::string_view mac_roman);

// A UTF-8 text as Mac Roman bytes; characters Mac Roman lacks become '?',
// and so does each byte of a malformed UTF-8 sequence.
std::string utf8_to_mac_roman(std::string_view utf8);

// A kernel text of units, equations or labels as UTF-8: the bytes 0xB2 and
// 0xB3 are the raised digits 2 and 3 and 0xFB the degree sign (see
// unit_text_to_qstring); every other byte reads as Mac Roman.
std::string unit_text_to_utf8(std::string_view unit_text);
// The code point of one byte of such a text.
char32_t unit_text_code_point(unsigned char byte);

// One byte of a text record's text (`TErec::text_kind`) as the figure
// shows it, wherever it shows it: the sheet, the figure's description, a
// replay step, a question naming the object. The texts the kernel builds
// (kinds 0 and 1: numbers, measures, equations, labels read from a file)
// read as unit texts; the user's own (kind 2: a comment, a label typed on
// the sheet) as plain Mac Roman, where 0xB2 and 0xB3 are the signs
// less-or-equal and greater-or-equal the user typed.
char32_t record_text_code_point(unsigned char byte, int text_kind);

// One code point appended to a UTF-8 text.
void append_utf8(std::string& out, char32_t code_point);

// The Unicode code point of one Mac Roman byte.
char32_t mac_roman_to_unicode(unsigned char byte);

// The Mac Roman byte of a code point, or 0 when Mac Roman has none (code
// point 0 itself gives 0 too).
unsigned char unicode_to_mac_roman(char32_t code_point);
