// End to end: characters beyond ASCII typed onto a new point's label go
// into its 8-bit text as their Mac Roman bytes, and stay those characters
// through save and reopen. A character Mac Roman lacks is '?' in the 8-bit
// text, never another character, and the label's rich text keeps it, as
// the Label tool's editor does; one beyond the first 256 never acts as a
// control key (U+010D shares its low byte with Return, U+0108 with
// Backspace).
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <string>

#include "app/document/kp_document.h"
#include "app/panels/figure_description_drawer.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/text/text_record.h"
#include "platform/ns_kelvo_text_view.h"

namespace {

class EndToEndLabelTyping : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }
  static QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The text a label shows, as the view lays it out.
  static QString shownText(const object* o) {
    const QTextDocument* doc = o && o->te ? kp_text_document(o->te->display_string) : nullptr;
    return doc ? doc->toPlainText() : QString();
  }
  static std::string labelOf(const object* o) { return o && o->te && o->te->text ? o->te->text : std::string(); }
  // View > Show Figure Description: the object text of o's line.
  static QString describedAs(KPFigureView* view, const object* o) {
    auto* window = dynamic_cast<KPFigureWindow*>(view->window());
    if (!window) return {};
    NSFigureDescDataSource* source = window->getFigureDescDataSource();
    if (!source || source->rowCount() == 0) {
      EXPECT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("View"), QStringLiteral("Show Figure Description")));
      spin(20);
      source = window->getFigureDescDataSource();
    }
    const int line = source ? source->lineOfObject(o) : 0;
    return line > 0 ? source->index(line - 1, 0).data().toString() : QString();
  }
};

TEST_F(EndToEndLabelTyping, AccentedAndGreekLettersTypedOnAPointSurviveSaveAndReopen) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  // Typed right after making each point, as the Point tool allows.
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 300));
  typeText(QApplication::focusWidget(), QStringLiteral("\u00e9\u03b11"));
  click(view, QPoint(400, 200));
  typeText(QApplication::focusWidget(), QStringLiteral("\u010dB\u0108"));
  pickFromPalette(kPointerTool);
  spin(20);
  // A new figure has its own point already (the origin): ours come last.
  std::vector<object*> points = objectsOf(view->info(), &classe_point);
  ASSERT_GE(points.size(), 2u);
  points.erase(points.begin(), points.end() - 2);
  // é is Mac Roman 0x8E; α has no Mac Roman byte: '?', the rich text
  // keeping the letter. The second point's characters beyond Latin-1 are
  // neither Return nor Backspace.
  EXPECT_EQ(labelOf(points[0]), "\x8e?1");
  EXPECT_EQ(labelOf(points[1]), "?B?");
  EXPECT_EQ(shownText(points[0]), QStringLiteral("\u00e9\u03b11"));
  EXPECT_EQ(shownText(points[1]), QStringLiteral("\u010dB\u0108"));

  const QString path = dir.filePath(QStringLiteral("labels.fig"));
  saveAsWithTheMenu(path);
  const QByteArray saved = bytesOf(path);
  ASSERT_FALSE(saved.isEmpty());
  // The file writes its 8-bit text in the Windows code page: é is 0xE9.
  EXPECT_TRUE(saved.contains("\"\xe9?1\"")) << saved.constData();

  closeAll();
  KPDocument* reopened = KPDocument::openDocument(path);
  KPFigureView* again = reopened ? reopened->figureView() : nullptr;
  ASSERT_TRUE(again && waitForView(again));
  std::vector<object*> read = objectsOf(again->info(), &classe_point);
  ASSERT_GE(read.size(), 2u);
  read.erase(read.begin(), read.end() - 2);
  EXPECT_EQ(labelOf(read[0]), "\x8e?1");
  EXPECT_EQ(labelOf(read[1]), "?B?");
  EXPECT_EQ(shownText(read[0]), QStringLiteral("\u00e9\u03b11"));
  EXPECT_EQ(shownText(read[1]), QStringLiteral("\u010dB\u0108"));
}

