// The figure's context menu and the palettes as a user drives them: a
// colour driven by a measure, the orientation of an area, the list that
// asks which object was meant, and the attribute palette shown and hidden
// from the View menu.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "app/document/kp_document.h"
#include "app/panels/ambig_menu.h"
#include "app/panels/tool_menu_services.h"
#include "app/panels/tools_palette.h"
#include "app/prefs/preferences_window.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "app/shell/figure_window.h"
#include "kernel/model/create.h"
#include "kernel/model/recompute.h"
#include "kernel/files/text_convert.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/render/fonts.h"
#include "kernel/render/object_colors.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_state.h"
#include "kernel/window/figure_popup.h"
#include "platform/kp_font_qt.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_timer.h"
#include "platform/ns_kelvo_text_view.h"

namespace {

class EndToEndPopupPalette : public FigureTest {
 protected:
  void TearDown() override {
    set_preferences_window_observer(nullptr);
    set_preferences_font_chooser(nullptr);
    closeAll();
    FigureTest::TearDown();
  }

  static object* only(kelvo_win_info* fig, construct_class* cls) {
    const auto found = objectsOf(fig, cls);
    return found.size() == 1 ? found[0] : nullptr;
  }

  // The middle of an object's text frame, in view pixels.
  static QPoint textMiddle(KPFigureView* view, const object* o) {
    tagPOINT middle{o->te->pos.x + o->te->size.w / 2, o->te->pos.y + o->te->size.h / 2};
    view->localToGlobalDDM(&middle);
    return {middle.x, middle.y};
  }

  // A segment from (100, 200) to (300, 200) and its length, shown in a text.
  object* segmentWithLength(KPFigureView* view, object** length) {
    chooseTool(view, &classe_segment);
    click(view, QPoint(100, 200));
    click(view, QPoint(300, 200));
    chooseTool(view, &classe_length);
    click(view, QPoint(200, 200));
    chooseTool(view, nullptr);
    *length = only(view->info(), &classe_length);
    return only(view->info(), &classe_segment);
  }
};

TEST_F(EndToEndPopupPalette, ThePenColourOfASegmentFollowsAMeasureChosenAfterTheMenu) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  object* length = nullptr;
  object* segment = segmentWithLength(view, &length);
  ASSERT_NE(segment, nullptr);
  ASSERT_NE(length, nullptr);
  object* shown = only(view->info(), &classe_text);
  ASSERT_NE(shown, nullptr);

  // While the menu is up the application window has one more timer: the
  // blinking of the selection.
  static int timers_open = -1;
  timers_open = -1;
  whenMenuOpens([](QMenu*) { timers_open = KPTimer::timerCount(); });
  chooseInContextMenu(QStringLiteral("Pen Color from Numbers"), QStringLiteral("Red"));
  const int timers_before = KPTimer::timerCount();
  rightClick(view, QPoint(130, 200));
  EXPECT_EQ(timers_open, timers_before + 1);
  EXPECT_EQ(KPTimer::timerCount(), timers_before);
  EXPECT_EQ(interaction_state, STATE_COLOR_NUMBER);
  EXPECT_EQ(color_driver_target(), segment);

  // The next click, on the measure's value, picks the number.
  click(view, textMiddle(view, shown));
  EXPECT_EQ(interaction_state, STATE_POINTER);
  ASSERT_NE(segment->pcolor, nullptr);
  EXPECT_EQ(segment->pcolor->red, length);
  EXPECT_EQ(segment->pcolor->green, nullptr);
  EXPECT_EQ(segment->pcolor->blue, nullptr);
  // The segment is drawn in the colour the measure gives.
  const uint32_t color = object_effective_color(segment);
  EXPECT_EQ(color & 0xFF, color_component_from_number(length, 0));
  EXPECT_TRUE(view->info()->wflags & kFigureChanged);
}

