// Figures and macros of the TI-89/92 calculators through the File menu, as a
// user does it.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/document/kp_document.h"
#include "app/macros/macro_def_window.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/exchange/ti9x_export.h"
#include "kernel/exchange/ti9x_file.h"
#include "kernel/exchange/ti9x_import.h"
#include "kernel/exchange/ti_probe.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/macro_text.h"
#include "kernel/files/text_family.h"
#include "kernel/macros/macro_def.h"
#include "kernel/macros/macro_records.h"
#include "kernel/model/units.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/text/kernel_strings.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"
#include "platform/mac_roman.h"

namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EndToEndTi9x : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    closeAll();
    FigureTest::TearDown();
  }

  bool openByMenu(const std::string& path) {
    KPDocument::setOpenPanelResponder([path](const QString&) { return QString::fromStdString(path); });
    const bool clicked = clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Open");
    KPDocument::setOpenPanelResponder({});
    spin(50);
    return clicked;
  }

  static QMenuBar* barOf(KPDocument* doc) { return doc ? doc->figureWindow()->menuBar() : nullptr; }

  // File > Open of `path`: the view of the window it made current, laid
  // out, or null.
  KPFigureView* reopen(const std::string& path) {
    if (!openByMenu(path) || KPDocument::currentDocument() == nullptr) return nullptr;
    KPFigureView* view = KPDocument::currentDocument()->figureView();
    return view != nullptr && waitForView(view) ? view : nullptr;
  }

  // File > Export of the current window to `path`.
  static void exportTo(const std::string& path) {
    kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
    EXPECT_TRUE(clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Export"));
    kp_set_file_chooser({});
    spin(20);
  }

  // The window of a view brought to the front, as a click on it does.
  static void bringToFront(KPFigureView* view) {
    QWidget* window = view->window();
    window->raise();
    window->activateWindow();
    EXPECT_TRUE(waitUntil([&] {
      return QApplication::activeWindow() == window && KPDocument::currentFigureView() == view;
    }));
  }

  // Three points placed with the point tool, and the angle they make
  // measured with its tool.
  static void measureAngle(KPFigureView* view, const std::vector<QPoint>& at) {
    pickFromPalette(&classe_point);
    for (QPoint p : at) click(view, p);
    pickFromPalette(&classe_angleMes);
    for (QPoint p : at) click(view, p);
    pickFromPalette(kPointerTool);
  }

  // The height of the ink of the picture within `box`.
  static int inkHeight(const QImage& image, const QRect& box) {
    const QColor background = image.pixelColor(2, 2);
    int top = -1, bottom = -1;
    for (int y = std::max(box.top(), 0); y <= std::min(box.bottom(), image.height() - 1); ++y)
      for (int x = std::max(box.left(), 0); x <= std::min(box.right(), image.width() - 1); ++x)
        if (image.pixelColor(x, y) != background) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return top < 0 ? 0 : bottom - top + 1;
  }
};

// A TI-89 figure carries its own units, which its measures keep; opening it
// leaves the units of what the user measures next, in this window and every
// other, as the preferences say.
TEST_F(EndToEndTi9x, OpeningACalculatorFigureLeavesTheUnitsOfNewMeasuresAlone) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  const uint8_t length_unit = default_attrs[ATTRS_LENGTH].settings.unite;
  const uint8_t area_unit = default_attrs[ATTRS_AREA].settings.unite;
  const uint8_t angle_unit = default_attrs[ATTRS_ANGLE_MEASURE].settings.unite;
  measureAngle(first, {QPoint(300, 100), QPoint(200, 200), QPoint(330, 260)});
  ASSERT_EQ(objectsOf(first->info(), &classe_angleMes).size(), 1u);
  const std::string path = dir.filePath(QStringLiteral("angle.89a")).toStdString();
  exportTo(path);
  const std::string image = read_bytes(path);
  ASSERT_GT(image.size(), kTi9xOverhead);

  messages().clear();
  KPFigureView* opened = reopen(path);
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened, first);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  ASSERT_EQ(objectsOf(opened->info(), &classe_angleMes).size(), 1u);
  EXPECT_EQ(default_attrs[ATTRS_LENGTH].settings.unite, length_unit);
  EXPECT_EQ(default_attrs[ATTRS_AREA].settings.unite, area_unit);
  EXPECT_EQ(default_attrs[ATTRS_ANGLE_MEASURE].settings.unite, angle_unit);

  // An angle measured next in the first window, and one in the figure just
  // opened, are in the unit of the preferences.
  for (KPFigureView* view : {first, opened}) {
    bringToFront(view);
    measureAngle(view, {QPoint(500, 300), QPoint(420, 380), QPoint(560, 400)});
    const std::vector<object*> angles = objectsOf(view->info(), &classe_angleMes);
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_EQ(angles.back()->settings.unite, angle_unit);
  }
}