// In a second window (File > New): a label renamed on the sheet keeps its
// rich text in step with what is typed and erased. Erasing the Greek
// letter leaves a plain label again; one typed after it is kept.
TEST_F(EndToEndLabelTyping, ErasingAndTypingOnALabelWithALetterBeyond8BitKeepItsRichTextInStep) {
  ASSERT_NE(openView(), nullptr);
  ASSERT_TRUE(clickMenuItem(KPDocument::currentDocument()->figureWindow()->menuBar(), QStringLiteral("File"),
                            QStringLiteral("New")));
  spin(20);
  KPFigureView* view = KPDocument::currentDocument()->figureView();
  ASSERT_TRUE(view && waitForView(view));
  pickFromPalette(&classe_point);
  click(view, QPoint(250, 250));
  QWidget* sheet = QApplication::focusWidget();
  typeText(sheet, QStringLiteral("P\u03b2"));
  object* point = objectsOf(view->info(), &classe_point).back();
  ASSERT_NE(point->te, nullptr);
  EXPECT_NE(point->te->rtf_data, nullptr);
  QTest::keyClick(sheet, Qt::Key_Backspace);
  spin(10);
  EXPECT_EQ(labelOf(point), "P");
  EXPECT_EQ(point->te->rtf_data, nullptr) << "a plain label keeps no rich text";
  EXPECT_EQ(shownText(point), QStringLiteral("P"));
  typeText(sheet, QStringLiteral("\u03b3'"));
  pickFromPalette(kPointerTool);
  spin(20);
  EXPECT_EQ(labelOf(point), "P?'");
  EXPECT_EQ(shownText(point), QStringLiteral("P\u03b3'"));

  const QString path = dir.filePath(QStringLiteral("second.fig"));
  saveAsWithTheMenu(path);
  closeAll();
  KPDocument* reopened = KPDocument::openDocument(path);
  KPFigureView* again = reopened ? reopened->figureView() : nullptr;
  ASSERT_TRUE(again && waitForView(again));
  const object* read = objectsOf(again->info(), &classe_point).back();
  EXPECT_EQ(labelOf(read), "P?'");
  EXPECT_EQ(shownText(read), QStringLiteral("P\u03b3'"));
}

// The signs less or greater than or equal have Mac Roman bytes but none in
// the Windows code page the figure file writes its 8-bit text in, which
// gives '_' for them: a label typed on the sheet, one typed with the Label
// tool and a comment keep them in their rich text, which the file writes
// whole, and read with them after save and reopen, on the sheet and in the
// description. The 8-bit text is written as before.
TEST_F(EndToEndLabelTyping, SignsLessOrGreaterOrEqualSurviveSaveAndReopen) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const QString comment_text = QStringLiteral("x \u2265 0");
  const QString label_text = QStringLiteral("a\u2264b");
  const QString tool_label_text = QStringLiteral("c\u2265d");
  pickFromPalette(&classe_text);
  click(view, QPoint(350, 80));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  typeText(editor, comment_text);
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 300));
  typeText(QApplication::focusWidget(), label_text);
  click(view, QPoint(450, 250));
  pickFromPalette(&classe_label);
  click(view, QPoint(450, 250));
  typeText(QApplication::focusWidget(), tool_label_text);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  pickFromPalette(kPointerTool);
  spin(20);
  std::vector<object*> points = objectsOf(view->info(), &classe_point);
  ASSERT_GE(points.size(), 2u);
  points.erase(points.begin(), points.end() - 2);
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(labelOf(points[0]), "a\xb2" "b");
  EXPECT_EQ(labelOf(points[1]), "c\xb3" "d");
  EXPECT_EQ(labelOf(texts[0]), "x \xb3 0");
  EXPECT_EQ(shownText(points[0]), label_text);
  EXPECT_EQ(shownText(points[1]), tool_label_text);

  const QString path = dir.filePath(QStringLiteral("signs.fig"));
  saveAsWithTheMenu(path);
  const QByteArray saved = bytesOf(path);
  ASSERT_FALSE(saved.isEmpty());
  // The 8-bit texts as the code page has them, the rich texts with the signs.
  EXPECT_TRUE(saved.contains("\"a_b\"")) << saved.constData();
  EXPECT_TRUE(saved.contains("\"c_d\"")) << saved.constData();
  EXPECT_TRUE(saved.contains("\"x _ 0\"")) << saved.constData();
  EXPECT_TRUE(saved.contains("a\\u8804")) << saved.constData();
  EXPECT_TRUE(saved.contains("c\\u8805")) << saved.constData();
  EXPECT_TRUE(saved.contains("x \\u8805")) << saved.constData();

  closeAll();
  KPDocument* reopened = KPDocument::openDocument(path);
  KPFigureView* again = reopened ? reopened->figureView() : nullptr;
  ASSERT_TRUE(again && waitForView(again));
  std::vector<object*> read = objectsOf(again->info(), &classe_point);
  ASSERT_GE(read.size(), 2u);
  read.erase(read.begin(), read.end() - 2);
  const std::vector<object*> read_texts = objectsOf(again->info(), &classe_text);
  ASSERT_EQ(read_texts.size(), 1u);
  EXPECT_EQ(shownText(read[0]), label_text);
  EXPECT_EQ(shownText(read[1]), tool_label_text);
  EXPECT_EQ(shownText(read_texts[0]), comment_text);
  EXPECT_EQ(describedAs(again, read[0]), label_text);
  EXPECT_EQ(describedAs(again, read[1]), tool_label_text);
  EXPECT_EQ(describedAs(again, read_texts[0]), comment_text);
}