TEST_F(EndToEndPopupPalette, TheAreaOfATriangleTurnsOrientedFromItsText) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_triangle);
  click(view, QPoint(100, 300));
  click(view, QPoint(300, 300));
  click(view, QPoint(100, 100));
  chooseTool(view, &classe_aire);
  click(view, QPoint(200, 300));
  chooseTool(view, nullptr);
  object* area = only(view->info(), &classe_aire);
  object* shown = only(view->info(), &classe_text);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(area->math.polyarea, 0u);
  // The menu opened on the value inside the text is the area's.
  chooseInContextMenu(QString(), QStringLiteral("Oriented Area"));
  rightClick(view, textMiddle(view, shown));
  EXPECT_EQ(area->math.polyarea, 1u);
  chooseInContextMenu(QString(), QStringLiteral("Oriented Area"));
  rightClick(view, textMiddle(view, shown));
  EXPECT_EQ(area->math.polyarea, 0u);
}

// An equation is written again, and shown so, in the form chosen.
TEST_F(EndToEndPopupPalette, TheFormOfALineEquationIsChosenOnItsText) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_droite);
  click(view, QPoint(100, 300));
  click(view, QPoint(300, 200));
  chooseTool(view, nullptr);
  kelvo_win_info* fig = view->info();
  object* line = only(fig, &classe_droite);
  object* axes = nullptr;
  for (object* o = fig->first; o; o = o->next)
    if (o->otype && o->otype->id == TYPE_AXES) axes = o;
  ASSERT_NE(line, nullptr);
  ASSERT_NE(axes, nullptr);
  // The equation, built as its tool builds it from the line and the axes,
  // in the reduced form.
  current_class = &classe_equation;
  objlist_clear(fig->inputs);
  objlist_add(fig->inputs, line, 0);
  objlist_add(fig->inputs, axes, 0);
  object* eq = create_object(1, nullptr, 1, 1, 1);
  objlist_clear(fig->inputs);
  current_class = nullptr;
  ASSERT_NE(eq, nullptr);
  eq->math.equa.format = 1;
  recompute_object(eq);
  view->invalidateFigure();
  spin(20);
  ASSERT_NE(eq->te, nullptr);
  const std::string reduced = eq->te->text;
  ASSERT_TRUE(reduced.starts_with("y = ")) << reduced;
  chooseInContextMenu(QStringLiteral("Equation Form"), QStringLiteral("Standard Form"));
  rightClick(view, textMiddle(view, eq));
  EXPECT_EQ(eq->math.equa.format, 0);
  const std::string standard = eq->te->text;
  EXPECT_FALSE(standard.starts_with("y = ")) << standard;
  ASSERT_NE(eq->te->display_string, nullptr);
  EXPECT_EQ(kp_text_document(eq->te->display_string)->toPlainText().startsWith(QStringLiteral("y = ")), false);
  EXPECT_TRUE(fig->wflags & kFigureChanged);
}

TEST_F(EndToEndPopupPalette, ARightClickOnTwoObjectsAsksWhichOneAndSelectsIt) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_segment);
  click(view, QPoint(100, 100));
  click(view, QPoint(300, 300));
  click(view, QPoint(100, 300));
  click(view, QPoint(300, 100));
  chooseTool(view, nullptr);
  const auto segments = objectsOf(view->info(), &classe_segment);
  ASSERT_EQ(segments.size(), 2u);
  // The list shows both; its first line is chosen.
  static std::vector<std::string> lines;
  lines.clear();
  answerCandidateList([](AmbigPopupController* c) {
    for (const auto& cell : c->cells()) lines.push_back(cell->text().toStdString());
    QTest::mouseClick(c->panel(), Qt::LeftButton, {}, c->cells().front()->getRect().center().toPoint());
  });
  rightClick(view, QPoint(200, 200));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a context menu opened too";
  kelvo_win_info* fig = view->info();
  ASSERT_EQ(objlist_count(fig->selection), 1);
  object* chosen = fig->selection->items[0];
  EXPECT_TRUE(chosen == segments[0] || chosen == segments[1]);
}

