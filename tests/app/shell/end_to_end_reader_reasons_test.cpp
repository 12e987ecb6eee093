// Files refused as a whole, opened with File > Open as a user does: the
// message box's reason comes from the language file, row by row, so a
// translation reaches it; a macro file that loads nothing says so.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/document/kp_document.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "app/support/row_swap.h"
#include "kernel/exchange/bitmap_info.h"
#include "kernel/exchange/figure_bitmaps.h"
#include "kernel/exchange/ti9x_file.h"
#include "kernel/model/classes.h"
#include "kernel/files/text_family.h"
#include "kernel/text/kernel_strings.h"
#include "platform/kp_dialog.h"
#include "platform/kp_files.h"

namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EndToEndReaderReasons : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    KPDocument::setOpenPanelResponder({});
    closeAll();
    FigureTest::TearDown();
  }

  void write(const QString& name, const std::string& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  // File > Open of the current window, the panel answered with the file;
  // the messages the opening showed.
  QStringList openByMenu(const QString& name) {
    const QString path = QDir::isAbsolutePath(name) ? name : dir.filePath(name);
    messages().clear();
    KPDocument::setOpenPanelResponder([path](const QString&) { return path; });
    KPDocument* doc = KPDocument::currentDocument();
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return {};
    EXPECT_TRUE(clickMenuItem(doc->figureWindow()->menuBar(), QStringLiteral("File"), QStringLiteral("Open")));
    KPDocument::setOpenPanelResponder({});
    spin(50);
    QStringList shown;
    for (const QString& m : messages()) shown << m.trimmed();
    return shown;
  }
};

// The first line of a macro file as this edition writes it.
std::string macro_header() {
  char line[200] = {};
  txt_write_header(line, 1, 1);
  return line;
}

// A macro file damaged, or empty past its header: the box names the file
// that cannot be read (row 986) and why; the reason of an empty file is the row
// the figure reader says it with (185). Before, nothing was shown at all.
TEST_F(EndToEndReaderReasons, AMacroFileThatLoadsNothingSaysWhy) {
  ASSERT_NE(openView(), nullptr);
  const int classes = class_list_count();
  RowSwap unreadable(986, "MACRO %1 REFUSED <%2>");
  RowSwap empty(185, "NOTHING IN IT");
  write(QStringLiteral("empty.mac"), macro_header());
  write(QStringLiteral("damaged.mac"),
        macro_header() +
            "Mid2, M2\r\nMth: 0\r\nCN:2, ON:2, FN:1, PO:0\r\nCT:\r\n"
            "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\nConst:\r\n"
            "Mid, Mth:0, 1, CN:2, VN:1, Const: 1 9, default settings, \r\n");

  QStringList shown = openByMenu(QStringLiteral("empty.mac"));
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  EXPECT_EQ(shown[0], QStringLiteral("MACRO empty.mac REFUSED <NOTHING IN IT>"));

  shown = openByMenu(QStringLiteral("damaged.mac"));
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("MACRO damaged.mac REFUSED <"))) << shown[0].toStdString();
  EXPECT_GT(shown[0].size(), QStringLiteral("MACRO damaged.mac REFUSED <>").size()) << "the reason is missing";
  EXPECT_EQ(class_list_count(), classes) << "a refused macro left a tool behind";

  // A sound macro file loads its tool and says nothing.
  write(QStringLiteral("sound.mac"),
        macro_header() +
            "Centred, Ce\r\nMth: 0\r\nCN:2, ON:2, FN:1, PO:1\r\nCT:\r\n"
            "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\nConst:\r\n"
            "Mid, Mth:0, 0, CN:2, VN:1, Const: 1 2, default settings, \r\n"
            "Cir, Mth:1, 1, CN:2, VN:2, Const: 3 1, default settings, \r\n");
  shown = openByMenu(QStringLiteral("sound.mac"));
  EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
  EXPECT_NE(find_class_by_name("Centred", 0), nullptr);
}

