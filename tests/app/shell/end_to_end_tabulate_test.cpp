// End to end: Measures > Tabulate. A number clicked before the table is
// drawn is answered with a notice; once a length is in the table, every
// step of a drag appends a row holding the length shown at that moment,
// with Tab pressed during the drag too, and so does every step of the
// springs' animation, which goes on; a drag or an animation of what the
// length does not depend on adds no row. Two tables of the same length
// each take every row. A click on texts over one another asks which
// measure was meant and takes it once.
#include <string>
#include <vector>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/panels/ambig_menu.h"
#include "app/panels/anim_panel.h"
#include "app/panels/figure_description_drawer.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/model/table.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/drag_start.h"
#include "kernel/window/anim_panel.h"
#include "platform/kernel_services.h"
#include "platform/kp_dialog.h"
#include "platform/kp_timer.h"

namespace {

class EndToEndTabulate : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    KPDialog::setMessageBoxResponder([this](const KPMessageBoxRequest& r) {
      notices.push_back(r.message);
      return 0;
    });
  }
  void TearDown() override {
    KPTimer::useTestClock(false);
    if (manipulating && current_figure_view) {
      NSKelvoWrapMachine::sendMessage(current_figure_view, WM_LBUTTONDOWN, 0, 0);
      NSKelvoWrapMachine::sendMessage(current_figure_view, WM_LBUTTONUP, 0, 0);
    }
    KPDialog::setMessageBoxResponder(nullptr);
    animation_running = 0;
    stop_spring_animation();
    close_anim_panel();
    spin(10);
    FigureTest::TearDown();
  }

  // The number of a measure's text, without its unit.
  static std::string shownNumber(const object* m) {
    const std::string t = m->te && m->te->text ? m->te->text : "";
    return t.substr(0, t.find(' '));
  }

  // The length in a new table drawn with the Tabulate tool.
  static object* tabulated(KPFigureView* view, object* length) {
    pickFromPalette(&classe_table);
    drag(view, QPoint(350, 60), QPoint(550, 220));
    const auto tables = objectsOf(view->info(), &classe_table);
    EXPECT_EQ(tables.size(), 1u);
    if (tables.size() != 1) return nullptr;
    object* shown = textShowing(view->info(), length);
    EXPECT_NE(shown, nullptr);
    if (!shown) return nullptr;
    click(view, frameCentre(view, shown));
    EXPECT_EQ(tables[0]->nbparents, 2) << "the length is not in the table";
    EXPECT_EQ(tables[0]->nbvaleurs, 1);
    return tables[0];
  }

  // The length in one more table, drawn with the Tabulate tool in `frame`.
  static object* tabulatedAgain(KPFigureView* view, object* length, QRect frame) {
    const auto before = objectsOf(view->info(), &classe_table);
    pickFromPalette(&classe_table);
    drag(view, frame.topLeft(), frame.bottomRight());
    const auto tables = objectsOf(view->info(), &classe_table);
    EXPECT_EQ(tables.size(), before.size() + 1);
    if (tables.size() != before.size() + 1) return nullptr;
    object* table = tables.back();
    object* shown = textShowing(view->info(), length);
    if (!shown) return nullptr;
    click(view, frameCentre(view, shown));
    EXPECT_EQ(table->nbparents, 2) << "the length is not in the table";
    return table;
  }

  // A new figure with a segment's length measured and shown.
  struct Measured {
    KPFigureView* view = nullptr;
    object* length = nullptr;
    object* shown = nullptr;
  };
  Measured measuredFigure() {
    Measured m;
    m.view = openView();
    m.length = m.view ? measuredSegment(m.view) : nullptr;
    m.shown = m.length ? textShowing(m.view->info(), m.length) : nullptr;
    return m;
  }

  std::vector<std::string> notices;
};

