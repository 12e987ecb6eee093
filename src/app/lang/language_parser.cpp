/*
 * Turns a language file's elements into stored resource strings, keeping the parse state in
 * file-scope variables that every parser shares. initWithFile clears the per-file part of that
 * state and reads the whole file. gotXMLElement records the identifier and encoding as each
 * element opens. When a `string` closes, endXMLElement decodes its text with decodeText and stores
 * it under that identifier. A `language` element restarts the string count, a header-only parse
 * stops once that element closes, and reading stops at the first row longer than kLongestRow,
 * which overlongRow then reports.
 */
#include "app/lang/language_parser.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringDecoder>

#include "app/lang/language_starter.h"
#include "app/lang/resource_folders.h"
#include "app/lang/resource_string.h"

Q_LOGGING_CATEGORY(lcLanguage, "kelvo.language", QtWarningMsg)

namespace {
// One parse at a time: the state the elements share.
int string_counter = 0;
// Identifier of the last `string` element that had one: a `string` without an ID attribute is
// stored under it.
QString current_id;
// Encoding set by the enclosing `strings` element, 4 when it gives none; current_encoding is the
// one the open `string` uses and falls back to this.
unsigned strings_encoding = 4;
unsigned current_encoding = 4;
// Set together with overlong_row when a row exceeded kLongestRow; overlongRow() hands out the row
// only while this is set.
bool has_overlong_row = false;
NSKelvoLanguageParser::OverlongRow overlong_row;

// Returns the value of one hex digit of either case, or -1, so callers can test both digits of an
// escape with >= 0.
int hex_value(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The i + 2 < size test keeps both digit reads inside the string, so a trailing "%4" stays literal
// text.
bool is_escape(const QString& s, qsizetype i) {
  return i + 2 < s.size() && s[i] == QLatin1Char('%') && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0;
}

// A run of escaped bytes read as UTF-16 (big-endian unless a byte-order
// mark says otherwise); a run that is not valid UTF-16 is kept as written.
QString decode_run(const QByteArray& bytes, const QString& written) {
  // An odd byte count cannot be UTF-16: "%41" alone gives one byte and is kept as "%41".
  if (bytes.size() % 2 != 0) return written;
  QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
  // Only a leading FF FE switches to little-endian; otherwise bytes 00 41 decode big-endian to
  // "A".
  if (bytes.startsWith("\xFF\xFE")) decoder = QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return written;
  // A surrogate that is not part of a high-low pair makes the whole run invalid, so the written
  // escapes are kept.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    } else if (text[i].isSurrogate()) {
      return written;
    }
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}
}  // namespace

int NSKelvoLanguageParser::stringCounter() { return string_counter; }
unsigned NSKelvoLanguageParser::stringsEncoding() { return strings_encoding; }
const NSKelvoLanguageParser::OverlongRow* NSKelvoLanguageParser::overlongRow() {
  return has_overlong_row ? &overlong_row : nullptr;
}

void NSKelvoLanguageParser::resetSharedState() {
  string_counter = 0;
  current_id = QString();
  strings_encoding = 4;
  current_encoding = 4;
  has_overlong_row = false;
  overlong_row = {};
}

// Walks the text once, copying plain characters and gathering each maximal run of consecutive
// escapes into bytes that are decoded as a whole, so "%00%41%00%42" becomes "AB". The two
// substitutions run after decoding, so a "$" produced by an escape also becomes "%".
QString NSKelvoLanguageParser::decodeText(const QString& trimmed) {
  QString out;
  qsizetype i = 0;
  while (i < trimmed.size()) {
    if (!is_escape(trimmed, i)) {
      out.append(trimmed[i++]);
      continue;
    }
    const qsizetype start = i;
    QByteArray bytes;
    while (is_escape(trimmed, i)) {
      // Two hex digits give one byte: "%4F" is 4*16+15 = 79.
      bytes.append(static_cast<char>(hex_value(trimmed[i + 1]) * 16 + hex_value(trimmed[i + 2])));
      i += 3;
    }
    out.append(decode_run(bytes, trimmed.mid(start, i - start)));
  }
  out.replace(QLatin1Char('$'), QLatin1Char('%'));
  out.replace(QChar(0x00A3), QLatin1Char('&'));
  return out;
}