// A macro file cut short, inside a line or after one: the box says where
// the file ends, in the language's words, as the figure reader does, and no
// tool is added. Before, the reason was "?", a misleading one ("unknown
// initial type"), or a file cut inside its last step loaded a tool.
TEST_F(EndToEndReaderReasons, AMacroFileCutShortSaysWhereItEnds) {
  ASSERT_NE(openView(), nullptr);
  const int classes = class_list_count();
  RowSwap unreadable(986, "MACRO %1 REFUSED <%2>");
  RowSwap ends(189, "ENDS IN [%1] AT %2");
  RowSwap heading(311, "HEADING");
  RowSwap initials(312, "INITIALS");
  RowSwap steps(313, "STEPS");
  const std::string whole = macro_header() +
                            "Cut, Cu\r\nHelp:\r\n\"Half way\"\r\nMth: 0\r\nCN:2, ON:2, FN:1, PO:1\r\nCT:\r\n"
                            "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\nConst:\r\n"
                            "Mid, Mth:0, 0, CN:2, VN:1, Const: 1 2, default settings, \r\n"
                            "Cir, Mth:1, 1, CN:2, VN:2, Const: 3 1, default settings, \r\n";
  struct Case {
    const char* after;  // the file ends right after this text
    const char* reason;
  } cases[] = {
      {"Cut, Cu", "ENDS IN [HEADING] AT 2"},
      {"\"Half way\"\r\n", "ENDS IN [HEADING] AT 4"},
      {"CT:\r\n", "ENDS IN [INITIALS] AT 7"},
      {"CT:\r\npoint, CS 0, d", "ENDS IN [INITIALS] AT 8"},
      {"Const: 1 2, default settings, \r\n", "ENDS IN [STEPS] AT 11"},
      // The last step's line without its line end is a line; one that
      // cannot be read as a step is a cut.
      {"Cir, Mth:1, 1, CN:2, VN:2, Const: 3", "ENDS IN [STEPS] AT 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const size_t at = whole.find(c.after);
    ASSERT_NE(at, std::string::npos);
    write(QStringLiteral("cut.mac"), whole.substr(0, at + std::strlen(c.after)));
    const QStringList shown = openByMenu(QStringLiteral("cut.mac"));
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_EQ(shown[0].toStdString(), std::string("MACRO cut.mac REFUSED <") + c.reason + ">");
    EXPECT_EQ(class_list_count(), classes) << "a cut macro file left a tool behind";
  }
  // The whole file loads its tool.
  write(QStringLiteral("cut.mac"), whole);
  EXPECT_TRUE(openByMenu(QStringLiteral("cut.mac")).isEmpty());
  EXPECT_EQ(class_list_count(), classes + 1);
  // So does a whole file whose last line has no line end: that line is a
  // line all the same. Before, it was refused as ending inside its steps.
  std::string unended = whole.substr(0, whole.size() - 2);
  unended.replace(unended.find("Cut, Cu"), 7, "Ended, En");
  write(QStringLiteral("ended.mac"), unended);
  EXPECT_TRUE(openByMenu(QStringLiteral("ended.mac")).isEmpty());
  EXPECT_EQ(class_list_count(), classes + 2);
  EXPECT_NE(find_class_by_name("Ended", 0), nullptr);
}

// An empty file named as a macro opens no window: the one message names it
// as a macro file and says it is empty.
TEST_F(EndToEndReaderReasons, AnEmptyMacroFileOpensNoWindowAndIsNamedAsAMacroFile) {
  ASSERT_NE(openView(), nullptr);
  RowSwap unreadable(986, "MACRO %1 REFUSED <%2>");
  RowSwap empty(185, "NOTHING IN IT");
  write(QStringLiteral("empty.mac"), "");
  const size_t documents = KPDocument::liveDocuments().size();
  QStringList shown;
  std::vector<size_t> windows_meanwhile;
  KPDialog::setMessageBoxResponder([&](const KPMessageBoxRequest& request) {
    shown << QString::fromStdString(request.message).trimmed();
    windows_meanwhile.push_back(KPDocument::liveDocuments().size());
    return 0;
  });
  KPDocument::setOpenPanelResponder([this](const QString&) { return dir.filePath(QStringLiteral("empty.mac")); });
  ASSERT_TRUE(clickMenuItem(KPDocument::currentDocument()->figureWindow()->menuBar(), QStringLiteral("File"),
                            QStringLiteral("Open")));
  KPDocument::setOpenPanelResponder({});
  spin(50);
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  EXPECT_EQ(shown[0], QStringLiteral("MACRO empty.mac REFUSED <NOTHING IN IT>"));
  EXPECT_EQ(windows_meanwhile, std::vector<size_t>{documents}) << "a window stood behind the message";
  EXPECT_EQ(KPDocument::liveDocuments().size(), documents);
  KPDialog::setMessageBoxResponder([](const KPMessageBoxRequest&) { return 0; });
}

// A figure whose records name a macro this session has not loaded: the
// whole reason is the row's, with the macro's name in it, inside row 2.
TEST_F(EndToEndReaderReasons, AFigureNamingAMacroNotLoadedSaysSoFromItsRow) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  drawSegment(view, QPoint(100, 100), QPoint(200, 150));
  const QString saved = dir.filePath(QStringLiteral("whole.fig"));
  ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(saved));
  std::string text = read_bytes(saved.toStdString());
  const size_t seg = text.find(": Seg, ");
  ASSERT_NE(seg, std::string::npos) << text;
  // The segment's record becomes the result of an unknown macro.
  size_t record = text.rfind("\r\n", seg);
  ASSERT_NE(record, std::string::npos);
  text.insert(record + 2, "Ma: Nowhere, Const: 1 0 2 0\r\n");
  write(QStringLiteral("macro.fig"), text);

  RowSwap row(lang_row::reader_macro_not_loaded, "MACRO %1 MISSING");
  const size_t documents = KPDocument::liveDocuments().size();
  const QStringList shown = openByMenu(QStringLiteral("macro.fig"));
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  EXPECT_EQ(
      shown[0],
      QString::fromLatin1(kernel_string(2)).replace(QStringLiteral("%1"), QStringLiteral("MACRO Nowhere MISSING")));
  EXPECT_EQ(KPDocument::liveDocuments().size(), documents) << "a refused figure opened a window";
}

