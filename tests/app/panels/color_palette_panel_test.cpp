/*
 * Tests the colour and attribute palette panel shared by the tools palette. The fixture rebuilds
 * the colour table, the classes and the tools palette for each test, and sends every tool action
 * into a list of (tool id, colour) pairs that the tests read back. `show` marks which attribute
 * menus are shown and repaints the panel, and that choice decides which rows, colour parts and the
 * panel itself are visible. `clickCell` clicks the centre of one palette cell. The tests cover
 * closing when nothing is shown, showing only the chosen rows, one colour per menu, clicks on row
 * items, and the background chooser's OK and Cancel.
 */
#include "app/panels/color_palette_panel.h"
#include "app/support/kernel_state.h"

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/kelvo_wrap_machine.h"
#include <vector>

#include "app/panels/tool_menu_services.h"
#include "app/panels/tools_palette.h"
#include "app/panels/tools_pull_down.h"
#include "kernel/model/classes.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/render/color_palette.h"
#include "kernel/render/colors.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/tool_state.h"
#include "kernel/tools/toolbox.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>>& actions() {
  static std::vector<std::pair<uint32_t, uint32_t>> sent;
  return sent;
}

class ColorPalettePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    init_color_table();
    take_down_tools_and_classes();
    init_construct_classes();
    init_tool_names_and_help();
    toolbar_icon_size = 32;
    set_tool_action_sink([](uint32_t id, uint32_t color) { actions().emplace_back(id, color); });
    start_tools_palette();
    std::fill(std::begin(attrib_menu_shown), std::end(attrib_menu_shown), 0);
    palette_ = NSShowPalette::shared();
    // Cleared last, so each test starts with an empty list whatever the setup calls sent.
    actions().clear();
  }
  void TearDown() override {
    // A message the palette posted to itself is delivered before it goes.
    for (int i = 0; i < 100 && NSKelvoWrapMachine::pendingPostedMessages() > 0; ++i)
      QCoreApplication::processEvents();
    take_down_tools_and_classes();
    set_tool_action_sink(nullptr);
    set_back_color_responder(nullptr);
    std::fill(std::begin(attrib_menu_shown), std::end(attrib_menu_shown), 0);
  }
  // Clears every flag before setting the listed ones, so menus from an earlier call never stay
  // shown. `paint(nullptr)` applies the flags.
  void show(std::initializer_list<int> menus) {
    std::fill(std::begin(attrib_menu_shown), std::end(attrib_menu_shown), 0);
    for (int m : menus) attrib_menu_shown[m] = 1;
    palette_->paint(nullptr);
  }
  void clickCell(int index) {
    const palette_point c = palette_cell_centre(index);
    QTest::mouseClick(palette_->paletteView(), Qt::LeftButton, {}, QPoint(int(c.x), int(c.y)));
  }
  // Linear search by name over all cells; returns -1 when no cell has that name.
  static int indexOf(const char* name) {
    for (int i = 0; i < kPaletteCells; ++i)
      if (std::string(color_name_by_index(i)) == name) return i;
    return -1;
  }
  kept_service_records services_;
  NSShowPalette* palette_ = nullptr;
};

}  // namespace

TEST_F(ColorPalettePanel, NothingToShowClosesThePanel) {
  // After this call exactly menus 0 and 1 are marked shown and the panel has the given title.
  set_palette_flags(0x0204, "Colour");
  EXPECT_TRUE(palette_->isVisible());
  EXPECT_EQ(attrib_menu_shown[0] + attrib_menu_shown[1], 2);
  EXPECT_EQ(attrib_menu_shown[2] + attrib_menu_shown[3] + attrib_menu_shown[4], 0);
  EXPECT_EQ(palette_->windowTitle(), QStringLiteral("Colour"));
  EXPECT_NE(color_palette_window, nullptr);
  // With no menu shown the panel hides itself and clears `color_palette_window`.
  show({});
  EXPECT_FALSE(palette_->isVisible());
  EXPECT_EQ(color_palette_window, nullptr);
}