// The View menu hides the attribute bar of the tools palette, and its item
// then offers to show it again.
TEST_F(EndToEndPopupPalette, TheViewMenuHidesAndShowsTheAttributePalette) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  KPFigureWindow* window = KPDocument::currentDocument()->figureWindow();
  ASSERT_NE(window, nullptr);
  NSKelvoToolsPanelView* palette = NSKelvoToolsPanel::sharedPanel()->view();
  ASSERT_NE(attrib_palette_window, nullptr);
  ASSERT_TRUE(palette->sideBarVisible());
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("View"), QStringLiteral("Hide Attribute Palette")));
  EXPECT_EQ(attrib_palette_window, nullptr);
  EXPECT_FALSE(palette->sideBarVisible());
  ASSERT_TRUE(clickMenuItem(window->menuBar(), QStringLiteral("View"), QStringLiteral("Show Attribute Palette")));
  EXPECT_NE(attrib_palette_window, nullptr);
  EXPECT_TRUE(palette->sideBarVisible());
}

// A length selected by a click on its value, inside the text that shows
// it: the precision page applies to it through the text.
TEST_F(EndToEndPopupPalette, PrecisionAppliedToASelectedTextReachesTheMeasureItShows) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  object* length = nullptr;
  ASSERT_NE(segmentWithLength(view, &length), nullptr);
  ASSERT_NE(length, nullptr);
  object* shown = only(view->info(), &classe_text);
  ASSERT_NE(shown, nullptr);
  click(view, textMiddle(view, shown));
  kelvo_win_info* fig = view->info();
  ASSERT_EQ(objlist_count(fig->selection), 1);
  ASSERT_EQ(fig->selection->items[0], shown);
  const int before = length->settings.nbre_decimales & 127;
  const int wanted = (before + 2) % 5;
  const std::string text_before = length->te->text;
  ASSERT_TRUE(runPreferences([wanted](QDialog* window) {
    QObject* page = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
    clickControl(page, kPrefSelectionChoice);
    choosePopup(page, kPrefLengthDecimals, wanted);
    clickControl(page, kPrefApplyButton);
    clickControl(window, IDCANCEL);
  }));
  EXPECT_EQ(length->settings.nbre_decimales & 127, wanted);
  EXPECT_NE(std::string(length->te->text), text_before);
  EXPECT_TRUE(fig->wflags & kFigureChanged);
}

// The styles page gives a selected segment the thickness and dash of the
// lines; with the new objects choice the cut of lines reaches the next line.
TEST_F(EndToEndPopupPalette, StylesApplyToTheSelectionAndTheCutOfNewLines) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_segment);
  click(view, QPoint(100, 200));
  click(view, QPoint(300, 200));
  chooseTool(view, nullptr);
  object* segment = only(view->info(), &classe_segment);
  ASSERT_NE(segment, nullptr);
  click(view, QPoint(180, 200));
  ASSERT_EQ(objlist_count(view->info()->selection), 1);
  ASSERT_EQ(view->info()->selection->items[0], segment);
  segment->settings.thickness = 0;
  ASSERT_TRUE(runPreferences([](QDialog* window) {
    QObject* page = kp_qobject(prefs_pages[PREFS_PAGE_STYLES]);
    choosePopup(page, kPrefGraphicKinds, ATTRS_LINE);
    clickControl(page, kPrefSelectionChoice);
    choosePopup(page, kPrefThickness, 2);
    choosePopup(page, kPrefDash, 1);
    clickControl(page, kPrefApplyButton);
    // Then for new objects: lines cut 2.5 beyond their points.
    clickControl(page, kPrefNewObjectsChoice);
    choosePopup(page, kPrefSmartLineType, 1);
    QLineEdit* length = child_with_id<QLineEdit>(page, kPrefSmartLineLength);
    ASSERT_NE(length, nullptr);
    ASSERT_TRUE(length->isEnabled());
    length->setText(QStringLiteral("2") + QChar::fromLatin1(decimal_separator) + QStringLiteral("5"));
    emit length->editingFinished();
    clickControl(page, kPrefApplyButton);
    clickControl(window, IDOK);
  }));
  EXPECT_EQ(segment->settings.thickness, 2);
  EXPECT_EQ(segment->settings.dot_style.lg, dash_table[1].lg);
  EXPECT_EQ(segment->settings.dot_style.cycle, dash_table[1].cycle);
  EXPECT_EQ(default_attrs[ATTRS_LINE].second_line_style, 1);
  EXPECT_DOUBLE_EQ(default_attrs[ATTRS_LINE].settings.smartline_length[0], 2.5);
  chooseTool(view, &classe_droite);
  click(view, QPoint(100, 300));
  click(view, QPoint(300, 320));
  object* line = only(view->info(), &classe_droite);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->settings.smartline_type, 1);
}

