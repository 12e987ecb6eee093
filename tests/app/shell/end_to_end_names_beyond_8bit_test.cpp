// End to end: a point's label and a comment typed with characters the
// 8-bit texts have no byte for (their rich text keeps them) read with those
// characters wherever the program names them: the figure's description, the step of Edit > Replay
// Construction and the question of a TI-89 export. The exported file still
// holds 8-bit text.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/document/kp_document.h"
#include "app/panels/figure_description_drawer.h"
#include "app/panels/replay_panel.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/model/memory.h"
#include "kernel/text/rtf_writer.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/window/replay.h"
#include "platform/kp_files.h"
#include "platform/ns_kelvo_text_view.h"

namespace {

class EndToEndNamesBeyond8Bit : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    closeAll();
    FigureTest::TearDown();
  }
  static KPFigureWindow* windowOf(KPFigureView* view) { return dynamic_cast<KPFigureWindow*>(view->window()); }
  // The description's menu (a right click on its list) > Copy Description:
  // the text put on the clipboard.
  static QString copiedDescription(NSFigureDescDataSource* source) {
    NSFigureTableView* table = source->getFigureDescDataView();
    if (!table) return {};
    QApplication::clipboard()->clear();
    // Looked for every 20 ms while the click opens the menu.
    auto chosen = std::make_shared<bool>(false);
    static std::function<void(std::shared_ptr<bool>, int)> choose;
    choose = [](std::shared_ptr<bool> done, int tries) {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) {
        if (tries > 0) QTimer::singleShot(20, scope(), [done, tries] { choose(done, tries - 1); });
        return;
      }
      for (QAction* a : open->actions()) {
        int id = 0;
        if (!kp_item_id(a, &id) || id != 50012) continue;
        open->setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(open, &enter);
        *done = true;
        return;
      }
      open->close();
    };
    QTimer::singleShot(30, scope(), [chosen] { choose(chosen, 1000); });
    QTest::mouseClick(table->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    spin(10);
    EXPECT_TRUE(*chosen) << "no Copy Description in the description's menu";
    return QApplication::clipboard()->text();
  }
  // Edit > Replay Construction, stepped to the last step: that step's text.
  static QString lastReplayStep(KPFigureView* view) {
    QString text;
    EXPECT_TRUE(replayFromMenu(menuBarOf(view), [&](NSReplayConstrController* panel) {
      QTest::mouseClick(panel->button(kReplayLast), Qt::LeftButton);
      spin(10);
      if (auto* label = child_with_id<QLabel>(panel, kReplayStepText)) text = label->text();
      QTest::mouseClick(panel->button(IDCANCEL), Qt::LeftButton);
    }));
    return text;
  }
};

TEST_F(EndToEndNamesBeyond8Bit, ALabelAndACommentReadAsTypedInTheDescriptionTheReplayAndTheExportQuestion) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const QString comment_text = QStringLiteral("\u2220ABC \u2192 \u00e9t\u00e9");
  const QString label_text = QStringLiteral("\u03b1\u03b11");
  pickFromPalette(&classe_text);
  click(view, QPoint(350, 80));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  typeText(editor, comment_text);
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 300));
  QTest::keyClicks(QApplication::focusWidget(), "a1");
  pickFromPalette(kPointerTool);
  spin(20);
  object* point = objectsOf(view->info(), &classe_point).back();
  ASSERT_TRUE(point->te && point->te->text);
  // The label as a figure file gives it back: its 8-bit bytes, and the rich
  // text that keeps the Greek letters.
  rtf_run run;
  run.text = label_text.toStdU16String();
  const std::string rtf = runs_to_rtf({run});
  ASSERT_TRUE(set_text_record_text(point->te, "??1"));
  point->te->length = 3;
  point->te->rtf_data = alloc_block<char>(static_cast<uint32_t>(rtf.size() + 1));
  ASSERT_NE(point->te->rtf_data, nullptr);
  std::memcpy(point->te->rtf_data, rtf.c_str(), rtf.size() + 1);
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  object* comment = texts[0];
  // The 8-bit texts hold '?' for what Mac Roman lacks.
  ASSERT_STREQ(comment->te->text, "?ABC ? \x8et\x8e");

  // View > Show Figure Description.
  KPFigureWindow* window = windowOf(view);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("View"), QStringLiteral("Show Figure Description")));
  spin(20);
  NSFigureDescDataSource* source = window->getFigureDescDataSource();
  ASSERT_NE(source, nullptr);
  const int point_line = source->lineOfObject(point);
  const int comment_line = source->lineOfObject(comment);
  ASSERT_GT(point_line, 0);
  ASSERT_GT(comment_line, 0);
  EXPECT_EQ(source->index(point_line - 1, 0).data().toString(), label_text);
  EXPECT_EQ(source->index(comment_line - 1, 0).data().toString(), comment_text);

  // Edit > Replay Construction: the point is the last step.
  const QString step = lastReplayStep(view);
  EXPECT_TRUE(step.startsWith(label_text + QLatin1Char(':'))) << step.toStdString();

  // File > Export as a TI-89 figure: the question names both as they read.
  messages().clear();
  const std::string path = dir.filePath(QStringLiteral("names.89a")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("File"), QStringLiteral("Export")));
  kp_set_file_chooser({});
  spin(20);
  ASSERT_EQ(messages().size(), 1);
  const QString question = messages()[0];
  EXPECT_TRUE(question.contains(QLatin1Char('\n') + label_text + QStringLiteral(" => Point"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QLatin1Char('\n') + comment_text + QStringLiteral(" => Text"))) << question.toStdString();
  // The file holds the 8-bit text, as before.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes.find("\xce\xb1"), std::string::npos);
}

