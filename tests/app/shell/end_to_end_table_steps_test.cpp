// End to end: a table takes rows only at a step, a drag or animation step
// that moves the figure or a column added with the Tabulate tool. Every
// other way the program computes the figure again (a language chosen, a
// Redefine, a coordinate typed, an equation's form, the preferences, the
// zoom, Undo and Redo, Revert, Tab on the table) leaves its rows as they
// were, after a drag of what the table does not depend on as before, and
// so does the file saved then.
#include <functional>
#include <string>
#include <vector>

#include "app/lang/kernel_string_fill.h"
#include "app/lang/language_starter.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "app/support/test_language.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/redefine_tool.h"
#include "platform/kernel_services.h"
#include "platform/kp_qt_bridge.h"

namespace {

const QString kTableLanguage = QStringLiteral("Table Steps Language");

class EndToEndTableSteps : public FigureTest {
 protected:
  void TearDown() override {
    if (NSKelvoLanguageStarter::currentLanguage() != kelvo::lang::kDefaultLanguage)
      NSKelvoLanguageStarter::loadLanguageFile(kelvo::lang::kDefaultLanguage);
    QFile::remove(kelvo::lang::user_languages_folder() + QLatin1Char('/') + kTableLanguage + QStringLiteral(".xcl"));
    closeAll();
    FigureTest::TearDown();
  }

  // A segment's length and its table of one row, a free point the length
  // does not depend on with its coordinates shown, and the equation of a
  // line, drawn with the tools and saved.
  struct Figure {
    KPFigureView* view = nullptr;
    object* table = nullptr;
    object* point = nullptr;
    object* coordinates = nullptr;  // the text showing them
    object* equation = nullptr;
  };
  Figure tabulatedFigure() {
    Figure f;
    f.view = openView();
    if (!f.view) return f;
    KPFigureView* view = f.view;
    object* length = measuredSegment(view);
    object* shown = length ? textShowing(view->info(), length) : nullptr;
    if (!shown) return f;
    pickFromPalette(&classe_table);
    drag(view, QPoint(350, 60), QPoint(550, 220));
    click(view, frameCentre(view, shown));
    pickFromPalette(&classe_point);
    click(view, QPoint(520, 420));
    f.point = last(view, &classe_point);
    pickFromPalette(&classe_equation);
    click(view, QPoint(520, 420));
    pickFromPalette(&classe_droite);
    click(view, QPoint(60, 470));
    click(view, QPoint(260, 430));
    pickFromPalette(&classe_equation);
    click(view, QPoint(160, 450));
    pickFromPalette(kPointerTool);
    for (object* o : objectsOf(view->info(), &classe_equation)) {
      if (o->nbparents > 0 && o->parents[0] == f.point) f.coordinates = textShowing(view->info(), o);
      if (o->nbparents > 0 && o->parents[0] == last(view, &classe_droite)) f.equation = o;
    }
    const auto tables = objectsOf(view->info(), &classe_table);
    f.table = tables.size() == 1 ? tables[0] : nullptr;
    saveAsWithTheMenu(dir.filePath(QStringLiteral("steps.fig")));
    return f;
  }

  static QPoint at(KPFigureView* view, const object* point) {
    return viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v);
  }

  // The middle of reference k (from 0) of a text, in view pixels.
  static QPoint referenceCentre(KPFigureView* view, const object* text, int k) {
    const insert_object* n = text->inserted;
    for (int i = 0; i < k && n; ++i) n = n->next;
    if (!n) return {};
    tagPOINT c{text->te->pos.x + (n->area[0].x + n->area[2].x) / 2,
               text->te->pos.y + (n->area[0].y + n->area[2].y) / 2};
    view->localToGlobalDDM(&c);
    return QPoint(c.x, c.y);
  }

  static QMenuBar* menus(KPFigureView* view) { return view->figureWindow()->menuBar(); }
};

