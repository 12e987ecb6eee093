// Details of use found in trials of the real program under a window
// manager, each through the real windows, in a window made by File > New:
// a value carried onto a point where circles cross, Apply in the
// preferences, a table with more rows than its frame shows, the print
// preview, the cursor after crossing loci, the unit pop-up, the tools help,
// the zoom's keys and the two colour choosers.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTextBrowser>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/document/kp_document.h"
#include "app/panels/kp_show_view.h"
#include "app/panels/page_layout_panel.h"
#include "app/panels/shared_panels.h"
#include "app/prefs/preferences_window.h"
#include "app/support/figure_test.h"
#include "kernel/model/classes.h"
#include "kernel/model/memory.h"
#include "kernel/model/table.h"
#include "kernel/model/units.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/tool_state.h"
#include "kernel/window/figure_scroll.h"

namespace {

class EndToEndTrialDetails : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }

  // A window made by File > New from a first one; its view.
  KPFigureView* newWindow() {
    KPFigureView* first = openView();
    if (!first) return nullptr;
    const size_t before = KPDocument::liveDocuments().size();
    EXPECT_TRUE(clickMenuItem(menuBarOf(first), QStringLiteral("File"), QStringLiteral("New")));
    spin(20);
    if (KPDocument::liveDocuments().size() != before + 1) return nullptr;
    KPFigureView* fresh = KPDocument::liveDocuments().back()->figureView();
    return waitForView(fresh) ? fresh : nullptr;
  }

  static QPoint at(KPFigureView* view, const valeur& v) { return viewPointOf(view, v.h, v.v); }

  // A number typed into the numerical edit tool's new number at `where`.
  static object* typedNumber(KPFigureView* view, QPoint where, const char* text) {
    pickFromPalette(&classe_nombre);
    click(view, where);
    if (!view->textEditor()) return nullptr;
    QTest::keyClicks(view->textEditor(), text);
    pickFromPalette(kPointerTool);
    spin(20);
    const std::vector<object*> numbers = objectsOf(view->info(), &classe_nombre);
    return numbers.empty() ? nullptr : numbers.back();
  }
};

