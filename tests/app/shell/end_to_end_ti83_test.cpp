// Figures sent to and read from the TI-83 Plus calculator format through the
// File menu, as a user does it.
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/document/kp_document.h"
#include "app/kernel_iface/figure_description.h"
#include "app/panels/figure_description_drawer.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/exchange/ti83_export.h"
#include "kernel/exchange/ti_probe.h"
#include "kernel/macros/macro_records.h"
#include "kernel/measure/measure_text.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/model/units.h"
#include "kernel/render/fonts.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/text/text_services.h"
#include "platform/kp_dialog.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"
#include "platform/mac_roman.h"

namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EndToEndTi83 : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    closeAll();
    FigureTest::TearDown();
  }

  // File > Export... to `path`.
  bool exportTo(const std::string& path) {
    kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
    const bool clicked = clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Export");
    kp_set_file_chooser({});
    spin(20);
    return clicked;
  }

  // A segment's length measured and tabulated, all with the tools; the
  // table, with the text that shows the length.
  static object* tabulatedLength(KPFigureView* view, object** length, object** shown_in) {
    *length = measuredSegment(view);
    *shown_in = *length ? textShowing(view->info(), *length) : nullptr;
    if (!*shown_in) return nullptr;
    pickFromPalette(&classe_table);
    drag(view, QPoint(350, 60), QPoint(550, 220));
    click(view, frameCentre(view, *shown_in));
    pickFromPalette(kPointerTool);
    const std::vector<object*> tables = objectsOf(view->info(), &classe_table);
    return tables.size() == 1 ? tables[0] : nullptr;
  }

  static QMenuBar* barOf(KPDocument* doc) { return doc ? doc->figureWindow()->menuBar() : nullptr; }

  // File > Open of `path` from the current window; the view of the window
  // it opened, laid out, or null.
  static KPFigureView* reopen(const std::string& path) {
    KPDocument::setOpenPanelResponder([path](const QString&) { return QString::fromStdString(path); });
    const bool clicked = clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Open");
    KPDocument::setOpenPanelResponder({});
    spin(50);
    KPDocument* opened = clicked ? KPDocument::currentDocument() : nullptr;
    KPFigureView* view = opened != nullptr ? opened->figureView() : nullptr;
    return view != nullptr && waitForView(view) ? view : nullptr;
  }
};

