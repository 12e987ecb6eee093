// End to end: the equation of a circle is written at the pixel where it is
// shown, and read back there: saved again, the file does not change. The
// circle here enters that pixel only by a sliver at one corner, the place
// where a text put on the circle and written to the pixel truncated was
// read back one pixel over.
#include <QFile>
#include <QMenuBar>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/text/text_record.h"

namespace {

class EndToEndFirstSave : public FigureTest {
 protected:
  static QByteArray lineOf(const QString& path, const char* start) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n'))
      if (line.startsWith(start)) return line.trimmed();
    return {};
  }
};

TEST_F(EndToEndFirstSave, AnEquationReadFromItsPixelIsWrittenAtThatPixelAgain) {
  // The pixel (-290, -30) covers x in [-291, -290] and y in [-31, -30];
  // the circle about (-300, 0) comes into it by 0.02 pixel at its corner
  // (-291, -30), which is sqrt(981) from the centre. Both quadrants of the
  // figure's negative coordinates, where truncation and rounding down part.
  struct Case {
    double cx, cy;  // centre, pixels
    double r;       // radius, pixels
    const char* val;
  } cases[] = {
      {-300, 0, std::sqrt(981.0) + 0.02, "Val: -290 -30 0"},
      {-300, 0, std::sqrt(981.0) + 0.002, "Val: -290 -30 0"},
      {300, 0, std::sqrt(981.0) + 0.02, "Val: 290 -30 0"},
      {-300, -60, std::sqrt(981.0) + 0.02, "Val: -290 -30 0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.val);
    SCOPED_TRACE(c.cy);
    const QString name = QStringLiteral("eq%1.fig").arg(n++);
    KPFigureView* view = openFigureAtResolution(name, [&c](double ppc) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "1: Pt, Val: 0 -0\r\ninvisible, \r\n\r\n"
                    "2: Axes, Const: 1, cart, Val: 1 -0 0 1\r\ninvisible, \r\n\r\n"
                    "3: Pt, Val: %.15g %.15g\r\n\r\n"
                    "4: Cir, Const: 3, Val: %.15g\r\n\r\n"
                    "5: Eq/Co, Const: 4,  2, X2PY2EGR2, cart, %s, nA, nP, \r\nNbD:2, FD, WU, \r\n\r\n",
                    c.cx / ppc, -c.cy / ppc, c.r / ppc, c.val);
      return std::string(text);
    });
    ASSERT_NE(view, nullptr);
    shown(view);
    const std::vector<object*> equations = objectsOf(view->info(), &classe_equation);
    ASSERT_EQ(equations.size(), 1u);
    const QString path = dir.filePath(name);
    const QByteArray read = lineOf(path, "5: Eq/Co");
    ASSERT_TRUE(read.contains(c.val)) << read.toStdString();
    // Shown at that pixel, and written there by Save As.
    const QString again = dir.filePath(QStringLiteral("again_") + name);
    KPDocument::setSavePanelResponder([again](const QString&) { return again; });
    ASSERT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Save As")));
    spin(20);
    KPDocument::setSavePanelResponder({});
    EXPECT_EQ(lineOf(again, "5: Eq/Co").toStdString(), read.toStdString());
    closeAll();
  }
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

}  // namespace