// Texts and labels come back in the calculator's one font at its size on
// this screen: seven of the calculator's pixels, as tall beside the figure
// as on the calculator, readable. Exported again, they ask nothing.
TEST_F(EndToEndTi9x, TextsComeBackAtTheCalculatorsFontSizeOnThisScreen) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_text);
  drag(view, QPoint(120, 100), QPoint(320, 150));
  QTest::keyClicks(view->textEditor(), "Hello World");
  pickFromPalette(kPointerTool);
  spin(20);
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  const int typed = inkHeight(shown(view), frameOf(view, texts[0]));
  ASSERT_GT(typed, 0);
  const std::string path = dir.filePath(QStringLiteral("hello.89a")).toStdString();
  exportTo(path);

  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  const std::vector<object*> read = objectsOf(again->info(), &classe_text);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_STREQ(read[0]->te->text, "Hello World");
  // Seven calculator pixels of 1/29 cm each, in this screen's pixels.
  EXPECT_EQ(read[0]->te->format.size, std::lround(7 * pixels_per_unit / 29));
  const int back = inkHeight(shown(again), frameOf(again, read[0]));
  EXPECT_GT(back * 10, typed * 7) << "typed " << typed << " px high, back " << back << " px";

  messages().clear();
  exportTo(dir.filePath(QStringLiteral("again.89a")).toStdString());
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(EndToEndTi9x, AnExportedTi89FigureOpensWhereItWas) {
  KPFigureView* view = openSegmentAndCircle();
  ASSERT_NE(view, nullptr);
  const QImage before = shown(view);
  const std::string path = dir.filePath(QStringLiteral("circle.89a")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Export"));
  kp_set_file_chooser({});
  spin(20);
  const std::string img = read_bytes(path);
  ASSERT_GT(img.size(), kTi9xOverhead);
  EXPECT_EQ(img.substr(0, 8), "**TI89**");
  char name[9];
  EXPECT_EQ(ti9x_check_signature(img.data(), static_cast<uint32_t>(img.size()), name), 86);
  EXPECT_STREQ(name, "circle");

  messages().clear();
  const size_t documents = KPDocument::liveDocuments().size();
  // The placement of a figure text read before, which is not this file's.
  win_pos_from_file = 1;
  win_origin_x = 140;
  win_origin_y = -90;
  ASSERT_TRUE(openByMenu(path));
  ASSERT_EQ(KPDocument::liveDocuments().size(), documents + 1);
  KPFigureView* again = KPDocument::currentDocument()->figureView();
  ASSERT_TRUE(waitForView(again));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  // The calculator's header ends with the reading: a text read next
  // without a header of its own is of the current edition.
  EXPECT_EQ(file_platform, 0);
  EXPECT_EQ(file_class, 0);
  EXPECT_EQ(objectsOf(again->info(), &classe_segment).size(), 1u);
  EXPECT_EQ(objectsOf(again->info(), &classe_cercle).size(), 1u);
  const QImage after = shown(again);
  for (QPoint p : {QPoint(100, 100), QPoint(160, 130), QPoint(220, 160), QPoint(120, 220)}) {
    EXPECT_GT(inkNear(before, p, 3), 0) << p.x() << "," << p.y();
    EXPECT_GT(inkNear(after, p, 3), 0) << p.x() << "," << p.y();
  }
  // Save asks where the figure goes: the calculator file stays as it was.
  int asked = 0;
  KPDocument::setSavePanelResponder([&asked](const QString&) {
    ++asked;
    return QString();
  });
  clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Save");
  KPDocument::setSavePanelResponder({});
  spin(20);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(read_bytes(path), img);
}

// A figure drawn with the tools, exported as a TI-89 figure: the question
// names the button, which the calculator's file cannot hold, then the text
// and the labelled point, which come back in the calculator's small font;
// reopened, the file has no button, and the text and the label are where
// they were.
TEST_F(EndToEndTi9x, TheQuestionNamesWhatTheFileLosesAndTextsComeBackInPlace) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  segment(view, QPoint(100, 300), QPoint(300, 300));
  pickFromPalette(&classe_point);
  click(view, QPoint(500, 400));
  QTest::keyClicks(view, "P");
  spin(10);
  object* labelled = objectsOf(view->info(), &classe_point).back();
  ASSERT_NE(labelled->te, nullptr);
  ASSERT_STREQ(labelled->te->text, "P");
  pickFromPalette(&classe_text);
  drag(view, QPoint(120, 100), QPoint(300, 150));
  QTest::keyClicks(view->textEditor(), "Hello");
  pickFromPalette(&classe_button);
  click(view, QPoint(350, 100));
  click(view, QPoint(450, 130));
  QTest::keyClicks(QApplication::focusWidget(), "Seg");
  spin(10);
  click(view, QPoint(200, 300));
  pickFromPalette(kPointerTool);
  spin(20);
  ASSERT_EQ(objectsOf(view->info(), &classe_button).size(), 1u);
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  const te_point label = labelled->te->pos, text = texts[0]->te->pos;

  messages().clear();
  const std::string path = dir.filePath(QStringLiteral("lost.89a")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Export"));
  kp_set_file_chooser({});
  spin(20);
  ASSERT_EQ(messages().size(), 1);
  const std::string m = messages()[0].toStdString();
  EXPECT_EQ(m.find('\t'), std::string::npos) << m;
  const size_t apart = m.find("These objects will lose part of their appearance:");
  ASSERT_NE(apart, std::string::npos) << m;
  EXPECT_EQ(m.rfind("Some objects cannot be saved in this format", 0), 0u) << m;
  EXPECT_LT(m.find("\nSeg => Button"), apart) << m;
  EXPECT_GT(m.find("\nP => Point"), apart) << m;
  EXPECT_GT(m.find("\nHello => Text"), apart) << m;
  // The figure keeps its button.
  EXPECT_EQ(objectsOf(view->info(), &classe_button).size(), 1u);

  messages().clear();
  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_TRUE(objectsOf(again->info(), &classe_button).empty());
  const std::vector<object*> read = objectsOf(again->info(), &classe_text);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->te->pos.x, text.x);
  EXPECT_EQ(read[0]->te->pos.y, text.y);
  object* read_label = nullptr;
  for (object* o : objectsOf(again->info(), &classe_point))
    if (o->te && o->te->text && std::string(o->te->text) == "P") read_label = o;
  ASSERT_NE(read_label, nullptr);
  EXPECT_EQ(read_label->te->pos.x, label.x);
  EXPECT_EQ(read_label->te->pos.y, label.y);
}