std::unique_ptr<NSKelvoLanguageParser> NSKelvoLanguageParser::initWithFile(const QString& path,
                                                                           bool onlyLanguageInformation) {
  auto parser = std::make_unique<NSKelvoLanguageParser>();
  parser->attachFile(path);
  parser->setOnlyLanguageInfo(onlyLanguageInformation);
  // A string without an identifier before the first one of this file is
  // dropped, never filed under the previous file's last identifier.
  current_id = QString();
  has_overlong_row = false;
  overlong_row = {};
  // Parses the whole file before returning; results are read afterwards from the parser and the
  // shared state.
  parser->parseXMLFile();
  return parser;
}

std::unique_ptr<NSKelvoLanguageParser> NSKelvoLanguageParser::initWithBundleFile(const QString& resource,
                                                                                 bool onlyLanguageInformation) {
  const QString path = kelvo::lang::resource_file(resource);
  if (path.isEmpty()) return nullptr;
  return initWithFile(path, onlyLanguageInformation);
}

void NSKelvoLanguageParser::gotXMLElement() {
  const QString& name = getName();
  const QXmlStreamAttributes& attrs = attributes();
  if (name == QLatin1String("language")) {
    // A new `language` element starts a fresh count of stored strings.
    string_counter = 0;
    kelvoLanguage_ = attrs.value(QLatin1String("name")).toString();
    code_ = attrs.value(QLatin1String("code")).toString();
  } else if (name == QLatin1String("strings")) {
    // Without an encoding attribute, the value already in force stays.
    if (attrs.hasAttribute(QLatin1String("encoding")))
      strings_encoding = attrs.value(QLatin1String("encoding")).toUInt();
  } else if (name == QLatin1String("string")) {
    if (attrs.hasAttribute(QLatin1String("ID"))) {
      QString id = attrs.value(QLatin1String("ID")).toString();
      // A trailing dot is dropped from the ID: "menu.open." is stored as "menu.open".
      if (id.endsWith(QLatin1Char('.'))) id.chop(1);
      current_id = id;
    }
    // A `string` may override the encoding of its `strings` element for itself only.
    current_encoding = attrs.hasAttribute(QLatin1String("encoding"))
                           ? attrs.value(QLatin1String("encoding")).toUInt()
                           : strings_encoding;
  }
}

void NSKelvoLanguageParser::endXMLElement() {
  NSKelvoXMLParser::endXMLElement();
  const QString& name = getName();
  if (name == QLatin1String("language")) {
    qCDebug(lcLanguage, "Got new language : %s", qUtf8Printable(kelvoLanguage_));
    // Header-only mode announces the header and then stops, so no string of the file is read or
    // stored.
    if (parseOnlyLanguageInformation_) {
      emit NSKelvoLanguageCenter::defaultCenter()->headerParsed(this);
      abortParsing();
    }
  } else if (name == QLatin1String("strings")) {
    // Leaving `strings` restores the default 4 for any later elements.
    strings_encoding = 4;
    qCDebug(lcLanguage, "</strings>");
  } else if (name == QLatin1String("string")) {
    const QString text = decodeText(currentStringValue_);
    // Length is measured after decoding, so escapes count as the characters they produce.
    if (text.size() > kLongestRow) {
      // Nothing of the row is stored and the rest is not read.
      has_overlong_row = true;
      overlong_row = {current_id, text.size()};
      abortParsing();
      // Returns before the encoding reset at the end of this method.
      return;
    }
    // Only stored rows are counted.
    ++string_counter;
    qCDebug(lcLanguage, "Got new string index %i - [%s] : \n%s", string_counter, qUtf8Printable(current_id),
            qUtf8Printable(text));
    NSKelvoResourceString::createEntryWithID(current_id, current_encoding, &text);
  }
  // Runs after every element end except an overlong row, so the next `string` starts from the
  // encoding of its `strings` element.
  current_encoding = strings_encoding;
}
