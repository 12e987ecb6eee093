// Details of the panels and boxes a user meets: a toolbox's list is gone
// before the dialog of the tool chosen in it shows; Apply in the
// preferences draws the selection's marks again with the figure; the boxes
// of the figure windows are titled with the program's name as the
// language writes it; the About box's button follows the language.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "app/macros/macro_def_window.h"
#include "app/panels/tools_pull_down.h"
#include "app/support/figure_test.h"
#include "kernel/tools/tool_ids.h"

namespace {

class EndToEndPanelDetails : public FigureTest {
 protected:
  void TearDown() override {
    KPMacroDefWindow::setScript(nullptr);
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