// Two points, their midpoint and the segment from the first one to it.
const char kMid2[] =
    "Ti9xMid, M2\r\nMth: 0\r\nCN:2, ON:2, FN:2, PO:0\r\nCT:\r\n"
    "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\n"
    "Const:\r\n"
    "Mid, Mth:0, 1, CN:2, VN:1, Const: 1 2, default settings, \r\n"
    "Seg, Mth:0, 1, CN:2, VN:2, Const: 1 3, default settings, \r\n";

TEST_F(EndToEndTi9x, AMacroVariableOpensAsATool) {
  ASSERT_NE(openView(), nullptr);
  // The calculator's macro variable of a macro this session does not have.
  ASSERT_GT(txt_load_used_macro(kMid2, 0), 0) << macro_text_error();
  construct_class* mid2 = class_list[class_list_count() - 1];
  const uint32_t length = ti9x_write_macro_def(mid2, nullptr) + 1;
  std::vector<uint8_t> image(length + kTi9xOverhead, 0);
  ti9x_write_macro_def(mid2, image.data() + kTi9xDataOffset);
  image[kTi9xDataOffset + length - 1] = kTi9xMacroEnd;
  ti9x_fill_container(image.data(), length, *ti9x_model_for_code(7), kTi9xMacroType, "mid2");
  remove_class_from_list(mid2);
  free_construct_class(mid2);
  ASSERT_EQ(find_class_by_name("Ti9xMid", 0), nullptr);
  const std::string path = dir.filePath(QStringLiteral("mid2.89x")).toStdString();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  messages().clear();
  const size_t documents = KPDocument::liveDocuments().size();
  ASSERT_TRUE(openByMenu(path));
  EXPECT_EQ(KPDocument::liveDocuments().size(), documents);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  construct_class* tool = find_class_by_name("Ti9xMid", 0);
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(is_macro_class(tool));
  EXPECT_NE(find_tool_id_by_name("Ti9xMid"), 0u);
}

