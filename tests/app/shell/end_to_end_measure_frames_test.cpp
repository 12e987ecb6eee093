// End to end: a measure's text fits its value when its decimals change. The
// texts the measuring tools make (a length, a slope, an area, an angle,
// coordinates) keep their frames fitted to the values they show, in a new
// figure and in one saved and opened again, whether the decimals change
// through the preferences applied to the selection or with '+' on the
// selected measure: "1.5000" never wraps into "1." and "5000" inside the
// frame "1.50" had.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/text/text_record.h"
#include "platform/kp_font_qt.h"
#include "platform/kp_qt_bridge.h"
#include "platform/ns_kelvo_text_view.h"

namespace {

class EndToEndMeasureFrames : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }

  // A segment whose slope is 1.5, its length and slope; a triangle, its
  // area and one of its angles; the coordinates of one of its vertices.
  KPFigureView* measuredFigure() {
    KPFigureView* view = openView();
    if (!view) return nullptr;
    pickFromPalette(&classe_segment);
    click(view, QPoint(100, 250));
    click(view, QPoint(200, 100));
    pickFromPalette(&classe_length);
    click(view, QPoint(120, 220));
    pickFromPalette(&classe_pente);
    click(view, QPoint(180, 130));
    pickFromPalette(&classe_triangle);
    click(view, QPoint(350, 400));
    click(view, QPoint(600, 400));
    click(view, QPoint(350, 200));
    pickFromPalette(&classe_aire);
    click(view, QPoint(475, 400));
    pickFromPalette(&classe_angleMes);
    click(view, QPoint(350, 200));
    click(view, QPoint(350, 400));
    click(view, QPoint(600, 400));
    pickFromPalette(&classe_equation);
    click(view, QPoint(600, 400));
    pickFromPalette(kPointerTool);
    return view;
  }

  // Each text the measuring tools made, by what it shows.
  struct Shown {
    const char* what;
    object* measure;  // the value whose decimals change
    object* text;
  };
  static std::vector<Shown> texts(KPFigureView* view) {
    std::vector<Shown> all;
    kelvo_win_info* fig = view->info();
    const std::pair<const char*, construct_class*> kinds[] = {{"length", &classe_length},
                                                               {"slope", &classe_pente},
                                                               {"area", &classe_aire},
                                                               {"angle", &classe_angleMes},
                                                               {"coordinates", &classe_equation}};
    for (const auto& [what, cls] : kinds) {
      object* m = last(view, cls);
      object* t = m ? textShowing(fig, m) : nullptr;
      EXPECT_NE(t, nullptr) << what;
      if (t) all.push_back({what, m, t});
    }
    return all;
  }

  // The lines of the text as shown, laid out as the figure lays its texts
  // out (72 dots per inch) at its frame's width.
  static int linesInFrame(const object* text) {
    const QTextDocument* shown = kp_text_document(text->te->display_string);
    if (!shown) return 0;
    static QImage device(1, 1, QImage::Format_ARGB32);
    kp_set_device_dpi(device);
    std::unique_ptr<QTextDocument> laid(shown->clone());
    laid->documentLayout()->setPaintDevice(&device);
    laid->setTextWidth(text->te->size.w);
    laid->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock b = laid->begin(); b.isValid(); b = b.next()) lines += b.layout() ? b.layout()->lineCount() : 0;
    return lines;
  }
  static std::string shownText(const object* text) {
    const QTextDocument* shown = kp_text_document(text->te->display_string);
    return shown ? shown->toPlainText().toStdString() : std::string();
  }
};

TEST_F(EndToEndMeasureFrames, ATextFitsItsValueAfterItsDecimalsChange) {
  const struct {
    const char* what;
    bool reopened;
    bool keys;
  } ways[] = {{"new figure, preferences", false, false},
              {"new figure, '+'", false, true},
              {"figure opened again, preferences", true, false},
              {"figure opened again, '+'", true, true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    KPFigureView* view = measuredFigure();
    ASSERT_NE(view, nullptr);
    if (way.reopened) view = savedAndReopened(view->info(), QStringLiteral("measures.fig"));
    ASSERT_NE(view, nullptr);
    const std::vector<Shown> before = texts(view);
    ASSERT_EQ(before.size(), 5u);
    std::vector<std::string> was;
    for (const Shown& s : before) was.push_back(shownText(s.text));
    if (way.keys) {
      for (const Shown& s : before) {
        click(view, QPoint(650, 100));
        click(view, frameCentre(view, s.text));
        for (int k = 0; k < 2; ++k) {
          const int decimals = s.measure->settings.nbre_decimales & 127;
          QTest::keyClick(view, Qt::Key_Plus);
          EXPECT_TRUE(waitUntil([&] { return (s.measure->settings.nbre_decimales & 127) > decimals && !manipulating; }))
              << s.what;
        }
      }
    } else {
      ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Edit"), QStringLiteral("Select All")));
      ASSERT_TRUE(runPreferences([](QDialog* window) {
        QObject* page = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
        clickControl(page, kPrefSelectionChoice);
        for (int popup : {kPrefLengthDecimals, kPrefAngleDecimals, kPrefOtherDecimals}) choosePopup(page, popup, 4);
        clickControl(page, kPrefApplyButton);
        clickControl(window, IDCANCEL);
      }));
    }
    click(view, QPoint(650, 100));
    shown(view);
    const std::vector<Shown> after = texts(view);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(after[i].what);
      EXPECT_GT(shownText(after[i].text).size(), was[i].size()) << shownText(after[i].text);
      EXPECT_EQ(linesInFrame(after[i].text), 1) << shownText(after[i].text) << " in " << after[i].text->te->size.w;
    }
    closeAll();
  }
}

}  // namespace