TEST_F(EndToEndTi83, FileExportWritesACalculatorFileAndLeavesTheDocumentAlone) {
  KPFigureView* view = openSegmentAndCircle();
  ASSERT_NE(view, nullptr);
  KPDocument* doc = KPDocument::currentDocument();
  ASSERT_NE(doc, nullptr);
  const QString title = doc->figureWindow()->windowTitle();
  const bool modified = doc->figureWindow()->isWindowModified();
  const std::string path = dir.filePath(QStringLiteral("my-fig.8xv")).toStdString();
  ASSERT_TRUE(exportTo(path));
  const std::string img = read_bytes(path);
  double version = 0;
  ASSERT_EQ(ti83_check_file(img.data(), static_cast<uint32_t>(img.size()), &version), 1);
  EXPECT_EQ(version, 2.0);
  EXPECT_EQ(img.substr(60, 8), std::string("MYFIG\0\0\0", 8));
  EXPECT_EQ(doc->figureWindow()->windowTitle(), title);
  EXPECT_EQ(doc->figureWindow()->isWindowModified(), modified);
  // Points, segment and circle records beyond the five standard ones.
  int kinds[256] = {};
  for (size_t at = 84; at + 2 + 18 <= img.size(); at += 18) ++kinds[static_cast<uint8_t>(img[at])];
  EXPECT_GE(kinds[1], 3 + 3);
  EXPECT_EQ(kinds[2], 1);
  EXPECT_EQ(kinds[16], 1);
#ifdef KELVO_TI83_CHECKER
  const std::string again = dir.filePath(QStringLiteral("again.8xv")).toStdString();
  FILE* pipe = popen(("'" KELVO_TI83_CHECKER "' '" + path + "' '" + again + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_TRUE(got);
  EXPECT_NE(std::string(line).find("type=APPV name=MYFIG "), std::string::npos) << line;
  EXPECT_EQ(read_bytes(again), img);
#endif
}

TEST_F(EndToEndTi83, FileOpenOfAnExportedFileShowsTheFigureWhereItWas) {
  KPFigureView* view = openSegmentAndCircle();
  ASSERT_NE(view, nullptr);
  const QImage before = shown(view);
  const std::string path = dir.filePath(QStringLiteral("circle.8xv")).toStdString();
  ASSERT_TRUE(exportTo(path));
  messages().clear();
  KPDocument::setOpenPanelResponder([path](const QString&) { return QString::fromStdString(path); });
  const size_t documents = KPDocument::liveDocuments().size();
  const bool clicked = clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Open");
  KPDocument::setOpenPanelResponder({});
  ASSERT_TRUE(clicked);
  spin(50);
  ASSERT_EQ(KPDocument::liveDocuments().size(), documents + 1);
  KPDocument* opened = KPDocument::currentDocument();
  ASSERT_NE(opened, nullptr);
  KPFigureView* again = opened->figureView();
  ASSERT_TRUE(waitForView(again));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_EQ(objectsOf(again->info(), &classe_segment).size(), 1u);
  EXPECT_EQ(objectsOf(again->info(), &classe_cercle).size(), 1u);
  const QImage after = shown(again);
  // The segment's ends and middle, and the circle's leftmost point.
  for (QPoint p : {QPoint(100, 100), QPoint(160, 130), QPoint(220, 160), QPoint(120, 220)}) {
    EXPECT_GT(inkNear(before, p, 3), 0) << p.x() << "," << p.y();
    EXPECT_GT(inkNear(after, p, 3), 0) << p.x() << "," << p.y();
  }
}

// A table of a segment's length, drawn with the tools: the calculator can
// show neither the length of a segment nor a table, and the question names
// the table too, by what it holds (never by its first cell, never with the
// raw reference of the text it tabulates), on lines not indented by tabs.
TEST_F(EndToEndTi83, TheQuestionNamesTheTableLeftOutAsTheFigureShowsIt) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  object *length = nullptr, *shown_in = nullptr;
  object* table = tabulatedLength(view, &length, &shown_in);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->nbparents, 2);
  const std::string first_cell = table->te->text;
  ASSERT_FALSE(first_cell.empty());

  messages().clear();
  const std::string path = dir.filePath(QStringLiteral("table.8xv")).toStdString();
  ASSERT_TRUE(exportTo(path));
  ASSERT_EQ(messages().size(), 1);
  const std::string m = messages()[0].toStdString();
  EXPECT_EQ(m.find('\t'), std::string::npos) << m;
  EXPECT_EQ(m.find("$1$"), std::string::npos) << m;
  EXPECT_EQ(m.find("\n" + first_cell + " => "), std::string::npos) << m;
  // The objects the table is built on as the figure's description names
  // them: the column's text as the sheet shows it.
  EXPECT_NE(m.find("\n" + describe_object(table, nullptr) + ": " + describe_object_name_as_read(shown_in, nullptr).object_text),
            std::string::npos)
      << m;
  EXPECT_EQ(objectsOf(view->info(), &classe_table).size(), 1u) << "the figure keeps its table";
}

// The export's question lists each object it leaves out with the line the
// figure's description gives it: the same kind, the same objects it is
// built on, an unnamed one as "_".
TEST_F(EndToEndTi83, TheQuestionListsEachObjectAsTheDescriptionDoes) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  auto* w = dynamic_cast<KPFigureWindow*>(view->window());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(clickMenuItem(w->menuBar(), QStringLiteral("View"), QStringLiteral("Show Figure Description")));
  object *length = nullptr, *shown_in = nullptr;
  object* table_object = tabulatedLength(view, &length, &shown_in);
  ASSERT_NE(table_object, nullptr);
  NSFigureDescDataSource* source = w->getFigureDescDataSource();
  ASSERT_NE(source, nullptr);
  const auto line = [source](const object* o) {
    const int at = source->lineOfObject(o);
    return at > 0 ? source->index(at - 1, 1).data().toString().toStdString() : std::string();
  };
  // The length of an unnamed segment.
  ASSERT_GT(length->nbparents, 0);
  const std::string measure = line(length).empty() ? line(shown_in) : line(length);
  ASSERT_FALSE(measure.empty());
  EXPECT_NE(measure.find(": _"), std::string::npos) << measure;
  const std::string table = line(table_object);
  ASSERT_FALSE(table.empty());

  messages().clear();
  ASSERT_TRUE(exportTo(dir.filePath(QStringLiteral("desc.8xv")).toStdString()));
  ASSERT_EQ(messages().size(), 1) << messages().join("\n---\n").toStdString();
  const std::string m = messages()[0].toStdString();
  for (const std::string& shown : {measure, table}) {
    const size_t listed = m.find(shown);
    ASSERT_NE(listed, std::string::npos) << m << "\n/ " << shown;
    EXPECT_TRUE(listed > 0 && (m[listed - 1] == '\n' || m.compare(listed - 4, 4, " => ") == 0)) << m;
  }
}