// A macro variable that cannot be read adds no tool, opens no window and
// says which file it was and why: a file whose container does not hold
// together (its data said longer than the file, or shorter, or bytes
// changed under its checksum), named as a macro by its header whatever its
// file's name, and a whole file whose macro the reader refuses.
TEST_F(EndToEndTi9x, ADamagedMacroVariableIsNamedWithTheReason) {
  ASSERT_NE(openView(), nullptr);
  ASSERT_GT(txt_load_used_macro(kMid2, 0), 0) << macro_text_error();
  construct_class* mid2 = class_list[class_list_count() - 1];
  const uint32_t length = ti9x_write_macro_def(mid2, nullptr) + 1;
  std::vector<uint8_t> whole(length + kTi9xOverhead, 0);
  ti9x_write_macro_def(mid2, whole.data() + kTi9xDataOffset);
  whole[kTi9xDataOffset + length - 1] = kTi9xMacroEnd;
  remove_class_from_list(mid2);
  free_construct_class(mid2);
  ASSERT_GT(length, 12u);

  // Cut: the data's length, just before it, says more than the file holds.
  std::vector<uint8_t> cut = whole;
  ti9x_fill_container(cut.data(), length, *ti9x_model_for_code(7), kTi9xMacroType, "mid2");
  ASSERT_EQ(ti9x_check_signature(reinterpret_cast<const char*>(cut.data()), static_cast<uint32_t>(cut.size()), nullptr) + 2,
            static_cast<int>(kTi9xDataOffset));
  cut[kTi9xDataOffset - 2] = 0x7F;
  // Lying: the data said one byte shorter than it is, its checksum then
  // read from the data's last byte and the sum's first.
  std::vector<uint8_t> lying = whole;
  ti9x_fill_container(lying.data(), length, *ti9x_model_for_code(7), kTi9xMacroType, "mid2");
  lying[kTi9xDataOffset - 1] = static_cast<uint8_t>(lying[kTi9xDataOffset - 1] - 1);
  // A byte of its steps changed after the checksum was made.
  std::vector<uint8_t> changed = whole;
  ti9x_fill_container(changed.data(), length, *ti9x_model_for_code(7), kTi9xMacroType, "mid2");
  changed[kTi9xDataOffset + length / 2] ^= 0x40;
  // Damaged: its steps overwritten, the container made whole around them.
  std::vector<uint8_t> damaged = whole;
  for (uint32_t k = length / 2; k + 1 < length; ++k) damaged[kTi9xDataOffset + k] = 0xFF;
  ti9x_fill_container(damaged.data(), length, *ti9x_model_for_code(7), kTi9xMacroType, "mid2");
  ASSERT_EQ(ti9x_read_macro_file(reinterpret_cast<const char*>(damaged.data()), static_cast<uint32_t>(damaged.size())), 0);
  const QString damaged_why = QString::fromStdString(ti9x_import_error());
  ASSERT_FALSE(damaged_why.isEmpty());

  struct Case {
    const char* name;
    const std::vector<uint8_t>* image;
    QString why;
  } cases[] = {{"cut.89x", &cut, kp_qstring(kernel_string(997))},
               {"lying.89x", &lying, kp_qstring(kernel_string(1022))},
               {"lying-named-as-figure.89a", &lying, kp_qstring(kernel_string(1022))},
               {"changed.89x", &changed, kp_qstring(kernel_string(1023))},
               {"damaged.89x", &damaged, damaged_why}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.filePath(QString::fromLatin1(c.name)).toStdString();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.image->data()), static_cast<std::streamsize>(c.image->size()));
    }
    messages().clear();
    const size_t documents = KPDocument::liveDocuments().size();
    ASSERT_TRUE(openByMenu(path));
    EXPECT_EQ(KPDocument::liveDocuments().size(), documents);
    EXPECT_EQ(find_class_by_name("Ti9xMid", 0), nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].trimmed(),
              kp_qstring(kernel_string(986)).arg(QString::fromLatin1(c.name), c.why).trimmed());
  }
}