TEST_F(EndToEndTabulate, ANumberClickedBeforeTheTableIsDrawnIsAnsweredWithANotice) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  KPFigureView* view = m.view;
  object* length = m.length;
  object* shown = m.shown;

  pickFromPalette(&classe_table);
  click(view, frameCentre(view, shown));
  EXPECT_TRUE(objectsOf(view->info(), &classe_table).empty());
  ASSERT_EQ(notices.size(), 1u) << "the click is ignored without a word";
  EXPECT_NE(notices[0].find("table"), std::string::npos) << notices[0];
  EXPECT_EQ(current_class, &classe_table);

  // Drawn then, the table takes the number.
  object* table = tabulated(view, length);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(tableCells(table), std::vector<std::string>{shownNumber(length)});
  EXPECT_EQ(notices.size(), 1u);
}

// A table drawn and filled is a line of the figure description, like every
// object the user made, naming the texts it is built on as they read.
TEST_F(EndToEndTabulate, ATableDrawnIsALineOfTheFigureDescription) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  auto* w = dynamic_cast<KPFigureWindow*>(m.view->window());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(clickMenuItem(w->menuBar(), QStringLiteral("View"), QStringLiteral("Show Figure Description")));
  spin(20);
  object* table = tabulated(m.view, m.length);
  ASSERT_NE(table, nullptr);
  pickFromPalette(kPointerTool);
  spin(20);
  NSFigureDescDataSource* source = w->getFigureDescDataSource();
  ASSERT_NE(source, nullptr);
  const int line = source->lineOfObject(table);
  ASSERT_GT(line, 0) << "the table is not in the description";
  // The line names what the table is built on as the figure shows it: the
  // texts of its columns read as they do on the sheet, not as the markers
  // of their references.
  const QString type = source->index(line - 1, 1).data().toString();
  EXPECT_FALSE(type.contains(QLatin1Char('$'))) << type.toStdString();
  EXPECT_TRUE(type.contains(QString::fromStdString(shownNumber(m.length)))) << type.toStdString();
}

// A table drawn, the tool left and chosen again: a number clicked beside
// the empty table is answered with a notice that does not deny the table,
// and once the table is clicked it takes the number.
TEST_F(EndToEndTabulate, ATableDrawnEarlierIsTakenUpAgainByClickingIt) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  pickFromPalette(&classe_table);
  drag(m.view, QPoint(350, 60), QPoint(550, 220));
  const auto tables = objectsOf(m.view->info(), &classe_table);
  ASSERT_EQ(tables.size(), 1u);
  object* table = tables[0];
  pickFromPalette(kPointerTool);
  pickFromPalette(&classe_table);

  click(m.view, frameCentre(m.view, m.shown));
  ASSERT_EQ(notices.size(), 1u) << "the click is ignored without a word";
  EXPECT_EQ(notices[0].find("no table yet"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("click a table already drawn"), std::string::npos) << notices[0];
  EXPECT_EQ(table->nbparents, 0);

  click(m.view, frameCentre(m.view, table));
  click(m.view, frameCentre(m.view, m.shown));
  EXPECT_EQ(objectsOf(m.view->info(), &classe_table).size(), 1u);
  EXPECT_EQ(table->nbparents, 2) << "the table drawn earlier did not take the length";
  EXPECT_EQ(tableCells(table), std::vector<std::string>{shownNumber(m.length)});
  EXPECT_EQ(notices.size(), 1u);
}