// A calculator figure with a record of a kind the reader does not know:
// the reason names the record by its place, in row 1016, and the figure is
// refused.
TEST_F(EndToEndReaderReasons, ACalculatorFigureWithAnUnreadableRecordNamesItFromItsRow) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  drawSegment(view, QPoint(100, 100), QPoint(200, 150));
  const std::string path = dir.filePath(QStringLiteral("whole.89a")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(clickMenuItem(KPDocument::currentDocument()->figureWindow()->menuBar(), QStringLiteral("File"),
                            QStringLiteral("Export")));
  kp_set_file_chooser({});
  spin(20);
  std::string image = read_bytes(path);
  ASSERT_GT(image.size(), kTi9xOverhead);
  // The segment's class code becomes one no class has; the checksum is put
  // right, so that the reader sees the change.
  const size_t code = image.find(std::string("SE\0", 3), kTi9xDataOffset);
  ASSERT_NE(code, std::string::npos);
  image[code + 1] = 'Q';
  uint16_t sum = 0;
  for (size_t k = kTi9xDataOffset - 2; k + 2 < image.size(); ++k)
    sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(image[k]));
  image[image.size() - 2] = static_cast<char>(sum & 0xFF);
  image[image.size() - 1] = static_cast<char>(sum >> 8);
  write(QStringLiteral("damaged.89a"), image);

  RowSwap row(1016, "RECORD %1 <%2>");
  const size_t documents = KPDocument::liveDocuments().size();
  const QStringList shown = openByMenu(QStringLiteral("damaged.89a"));
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  EXPECT_TRUE(shown[0].contains(QRegularExpression(QStringLiteral("RECORD \\d+ <unknown class \"SQ\">$"))))
      << shown[0].toStdString();
  EXPECT_EQ(KPDocument::liveDocuments().size(), documents) << "a refused figure opened a window";
}