// A calculator figure whose file does not hold together opens no window
// and says what is wrong with it: cut in its data or in its header, its
// data said shorter than it is, a byte changed under its checksum, a header
// that leads to no variable.
TEST_F(EndToEndTi9x, ADamagedCalculatorFigureSaysWhatIsWrongWithIt) {
  ASSERT_NE(openSegmentAndCircle(), nullptr);
  const std::string path = dir.filePath(QStringLiteral("whole.89a")).toStdString();
  exportTo(path);
  const std::string whole = read_bytes(path);
  ASSERT_GT(whole.size(), kTi9xOverhead + 20);
  std::string lying = whole;
  lying[kTi9xDataOffset - 1] = static_cast<char>(lying[kTi9xDataOffset - 1] - 1);
  std::string changed = whole;
  changed[kTi9xDataOffset + 10] ^= 0x40;
  std::string no_variable = whole;
  no_variable[81] = 0;  // the mark before the variable's entry
  struct Case {
    const char* name;
    std::string image;
    int row;
  } cases[] = {{"cut.89a", whole.substr(0, whole.size() - 3), 997},
               {"header.89a", whole.substr(0, 70), 997},
               {"lying.89a", lying, 1022},
               {"changed.89a", changed, 1023},
               {"nothing.89a", no_variable, 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = dir.filePath(QString::fromLatin1(c.name)).toStdString();
    {
      std::ofstream out(damaged, std::ios::binary);
      out << c.image;
    }
    messages().clear();
    const size_t documents = KPDocument::liveDocuments().size();
    ASSERT_TRUE(openByMenu(damaged));
    EXPECT_EQ(KPDocument::liveDocuments().size(), documents);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].trimmed(), kp_qstring(kernel_string(2)).arg(kp_qstring(kernel_string(c.row))).trimmed());
  }
}

// Labels and a text with characters the calculator lacks: the question
// names each with what it comes back as, before a label that only loses
// its font, and the file gives back just that.
TEST_F(EndToEndTi9x, TheQuestionNamesLabelsThatComeBackWithOtherCharacters) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  struct Label {
    QPoint at;
    QString typed;
    const char* back;
  } labels[] = {{QPoint(150, 300), QString::fromUtf8("\u03b1"), "?"},
                {QPoint(350, 300), QString::fromUtf8("PQ\u2265R"), "PQ_R"},
                {QPoint(250, 150), QStringLiteral("Q"), "Q"}};
  for (const Label& l : labels) {
    pickFromPalette(&classe_point);
    click(view, l.at);
    typeText(view, l.typed);
  }
  pickFromPalette(&classe_text);
  drag(view, QPoint(420, 100), QPoint(640, 150));
  typeText(view->textEditor(), QString::fromUtf8("\u03a9 = 2"));
  pickFromPalette(kPointerTool);
  spin(20);

  messages().clear();
  const std::string path = dir.filePath(QStringLiteral("labels.89a")).toStdString();
  exportTo(path);
  ASSERT_EQ(messages().size(), 1);
  const std::string m = messages()[0].toStdString();
  EXPECT_EQ(m.rfind(mac_roman_to_utf8(kernel_string(308)), 0), 0u) << m;
  EXPECT_NE(m.find("\n\u03b1 => Point, comes back as \"?\""), std::string::npos) << m;
  EXPECT_NE(m.find("\nPQ\u2265R => Point, comes back as \"PQ_R\""), std::string::npos) << m;
  EXPECT_NE(m.find("\n\u03a9 = 2 => Text, comes back as \"_ = 2\""), std::string::npos) << m;
  // A label of characters the calculator has loses only its font.
  const size_t appearance = m.find(mac_roman_to_utf8(kernel_string(934)));
  ASSERT_NE(appearance, std::string::npos) << m;
  EXPECT_GT(m.find("\nQ => Point"), appearance) << m;
  EXPECT_EQ(m.find("\nQ => Point, "), std::string::npos) << m;

  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  std::vector<std::string> read;
  for (object* o : objectsOf(again->info(), &classe_point))
    if (o->te != nullptr && o->te->text != nullptr && o->te->length != 0) read.emplace_back(o->te->text);
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"?", "PQ_R", "Q"}));
  const std::vector<object*> texts = objectsOf(again->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0]->te->text, "_ = 2");
}