// The font buttons open the font dialog (answered here): the cursor-text
// style and a text kind take the font chosen, its face and size, and its
// bold oblique style as their style bits; the font table keeps the plain
// face, which the bits draw bold and oblique.
TEST_F(EndToEndPopupPalette, FontButtonsGiveTheirStylesTheFontChosen) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  set_preferences_font_chooser([](QFont* font) {
    *font = QFontDatabase::font(QStringLiteral("DejaVu Sans"), QStringLiteral("Bold Oblique"), 17);
    return true;
  });
  static std::string cursor_title;
  cursor_title.clear();
  ASSERT_TRUE(runPreferences([](QDialog* window) {
    QObject* system = kp_qobject(prefs_pages[PREFS_PAGE_SYSTEM]);
    clickControl(system, kPrefCursorFont);
    if (auto* b = child_with_id<QPushButton>(system, kPrefCursorFont)) cursor_title = b->text().toStdString();
    QObject* styles = kp_qobject(prefs_pages[PREFS_PAGE_STYLES]);
    choosePopup(styles, kPrefTextKinds, 3);  // lengths
    clickControl(styles, kPrefNewObjectsChoice);
    clickControl(styles, kPrefTextFont);
    clickControl(styles, kPrefApplyButton);
    clickControl(window, IDOK);
  }));
  EXPECT_EQ(cursor_text_font.size, 17u);
  const char* name = font_name_by_id(cursor_text_font.font);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(cursor_title, std::string(name) + " 17");
  EXPECT_EQ(default_attrs[ATTRS_LENGTH].text_size, 17);
  EXPECT_EQ(default_attrs[ATTRS_LENGTH].text_font, cursor_text_font.font);
  EXPECT_EQ(cursor_text_font.face & 3, 3);
  EXPECT_EQ(default_attrs[ATTRS_LENGTH].text_face & 3, 3);
  const QFontInfo kept(font_get_nsfont(cursor_text_font.font)->impl()->font);
  EXPECT_FALSE(kept.bold() || kept.italic()) << kept.styleName().toStdString();
}

// Two selected segments in different colours: the styles page shows the
// record's colour, and OK with nothing changed leaves both as they were.
TEST_F(EndToEndPopupPalette, OkWithoutAChangeLeavesTheSelectionAsItWas) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_segment);
  click(view, QPoint(100, 200));
  click(view, QPoint(300, 200));
  click(view, QPoint(100, 300));
  click(view, QPoint(300, 300));
  chooseTool(view, nullptr);
  const auto segments = objectsOf(view->info(), &classe_segment);
  ASSERT_EQ(segments.size(), 2u);
  segments[0]->settings.Color = 0x0000FF;
  segments[1]->settings.Color = 0x00FF00;
  select_all_objects();
  ASSERT_TRUE(runPreferences([](QDialog* window) { clickControl(window, IDOK); }));
  EXPECT_EQ(segments[0]->settings.Color, 0x0000FFu);
  EXPECT_EQ(segments[1]->settings.Color, 0x00FF00u);
}

}  // namespace
