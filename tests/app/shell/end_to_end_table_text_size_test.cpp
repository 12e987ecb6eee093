// End to end: Format > Larger Text and Smaller Text on a table chosen with
// the pointer. The table's texts grow or shrink; its frame, its rows and
// what they hold stay as they were, and the sheet goes on showing them.
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/model/table.h"
#include "kernel/text/text_record.h"

namespace {

class EndToEndTableTextSize : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }

  // The pixels drawn inside the first row (its lines left out): its number
  // and its cell.
  static int inkInFirstRow(KPFigureView* view, object* table) {
    int32_t first = 0, line = 0;
    table_metrics(table->te, &first, &line);
    tagPOINT a{table->te->pos.x + 2, table->te->pos.y + line + 3};
    tagPOINT b{table->te->pos.x + table->te->size.w - 2, table->te->pos.y + 2 * line - 3};
    view->localToGlobalDDM(&a);
    view->localToGlobalDDM(&b);
    const QImage image = shown(view);
    const QColor background = image.pixelColor(2, 2);
    int count = 0;
    for (int y = a.y; y <= b.y; ++y)
      for (int x = a.x; x <= b.x; ++x)
        if (image.rect().contains(x, y) && image.pixelColor(x, y) != background) ++count;
    return count;
  }
};

// The table drawn in the window and one read from a file, as saved.
TEST_F(EndToEndTableTextSize, LargerAndSmallerTextKeepTheRowsOfATable) {
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "a table read from a file" : "a table drawn");
    // The number 2.5, away from where the table will be drawn.
    KPFigureView* view = openFigureAtResolution("table_size.fig", [from_file](double ppc) {
      auto px = [ppc](double cm) { return std::to_string(static_cast<int>(cm * ppc)); };
      std::string body = "1: Num, Val: " + px(-6) + " " + px(-5) + " 2.5, nA, nP, \r\nNbD:2, nFD, WU, \r\n2.5\r\n" +
                         "TP:  -6,  5, TS:  2,  1\r\n\r\n";
      if (from_file)
        body += "2: Table, Const: 1,  1, \r\n2.5\r\nTP:  1,  5, TS:  4,  3\r\n"
                "p: 0, DejaVu Sans, S: 12 C: 40 Fa: 0, TC: std\r\n\r\n";
      return body;
    });
    ASSERT_NE(view, nullptr);
    const auto numbers = objectsOf(view->info(), &classe_nombre);
    ASSERT_EQ(numbers.size(), 1u);
    if (!from_file) {
      pickFromPalette(&classe_table);
      drag(view, QPoint(350, 60), QPoint(550, 260));
      click(view, frameCentre(view, numbers[0]));
      pickFromPalette(kPointerTool);
    }
    const auto tables = objectsOf(view->info(), &classe_table);
    ASSERT_EQ(tables.size(), 1u);
    object* table = tables[0];
    const std::vector<std::string> before = tableCells(table);
    ASSERT_EQ(before, std::vector<std::string>{"2.5"});
    const int rows = table->nbvaleurs;
    const int32_t size = table->te->format.size;
    const auto frame = table->te->size;

    for (const char* item : {"Larger Text", "Smaller Text"}) {
      SCOPED_TRACE(item);
      // Chosen alone with the pointer, by a click on an empty place first.
      pickFromPalette(kPointerTool);
      click(view, QPoint(600, 400));
      click(view, frameCentre(view, table));
      ASSERT_NE(view->info()->selection, nullptr);
      ASSERT_NE(view->info()->selection->items, nullptr);
      ASSERT_EQ(view->info()->selection->items[0], table) << "the click did not choose the table";
      ASSERT_TRUE(clickMenuItem(menuBarOf(view), "Format", item));
      spin(20);
      EXPECT_EQ(table->nbvaleurs, rows);
      EXPECT_EQ(tableCells(table), before);
      EXPECT_EQ(table->te->size.w, frame.w);
      EXPECT_EQ(table->te->size.h, frame.h);
      // The sheet shows the first row: its number and its cell.
      EXPECT_GT(inkInFirstRow(view, table), 0);
      if (std::string(item) == "Larger Text") EXPECT_GT(table->te->format.size, size);
    }
    EXPECT_EQ(table->te->format.size, size);
    closeAll();
  }
}

}  // namespace