// A compass drawn with its tool goes out as the calculator's compass (a
// construction point carrying the centre along the radius, no record for
// the compass's hidden midpoint and symmetric point) and opens again as a
// compass, drawn where it was.
TEST_F(EndToEndTi83, ACompassOpensAgainAsACompass) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(optional_classes[0]);
  ASSERT_EQ(current_class, optional_classes[0]);
  for (QPoint p : {QPoint(100, 300), QPoint(160, 300), QPoint(300, 200)}) click(view, p);
  pickFromPalette(kPointerTool);
  const std::vector<object*> circles = objectsOf(view->info(), &classe_cercle);
  ASSERT_EQ(circles.size(), 1u);
  ASSERT_NE(circles[0]->macro, nullptr);
  const QImage before = shown(view);

  const std::string path = dir.filePath(QStringLiteral("compass.8xv")).toStdString();
  ASSERT_TRUE(exportTo(path));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  const std::string img = read_bytes(path);
  int construction = 0, hidden_steps = 0;
  for (size_t at = 84; at + 18 + 2 <= img.size(); at += 18) {
    const auto kind = static_cast<uint8_t>(img[at]), sub = static_cast<uint8_t>(img[at + 1]);
    construction += kind == 1 && sub == 1 && static_cast<uint8_t>(img[at + 17]) == 21;
    hidden_steps += kind == 1 && (sub == 13 || sub == 14);
  }
  EXPECT_EQ(construction, 1);
  EXPECT_EQ(hidden_steps, 0);

  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  const std::vector<object*> read = objectsOf(again->info(), &classe_cercle);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_NE(read[0]->macro, nullptr);
  EXPECT_EQ(read[0]->macro->im_class, optional_classes[0]);
  const QImage after = shown(again);
  // The circle about (300, 200) of radius 60: its leftmost and lowest points.
  for (QPoint p : {QPoint(240, 200), QPoint(300, 260)}) {
    EXPECT_GT(inkNear(before, p, 3), 0) << p.x() << "," << p.y();
    EXPECT_GT(inkNear(after, p, 3), 0) << p.x() << "," << p.y();
  }
}

// A point hidden on a line drawn through one point needs no record: the
// calculator file has none on the line, and nothing more comes back.
TEST_F(EndToEndTi83, AHiddenPointOnALineThroughOnePointGetsNoRecord) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_droite);
  click(view, QPoint(100, 300));
  click(view, QPoint(300, 200));
  const std::vector<object*> lines = objectsOf(view->info(), &classe_droite);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0]->nbparents, 1) << "a line through one point and a direction";
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 250));
  const std::vector<object*> on_line = objectsOf(view->info(), &classe_ptsur);
  ASSERT_EQ(on_line.size(), 1u);
  pickFromPalette(find_tool_id_by_name(toolbar_row_at(ROW_HIDE_SHOW)->name));
  click(view, QPoint(200, 250));
  pickFromPalette(kPointerTool);
  ASSERT_EQ(on_line[0]->settings.visible, 0);

  const std::string path = dir.filePath(QStringLiteral("hidden.8xv")).toStdString();
  ASSERT_TRUE(exportTo(path));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  const std::string img = read_bytes(path);
  int on_line_records = 0, lines_written = 0;
  for (size_t at = 84; at + 18 + 2 <= img.size(); at += 18) {
    on_line_records += img[at] == 1 && img[at + 1] == 5;
    lines_written += img[at] == 4 && img[at + 1] == 0;
  }
  EXPECT_EQ(on_line_records, 0);
  EXPECT_EQ(lines_written, 1);
}

