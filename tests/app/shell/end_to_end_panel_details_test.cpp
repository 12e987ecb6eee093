// Details of the panels and boxes a user meets: a toolbox's list is gone
// before the dialog of the tool chosen in it shows; Apply in the
// preferences draws the selection's marks again with the figure; the boxes
// of the figure windows are titled with the program's name as the
// language writes it; the About box's button follows the language.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "app/lang/language_starter.h"
#include "app/macros/macro_def_window.h"
#include "app/panels/about_panel.h"
#include "app/panels/kp_show_view.h"
#include "app/prefs/preferences_window.h"
#include "app/panels/tools_pull_down.h"
#include "app/support/figure_test.h"
#include "app/support/test_language.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/tools/tool_ids.h"

namespace {

class EndToEndPanelDetails : public FigureTest {
 protected:
  void TearDown() override {
    KPMacroDefWindow::setScript(nullptr);
    set_preferences_window_observer(nullptr);
    FigureTest::TearDown();
  }
  static uint32_t row(int r) { return find_tool_id_by_name(toolbar_table[r - 1].name); }
};

}  // namespace

// Define Macro chosen in the macro toolbox's list: when its dialog shows,
// the list is closed and hidden, in a first and in a second window.
TEST_F(EndToEndPanelDetails, TheToolboxListIsGoneWhenDefineMacrosDialogShows) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* second = newWithMenu(first);
  ASSERT_NE(second, nullptr);
  for (KPFigureView* view : {first, second}) {
    make_main_window(view->window());
    ASSERT_TRUE(waitForView(view));
    drawSegment(view, QPoint(100, 100), QPoint(220, 160));
    pickFromPalette(row(ROW_INITIAL_OBJECT));
    click(view, QPoint(100, 100));
    click(view, QPoint(220, 160));
    pickFromPalette(row(ROW_FINAL_OBJECT));
    click(view, QPoint(160, 130));
    ASSERT_EQ(objlist_count(view->info()->list4), 1);
    // The toolbox's list opened by a click on its button, the release on
    // Define Macro.
    const uint32_t define = row(ROW_DEFINE_MACRO);
    menu* group = find_tool_menu(static_cast<int16_t>(tool_group(define)));
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(static_cast<QWidget*>(group->view), Qt::LeftButton, {}, QPoint(5, 5));
    spin(10);
    NSGeoToolsPullDownController* list = NSGeoToolsPullDownController::openPullDown();
    ASSERT_NE(list, nullptr);
    bool shown = false, list_over_dialog = true;
    KPMacroDefWindow::setScript([&](KPMacroDefWindow* w) {
      shown = true;
      list_over_dialog = NSGeoToolsPullDownController::openPullDown() != nullptr || list->view()->isVisible();
      QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    });
    releaseOnListItem(list, tool_item(define));
    spin(20);
    KPMacroDefWindow::setScript(nullptr);
    ASSERT_TRUE(shown) << "Define Macro showed no dialog";
    EXPECT_FALSE(list_over_dialog) << "the toolbox's list stayed over the dialog";
    pickFromPalette(kPointerTool);
  }
}

// Pixels of the selection's marks: where the picture with the segment
// selected differs from the one without, along the segment.
namespace {
int marks_along(const QImage& now, const QImage& plain, QPoint a, QPoint b) {
  int count = 0;
  for (int i = 0; i <= 100; ++i) {
    const QPoint p = a + (b - a) * i / 100;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) count += now.pixel(p.x() + dx, p.y() + dy) != plain.pixel(p.x() + dx, p.y() + dy);
  }
  return count;
}
}  // namespace