// Where two circles cross, Measurement Transfer takes the crossing point
// by a plain click: no Option key, which window managers keep for
// themselves. The next click places the value from the point. A circle
// clicked first, the click on the point carries the value along it.
TEST_F(EndToEndTrialDetails, AValueIsCarriedOntoAPointWhereTwoCirclesCrossByAPlainClick) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  object* number = typedNumber(view, QPoint(120, 100), "2");
  ASSERT_NE(number, nullptr);
  pickFromPalette(&classe_cercle);
  click(view, QPoint(250, 300));
  click(view, QPoint(330, 300));
  click(view, QPoint(370, 300));
  click(view, QPoint(290, 300));
  pickFromPalette(&classe_point);
  const QPoint crossing_at(310, 300 - static_cast<int>(std::lround(std::sqrt(80.0 * 80 - 60 * 60))));
  click(view, crossing_at);
  const std::vector<object*> crossings = objectsOf(view->info(), &classe_ptint);
  ASSERT_EQ(crossings.size(), 1u);
  object* crossing = crossings[0];
  const std::vector<object*> circles = objectsOf(view->info(), &classe_cercle);
  ASSERT_EQ(circles.size(), 2u);

  for (const bool along_a_circle : {false, true}) {
    SCOPED_TRACE(along_a_circle);
    pickFromPalette(&classe_compas3);
    ASSERT_EQ(current_class, &classe_compas3);
    click(view, frameCentre(view, number));
    ASSERT_EQ(objlist_count(view->info()->inputs), 1);
    std::vector<object*> carried = objectsOf(view->info(), &classe_compas3);
    if (!along_a_circle) {
      // Were the point refused, the click would ask which circle was meant:
      // such a list is closed, unanswered, so that the test goes on.
      QTimer::singleShot(3000, scope(), [] {
        AmbigPopupController* list = AmbigPopupController::shared();
        if (list && list->panel() && list->panel()->isVisible()) list->panel()->close();
      });
      click(view, at(view, crossing->valeurs[0]));
      // The point taken: the value waits for the click that places it.
      ASSERT_EQ(objlist_count(view->info()->inputs), 2) << "the point where the circles cross was refused";
      ASSERT_TRUE(carried.empty());
      moveTo(view, crossing_at + QPoint(100, 0));
      click(view, crossing_at + QPoint(100, 0));
      carried = objectsOf(view->info(), &classe_compas3);
      ASSERT_EQ(carried.size(), 1u);
      object* made = carried.back();
      EXPECT_EQ(made->methode, 2);
      const valeur& v = made->valeurs[0];
      const valeur& from = crossing->valeurs[0];
      EXPECT_NEAR(std::hypot(v.h - from.h, v.v - from.v), 2 * pixels_per_unit, 1e-6);
      EXPECT_GT(v.h, from.h);
      EXPECT_GT(inkNear(shown(view), at(view, v)), 0);
    } else {
      // The second circle, clicked on its right, then the point: the value
      // goes along that circle.
      object* circle = circles[1];
      click(view, QPoint(450, 300));
      ASSERT_EQ(objlist_count(view->info()->inputs), 2);
      ASSERT_EQ(view->info()->inputs->items[1], circle);
      click(view, at(view, crossing->valeurs[0]));
      carried = objectsOf(view->info(), &classe_compas3);
      ASSERT_EQ(carried.size(), 2u);
      object* made = carried.back();
      EXPECT_EQ(made->methode, 1);
      ASSERT_EQ(made->nbparents, 3);
      EXPECT_EQ(made->parents[0], circle);
      EXPECT_EQ(made->parents[1], crossing);
      const valeur& v = made->valeurs[0];
      const valeur& o = circle->valeurs[0];
      EXPECT_NEAR(std::hypot(v.h - o.h, v.v - o.v), circle->valeurs[1].info.rayon, 1e-6);
      EXPECT_GT(inkNear(shown(view), at(view, v)), 0);
    }
  }
}