// A comment typed with the text tool goes out as pieces of at most eight
// characters, each of which opens again as a text of its own in the
// calculator's one format: the export says it comes back as separate texts,
// naming them, before writing, and writes the file only on Yes. A text
// that comes back alike asks nothing.
TEST_F(EndToEndTi83, TheExportNamesACommentThatComesBackInPieces) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_text);
  drag(view, QPoint(120, 100), QPoint(320, 150));
  QTest::keyClicks(view->textEditor(), "Bold note");
  pickFromPalette(kPointerTool);
  spin(20);
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_STREQ(texts[0]->te->text, "Bold note");

  const std::string path = dir.filePath(QStringLiteral("note.8xv")).toStdString();
  QStringList asked;
  int answer = 1;  // No
  KPDialog::setMessageBoxResponder([&asked, &answer](const KPMessageBoxRequest& request) {
    asked << QString::fromStdString(request.message);
    return answer;
  });
  ASSERT_TRUE(exportTo(path));
  ASSERT_EQ(asked.size(), 1);
  // The question of the objects that come back changed, naming the comment
  // by its text, then the texts it comes back as; nothing is left out.
  const QString first_line = asked[0].section('\n', 0, 0);
  EXPECT_EQ(first_line.trimmed(), kp_qstring(kernel_string(308)).section('\n', 0, 0).trimmed()) << asked[0].toStdString();
  EXPECT_TRUE(asked[0].contains(QStringLiteral("\nBold note => Text, comes back as 2 separate texts: \"Bold not\", \"e\"")))
      << asked[0].toStdString();
  EXPECT_FALSE(asked[0].contains(kp_qstring(kernel_string(934)))) << asked[0].toStdString();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "written after No";

  // Yes writes the file: two text records, "Bold not" and "e".
  asked.clear();
  answer = 0;
  ASSERT_TRUE(exportTo(path));
  EXPECT_EQ(asked.size(), 1);
  const std::string img = read_bytes(path);
  std::vector<std::string> pieces;
  for (size_t at = 84; at + 18 + 2 <= img.size(); at += 18)
    if (static_cast<uint8_t>(img[at]) == 32 && img[at + 1] == 1) pieces.emplace_back(img.c_str() + at + 9);
  EXPECT_EQ(pieces, (std::vector<std::string>{"Bold not", "e"}));
  EXPECT_EQ(objectsOf(view->info(), &classe_text).size(), 1u) << "the figure keeps its comment";

  // Opened again: each piece is a text, in the format the reader gives.
  KPDialog::setMessageBoxResponder([&asked](const KPMessageBoxRequest& request) {
    asked << QString::fromStdString(request.message);
    return 0;
  });
  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  const std::vector<object*> read = objectsOf(again->info(), &classe_text);
  ASSERT_EQ(read.size(), 2u);
  // Such a text, sent out again, comes back as it is: no question.
  EXPECT_TRUE(ti83_text_comes_back_alike(read[0])) << read[0]->te->text;
  EXPECT_TRUE(ti83_text_comes_back_alike(read[1])) << read[1]->te->text;
  asked.clear();
  ASSERT_TRUE(exportTo(dir.filePath(QStringLiteral("pieces.8xv")).toStdString()));
  EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pieces.8xv"))));
}