// A file the program does not read: the box says why, in the language's
// words (rows 1020, 1024, 984 and 985), and the window that was open stays
// as it was. The system's refusals; a device, which never ends, and a pipe
// nobody writes to, which held the whole program in open(), are refused
// before a byte is read; so is a file longer than any figure, named with
// its length, also one whose length does not fit in 32 bits (read before as
// its first 357 bytes). The long files are sparse: they cost no disk.
TEST_F(EndToEndReaderReasons, AFileTheProgramDoesNotReadSaysWhy) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  drawSegment(view, QPoint(100, 100), QPoint(200, 150));
  const int objects = static_cast<int>(view->info()->nbobj);
  RowSwap frame(1020, "OPENING %1 REFUSED <%2>");
  RowSwap reasons(1024, "NOT YOURS|A FOLDER|NOT THERE");
  RowSwap not_a_file(984, "NOT A FILE");
  RowSwap too_long(985, "%1 BYTES > %2");
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.fig")));
  write(QStringLiteral("plain.fig"), "Figure Kelvo Nova vers. MS-Windows (MAC 1.40)\r\n\r\n");
  write(QStringLiteral("locked.fig"), "Figure Kelvo Nova vers. MS-Windows (MAC 1.40)\r\n\r\n");
  ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("locked.fig")), QFileDevice::WriteOwner));
  ASSERT_EQ(::mkfifo(dir.filePath(QStringLiteral("pipe.fig")).toUtf8().constData(), 0600), 0);
  for (const auto& [name, length] : {std::pair{"long.fig", kMaxReadFileBytes + 1},
                                     std::pair{"cut.fig", (uint64_t{1} << 32) + 357}}) {
    write(QString::fromLatin1(name), "Figure Kelvo Nova vers. MS-Windows (MAC 1.40)\r\n\r\n");
    ASSERT_EQ(::truncate(dir.filePath(QString::fromLatin1(name)).toUtf8().constData(), static_cast<off_t>(length)), 0);
  }
  struct Case {
    QString path;
    std::string reason;
  } cases[] = {
      {dir.filePath(QStringLiteral("folder.fig")), "A FOLDER"},
      {dir.filePath(QStringLiteral("missing.fig")), "NOT THERE"},
      // A path through a file, as if the file were a folder.
      {dir.filePath(QStringLiteral("plain.fig/inside.fig")), "NOT THERE"},
      {dir.filePath(QStringLiteral("locked.fig")), "NOT YOURS"},
      {QStringLiteral("/dev/zero"), "NOT A FILE"},
      {dir.filePath(QStringLiteral("pipe.fig")), "NOT A FILE"},
      {dir.filePath(QStringLiteral("long.fig")), "2147483648 BYTES > 2147483647"},
      {dir.filePath(QStringLiteral("cut.fig")), "4294967653 BYTES > 2147483647"},
  };
  const size_t documents = KPDocument::liveDocuments().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // The superuser reads whatever the permissions say.
    if (c.path.endsWith(QStringLiteral("locked.fig")) && ::geteuid() == 0) continue;
    const QStringList shown = openByMenu(c.path);
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_EQ(shown[0].toStdString(), "OPENING " + c.path.toStdString() + " REFUSED <" + c.reason + ">");
    EXPECT_EQ(KPDocument::liveDocuments().size(), documents) << "a window opened";
    EXPECT_EQ(static_cast<int>(view->info()->nbobj), objects) << "the open figure changed";
  }
  // In the language file as shipped, the words read as a sentence.
  RowSwap shipped_frame(1020, "The file \"%1\" could not be opened: %2.");
  RowSwap shipped_reasons(1024, "you may not read it|it is a folder|it does not exist");
  const QStringList shown = openByMenu(dir.filePath(QStringLiteral("folder.fig")));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], QStringLiteral("The file \"%1\" could not be opened: it is a folder.")
                          .arg(dir.filePath(QStringLiteral("folder.fig"))));
}