// A table keeps recording rows beyond its frame. Its last row in the frame
// then shows an ellipsis where its number and values were: more rows exist.
// The file still holds every row.
TEST_F(EndToEndTrialDetails, ATableWithMoreRowsThanItsFrameShowsThatMoreExist) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  segment(view, QPoint(100, 300), QPoint(300, 300));
  pickFromPalette(&classe_length);
  click(view, QPoint(200, 300));
  const std::vector<object*> lengths = objectsOf(view->info(), &classe_length);
  ASSERT_EQ(lengths.size(), 1u);
  object* shown_in = textShowing(view->info(), lengths[0]);
  ASSERT_NE(shown_in, nullptr);
  pickFromPalette(&classe_table);
  drag(view, QPoint(360, 60), QPoint(380, 80));
  const std::vector<object*> tables = objectsOf(view->info(), &classe_table);
  ASSERT_EQ(tables.size(), 1u);
  object* table = tables[0];
  click(view, frameCentre(view, shown_in));
  pickFromPalette(kPointerTool);
  int32_t first = 0, line = 0;
  table_metrics(table->te, &first, &line);
  ASSERT_GT(line, 0);
  const int in_frame = table->te->size.h / line - 1;
  // Rows recorded as the segment's end is dragged, far more than the frame
  // holds.
  for (int x = 300; table->nbvaleurs < in_frame + 6 && x < 560; x += 20) drag(view, QPoint(x, 300), QPoint(x + 20, 300));
  ASSERT_GT(table->nbvaleurs, in_frame + 2);
  ASSERT_GE(in_frame, 3);

  // The ink in the value cell and in the number cell of a row in the frame.
  const QImage image = shown(view);
  auto inkIn = [&](int row, bool number_cell) {
    const int32_t top = table->te->pos.y + line * (row + 1);
    const QRect cell = number_cell ? QRect(viewPointOf(view, table->te->pos.x + 1, top + 2),
                                           viewPointOf(view, table->te->pos.x + first - 2, top + line - 2))
                                   : QRect(viewPointOf(view, table->te->pos.x + first + 2, top + 2),
                                           viewPointOf(view, table->te->pos.x + table->te->size.w - 2, top + line - 2));
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) n += qGray(image.pixel(x, y)) < 160;
    return n;
  };
  const int value = inkIn(in_frame - 2, false), number = inkIn(in_frame - 2, true);
  const int last_value = inkIn(in_frame - 1, false), last_number = inkIn(in_frame - 1, true);
  ASSERT_GT(value, 20) << "the rows show no values";
  // The last row shows a few dots, not a value of several digits, and the
  // same in place of its number.
  EXPECT_GT(last_value, 0) << "the last row is blank";
  EXPECT_LT(last_value * 2, value) << "the last row in the frame shows a value";
  EXPECT_GT(last_number, 0);
  EXPECT_LT(last_number, number + 1) << "the last row in the frame shows its number";

  // Saved and opened again, the table has every row it recorded.
  const int recorded = table->nbvaleurs;
  const std::string cells(table->te->text, GlobalSize(table->te->text));
  const QString path = dir.filePath(QStringLiteral("rows.fig"));
  KPDocument::setSavePanelResponder([path](const QString&) { return path; });
  ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Save")));
  ASSERT_TRUE(QFile::exists(path));
  KPDocument* reopened = KPDocument::openDocument(path);
  ASSERT_NE(reopened, nullptr);
  ASSERT_TRUE(waitForView(reopened->figureView()));
  const std::vector<object*> again = objectsOf(reopened->figureView()->info(), &classe_table);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->nbvaleurs, recorded);
  EXPECT_EQ(std::string(again[0]->te->text, GlobalSize(again[0]->te->text)), cells);
}

// Control-U on a selected measure opens its unit pop-up where the measure
// was clicked, not where the pointer has gone since.
TEST_F(EndToEndTrialDetails, TheUnitPopUpOpensAtTheLastClickInTheFigure) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  object* length = measuredSegment(view);
  ASSERT_NE(length, nullptr);
  object* shown_in = textShowing(view->info(), length);
  ASSERT_NE(shown_in, nullptr);
  chooseTool(view, nullptr);
  const QPoint clicked = frameCentre(view, shown_in);
  click(view, clicked);
  ASSERT_EQ(objlist_count(view->info()->selection), 1);
  // The pointer goes elsewhere, then the key.
  const QPoint elsewhere = view->mapToGlobal(QPoint(40, 40));
  QCursor::setPos(elsewhere);
  spin(10);
  static QRect opened_at;
  opened_at = QRect();
  QTimer::singleShot(30, scope(), [] {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open) {
      waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10000);
      open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    if (!open) return;
    opened_at = open->geometry();
    open->close();
  });
  QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
  spin(30);
  ASSERT_FALSE(opened_at.isNull()) << "no pop-up";
  const QPoint wanted = view->mapToGlobal(clicked);
  EXPECT_LE((opened_at.topLeft() - wanted).manhattanLength(), 4)
      << "opened at " << opened_at.x() << "," << opened_at.y() << ", clicked at " << wanted.x() << "," << wanted.y();
}

