// The colour choosers of the attribute bar (the wells of its pen and fill
// colour menus): a click on the colour a chooser shows already colours the
// object selected with it, as a click on any other colour does. The well
// keeps the last colour chosen, so the second object's click is on the
// colour shown.
#include <QColorDialog>
#include <QTest>
#include <gtest/gtest.h>

#include "app/panels/tools_palette.h"
#include "app/support/figure_test.h"
#include "kernel/tools/toolbox.h"

namespace {

class EndToEndColourChoosers : public FigureTest {
 protected:
  void TearDown() override {
    NSGeoToolsPullDownController::destroyPullDown();
    closeAll();
    FigureTest::TearDown();
  }
  // The colour button of the bar's menu held down until its well opens;
  // then a click on a cell of the well's basic colours.
  static QColor clickWellCell(int menu_index, int row, int column) {
    QColorDialog* well = openBarColourWell(menu_index);
    EXPECT_NE(well, nullptr) << "no colour well";
    if (!well) return {};
    QWidget* basic = nullptr;
    for (QWidget* w : well->findChildren<QWidget*>())
      if (w->inherits("QWellArray") && w->isVisible() && !basic) basic = w;
    EXPECT_NE(basic, nullptr) << "no basic colours";
    if (!basic) return {};
    // Six rows of eight colours.
    const QPoint cell((2 * column + 1) * basic->width() / 16, (2 * row + 1) * basic->height() / 12);
    QTest::mouseClick(basic, Qt::LeftButton, {}, cell);
    spin(20);
    const QColor chosen = well->currentColor();
    NSGeoToolsPullDownController::destroyPullDown();
    spin(20);
    return chosen;
  }
};

}  // namespace

TEST_F(EndToEndColourChoosers, AClickOnTheColourShownColoursTheSelectedObject) {
  const struct {
    const char* menu;
    int index;
    uint32_t object_settings::*field;
  } menus[] = {{"pen", 0, &object_settings::Color}, {"fill", 1, &object_settings::FillColor}};
  for (const auto& m : menus) {
    SCOPED_TRACE(m.menu);
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    object* shapes[2] = {};
    for (int k = 0; k < 2; ++k) {
      const int x = 100 + 250 * k;
      pickFromPalette(&classe_triangle);
      for (QPoint p : {QPoint(x, 300), QPoint(x + 120, 300), QPoint(x + 60, 400)}) click(view, p);
      pickFromPalette(kPointerTool);
      shapes[k] = objectsOf(view->info(), &classe_triangle).back();
    }
    ASSERT_NE(shapes[0], shapes[1]);
    QColor chosen;
    for (int k = 0; k < 2; ++k) {
      click(view, QPoint(160 + 250 * k, 300));
      ASSERT_EQ(objlist_count(view->info()->selection), 1);
      ASSERT_GE(objlist_find(view->info()->selection, shapes[k]), 0);
      const uint32_t before = shapes[k]->settings.*m.field;
      const QColor now = clickWellCell(m.index, 1, 5);
      ASSERT_TRUE(now.isValid());
      if (k == 0) {
        chosen = now;
        ASSERT_NE(before, shapes[0]->settings.*m.field) << "the first click coloured nothing";
      } else {
        EXPECT_EQ(now, chosen) << "the well no longer showed the colour chosen";
      }
      EXPECT_EQ(shapes[k]->settings.*m.field, shapes[0]->settings.*m.field) << "shape " << k;
    }
    closeAll();
  }
}