// A table takes the measures, calculations and numbers: the value of an
// applied expression is not offered to it, so a click on it neither
// promises a column nor leaves anything picked, while the length beside it
// is still offered and taken.
TEST_F(EndToEndTabulate, TheValueOfAnAppliedExpressionIsNotOfferedToATable) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  KPFigureView* view = m.view;
  pickFromPalette(&classe_exp_num);
  click(view, QPoint(600, 300));
  ASSERT_NE(view->textEditor(), nullptr);
  QTest::keyClicks(view->textEditor(), "x+1");
  pickFromPalette(kPointerTool);
  spin(10);
  const auto expressions = objectsOf(view->info(), &classe_exp_num);
  ASSERT_EQ(expressions.size(), 1u);
  pickFromPalette(&classe_exp_num_app);
  click(view, frameCentre(view, expressions[0]));
  click(view, frameCentre(view, m.shown));
  click(view, QPoint(600, 400));
  const auto applied = objectsOf(view->info(), &classe_exp_num_app);
  ASSERT_EQ(applied.size(), 1u);
  object* shown_value = textShowing(view->info(), applied[0]);
  const QPoint value_at = frameCentre(view, shown_value ? shown_value : applied[0]);

  pickFromPalette(&classe_table);
  drag(view, QPoint(350, 60), QPoint(550, 220));
  const auto tables = objectsOf(view->info(), &classe_table);
  ASSERT_EQ(tables.size(), 1u);
  object* table = tables[0];

  moveTo(view, value_at + QPoint(1, 0));
  spin(20);
  EXPECT_EQ(shown_designation_text(), "") << "the value is offered";
  click(view, value_at);
  EXPECT_EQ(table->nbparents, 0);
  EXPECT_EQ(objlist_count(view->info()->inputs), 0) << "the value stays picked";

  moveTo(view, frameCentre(view, m.shown) + QPoint(1, 0));
  spin(20);
  EXPECT_NE(shown_designation_text(), "") << "the length is not offered";
  click(view, frameCentre(view, m.shown));
  EXPECT_EQ(table->nbparents, 2) << "the length is not in the table";
  EXPECT_EQ(tableCells(table), std::vector<std::string>{shownNumber(m.length)});
  EXPECT_TRUE(notices.empty());
}

TEST_F(EndToEndTabulate, EachStepOfADragAppendsARowOfTheShownLength) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  object* length = measuredSegment(view);
  ASSERT_NE(length, nullptr);
  object* table = tabulated(view, length);
  ASSERT_NE(table, nullptr);
  const uint32_t beeps = message_beep_count();

  // The end dragged in steps: a row at each step, the last one what the
  // measure shows at the end.
  pickFromPalette(kPointerTool);
  drag(view, QPoint(300, 300), QPoint(380, 300));
  const std::vector<std::string> rows = tableCells(table);
  ASSERT_GE(rows.size(), 5u) << "moving the figure adds no row";
  EXPECT_EQ(rows.back(), shownNumber(length));
  EXPECT_NE(rows.front(), rows.back());
  // The lengths grow with the drag, never twice the same step.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(std::stod(rows[i - 1]), std::stod(rows[i])) << i;
  EXPECT_EQ(message_beep_count(), beeps);

  // Tab during a drag: the rows go on, the tool stays.
  const size_t before = rows.size();
  moveTo(view, QPoint(380, 300));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(380, 300));
  spin(20);
  for (int i = 1; i <= 4; ++i) {
    const QPoint p(380 + 15 * i, 300);
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    const size_t had = tableCells(table).size();
    QApplication::sendEvent(view, &move);
    spin(10);
    QTest::keyClick(view, Qt::Key_Tab);
    // Each step's row, however slowly the machine gets to it.
    EXPECT_TRUE(waitUntil([&] { return tableCells(table).size() > had; })) << "step " << i;
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(440, 300), 10);
  spin(20);
  const std::vector<std::string> after = tableCells(table);
  EXPECT_GE(after.size(), before + 4);
  EXPECT_EQ(after.back(), shownNumber(length));
  EXPECT_EQ(interaction_state, STATE_POINTER);
  EXPECT_EQ(message_beep_count(), beeps);
}

TEST_F(EndToEndTabulate, TheSpringsAnimationAddsARowAtEachStepAndGoesOn) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  // The distance from a circle's centre (200, 200) to a point on it, the
  // point driven by a spring.
  pickFromPalette(&classe_cercle);
  click(view, QPoint(200, 200));
  click(view, QPoint(260, 200));
  pickFromPalette(&classe_point);
  click(view, QPoint(200, 140));
  pickFromPalette(&classe_length);
  click(view, QPoint(200, 200));
  click(view, QPoint(200, 140));
  const auto lengths = objectsOf(view->info(), &classe_length);
  ASSERT_EQ(lengths.size(), 1u);
  object* table = tabulated(view, lengths[0]);
  ASSERT_NE(table, nullptr);
  // A second table of the same length takes every row too.
  object* second = tabulatedAgain(view, lengths[0], QRect(QPoint(420, 360), QPoint(560, 470)));
  ASSERT_NE(second, nullptr);
  pickFromPalette(&classe_spring);
  click(view, QPoint(200, 140));
  click(view, QPoint(140, 120));
  NSAnimPanelController* panel = NSAnimPanelController::existing();
  ASSERT_NE(panel, nullptr);
  const uint32_t beeps = message_beep_count();

  QTest::mouseClick(panel->animButton(), Qt::LeftButton);
  waitUntil([table] { return table->nbvaleurs >= 6; });
  EXPECT_GE(table->nbvaleurs, 6) << "the animation adds no row";
  EXPECT_EQ(message_beep_count(), beeps);
  EXPECT_EQ(animation_running, 1);
  EXPECT_EQ(interaction_state, STATE_MULTI_ANIMATION) << "the table ended the animation";
  QTest::mouseClick(panel->animButton(), Qt::LeftButton);
  spin(40);
  EXPECT_EQ(tableCells(second), tableCells(table));
}