// Each position p of the zoom control gives the view the scale
// 1 / (1 - p / 100) from the middle rightwards and 1 + p / 100 leftwards,
// which its label shows in whole percents: the middle is 100 %, halfway to
// the right 200 % and halfway to the left 50 %, whether the knob goes
// there with the keys or is dragged.
TEST_F(EndToEndTrialDetails, TheZoomPositionsGiveTheirScales) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  KPFigureWindow* window = view->figureWindow();
  QSlider* zoom = window->zoomControl();
  auto expectScaleOfPosition = [&] {
    const int p = zoom->value();
    const double scale = p >= 0 ? 1 / (1 - p / 100.0) : 1 + p / 100.0;
    EXPECT_NEAR(view->scale(), scale, 1e-6) << "at " << p;
    EXPECT_EQ(window->zoomPercent()->text(), QStringLiteral("%1 %").arg(std::lround(scale * 100))) << "at " << p;
  };
  auto reset = [&] {
    QTest::mouseClick(window->zoomReset(), Qt::LeftButton);
    spin(10);
    ASSERT_EQ(zoom->value(), 0);
    expectScaleOfPosition();
  };
  zoom->setFocus();
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
    reset();
    for (int i = 0; i < 200; ++i) {
      const int before = zoom->value();
      QTest::keyClick(zoom, key);
      spin(5);
      if (zoom->value() == before) break;
      expectScaleOfPosition();
    }
  }
  EXPECT_EQ(zoom->value(), -90);
  EXPECT_EQ(window->zoomPercent()->text(), QStringLiteral("10 %"));
  for (const auto& [key, shown, scale] :
       {std::tuple{Qt::Key_PageUp, "200 %", 2.0}, std::tuple{Qt::Key_PageDown, "50 %", 0.5}}) {
    reset();
    for (int i = 0; i < 5; ++i) QTest::keyClick(zoom, key);
    spin(10);
    EXPECT_EQ(zoom->value(), key == Qt::Key_PageUp ? 50 : -50);
    EXPECT_EQ(window->zoomPercent()->text(), QString::fromLatin1(shown));
    EXPECT_DOUBLE_EQ(view->scale(), scale);
  }
  // The knob dragged halfway to either end with the mouse.
  auto knobAt = [&](int value) { return sliderPart(zoom, QStyle::SC_SliderHandle, value).center(); };
  for (const int target : {50, -50}) {
    reset();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, zoom->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(zoom, &event);
    };
    send(QEvent::MouseButtonPress, knobAt(0), Qt::LeftButton);
    send(QEvent::MouseMove, knobAt(target / 2), Qt::LeftButton);
    send(QEvent::MouseMove, knobAt(target), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, knobAt(target), Qt::NoButton);
    spin(10);
    EXPECT_NEAR(zoom->value(), target, 1);
    expectScaleOfPosition();
  }
}

// Preferences > Apply on the selection: the figure shows the change at once,
// with the window still open, not only after OK.
TEST_F(EndToEndTrialDetails, ApplyInThePreferencesShowsItsChangeBeforeOK) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  object* length = measuredSegment(view);
  ASSERT_NE(length, nullptr);
  object* shown_in = textShowing(view->info(), length);
  ASSERT_NE(shown_in, nullptr);
  chooseTool(view, nullptr);
  click(view, frameCentre(view, shown_in));
  ASSERT_EQ(objlist_count(view->info()->selection), 1);
  const int decimals_before = length->settings.nbre_decimales & 127;

  static bool driven = false;
  static bool changed = false;
  static int decimals_at_apply = -1;
  driven = changed = false;
  decimals_at_apply = -1;
  set_preferences_window_observer([view, length](QDialog* window) {
    QObject* precision = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
    auto* decimals = child_with_id<QComboBox>(precision, kPrefLengthDecimals);
    auto* selection = child_with_id<QAbstractButton>(precision, kPrefSelectionChoice);
    auto* apply = child_with_id<QPushButton>(precision, kPrefApplyButton);
    auto* ok = child_with_id<QPushButton>(window, IDOK);
    if (!decimals || !selection || !apply || !ok || !selection->isEnabled()) {
      window->close();
      return;
    }
    spin(30);
    const QImage before = view->viewImage();
    QTest::mouseClick(selection, Qt::LeftButton);
    const int index = decimals->currentIndex() >= 3 ? 1 : 4;
    decimals->setCurrentIndex(index);
    emit decimals->activated(index);
    QTest::mouseClick(apply, Qt::LeftButton);
    decimals_at_apply = length->settings.nbre_decimales & 127;
    // What the window shows, the preferences still open.
    changed = waitUntil([&] { return view->viewImage() != before; }, 3000);
    QTest::mouseClick(ok, Qt::LeftButton);
    driven = true;
  });
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  watchdog.start(20000);
  ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Edit"), QStringLiteral("Preferences")));
  spin(30);
  set_preferences_window_observer(nullptr);
  ASSERT_TRUE(driven);
  ASSERT_NE(decimals_at_apply, decimals_before) << "Apply did not reach the selected measure";
  EXPECT_TRUE(changed) << "the figure shows nothing of Apply before OK";
}

