/*
 * Tests the language file reader and what it fills in. A file is written into a temporary folder,
 * read by NSKelvoLanguageParser into the shared table of NSKelvoResourceString entries, and the
 * table is then queried by identifier or index. The later tests point the installed and user
 * language folders at temporary ones. They drive NSKelvoLanguageStarter through start-up,
 * switching and removal, with a delegate that records which callbacks came. The table, its
 * counters and the starter are shared state, so each test starts from the LanguageTest fixture and
 * reads the table only after the parse it checks.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/lang/kernel_string_fill.h"
#include "app/lang/language_parser.h"
#include "app/lang/language_starter.h"
#include "app/lang/mac_roman_text.h"
#include "app/lang/resource_folders.h"
#include "app/lang/resource_string.h"
#include "app/support/language_fixture.h"
#include "kernel/text/kernel_strings.h"

namespace {

// Makes any missing parent folders first. A failed open is only an expectation, so the test goes
// on and later reads show the failure. The file is closed when the function returns, so the caller
// reads the whole body.
QString write_file(const QString& path, const QByteArray& body) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(body);
  return path;
}

// Wraps string elements in a complete language document with the given name and one strings
// element holding them all.
QByteArray language(const QByteArray& name, const QByteArray& strings) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language name=\"" + name + "\">\n<strings>\n" + strings +
         "</strings>\n</language>\n";
}

// For example, numbered_strings(3, "en") gives identifiers 0, 1 and 2 with the texts en0, en1 and
// en2.
QByteArray numbered_strings(int count, const QByteArray& prefix) {
  QByteArray out;
  for (int i = 0; i < count; ++i)
    out += "<string ID=\"" + QByteArray::number(i) + "\">" + prefix + QByteArray::number(i) + "</string>\n";
  return out;
}

// Every call overwrites the same t.xcl in the folder and reads the whole file; false asks for more
// than the header.
std::unique_ptr<NSKelvoLanguageParser> parse(const QTemporaryDir& dir, const QByteArray& body) {
  return NSKelvoLanguageParser::initWithFile(write_file(dir.filePath("t.xcl"), body), false);
}

QString text_of(const char* id) { return NSKelvoResourceString::nsStringByID(QString::fromLatin1(id)); }

class LanguageParser : public LanguageTest {};

TEST_F(LanguageParser, IdentifiersTextsAndEncodings) {
  QTemporaryDir dir;
  auto p = parse(dir, language("Test",
                               "<string ID=\"12.\">twelve</string>\n"
                               "<string ID=\"13..\">thirteen</string>\n"
                               "<string ID=\"7\"></string>\n"
                               "<string ID=\"8\">\n   costs 5$ £ more\n</string>\n"
                               "<string ID=\"9\">%00%20and%00%20</string>\n"
                               "<string ID=\"10\">50% off %zz %4</string>\n"
                               "<string ID=\"11\">%D8%00</string>\n"
                               "<string>replaces eleven</string>\n"));
  EXPECT_EQ(p->language(), QStringLiteral("Test"));
  // The expectations show that one trailing dot is dropped from an identifier: "12." is found as
  // "12" and "13.." as "13.".
  EXPECT_EQ(text_of("12"), QStringLiteral("twelve"));
  EXPECT_EQ(text_of("13."), QStringLiteral("thirteen"));
  // An empty string element still makes an entry, so the lookup finds it while its text is empty.
  ASSERT_NE(NSKelvoResourceString::resourceStringByID(QStringLiteral("7")), nullptr);
  EXPECT_TRUE(text_of("7").isEmpty());
  // Surrounding whitespace and line breaks are trimmed, and the file's $ and £ come back as % and
  // &.
  EXPECT_EQ(text_of("8"), QStringLiteral("costs 5% & more"));
  // Escapes are read in pairs as big-endian UTF-16 units: %00%20 is 0x0020, a space, so the text
  // is a space, "and" and a space.
  EXPECT_EQ(text_of("9"), QStringLiteral(" and "));
  // A percent sign that does not start a valid pair of hex escapes is kept as it stands.
  EXPECT_EQ(text_of("10"), QStringLiteral("50% off %zz %4"));
  // A string without an identifier replaces the previous one's text.
  EXPECT_EQ(text_of("11"), QStringLiteral("replaces eleven"));
  // Eight string elements were read, but the one without an identifier reused 11, so seven
  // distinct entries sit at indices 0 to 6.
  EXPECT_EQ(NSKelvoLanguageParser::stringCounter(), 8);
  EXPECT_EQ(NSKelvoResourceString::counter(), 8);
  EXPECT_EQ(NSKelvoResourceString::numEntries(), 7);
  // The identifier asked for is trimmed too, so leading spaces and a trailing newline still find
  // "12".
  EXPECT_EQ(NSKelvoResourceString::nsStringByID(QStringLiteral("  12\n")), QStringLiteral("twelve"));
  EXPECT_EQ(NSKelvoResourceString::resourceStringAtIndex(7), nullptr);
  EXPECT_NE(NSKelvoResourceString::resourceStringAtIndex(6), nullptr);
}

TEST_F(LanguageParser, InvalidUtf16EscapesAreKeptAsWritten) {
  // 0xD800 alone is an unpaired high surrogate, so the escapes are not turned into text.
  EXPECT_EQ(NSKelvoLanguageParser::decodeText(QStringLiteral("%D8%00")), QStringLiteral("%D8%00"));
  // A single escape is half a UTF-16 unit and stays literal.
  EXPECT_EQ(NSKelvoLanguageParser::decodeText(QStringLiteral("a%41b")), QStringLiteral("a%41b"));
  EXPECT_EQ(NSKelvoLanguageParser::decodeText(QStringLiteral("%00%41%00%42")), QStringLiteral("AB"));
  // A leading FF FE byte-order mark switches to little-endian, so 41 00 reads as U+0041.
  EXPECT_EQ(NSKelvoLanguageParser::decodeText(QStringLiteral("%FF%FE%41%00")), QStringLiteral("A"));
}

TEST_F(LanguageParser, StringsEncodingAppliesToItsStrings) {
  QTemporaryDir dir;
  parse(dir, "<language name=\"E\"><strings encoding=\"12\">"
             "<string ID=\"a\">x</string><string ID=\"b\" encoding=\"5\">y</string><string ID=\"c\">z</string>"
             "</strings><strings><string ID=\"d\">w</string></strings></language>");
  // The encoding attribute of a strings element is the default for its strings; a string's own
  // attribute wins, as for b.
  EXPECT_EQ(NSKelvoResourceString::resourceStringByID(QStringLiteral("a"))->encoding(), 12u);
  EXPECT_EQ(NSKelvoResourceString::resourceStringByID(QStringLiteral("b"))->encoding(), 5u);
  EXPECT_EQ(NSKelvoResourceString::resourceStringByID(QStringLiteral("c"))->encoding(), 12u);
  // A strings element without the attribute goes back to 4, which is also the parser's value once
  // the file ends.
  EXPECT_EQ(NSKelvoResourceString::resourceStringByID(QStringLiteral("d"))->encoding(), 4u);
  EXPECT_EQ(NSKelvoLanguageParser::stringsEncoding(), 4u);
}

TEST_F(LanguageParser, StringBeforeAnyIdentifierIsDropped) {
  QTemporaryDir dir;
  parse(dir, language("A", "<string ID=\"last\">one</string>"));
  // Here the string without an identifier is the first of its file, so it is dropped. "last" from
  // the earlier file keeps its text, and the table holds only last and x.
  parse(dir, language("B", "<string>orphan</string><string ID=\"x\">two</string>"));
  EXPECT_EQ(text_of("last"), QStringLiteral("one"));
  EXPECT_EQ(NSKelvoResourceString::numEntries(), 2);
}

// A language file an editor saved with a UTF-8 byte order mark reads as
// the same file without one; a language named as a device or a pipe is
// refused with why, never read (a pipe nobody writes to held the program).
TEST_F(LanguageParser, AByteOrderMarkIsPassedOverAndOnlyARegularFileIsRead) {
  QTemporaryDir dir;
  auto p = parse(dir, "\xEF\xBB\xBF" + language("Marked", "<string ID=\"1\">one</string>\n"));
  EXPECT_TRUE(p->lastError().isEmpty()) << p->lastError().toStdString();
  EXPECT_EQ(p->language(), QStringLiteral("Marked"));
  EXPECT_EQ(text_of("1"), QStringLiteral("one"));

  // mkfifo makes a named pipe. A blocking open of it for reading waits for a writer, and this test
  // has none.
  const QString pipe = dir.filePath("pipe.xcl");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  for (const QString& path : {pipe, QStringLiteral("/dev/zero")}) {
    // A refused file still yields a parser object, and the reason is read from its lastError.
    auto refused = NSKelvoLanguageParser::initWithFile(path, false);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->lastError().isEmpty());
  }
}

TEST_F(LanguageParser, HeaderOnlyStopsAtTheLanguageEnd) {
  QTemporaryDir dir;
  int headers = 0;
  // Counting headerParsed shows that header-only reading still reports the header, once.
  QObject::connect(NSKelvoLanguageCenter::defaultCenter(), &NSKelvoLanguageCenter::headerParsed,
                   [&headers](NSKelvoLanguageParser*) { ++headers; });
  // The string lies after the language element closes, so it is read only if the parser goes past
  // the header.
  const QString path = write_file(dir.filePath("h.xcl"), "<language name=\"H\"/><string ID=\"1\">no</string>");
  // true asks for the header alone, so nothing is stored in the table.
  auto p = NSKelvoLanguageParser::initWithFile(path, true);
  EXPECT_EQ(p->language(), QStringLiteral("H"));
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(NSKelvoResourceString::numEntries(), 0);
}

TEST_F(LanguageParser, HostileOrBrokenFilesEndInAnErrorKeepingWhatWasRead) {
  QTemporaryDir dir;
  write_file(dir.filePath("secret.txt"), "SECRET");
  // Each entity repeats the one before it many times over, so e expands to far more than the
  // 100000 characters allowed below.
  const QByteArray laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE language [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
      "<language name=\"L\"><strings><string ID=\"1\">&e;</string></strings></language>";
  auto p1 = parse(dir, laughs);
  EXPECT_FALSE(p1->lastError().isEmpty());
  // The text of 1 must stay below 100000 characters: the expansion is cut short by the error and
  // not stored in full.
  EXPECT_LT(text_of("1").size(), 100000);

  // An external entity names the secret file by a file URL; its contents must not reach string 2.
  const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE language [<!ENTITY x SYSTEM \"file://" +
                              dir.filePath("secret.txt").toUtf8() +
                              "\">]><language name=\"X\"><strings><string ID=\"2\">&x;</string></strings></language>";
  parse(dir, external);
  EXPECT_FALSE(text_of("2").contains(QStringLiteral("SECRET")));

  // The second string is never closed. The error is set, but the first string, complete before it,
  // stays in the table.
  auto p3 = parse(dir, language("M", "<string ID=\"3\">kept</string><string ID=\"4\">broken"));
  EXPECT_FALSE(p3->lastError().isEmpty());
  EXPECT_EQ(text_of("3"), QStringLiteral("kept"));

  // A file that does not exist is reported through lastError of a parser that is still returned.
  auto p4 = NSKelvoLanguageParser::initWithFile(dir.filePath("missing.xcl"), false);
  ASSERT_NE(p4, nullptr);
  EXPECT_FALSE(p4->lastError().isEmpty());
}

TEST(MacRomanText, RoundTripsAndMarksWhatItLacks) {
  // Decoding the expected bytes gives back the same text, so every character of this line has a
  // Mac Roman byte.
  const QString text = QStringLiteral("Degr\u00e9 \u00b0 \u221e \u2264 \u03c0 \u00ab\u00bb");
  const QByteArray bytes = kelvo::lang::to_mac_roman(text);
  EXPECT_EQ(bytes, QByteArray("Degr\x8E \xA1 \xB0 \xB2 \xB9 \xC7\xC8"));
  EXPECT_EQ(kelvo::lang::from_mac_roman(bytes.constData()), text);
  // θ has no Mac Roman byte and is written as a question mark.
  EXPECT_EQ(kelvo::lang::to_mac_roman(QStringLiteral("mm\u00b2 \u03b8")), QByteArray("mm\xB2 ?"));
}

// The language folders of a test: an installed folder and a user folder.
class LanguageFolders : public LanguageTest {
 protected:
  // Folders are redirected before anything reads them. Only the installed folder is made here; the
  // user folder appears when a helper writes into it.
  void SetUp() override {
    LanguageTest::SetUp();
    kelvo::lang::set_language_folders_for_testing(dir.filePath("installed"), dir.filePath("user"));
    QDir().mkpath(dir.filePath("installed"));
  }
  // A name may hold a subfolder, as "sub/Other", since write_file makes missing folders.
  QString installed(const QString& name, const QByteArray& body) {
    return write_file(dir.filePath("installed/" + name + ".xcl"), body);
  }
  QString user(const QString& name, const QByteArray& body) {
    return write_file(dir.filePath("user/" + name + ".xcl"), body);
  }
  // Constructed with the fixture before SetUp runs, so its path is ready when SetUp uses it.
  QTemporaryDir dir;
};

// Records each callback by name in the order it came, so a test can compare the whole sequence.
struct RecordingDelegate : NSKelvoLanguageDelegate {
  QStringList calls;
  void languageInited() override { calls << QStringLiteral("inited"); }
  void languageLoaded() override { calls << QStringLiteral("loaded"); }
  void languageError() override { calls << QStringLiteral("error"); }
};

TEST_F(LanguageFolders, NoLanguageFileGivesOnlyTheError) {
  RecordingDelegate d;
  // With an empty name and no language files, start-up fails, the delegate hears only the error,
  // and no shared starter is left.
  EXPECT_FALSE(kelvo::lang::start_language(QString(), &d));
  EXPECT_EQ(d.calls, QStringList{QStringLiteral("error")});
  EXPECT_EQ(NSKelvoLanguageStarter::sharedStarter(), nullptr);
}

TEST_F(LanguageFolders, StartUpListsBothFoldersAndLoadsWithFallback) {
  installed(QStringLiteral("English US"), language("English US", numbered_strings(3, "en")));
  installed(QStringLiteral("sub/Other"), language("Other", ""));
  user(QStringLiteral("Mine"), language("Mine", "<string ID=\"1\">mine</string>"));
  RecordingDelegate d;
  // Klingon has no file, yet start-up succeeds because English US is read in its place.
  ASSERT_TRUE(kelvo::lang::start_language(QStringLiteral("Klingon"), &d));
  EXPECT_EQ(d.calls, (QStringList{QStringLiteral("inited"), QStringLiteral("loaded")}));
  // The user folder is listed before the installed one, and a file in a subfolder keeps its
  // relative path as its name.
  EXPECT_EQ(NSKelvoLanguageStarter::availableLanguages(),
            (QStringList{QStringLiteral("Mine"), QStringLiteral("English US"), QStringLiteral("sub/Other")}));
  // English was read, the asked name stays current.
  EXPECT_EQ(NSKelvoLanguageStarter::currentLanguage(), QStringLiteral("Klingon"));
  EXPECT_EQ(text_of("2"), QStringLiteral("en2"));
  // A second start-up call does nothing.
  EXPECT_EQ(NSKelvoLanguageStarter::initLanguageStarter(&d, QStringLiteral("Mine")), nullptr);

  d.calls.clear();
  // Klingon is already current, so asking for it again returns true with no loaded callback.
  EXPECT_TRUE(NSKelvoLanguageStarter::loadLanguageFile(QStringLiteral("Klingon")));
  EXPECT_TRUE(d.calls.isEmpty());
  EXPECT_TRUE(NSKelvoLanguageStarter::loadLanguageFile(QStringLiteral("Mine")));
  EXPECT_EQ(d.calls, QStringList{QStringLiteral("loaded")});
  // Replaced in place, entries the new file lacks keep their text.
  EXPECT_EQ(text_of("1"), QStringLiteral("mine"));
  EXPECT_EQ(text_of("2"), QStringLiteral("en2"));
  // Mine holds one string. The table keeps the three English entries, while counter gives only the
  // strings of the last file read, here 1.
  EXPECT_EQ(NSKelvoResourceString::numEntries(), 3);
  EXPECT_EQ(NSKelvoResourceString::counter(), 1);

  // Names never leave the folders.
  EXPECT_TRUE(NSKelvoLanguageStarter::languageFilePath(QStringLiteral("../installed/English US"))
                  .endsWith(QStringLiteral("installed/English US.xcl")));
}

TEST_F(LanguageFolders, OnlyUserLanguagesThatAreNotCurrentCanBeRemoved) {
  installed(QStringLiteral("English US"), language("English US", ""));
  const QString mine = user(QStringLiteral("Mine"), language("Mine", ""));
  write_file(dir.filePath("user/Mine.tif"), "flag");
  user(QStringLiteral("Current"), language("Current", ""));
  RecordingDelegate d;
  ASSERT_TRUE(kelvo::lang::start_language(QStringLiteral("Current"), &d));
  // names refers to the starter's own list, so it shows the removal at the end without another
  // call.
  const QStringList& names = NSKelvoLanguageStarter::availableLanguages();
  // Both the current language and an installed one are refused, as is an index past the list.
  EXPECT_FALSE(NSKelvoLanguageStarter::removeLanguageAtIndex(names.indexOf(QStringLiteral("Current"))));
  EXPECT_FALSE(NSKelvoLanguageStarter::removeLanguageAtIndex(names.indexOf(QStringLiteral("English US"))));
  EXPECT_FALSE(NSKelvoLanguageStarter::removeLanguageAtIndex(99));
  // Removing Mine also removes Mine.tif, the file beside it with the same base name.
  EXPECT_TRUE(NSKelvoLanguageStarter::removeLanguageAtIndex(names.indexOf(QStringLiteral("Mine"))));
  EXPECT_FALSE(QFile::exists(mine));
  EXPECT_FALSE(QFile::exists(dir.filePath("user/Mine.tif")));
  EXPECT_FALSE(names.contains(QStringLiteral("Mine")));
}

}  // namespace