// A figure whose pictures together pass 2^27 pixels, in a small file whose
// picture entries announce the largest size (as a figure saved before the
// bound held may): it opens with every object, without the picture past
// the bound, as a new figure, so that Save cannot write it over the file
// without its picture; the box names the picture left out and why. Nothing
// of the pictures is inflated. Before, the figure was refused whole.
TEST_F(EndToEndReaderReasons, AFigureWhosePicturesPassTheirLimitTogetherOpensWithoutThePicturesPastIt) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  drawSegment(view, QPoint(100, 100), QPoint(200, 150));
  const std::vector<object*> segments = objectsOf(view->info(), &classe_segment);
  ASSERT_EQ(segments.size(), 1u);
  // The background and both ends of the segment show one small picture.
  figure_picture picture;
  picture.width = 2;
  picture.height = 2;
  picture.pixels.assign(16, 200);
  ASSERT_TRUE(set_bitmap_holder_image(picture, nullptr, "big.bmp", &view->info()->background));
  for (object* end : {segments[0]->parents[0], segments[0]->parents[1]})
    ASSERT_TRUE(set_bitmap_holder_image(picture, nullptr, "big.bmp", &end->bitmap));
  const QString saved = dir.filePath(QStringLiteral("pictures.fig"));
  ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(saved));
  std::string text = read_bytes(saved.toStdString());
  // Each entry now announces 8192 x 8192 pixels, the largest one picture.
  bitmap_info holder{};
  holder.pixels = picture.pixels.data();
  holder.width = holder.height = 2;
  std::vector<uint8_t> record = compress_bitmap(&holder);
  const uint32_t side = 8192, row = side * 4;
  std::memcpy(record.data() + 4, &side, 4);
  std::memcpy(record.data() + 8, &side, 4);
  std::memcpy(record.data() + 12, &row, 4);
  const std::string entry = base64_encode_lines(record.data(), static_cast<uint32_t>(record.size()));
  int entries = 0;
  for (size_t at = text.find("\r\nbig.bmp\r\n"); at != std::string::npos; at = text.find("\r\nbig.bmp\r\n", at + 1)) {
    const size_t from = at + 11;
    text.replace(from, text.find('*', from) + 1 - from, entry);
    ++entries;
  }
  ASSERT_EQ(entries, 3) << text;
  ASSERT_LT(text.size(), 4096u);
  write(QStringLiteral("beyond.fig"), text);
  // The window that was open, as it was.
  free_bitmap_holder(&view->info()->background);
  for (object* end : {segments[0]->parents[0], segments[0]->parents[1]}) free_bitmap_holder(&end->bitmap);
  const int objects = static_cast<int>(view->info()->nbobj);

  RowSwap why(1025, "PICTURES BEYOND %1 MILLION");
  RowSwap left_out(976, "LEFT OUT <%1>\n%2");
  const size_t documents = KPDocument::liveDocuments().size();
  const QStringList shown = openByMenu(QStringLiteral("beyond.fig"));
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  const int end_number = static_cast<int>(segments[0]->parents[1]->num);
  EXPECT_EQ(shown[0], QStringLiteral("LEFT OUT <PICTURES BEYOND 134 MILLION>\n%1: big.bmp").arg(end_number));
  ASSERT_EQ(KPDocument::liveDocuments().size(), documents + 1);
  KPDocument* opened = KPDocument::currentDocument();
  ASSERT_NE(opened->figureView(), view);
  kelvo_win_info* fig = opened->figureView()->info();
  EXPECT_EQ(static_cast<int>(fig->nbobj), objects) << "an object was lost";
  EXPECT_EQ(fig->text1, nullptr) << "the figure took the file's name";
  EXPECT_EQ(static_cast<int>(view->info()->nbobj), objects);
}

}  // namespace