// The angle's text dragged over the length's text: a click on the length
// where the angle's frame covers it is ambiguous. The list asks which
// measure was meant, once, and the one chosen goes into the table once.
TEST_F(EndToEndTabulate, AClickWhereTwoMeasureTextsOverlapTakesTheChosenMeasureOnce) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  KPFigureView* view = m.view;
  pickFromPalette(&classe_point);
  click(view, QPoint(160, 220));
  pickFromPalette(&classe_angleMes);
  click(view, QPoint(300, 300));
  click(view, QPoint(100, 300));
  click(view, QPoint(160, 220));
  const auto angles = objectsOf(view->info(), &classe_angleMes);
  ASSERT_EQ(angles.size(), 1u);
  object* angle_text = textShowing(view->info(), angles[0]);
  ASSERT_NE(angle_text, nullptr);
  const QRect length_frame = frameOf(view, m.shown);
  const QRect angle_frame = frameOf(view, angle_text);
  // The angle's frame moved to begin at the middle of the length's text.
  const QPoint grab = angle_frame.center();
  pickFromPalette(kPointerTool);
  drag(view, grab, grab + (length_frame.center() - QPoint(angle_frame.left(), angle_frame.center().y())));
  const QRect covered = frameOf(view, angle_text).intersected(length_frame);
  ASSERT_FALSE(covered.isEmpty()) << "the texts do not overlap";

  pickFromPalette(&classe_table);
  drag(view, QPoint(350, 60), QPoint(550, 220));
  const auto tables = objectsOf(view->info(), &classe_table);
  ASSERT_EQ(tables.size(), 1u);
  object* table = tables[0];
  const QPoint on(covered.left() + 3, covered.center().y());
  moveTo(view, on + QPoint(1, 0));
  moveTo(view, on);
  ASSERT_EQ(ambiguous_designation, 1) << "the click is not ambiguous";
  int lists = 0;
  answerCandidateList([&](AmbigPopupController* list) {
    ++lists;
    for (const auto& cell : list->cells()) {
      const int k = cell->tag() - 50025;
      if (k >= 1 && k <= objlist_count(&picked) && picked.items[k - 1] == m.length)
        QTest::mouseClick(list->panel(), Qt::LeftButton, {}, cell->getRect().center().toPoint());
    }
  });
  click(view, on);
  spin(20);
  EXPECT_EQ(lists, 1);
  ASSERT_EQ(table->nbparents, 2) << "one click, " << table->nbparents / 2 << " columns";
  EXPECT_EQ(table->parents[1], m.length);
  EXPECT_EQ(tableCells(table), std::vector<std::string>{shownNumber(m.length)});
}

// Two tables of one length: a drag of the segment's end fills both, row for
// row, without a beep.
TEST_F(EndToEndTabulate, EveryTableOfTheLengthTakesEachStepsRow) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  object* first = tabulated(m.view, m.length);
  ASSERT_NE(first, nullptr);
  object* second = tabulatedAgain(m.view, m.length, QRect(QPoint(420, 360), QPoint(560, 470)));
  ASSERT_NE(second, nullptr);
  const uint32_t beeps = message_beep_count();

  pickFromPalette(kPointerTool);
  drag(m.view, QPoint(300, 300), QPoint(380, 300));
  const std::vector<std::string> rows = tableCells(first);
  ASSERT_GE(rows.size(), 5u) << "moving the figure adds no row";
  EXPECT_EQ(rows.back(), shownNumber(m.length));
  // The second table took its row when the length went in, as the first
  // did: after that, the same rows.
  EXPECT_EQ(tableCells(second), rows) << "the second table misses the rows the first took";
  EXPECT_EQ(message_beep_count(), beeps);
  EXPECT_EQ(interaction_state, STATE_POINTER);
}