// A comment too long for the calculator's screen and a distance in
// millimetres: the question names them apart, under what loses part of its
// text, each with what it comes back as (the pieces that fit, the distance
// in centimetres); opened again, the file gives back just that.
TEST_F(EndToEndTi83, TheExportNamesWhatTheFileCutsAndWhatItComesBackAs) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_point);
  click(view, QPoint(100, 300));
  click(view, QPoint(320, 300));
  pickFromPalette(&classe_length);
  click(view, QPoint(100, 300));
  click(view, QPoint(320, 300));
  pickFromPalette(&classe_text);
  drag(view, QPoint(420, 100), QPoint(740, 150));
  typeText(view->textEditor(), QString::fromUtf8("R\u00e9flexion et rotation de 60\u00b0"));
  pickFromPalette(kPointerTool);
  spin(20);
  const std::vector<object*> lengths = objectsOf(view->info(), &classe_length);
  ASSERT_EQ(lengths.size(), 1u);
  update_measure_text(lengths[0], 0x20);  // millimetres
  const double distance = lengths[0]->valeurs[0].info.rayon / pixels_per_unit;
  char centimetres[32];
  std::snprintf(centimetres, sizeof centimetres, "%.2f cm", distance);

  const std::string path = dir.filePath(QStringLiteral("cut.8xv")).toStdString();
  QStringList asked;
  KPDialog::setMessageBoxResponder([&asked](const KPMessageBoxRequest& request) {
    asked << QString::fromStdString(request.message);
    return 0;  // Yes
  });
  ASSERT_TRUE(exportTo(path));
  ASSERT_EQ(asked.size(), 1);
  const std::string m = asked[0].toStdString();
  const std::string loses = mac_roman_to_utf8(kernel_string(309));
  const size_t apart = m.find(loses);
  ASSERT_NE(apart, std::string::npos) << m;
  EXPECT_NE(m.find("\nR\u00e9flexion et rotation de 60\u00b0 => Text, comes back as 3 separate texts: \"R\u00e9flexio\", "
                   "\"n et rot\", \"ation de\""),
            std::string::npos)
      << m;
  EXPECT_NE(m.find(std::string("comes back as ") + centimetres), std::string::npos) << m;
  EXPECT_GT(m.find(std::string("comes back as ") + centimetres), apart) << m;
  EXPECT_EQ(m.find(mac_roman_to_utf8(kernel_string(934))), std::string::npos) << "nothing only loses its looks\n" << m;

  KPFigureView* again = reopen(path);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, view);
  std::vector<std::string> pieces, values;
  for (object* o : objectsOf(again->info(), &classe_text))
    if (o->inserted == nullptr) pieces.push_back(mac_roman_to_utf8(o->te->text));
  EXPECT_EQ(pieces, (std::vector<std::string>{"R\u00e9flexio", "n et rot", "ation de"}));
  const std::vector<object*> read = objectsOf(again->info(), &classe_length);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(unit_text_to_utf8(read[0]->te->text), centimetres);
}

// Which texts come back alike: one line of at most eight characters the
// calculator has, in the reader's format.
TEST_F(EndToEndTi83, OnlyAShortOneLineTextInTheReadersFormatComesBackAlike) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  object* text = makeTextLike(view->info(), &classe_text, "x");
  ASSERT_NE(text, nullptr);
  car_info reader_format = text->te->format;
  reader_format.font_id = font_id_by_name("Arial");
  reader_format.size = static_cast<int32_t>(4 * pixels_per_unit / 10);
  reader_format.style = 1;
  reader_format.color = 0;
  struct Case {
    const char* text;
    bool alike;
  } cases[] = {
      {"Note", true},       {"Bold not", true},   {"Bold not   ", true}, {"Bold note", false},
      {"One\rTwo", false}, {"One\r", true},      {"caf\x8E", true},  {"\xAFne", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(set_text_record_text(text->te, c.text));
    text->te->format = reader_format;
    EXPECT_EQ(ti83_text_comes_back_alike(text), c.alike);
  }
  ASSERT_TRUE(set_text_record_text(text->te, "Note"));
  for (int change = 0; change < 4; ++change) {
    SCOPED_TRACE(change);
    text->te->format = reader_format;
    if (change == 0) text->te->format.style = 0;
    if (change == 1) text->te->format.size += 2;
    if (change == 2) text->te->format.color = 0xFF;
    if (change == 3) {
      // A face of its own: the default face and the font drawing it are one.
      text->te->format.font_id = font_id_by_name_or_create("DejaVu Serif", 12);
      ASSERT_FALSE(font_same_face(text->te->format.font_id, reader_format.font_id));
    }
    EXPECT_FALSE(ti83_text_comes_back_alike(text));
  }
}

TEST_F(EndToEndTi83, ADamagedFileShowsOneMessageAndChangesNoFigure) {
  KPFigureView* view = openSegmentAndCircle();
  ASSERT_NE(view, nullptr);
  const uint32_t objects = view->info()->nbobj;
  const std::string path = dir.filePath(QStringLiteral("bad.8xv")).toStdString();
  ASSERT_TRUE(exportTo(path));
  std::string img = read_bytes(path);
  img.resize(img.size() - 5);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << img;
  }
  messages().clear();
  const size_t documents = KPDocument::liveDocuments().size();
  KPDocument::setOpenPanelResponder([path](const QString&) { return QString::fromStdString(path); });
  const bool clicked = clickMenuItem(barOf(KPDocument::currentDocument()), "File", "Open");
  KPDocument::setOpenPanelResponder({});
  ASSERT_TRUE(clicked);
  spin(50);
  EXPECT_EQ(messages().size(), 1);
  EXPECT_EQ(KPDocument::liveDocuments().size(), documents);
  EXPECT_EQ(view->info()->nbobj, objects);
}

}  // namespace