// A name typed with the pointer on the point it selected, ended with
// Return: the next press, wherever it falls, ends the name's edit and does
// what it does on any figure (before, the edit stayed open, every drag and
// rubber band was refused and the next Backspace went to the name).
TEST_F(EndToEndLabelTyping, ThePointerWorksAsUsualOnceANameIsTyped) {
  const QPoint a(200, 300), b(400, 300);
  const struct {
    const char* what;
    std::function<void(KPFigureView*)> act;
    bool moves_a, moves_b, selects_b;
  } cases[] = {
      {"a click on the empty sheet, then the other point dragged",
       [b](KPFigureView* view) {
         click(view, QPoint(300, 450));
         drag(view, b, b + QPoint(50, 50));
       },
       false, true, false},
      {"the other point dragged at once", [b](KPFigureView* view) { drag(view, b, b + QPoint(50, 50)); }, false, true,
       false},
      {"the named point dragged", [a](KPFigureView* view) { drag(view, a, a + QPoint(-50, 50)); }, true, false, false},
      {"a rectangle drawn over the other point",
       [b](KPFigureView* view) { drag(view, b + QPoint(-40, -40), b + QPoint(40, 40)); }, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    pickFromPalette(&classe_point);
    click(view, a);
    click(view, b);
    pickFromPalette(kPointerTool);
    const std::vector<object*> points = objectsOf(view->info(), &classe_point);
    ASSERT_GE(points.size(), 2u);
    object* named = points[points.size() - 2];
    object* other = points.back();
    click(view, a);
    typeKeys("Q");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    spin(20);
    ASSERT_EQ(labelOf(named), "Q");
    const valeur named_at = named->valeurs[0], other_at = other->valeurs[0];
    c.act(view);
    EXPECT_EQ(named->valeurs[0].h != named_at.h, c.moves_a);
    EXPECT_EQ(other->valeurs[0].h != other_at.h, c.moves_b);
    kelvo_win_info* fig = view->info();
    const bool b_selected = objlist_count(fig->selection) == 1 && fig->selection->items[0] == other;
    EXPECT_EQ(b_selected, c.selects_b);
    // With nothing selected, Backspace erases no letter of the name.
    click(view, QPoint(300, 450));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    spin(20);
    EXPECT_EQ(labelOf(named), "Q");
    closeAll();
  }
}

}  // namespace