// View > Tools Help on and off again: the sheet is the help's height
// shorter while it shows, then has the height it had, and the figure,
// unchanged, saves the same window line.
TEST_F(EndToEndTrialDetails, TheToolsHelpShownAndHiddenGivesTheSheetBackItsHeight) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(segment(view, QPoint(100, 100), QPoint(300, 200)), nullptr);
  KPFigureWindow* window = view->figureWindow();
  auto windowLine = [&](const QString& name) {
    const QString path = dir.filePath(name);
    KPDocument::setSavePanelResponder([path](const QString&) { return path; });
    EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Save As")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    for (const QByteArray& line : file.readAll().split('\n'))
      if (line.startsWith("Window center x:")) return line.trimmed();
    return QByteArray();
  };
  const QSize sheet = view->size();
  const QByteArray before = windowLine(QStringLiteral("before.fig"));
  ASSERT_FALSE(before.isEmpty());
  for (const bool on : {true, false}) {
    ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("View"), QStringLiteral("Tools Help")));
    spin(30);
    const QTextBrowser* help = window->findChild<QTextBrowser*>();
    ASSERT_EQ(help && help->isVisible(), on);
    EXPECT_EQ(view->size(), on ? sheet - QSize(0, help->height()) : sheet) << (on ? "shown" : "hidden");
  }
  EXPECT_EQ(windowLine(QStringLiteral("after.fig")), before);
}

// Format > Show Colors sets the colour of texts; the palette's colour
// buttons the colour of lines, of fills and of texts, for the selection or
// what the tool makes. Each chooser's title says what it sets, and an
// Escape typed in it closes it; one typed in the figure is the figure's.
TEST_F(EndToEndTrialDetails, EachColourChooserSaysWhatItSetsAndEscapeClosesIt) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Format"), QStringLiteral("Show Colors")));
  QColorDialog* panel = shared_color_panel();
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Text Color"));
  QTest::keyClick(view, Qt::Key_Escape);
  spin(10);
  EXPECT_TRUE(panel->isVisible()) << "an Escape typed in the figure closed the Format menu's colour panel";
  QApplication::setActiveWindow(panel);
  QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel, Qt::Key_Escape);
  spin(10);
  EXPECT_FALSE(panel->isVisible());

  auto shownWell = [] {
    QColorDialog* well = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) well = d;
    return well;
  };
  const struct {
    int menu;
    const char* title;
  } buttons[] = {{0, "Color"}, {1, "Fill"}, {2, "Text Color"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.title);
    auto* button = static_cast<QWidget*>(attrib_menus[b.menu]->view);
    ASSERT_NE(button, nullptr);
    // Held down, the button opens its chooser.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    waitUntil([&] { return shownWell() != nullptr; }, 10000);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    spin(20);
    QColorDialog* well = shownWell();
    ASSERT_NE(well, nullptr) << "no colour chooser";
    EXPECT_NE(well, panel);
    EXPECT_EQ(well->windowTitle(), QString::fromLatin1(b.title));
    QApplication::setActiveWindow(well);
    QTest::keyClick(well->focusWidget() ? well->focusWidget() : well, Qt::Key_Escape);
    spin(10);
    EXPECT_FALSE(well->isVisible()) << "Escape left the palette's colour chooser open";
    NSGeoToolsPullDownController::destroyPullDown();
    spin(10);
  }
}

