/*
 * Reads an XML file through the platform's named-file reader and walks it with QXmlStreamReader.
 * Each start element's name and attributes are stored and handed to gotXMLElement, and character
 * data builds up in currentStringValue_ until an end element, which endXMLElement trims before the
 * text is cleared. A reader parses only once. A refused read or an XML error ends up in lastError_
 * through gotError. Setting aborted_ stops the walk and keeps the XML error from being recorded.
 */
#include "app/lang/xml_parser.h"

#include <QFile>
#include <QXmlStreamReader>
#include <string>

#include "app/lang/mac_roman_text.h"
#include "app/lang/resource_folders.h"
#include "kernel/files/named_files.h"
#include "platform/kp_files.h"

// attachFile only records the path; nothing is read until parseXMLFile.
std::unique_ptr<NSKelvoXMLParser> NSKelvoXMLParser::initWithFile(const QString& path) {
  auto reader = std::make_unique<NSKelvoXMLParser>();
  reader->attachFile(path);
  return reader;
}

std::unique_ptr<NSKelvoXMLParser> NSKelvoXMLParser::initWithBundleFile(const QString& resource) {
  const QString path = kelvo::lang::resource_file(resource);
  // A resource that resolves to no path gives nullptr, so callers must check the result.
  if (path.isEmpty()) return nullptr;
  return initWithFile(path);
}

// Maps a numeric code to an encoding name. Codes 2563 and 2566 share a name, and any unlisted code
// yields an empty string.
QString NSKelvoXMLParser::getXMLEncoding(unsigned encoding) {
  switch (encoding) {
    case 1: return QStringLiteral("us-ascii");
    case 3: return QStringLiteral("euc-jp");
    case 4: return QStringLiteral("utf-8");
    case 5: return QStringLiteral(" ISO-8859-1");
    case 8: return QStringLiteral("shift_jis");
    case 9: return QStringLiteral(" ISO-8859-2");
    case 10: return QStringLiteral("utf-16");
    case 11: return QStringLiteral("windows-1251");
    case 12: return QStringLiteral("windows-1252");
    case 13: return QStringLiteral("windows-1253");
    case 14: return QStringLiteral("windows-1254");
    case 15: return QStringLiteral("windows-1250");
    case 21: return QStringLiteral("iso-2022-jp");
    case 1057: return QStringLiteral("euc-cn");
    case 2368: return QStringLiteral("euc-kr");
    case 2563:
    case 2566: return QStringLiteral("big5");
    default: return QString(QLatin1String(""));
  }
}

// Only the latest message is kept; a later error overwrites an earlier one.
void NSKelvoXMLParser::gotError(const QString& message) { lastError_ = message; }

void NSKelvoXMLParser::endXMLElement() {
  // A null value stays null, so an element with no text stays distinct from one whose text trims
  // to empty.
  if (!currentStringValue_.isNull()) currentStringValue_ = currentStringValue_.trimmed();
}

void NSKelvoXMLParser::parseXMLFile() {
  Q_ASSERT_X(!parsed_, "parseXMLFile", "a reader parses once");
  // The assert fires only in debug builds; this return keeps release builds from parsing a second
  // time.
  if (parsed_) return;
  // This is set before the read, so a failed read still uses up the reader's one parse.
  parsed_ = true;
  // Read as every file the user names is: a regular file of bounded length.
  std::string bytes;
  const QByteArray path = QFile::encodeName(xmlDocumentURL_.toLocalFile());
  const KPReadOutcome read = kp_read_named_file(path.constData(), &bytes);
  if (!read.ok()) {
    // The refusal reason is Mac Roman text and is converted before it is stored.
    gotError(kelvo::lang::from_mac_roman(named_file_refusal_reason(read).c_str()));
    return;
  }
  // QXmlStreamReader never loads external entities; internal ones are
  // bounded by its expansion limit, so a hostile file ends in an error. It
  // passes over a byte order mark itself.
  QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  while (!reader.atEnd() && !aborted_) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        currentName_ = reader.name().toString();
        currentAttributes_ = reader.attributes();
        // Name and attributes are stored first so gotXMLElement can read them.
        gotXMLElement();
        break;
      case QXmlStreamReader::EndElement:
        currentName_ = reader.name().toString();
        endXMLElement();
        // The text is reset only at an end tag. Text before a child's start tag therefore joins
        // the child's text.
        currentStringValue_ = QString();
        break;
      case QXmlStreamReader::Characters:
        if (currentStringValue_.isNull()) {
          currentStringValue_ = QString(QLatin1String(""));
          // The first character run creates an empty, non-null string with room for 4096
          // characters.
          currentStringValue_.reserve(4096);
        }
        currentStringValue_.append(reader.text());
        break;
      default:
        break;
    }
  }
  // After an abort, the reader's error is not recorded.
  if (reader.hasError() && !aborted_) gotError(reader.errorString());
}
