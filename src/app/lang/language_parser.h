// Reader of ".xcl" language files: `language`, `strings` and `string`
// elements; every string read is stored as a resource string.
#pragma once

#include <QString>
#include <memory>

#include "app/lang/xml_parser.h"

class NSKelvoLanguageParser : public NSKelvoXMLParser {
 public:
  // A parser that has already read the file (header-only: stops at the end
  // of the `language` element). Null only when it cannot be made.
  static std::unique_ptr<NSKelvoLanguageParser> initWithFile(const QString& path, bool onlyLanguageInformation);
  static std::unique_ptr<NSKelvoLanguageParser> initWithBundleFile(const QString& resource,
                                                                   bool onlyLanguageInformation);

  void setOnlyLanguageInfo(bool only) { parseOnlyLanguageInformation_ = only; }
  const QString& language() const { return kelvoLanguage_; }
  // The locale code the file gives its language ("en_US"), or "".
  const QString& languageCode() const { return code_; }

  // Shared parse state, for tests: strings counted since the last
  // `language` element, and the current strings encoding.
  static int stringCounter();
  static unsigned stringsEncoding();
  // Back to the state of start-up (the language's tear-down).
  static void resetSharedState();

  // The longest text a row may hold, in characters. The longest text the
  // program shows from a row (a tool's help, a message) is a few hundred
  // characters, and a translation rarely runs past twice its English; a
  // row beyond this limit is no text the interface can show, and every
  // window, menu and message that would lay it out grows with it.
  static constexpr qsizetype kLongestRow = 4096;
  // The first row of the last file read whose text is longer than
  // kLongestRow: the reading stopped there, the file is to be refused.
  struct OverlongRow {
    QString id;
    qsizetype length = 0;
  };
  static const OverlongRow* overlongRow();

  // The text of a `string` element as stored: percent escapes decoded
  // (runs read as UTF-16), "$" -> "%", "£" -> "&".
  static QString decodeText(const QString& trimmed);

 protected:
  void gotXMLElement() override;
  void endXMLElement() override;

 private:
  QString kelvoLanguage_;
  QString code_;
  bool parseOnlyLanguageInformation_ = false;
};