// Preferences > Apply with a segment selected: the figure is drawn again
// with the selection's marks, while the preferences stay open and after
// they close; in a first and in a second window.
TEST_F(EndToEndPanelDetails, ApplyInThePreferencesDrawsTheSelectionsMarksAgain) {
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  KPFigureView* second = newWithMenu(first);
  ASSERT_NE(second, nullptr);
  for (KPFigureView* view : {first, second}) {
    make_main_window(view->window());
    ASSERT_TRUE(waitForView(view));
    const QPoint a(100, 100), b(300, 200);
    drawSegment(view, a, b);
    pickFromPalette(kPointerTool);
    click(view, QPoint(500, 400));
    ASSERT_EQ(objlist_count(view->info()->selection), 0);
    const QImage plain = shown(view);
    click(view, (a + b) / 2);
    ASSERT_EQ(objlist_count(view->info()->selection), 1);
    auto marks = [&] {
      int most = 0;
      for (int step = 0; step < 10; ++step) {
        spin(15);
        most = std::max(most, marks_along(view->viewImage(), plain, a + QPoint(10, 5), b - QPoint(10, 5)));
      }
      return most;
    };
    ASSERT_GT(marks(), 0) << "no marks on the selected segment";
    int while_open = -1;
    set_preferences_window_observer([&](QDialog* window) {
      QObject* precision = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
      QComboBox* decimals = child_with_id<QComboBox>(precision, kPrefLengthDecimals);
      QPushButton* apply = child_with_id<QPushButton>(precision, kPrefApplyButton);
      QPushButton* cancel = child_with_id<QPushButton>(window, IDCANCEL);
      if (!decimals || !apply || !cancel) {
        window->close();
        return;
      }
      // Another number of decimals for new objects, applied.
      const int index = (decimals->currentIndex() + 1) % decimals->count();
      decimals->setCurrentIndex(index);
      emit decimals->activated(index);
      EXPECT_TRUE(apply->isEnabled());
      QTest::mouseClick(apply, Qt::LeftButton);
      while_open = marks();
      // The decimals as they were.
      decimals->setCurrentIndex((index + decimals->count() - 1) % decimals->count());
      emit decimals->activated(decimals->currentIndex());
      QTest::mouseClick(apply, Qt::LeftButton);
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watchdog.start(20000);
    ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("Edit"), QStringLiteral("Preferences")));
    spin(20);
    set_preferences_window_observer(nullptr);
    EXPECT_GT(while_open, 0) << "Apply drew the figure without the selection's marks";
    EXPECT_EQ(objlist_count(view->info()->selection), 1);
    make_main_window(view->window());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view->window(); }));
    EXPECT_GT(marks(), 0) << "the selection's marks are gone once the preferences closed";
    click(view, QPoint(500, 400));
  }
}

namespace {

const QString kMarked = QStringLiteral("Marked Panels");

QString row_text(int row) { return kp_qstring(kernel_string(row)); }

// The same, with a language made for the test that puts a mark before
// every text.
class EndToEndPanelLanguage : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    if (NSKelvoLanguageStarter::currentLanguage() != kelvo::lang::kDefaultLanguage)
      NSKelvoLanguageStarter::loadLanguageFile(kelvo::lang::kDefaultLanguage);
    QFile::remove(kelvo::lang::user_languages_folder() + QLatin1Char('/') + kMarked + QStringLiteral(".xcl"));
    FigureTest::TearDown();
  }
  static void loadMarked() {
    ASSERT_FALSE(test_language::write(kMarked, &test_language::marked).isEmpty());
    ASSERT_TRUE(NSKelvoLanguageStarter::loadLanguageFile(kMarked));
    spin(20);
  }
  // A menu's or an item's text as the menu bar shows it.
  static QString menuText(const char* english) {
    return QStringLiteral("~") + QString::fromLatin1(english);
  }
};

}  // namespace