// A calculator figure read on one screen and exported from another: its
// texts and labels are in the calculator's one format there too, and the
// export asks nothing.
TEST_F(EndToEndTi9x, ACalculatorFigureReadOnOneScreenExportsFromAnotherWithoutAQuestion) {
  struct Screen {
    double kept = pixels_per_unit;
    ~Screen() { pixels_per_unit = kept; }
  } screen;
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_point);
  click(view, QPoint(300, 300));
  typeText(view, QStringLiteral("P"));
  pickFromPalette(&classe_text);
  drag(view, QPoint(120, 100), QPoint(320, 150));
  QTest::keyClicks(view->textEditor(), "Note");
  pickFromPalette(kPointerTool);
  spin(20);
  const std::string path = dir.filePath(QStringLiteral("screens.89a")).toStdString();
  exportTo(path);

  for (const double ppc : {28.0, 47.0}) {
    SCOPED_TRACE(ppc);
    // Read on a screen of 38 pixels per centimetre, saved as a figure, then
    // opened and exported on one of `ppc`.
    pixels_per_unit = 38;
    KPFigureView* read = reopen(path);
    ASSERT_NE(read, nullptr);
    const std::vector<object*> texts = objectsOf(read->info(), &classe_text);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0]->te->format.size, 9);
    pixels_per_unit = ppc;
    KPFigureView* moved = savedAndReopened(read->info(), QStringLiteral("screens.fig"));
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(objectsOf(moved->info(), &classe_text).size(), 1u);
    messages().clear();
    exportTo(dir.filePath(QStringLiteral("again.89a")).toStdString());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    closeAll();
    ASSERT_NE(openView(), nullptr);
  }
}

}  // namespace

// A regular pentagon drawn with its tool, exported as a TI-92 figure and
// opened again: a regular pentagon with the same five corners, drawn where
// it was.
TEST_F(EndToEndTi9x, ARegularPolygonComesBackWithAllItsCorners) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  // Centre, first corner, then the pointer a fifth of a turn on: five sides.
  pickFromPalette(&classe_polyreg);
  click(view, QPoint(300, 250));
  click(view, QPoint(360, 250));
  click(view, QPoint(319, 307));
  pickFromPalette(kPointerTool);
  const std::vector<object*> drawn = objectsOf(view->info(), &classe_polyreg);
  ASSERT_EQ(drawn.size(), 1u);
  const int values = drawn[0]->nbvaleurs;
  ASSERT_GE(values, 5);
  std::vector<QPoint> corners;
  for (int i = 0; i < 5; ++i) corners.push_back(viewPointOf(view, drawn[0]->valeurs[i].h, drawn[0]->valeurs[i].v));
  const QImage before = shown(view);

  const std::string path = dir.filePath(QStringLiteral("pentagon.92a")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Export"));
  kp_set_file_chooser({});
  spin(20);
  ASSERT_GT(read_bytes(path).size(), kTi9xOverhead);

  messages().clear();
  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  const std::vector<object*> read = objectsOf(again->info(), &classe_polyreg);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0]->nbvaleurs, values);
  for (int i = 0; i < 5; ++i) {
    const QPoint p = viewPointOf(again, read[0]->valeurs[i].h, read[0]->valeurs[i].v);
    EXPECT_LE((p - corners[static_cast<size_t>(i)]).manhattanLength(), 2)
        << "corner " << i << " at " << p.x() << "," << p.y() << ", was " << corners[static_cast<size_t>(i)].x() << ","
        << corners[static_cast<size_t>(i)].y();
  }
  // The sides between the corners are drawn as they were.
  const QImage after = shown(again);
  for (int i = 0; i < 5; ++i) {
    const QPoint middle = (corners[static_cast<size_t>(i)] + corners[static_cast<size_t>((i + 1) % 5)]) / 2;
    EXPECT_GT(inkNear(before, middle, 2), 0) << "side " << i;
    EXPECT_GT(inkNear(after, middle, 2), 0) << "side " << i;
  }
}