// Page Setup at 50 %, then File > Print: the page sheet shows each object
// where the page holds it. A comment's box is scaled with the figure, as on
// paper: it lies on the sheet's page at its place beside a circle, not
// twice as far from the figure's origin.
TEST_F(EndToEndTrialDetails, ThePageSheetShowsTextsWhereTheScaledPageHoldsThem) {
  KPFigureView* view = newWindow();
  ASSERT_NE(view, nullptr);
  chooseTool(view, &classe_cercle);
  click(view, QPoint(150, 200));
  click(view, QPoint(190, 200));
  pickFromPalette(&classe_text);
  drag(view, QPoint(420, 380), QPoint(620, 440));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "A note far from the circle");
  pickFromPalette(kPointerTool);
  spin(20);
  const std::vector<object*> texts = objectsOf(view->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  const TErec* te = texts[0]->te;
  ASSERT_NE(te, nullptr);
  object* circle = objectsOf(view->info(), &classe_cercle).at(0);
  KPDocument* doc = KPDocument::FindDocumentWith_tobjet(view->info());
  ASSERT_NE(doc, nullptr);

  // File > Page Setup: 50 %.
  auto* poll = new QTimer(scope());
  QObject::connect(poll, &QTimer::timeout, [poll] {
    KPPageLayoutPanel* panel = KPPageLayoutPanel::running();
    if (!panel || !panel->isVisible()) return;
    poll->stop();
    panel->scaleField()->setValue(50);
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
  });
  poll->start(20);
  ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Page Setup")));
  poll->stop();
  ASSERT_EQ(doc->printScalingFactor(), 0.5);

  // File > Print: the sheet as it shows, then the page printed to a file.
  static QImage sheet_image;
  static QRectF thumbnail, page;
  static double rapport = 0, scale = 0;
  sheet_image = QImage();
  NSShowPageController::setSheetResponder([](NSShowPageController* sheet) {
    sheet->show();
    KPShowView* shown_view = sheet->theShowView();
    sheet_image = shown_view->grab().toImage();
    thumbnail = shown_view->figureRect();
    page = shown_view->printRect();
    rapport = shown_view->rapport();
    scale = shown_view->printScale();
    return 0;
  });
  clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Print"));
  NSShowPageController::setSheetResponder({});
  ASSERT_FALSE(sheet_image.isNull()) << "no page sheet";
  ASSERT_DOUBLE_EQ(scale, 0.5);
  const double ratio = sheet_image.width() / static_cast<double>(sheet_image.deviceIndependentSize().width());
  auto onSheet = [&](double x, double y) {
    return QPointF(thumbnail.x() + (x * scale - drawing_page.left) * rapport,
                   thumbnail.y() + (y * scale - drawing_page.top) * rapport);
  };
  // The circle's centre and the middle of the comment's box, on the sheet.
  const QPointF centre = onSheet(circle->valeurs[0].h, circle->valeurs[0].v);
  const QPointF middle = onSheet(te->pos.x + te->size.w / 2.0, te->pos.y + te->size.h / 2.0);
  ASSERT_TRUE(page.contains(centre));
  EXPECT_TRUE(page.contains(middle)) << "the page the sheet shows does not hold the comment";
  // The box is drawn there, grey.
  int grey = 0;
  const QPoint at = (middle * ratio).toPoint();
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const QColor c = sheet_image.pixelColor(at + QPoint(dx, dy));
      grey += c.lightness() < 240 && c.lightness() > 100;
    }
  EXPECT_GE(grey, 4) << "no box of the comment where the page holds it, at " << middle.x() << "," << middle.y();
}

}  // namespace