// A point on a circle that the tabulated length does not depend on, moved
// every way the figure moves: dragged, launched with the Animation tool and
// set going by a spring. The text showing the length is drawn again at each
// step, but the length stays: the table takes no row. A drag of the
// segment's end then takes one row at each step.
TEST_F(EndToEndTabulate, OnlyAStepThatChangesATabulatedNumberAddsARow) {
  const Measured m = measuredFigure();
  ASSERT_NE(m.shown, nullptr);
  KPFigureView* view = m.view;
  object* table = tabulated(view, m.length);
  ASSERT_NE(table, nullptr);
  pickFromPalette(&classe_cercle);
  click(view, QPoint(450, 350));
  click(view, QPoint(500, 350));
  pickFromPalette(&classe_point);
  click(view, QPoint(450, 300));
  const auto on = objectsOf(view->info(), &classe_ptsur);
  ASSERT_EQ(on.size(), 1u);
  object* point = on[0];
  const std::vector<std::string> rows = tableCells(table);
  ASSERT_EQ(rows.size(), 1u);
  const uint32_t beeps = message_beep_count();

  pickFromPalette(kPointerTool);
  drag(view, QPoint(450, 300), QPoint(420, 330));
  ASSERT_NE(viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v), QPoint(450, 300)) << "the drag moved nothing";
  EXPECT_EQ(tableCells(table), rows) << "a drag of the point adds rows";

  // The animations step on the test's clock.
  auto steps = [&](int n) {
    for (int i = 0; i < n; ++i)
      if (!animationStep(point)) return false;
    return true;
  };
  KPTimer::useTestClock(true);
  pickFromPalette(find_tool_id_by_name(toolbar_table[ROW_ANIMATION - 1].name));
  const QPoint at = viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v);
  drag(view, at, at + QPoint(30, 0));
  ASSERT_EQ(manipulating, 1);
  EXPECT_TRUE(steps(10)) << "the point stands still";
  EXPECT_EQ(tableCells(table), rows) << "the Animation tool adds rows";
  click(view, QPoint(600, 500));
  ASSERT_EQ(manipulating, 0);

  pickFromPalette(&classe_spring);
  const QPoint now = viewPointOf(view, point->valeurs[0].h, point->valeurs[0].v);
  click(view, now);
  click(view, now - QPoint(40, 20));
  ASSERT_EQ(objectsOf(view->info(), &classe_spring).size(), 1u);
  NSAnimPanelController* panel = NSAnimPanelController::existing();
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->animButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return manipulating && anim_records; }));
  EXPECT_TRUE(steps(10)) << "the spring sets nothing going";
  EXPECT_EQ(tableCells(table), rows) << "the springs add rows";
  QTest::mouseClick(panel->animButton(), Qt::LeftButton);
  spin(40);
  ASSERT_EQ(animation_running, 0);
  KPTimer::useTestClock(false);

  // The segment's end dragged: once the drag has begun, a row at each step.
  pickFromPalette(kPointerTool);
  moveTo(view, QPoint(300, 300));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 300));
  spin(20);
  auto stepTo = [&](QPoint p) {
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    spin(10);
  };
  stepTo(QPoint(310, 300));
  ASSERT_EQ(manipulating, 1) << "the drag did not begin";
  const size_t begun = tableCells(table).size();
  for (int i = 1; i <= 5; ++i) stepTo(QPoint(310 + 10 * i, 300));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(360, 300), 10);
  spin(20);
  const std::vector<std::string> after = tableCells(table);
  EXPECT_EQ(after.size(), begun + 5) << "not one row per step";
  EXPECT_EQ(after.back(), shownNumber(m.length));
  EXPECT_EQ(message_beep_count(), beeps);
}

}  // namespace