// The signs less-or-equal and greater-or-equal have bytes of their own in
// the 8-bit texts, the bytes the program's unit texts use for the raised 2
// and 3: a label typed on the sheet and a comment, the user's texts, read
// with the signs typed in the description, the Replay step and the export
// question as on the sheet, while a measure's unit keeps its raised 2. In a
// second window (File > New).
TEST_F(EndToEndNamesBeyond8Bit, SignsLessOrGreaterOrEqualReadAsOnTheSheetEverywhere) {
  ASSERT_NE(openView(), nullptr);
  ASSERT_TRUE(clickMenuItem(KPDocument::currentDocument()->figureWindow()->menuBar(), QStringLiteral("File"),
                            QStringLiteral("New")));
  spin(20);
  KPFigureView* view = KPDocument::currentDocument()->figureView();
  ASSERT_TRUE(view && waitForView(view));
  const QString comment_text = QStringLiteral("x \u2265 0");
  const QString label_text = QStringLiteral("a\u2264b");
  pickFromPalette(&classe_text);
  click(view, QPoint(350, 80));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  typeText(editor, comment_text);
  // A triangle's area, in square centimetres.
  pickFromPalette(&classe_triangle);
  click(view, QPoint(400, 400));
  click(view, QPoint(550, 400));
  click(view, QPoint(400, 300));
  pickFromPalette(&classe_aire);
  click(view, QPoint(475, 400));
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 300));
  typeText(QApplication::focusWidget(), label_text);
  pickFromPalette(kPointerTool);
  spin(20);
  object* point = objectsOf(view->info(), &classe_point).back();
  ASSERT_TRUE(point->te && point->te->text);
  EXPECT_STREQ(point->te->text, "a\xb2" "b");
  // The comment is the first text; the area's own comes after it.
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 2u);
  object* comment = texts[0];
  EXPECT_STREQ(comment->te->text, "x \xb3 0");
  // On the sheet.
  const QTextDocument* shown = kp_text_document(point->te->display_string);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->toPlainText(), label_text);

  KPFigureWindow* window = windowOf(view);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("View"), QStringLiteral("Show Figure Description")));
  spin(20);
  NSFigureDescDataSource* source = window->getFigureDescDataSource();
  ASSERT_NE(source, nullptr);
  const int point_line = source->lineOfObject(point);
  const int comment_line = source->lineOfObject(comment);
  ASSERT_GT(point_line, 0);
  ASSERT_GT(comment_line, 0);
  EXPECT_EQ(source->index(point_line - 1, 0).data().toString(), label_text);
  EXPECT_EQ(source->index(comment_line - 1, 0).data().toString(), comment_text);
  QStringList lines;
  for (int row = 0; row < source->rowCount(); ++row)
    lines << source->index(row, 0).data().toString() + QLatin1Char('\t') + source->index(row, 1).data().toString();
  const QString description = lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(description.contains(QStringLiteral("cm\u00b2"))) << description.toStdString();
  EXPECT_FALSE(description.contains(QStringLiteral("cm\u2264"))) << description.toStdString();
  // Copied, the description reads as the list shows it.
  const QString copied = copiedDescription(source);
  EXPECT_TRUE(copied.contains(QStringLiteral("cm\u00b2"))) << copied.toStdString();
  EXPECT_FALSE(copied.contains(QStringLiteral("cm\u2264"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(label_text + QLatin1Char('\t'))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(comment_text + QLatin1Char('\t'))) << copied.toStdString();

  const QString step = lastReplayStep(view);
  EXPECT_TRUE(step.startsWith(label_text + QLatin1Char(':'))) << step.toStdString();

  messages().clear();
  const std::string path = dir.filePath(QStringLiteral("signs.89a")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("File"), QStringLiteral("Export")));
  kp_set_file_chooser({});
  spin(20);
  ASSERT_EQ(messages().size(), 1);
  const QString question = messages()[0];
  EXPECT_TRUE(question.contains(QLatin1Char('\n') + label_text + QStringLiteral(" => Point"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QLatin1Char('\n') + comment_text + QStringLiteral(" => Text"))) << question.toStdString();
}

// Points labelled with the signs on the sheet, saved and reopened, become
// the ends of a new segment: the segment's line in the description, its
// Replay step and the export question's lines of the points name them as
// typed.
TEST_F(EndToEndNamesBeyond8Bit, SignsLessOrGreaterOrEqualNameAParentAfterReopen) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const QString first = QStringLiteral("x\u2264y"), second = QStringLiteral("PQ\u2265R");
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 300));
  typeText(QApplication::focusWidget(), first);
  click(view, QPoint(400, 250));
  typeText(QApplication::focusWidget(), second);
  pickFromPalette(kPointerTool);
  spin(20);
  const QString path = dir.filePath(QStringLiteral("parents.fig"));
  saveAsWithTheMenu(path);
  closeAll();
  KPDocument* reopened = KPDocument::openDocument(path);
  KPFigureView* again = reopened ? reopened->figureView() : nullptr;
  ASSERT_TRUE(again && waitForView(again));
  std::vector<object*> points = objectsOf(again->info(), &classe_point);
  ASSERT_GE(points.size(), 2u);
  points.erase(points.begin(), points.end() - 2);
  object* joined = segment(again, QPoint(200, 300), QPoint(400, 250));
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->nbparents, 2);
  pickFromPalette(kPointerTool);
  spin(20);
  const QString parents = first + QStringLiteral(", ") + second;

  KPFigureWindow* window = windowOf(again);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("View"), QStringLiteral("Show Figure Description")));
  spin(20);
  NSFigureDescDataSource* source = window->getFigureDescDataSource();
  ASSERT_NE(source, nullptr);
  const int segment_line = source->lineOfObject(joined);
  ASSERT_GT(segment_line, 0);
  const QString described = source->index(segment_line - 1, 1).data().toString();
  EXPECT_TRUE(described.endsWith(QStringLiteral(": ") + parents)) << described.toStdString();
  for (size_t k = 0; k < 2; ++k) {
    const int line = source->lineOfObject(points[k]);
    ASSERT_GT(line, 0);
    EXPECT_EQ(source->index(line - 1, 0).data().toString(), k == 0 ? first : second);
  }

  const QString step = lastReplayStep(again);
  EXPECT_TRUE(step.contains(parents)) << step.toStdString();

  messages().clear();
  const std::string exported = dir.filePath(QStringLiteral("parents.89a")).toStdString();
  kp_set_file_chooser([exported](const KPFileDialogRequest&) -> std::optional<std::string> { return exported; });
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("File"), QStringLiteral("Export")));
  kp_set_file_chooser({});
  spin(20);
  ASSERT_EQ(messages().size(), 1);
  const QString question = messages()[0];
  for (const QString& name : {first, second})
    EXPECT_TRUE(question.contains(QLatin1Char('\n') + name + QStringLiteral(" => Point"))) << question.toStdString();
}

}  // namespace
