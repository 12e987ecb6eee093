// The colour choosers of the attribute bar (the wells of its pen and fill
// colour menus): a click on the colour a chooser shows already colours the
// object selected with it, as a click on any other colour does. The well
// keeps the last colour chosen, so the second object's click is on the
// colour shown.
#include <QColorDialog>
#include <QImage>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include "app/panels/shared_panels.h"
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
  // The centre of a cell of the basic colours: six rows of eight.
  static QPoint cellCentre(const QWidget* basic, int row, int column) {
    return QPoint((2 * column + 1) * basic->width() / 16, (2 * row + 1) * basic->height() / 12);
  }
  // The colour button of the bar's menu held down until its well opens;
  // then a click on a cell of the well's basic colours.
  static QColor clickWellCell(int menu_index, int row, int column) {
    QColorDialog* well = openBarColourWell(menu_index);
    EXPECT_NE(well, nullptr) << "no colour well";
    if (!well) return {};
    const QList<QWidget*> grids = colour_grids(well);
    QWidget* basic = grids.isEmpty() ? nullptr : grids.first();
    EXPECT_TRUE(basic && basic->isVisible()) << "no basic colours";
    if (!basic) return {};
    const QPoint cell = cellCentre(basic, row, column);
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

// The click on the colour shown hangs on finding the chooser's grids of
// colours, a class Qt keeps to itself: every chooser the program shows has
// them found, the basic colours first, each cell showing one of Qt's
// standard colours, then the custom colours.
TEST_F(EndToEndColourChoosers, TheChoosersGridsOfColoursAreFound) {
  // Six rows of eight.
  QSet<QRgb> standard;
  for (int i = 0; i < 48; ++i) standard << QColorDialog::standardColor(i).rgb();
  auto check = [&standard](QColorDialog* chooser) {
    ASSERT_NE(chooser, nullptr);
    chooser->show();
    spin(10);
    const QList<QWidget*> grids = colour_grids(chooser);
    ASSERT_EQ(grids.size(), 2);
    const QImage basic = grids[0]->grab().toImage();
    QSet<QRgb> shown;
    for (int row = 0; row < 6; ++row)
      for (int column = 0; column < 8; ++column) {
        const QPoint at = cellCentre(grids[0], row, column) * basic.devicePixelRatio();
        shown << basic.pixelColor(at).rgb();
      }
    EXPECT_EQ(shown, standard);
    EXPECT_LT(grids[1]->height(), grids[0]->height()) << "the custom colours are two rows";
    chooser->hide();
  };
  {
    SCOPED_TRACE("the Format menu's colour panel");
    check(shared_color_panel());
  }
  {
    SCOPED_TRACE("the attribute bar's colour well");
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    QColorDialog* well = openBarColourWell(0);
    check(well);
    NSGeoToolsPullDownController::destroyPullDown();
  }
}