// The "save changes?" question and the page sheet of File > Print are
// titled with the program's name as the language writes it, in a first and
// in a second window.
TEST_F(EndToEndPanelLanguage, TheSaveQuestionAndThePageSheetAreTitledByTheLanguage) {
  loadMarked();
  const QString title = row_text(lang_row::app_title);
  ASSERT_TRUE(test_language::is_marked(title)) << title.toStdString();
  KPFigureView* first = openView();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(clickMenuItem(menuBarOf(first), menuText("File"), menuText("New")));
  spin(20);
  ASSERT_EQ(KPDocument::liveDocuments().size(), 2u);
  KPFigureView* second = KPDocument::liveDocuments().back()->figureView();
  ASSERT_TRUE(waitForView(second));
  for (KPFigureView* view : {first, second}) {
    make_main_window(view->window());
    ASSERT_TRUE(waitForView(view));
    drawSegment(view, QPoint(100, 100), QPoint(220, 160));
    // File > Print: the page sheet, cancelled.
    QString sheet_title;
    NSShowPageController::setSheetResponder([&sheet_title](NSShowPageController* sheet) {
      sheet_title = sheet->windowTitle();
      return 2;
    });
    ASSERT_TRUE(clickMenuItem(menuBarOf(view), menuText("File"), menuText("Print")));
    spin(20);
    EXPECT_EQ(sheet_title, title);
    // File > Close: the question shows itself; its Don't Save answers.
    KPDocument::setClosePromptResponder({});
    QString box_title;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&box_title] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || !box->button(QMessageBox::Discard)) return;
      box_title = box->windowTitle();
      QTest::mouseClick(box->button(QMessageBox::Discard), Qt::LeftButton);
    });
    answer.start(30);
    const size_t open = KPDocument::liveDocuments().size();
    ASSERT_TRUE(clickMenuItem(menuBarOf(view), menuText("File"), menuText("Close")));
    ASSERT_TRUE(waitUntil([open] { return KPDocument::liveDocuments().size() == open - 1; }));
    answer.stop();
    EXPECT_EQ(box_title, title);
  }
}

// The About box opened, closed, the language changed while the program
// runs, the box opened again: its OK button speaks the new language.
TEST_F(EndToEndPanelLanguage, TheAboutBoxsButtonFollowsALanguageChange) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  auto ok_text = [view](const QString& help, const QString& about) {
    if (!clickMenuItem(menuBarOf(view), help, about)) return QStringLiteral("(no item)");
    spin(20);
    NSAboutPanel* panel = NSAboutPanel::existing();
    if (!panel || !panel->isVisible()) return QStringLiteral("(no box)");
    QString text;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
      if (b->isVisible()) text = b->text();
    panel->closeBox();
    spin(10);
    return text;
  };
  EXPECT_EQ(ok_text(QStringLiteral("Help"), QStringLiteral("About Kelvo Nova")), QStringLiteral("OK"));
  loadMarked();
  const QString ok = ok_text(menuText("Help"), menuText("About"));
  EXPECT_TRUE(test_language::is_marked(ok)) << ok.toStdString();
}

// A figure saved under a long name holding a markup sign, changed and
// closed: the question names it as plain text and stays within the screen
// with its buttons.
TEST_F(EndToEndPanelDetails, TheSaveQuestionForALongNameStaysWithinTheScreen) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  drawSegment(view, QPoint(100, 100), QPoint(220, 160));
  const QString name = QStringLiteral("<b>") + QString(180, QLatin1Char('a')) + QStringLiteral(".fig");
  saveAsWithTheMenu(dir.filePath(name));
  drawSegment(view, QPoint(120, 200), QPoint(260, 220));
  KPDocument::setClosePromptResponder({});
  bool seen = false, within = false, plain = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || !box->button(QMessageBox::Discard)) return;
    seen = true;
    const QRect screen = box->screen()->availableGeometry();
    within = screen.contains(box->frameGeometry()) &&
             screen.contains(box->button(QMessageBox::Discard)->mapToGlobal(QPoint(0, 0)));
    plain = box->textFormat() == Qt::PlainText;
    QTest::mouseClick(box->button(QMessageBox::Discard), Qt::LeftButton);
  });
  answer.start(30);
  const size_t open = KPDocument::liveDocuments().size();
  ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Close")));
  ASSERT_TRUE(waitUntil([open] { return KPDocument::liveDocuments().size() == open - 1; }));
  answer.stop();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(within) << "the question runs off the screen";
  EXPECT_TRUE(plain) << "the name is read as markup";
}