TEST_F(EndToEndTableSteps, OnlyAStepAddsARow) {
  using Act = std::function<void(Figure&)>;
  const struct {
    const char* what;
    Act act;
  } cases[] = {
      {"another language chosen",
       [](Figure& f) {
         ASSERT_FALSE(test_language::write(kTableLanguage, &test_language::marked).isEmpty());
         ASSERT_TRUE(clickLanguageItem(menus(f.view), kTableLanguage));
         ASSERT_EQ(NSKelvoLanguageStarter::currentLanguage(), kTableLanguage);
         ASSERT_TRUE(clickLanguageItem(menus(f.view), kelvo::lang::kDefaultLanguage));
       }},
      {"the free point redefined as a point on the line",
       [](Figure& f) {
         pickFromPalette(&classe_redefine);
         bool chosen = false;
         chooseClassInMenu(&classe_ptsur, &chosen);
         const QPoint p = at(f.view, f.point);
         moveTo(f.view, p);
         QTest::mousePress(f.view, Qt::LeftButton, {}, p);
         spin(20);
         ASSERT_TRUE(chosen);
         click(f.view, QPoint(230, 436));
         pickFromPalette(kPointerTool);
         ASSERT_EQ(objectsOf(f.view->info(), &classe_ptsur).size(), 1u);
       }},
      {"a coordinate of the free point typed",
       [](Figure& f) {
         ASSERT_NE(f.coordinates, nullptr);
         const double before = f.point->valeurs[0].h;
         click(f.view, referenceCentre(f.view, f.coordinates, 0));
         click(f.view, referenceCentre(f.view, f.coordinates, 0));
         QWidget* editor = QApplication::focusWidget();
         ASSERT_NE(editor, nullptr);
         QTest::keyClick(editor, Qt::Key_End);
         QTest::keyClick(editor, '7');
         spin(20);
         EXPECT_NE(f.point->valeurs[0].h, before) << "the point did not take the coordinate";
         click(f.view, QPoint(650, 300));
       }},
      {"the equation's form chosen on its text",
       [](Figure& f) {
         ASSERT_NE(f.equation, nullptr);
         const uint8_t form = f.equation->math.equa.format;
         chooseInContextMenu(QStringLiteral("Equation Form"),
                             form == 0 ? QStringLiteral("Reduced Form") : QStringLiteral("Standard Form"));
         rightClick(f.view, frameCentre(f.view, f.equation));
         EXPECT_NE(f.equation->math.equa.format, form);
       }},
      {"the precision of the preferences applied to everything",
       [](Figure& f) {
         ASSERT_TRUE(clickMenuItem(menus(f.view), QStringLiteral("Edit"), QStringLiteral("Select All")));
         ASSERT_TRUE(runPreferences([](QDialog* window) {
           QObject* page = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
           clickControl(page, kPrefSelectionChoice);
           choosePopup(page, kPrefLengthDecimals, 4);
           clickControl(page, kPrefApplyButton);
           clickControl(window, IDCANCEL);
         }));
       }},
      {"the zoom at 200 %", [](Figure& f) { ASSERT_TRUE(zoomTo(f.view, QStringLiteral("200 %"))); }},
      {"the figure enlarged and reduced",
       [](Figure& f) {
         QTest::keyClick(f.view, Qt::Key_Plus, Qt::ControlModifier);
         QTest::keyClick(f.view, Qt::Key_Minus, Qt::ControlModifier);
         spin(20);
       }},
      {"Undo and Redo of the drag",
       [](Figure& f) {
         ASSERT_TRUE(clickMenuItem(menus(f.view), QStringLiteral("Edit"), QStringLiteral("Undo")));
         ASSERT_TRUE(clickMenuItem(menus(f.view), QStringLiteral("Edit"), QStringLiteral("Redo")));
       }},
      {"Revert to Saved",
       [](Figure& f) {
         ASSERT_TRUE(clickMenuItem(menus(f.view), QStringLiteral("File"), QStringLiteral("Revert to Saved")));
         spin(20);
         f.view = KPDocument::currentDocument()->figureView();
         ASSERT_TRUE(waitForView(f.view));
         const auto tables = objectsOf(f.view->info(), &classe_table);
         ASSERT_EQ(tables.size(), 1u);
         f.table = tables[0];
       }},
      {"Tab on the table taken up by the Tabulate tool",
       [](Figure& f) {
         pickFromPalette(&classe_table);
         click(f.view, frameCentre(f.view, f.table));
         QTest::keyClick(f.view, Qt::Key_Tab);
         spin(20);
         pickFromPalette(kPointerTool);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Figure f = tabulatedFigure();
    ASSERT_NE(f.table, nullptr);
    ASSERT_NE(f.point, nullptr);
    const std::vector<std::string> rows = tableCells(f.table);
    ASSERT_EQ(rows.size(), 1u);
    const uint32_t beeps = message_beep_count();
    // The free point dragged: the length does not change, no row.
    drag(f.view, at(f.view, f.point), at(f.view, f.point) + QPoint(30, 20));
    ASSERT_EQ(tableCells(f.table), rows);
    c.act(f);
    if (HasFatalFailure()) return;
    EXPECT_EQ(tableCells(f.table), rows);
    EXPECT_EQ(message_beep_count(), beeps);
    EXPECT_EQ(interaction_state, STATE_POINTER);
    // Saved and opened again, the table holds what it showed.
    KPFigureView* again = savedAndReopened(f.view->info(), QStringLiteral("again.fig"));
    ASSERT_NE(again, nullptr);
    const auto tables = objectsOf(again->info(), &classe_table);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tableCells(tables[0]), rows);
    closeAll();
  }
}

// The steps that do add a row, one each: a drag step of the segment's end,
// and a second column added with the Tabulate tool.
TEST_F(EndToEndTableSteps, ADragStepAndANewColumnEachAddARow) {
  Figure f = tabulatedFigure();
  ASSERT_NE(f.table, nullptr);
  KPFigureView* view = f.view;
  moveTo(view, QPoint(300, 300));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 300));
  spin(20);
  int rows = f.table->nbvaleurs;
  for (int i = 1; i <= 3; ++i) {
    const QPoint p(300 + 20 * i, 300);
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    spin(10);
    if (i > 1) EXPECT_EQ(f.table->nbvaleurs, rows + 1) << "step " << i;
    rows = f.table->nbvaleurs;
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(360, 300), 10);
  spin(20);
  ASSERT_GT(rows, 1);

  // The coordinates' first value, a second column.
  ASSERT_NE(f.coordinates, nullptr);
  pickFromPalette(&classe_table);
  click(view, frameCentre(view, f.table));
  click(view, referenceCentre(view, f.coordinates, 0));
  pickFromPalette(kPointerTool);
  EXPECT_EQ(f.table->nbparents, 4);
  EXPECT_EQ(f.table->nbvaleurs, rows + 1);
}

}  // namespace