TEST_F(ColorPalettePanel, OnlyTheShownRowsAppearWithoutAColourMenu) {
  // Neither menu 0 nor menu 1 is shown, so the colour well, icon button, close button and cell
  // view all stay hidden.
  show({4, 5});
  ASSERT_NE(palette_->row(4), nullptr);
  EXPECT_TRUE(palette_->isVisible());
  EXPECT_TRUE(palette_->row(4)->isVisible());
  EXPECT_TRUE(palette_->row(5)->isVisible());
  // Rows may be null, so each one is checked before its visibility is tested.
  for (int i = 3; i < kAttributeMenuCount; ++i)
    if (i != 4 && i != 5 && palette_->row(i)) EXPECT_FALSE(palette_->row(i)->isVisible()) << i;
  EXPECT_FALSE(palette_->colorWell()->isVisible());
  EXPECT_FALSE(palette_->iconButton()->isVisible());
  EXPECT_FALSE(palette_->closePaletteButton()->isVisible());
  EXPECT_FALSE(palette_->paletteView()->isVisible());
}

TEST_F(ColorPalettePanel, ACellClickColoursOnlyTheActiveMenuAndEachMenuKeepsItsColour) {
  const int red = indexOf("Red"), blue = indexOf("Blue");
  ASSERT_GE(red, 0);
  ASSERT_GE(blue, 0);
  // With menu 0 active, a red click sends exactly one action, tool id (1001, 0) with red's colour.
  // Menu 1 keeps the default colour.
  show({0, 4});
  EXPECT_TRUE(palette_->colorWell()->isVisible());
  clickCell(red);
  ASSERT_EQ(actions().size(), 1u);
  EXPECT_EQ(actions()[0].first, make_tool_id(1001, 0));
  EXPECT_EQ(actions()[0].second, color_by_index(red));
  EXPECT_EQ(palette_->currentColor(0), color_by_index(red));
  EXPECT_EQ(palette_->currentColor(1), default_color);

  show({1});
  EXPECT_EQ(palette_color_index, 40);  // the fill's own colour, black
  clickCell(blue);
  EXPECT_EQ(actions().back().first, make_tool_id(1002, 0));
  // Switching back to menu 0 selects red again, because each menu keeps its own cell, while menu 1
  // now holds blue.
  show({0});
  EXPECT_EQ(palette_color_index, red);
  EXPECT_EQ(palette_->currentColor(1), color_by_index(blue));

  // A click between the cells sends nothing.
  actions().clear();
  // This point lies between cells, so the click sends nothing.
  QTest::mouseClick(palette_->paletteView(), Qt::LeftButton, {}, QPoint(245, 255));
  EXPECT_TRUE(actions().empty());
}

TEST_F(ColorPalettePanel, ARowClickChoosesItsItemAndMovesNoView) {
  show({4});
  // Takes the third item (index 2) of row 4; its action id combines that menu's id with item index
  // 2.
  QToolButton* b = palette_->rowButton(4, 2);
  ASSERT_NE(b, nullptr);
  // Both geometries are saved to show the click moves neither the button nor the panel.
  const QRect before = b->geometry();
  const QRect panel = palette_->geometry();
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(b->geometry(), before);
  EXPECT_EQ(palette_->geometry(), panel);
  EXPECT_TRUE(b->isChecked());
  ASSERT_FALSE(actions().empty());
  EXPECT_EQ(actions().back().first, make_tool_id(static_cast<uint16_t>(attrib_menus[4]->id), 2));
}

TEST_F(ColorPalettePanel, TheBackgroundChooserAnswersOkOrCancel) {
  // A responder answer of 2 is Cancel: `choose_back_color` returns 2 and both calls leave 0x123456
  // unchanged. An answer of 1 is OK and stores red as 0xFF0000.
  uint32_t colour = 0x123456;
  set_back_color_responder([](QColorDialog* d) {
    d->setCurrentColor(QColor(255, 0, 0));
    return 2;
  });
  EXPECT_EQ(choose_back_color(colour, 0, &colour), 2);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_FALSE(choose_background_color(&colour, nullptr));
  EXPECT_EQ(colour, 0x123456u);
  set_back_color_responder([](QColorDialog* d) {
    d->setCurrentColor(QColor(255, 0, 0));
    return 1;
  });
  EXPECT_TRUE(choose_background_color(&colour, nullptr));
  EXPECT_EQ(colour, 0xFF0000u);
}