// A regular pentagon made by a macro the user defined from one drawn with
// its tool: exported as a TI-92 figure and opened again, the macro makes
// it again, each corner where the macro puts it.
TEST_F(EndToEndTi9x, AMacroMadeRegularPolygonComesBackWithAllItsCorners) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const QPoint centre(300, 250), corner(360, 250);
  pickFromPalette(&classe_point);
  click(view, centre);
  click(view, corner);
  pickFromPalette(&classe_polyreg);
  click(view, centre);
  click(view, corner);
  click(view, QPoint(319, 307));
  ASSERT_EQ(objectsOf(view->info(), &classe_polyreg).size(), 1u);
  pickFromPalette(find_tool_id_by_name(toolbar_table[ROW_INITIAL_OBJECT - 1].name));
  click(view, centre);
  click(view, corner);
  pickFromPalette(find_tool_id_by_name(toolbar_table[ROW_FINAL_OBJECT - 1].name));
  click(view, QPoint(339, 279));  // on the side from the first corner
  ASSERT_EQ(objlist_count(view->info()->list4), 1);
  KPMacroDefWindow::setScript([](KPMacroDefWindow* w) {
    w->nameBox()->setEditText(QStringLiteral("Pentagon"));
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
  });
  pickFromPalette(find_tool_id_by_name(toolbar_table[ROW_DEFINE_MACRO - 1].name));
  spin(20);
  KPMacroDefWindow::setScript(nullptr);
  construct_class* pentagon = find_class_by_name("Pentagon", 0);
  ASSERT_NE(pentagon, nullptr);

  KPFigureView* second = openView();
  ASSERT_NE(second, nullptr);
  pickFromPalette(&classe_point);
  click(second, QPoint(200, 200));
  click(second, QPoint(200, 280));
  pickFromPalette(pentagon);
  click(second, QPoint(200, 200));
  click(second, QPoint(200, 280));
  pickFromPalette(kPointerTool);
  const std::vector<object*> made = objectsOf(second->info(), &classe_polyreg);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_NE(made[0]->macro, nullptr);
  std::vector<QPoint> corners;
  for (object* o : objectsOf(second->info(), &classe_point_polyreg))
    if (o->methode == 0 && o->valeurs != nullptr) corners.push_back(viewPointOf(second, o->valeurs[0].h, o->valeurs[0].v));
  ASSERT_GE(corners.size(), 3u) << "the vertices after the first";

  messages().clear();
  const std::string path = dir.filePath(QStringLiteral("pentagon.92a")).toStdString();
  exportTo(path);
  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, second);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  const std::vector<object*> read = objectsOf(again->info(), &classe_polyreg);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NE(read[0]->macro, nullptr);
  std::vector<QPoint> back;
  for (object* o : objectsOf(again->info(), &classe_point_polyreg))
    if (o->methode == 0 && o->valeurs != nullptr) back.push_back(viewPointOf(again, o->valeurs[0].h, o->valeurs[0].v));
  ASSERT_EQ(back.size(), corners.size());
  for (size_t i = 0; i < back.size(); ++i)
    EXPECT_LE((back[i] - corners[i]).manhattanLength(), 2) << "vertex " << i;
}
