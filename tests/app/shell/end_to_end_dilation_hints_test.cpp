// End to end: the Dilation tool chosen from the palette and used by three
// points, as a teacher does who reads the hint beside the pointer before
// each click. Each hint names the part the next point plays, and the image
// lands where that reading puts it: the point named "about" stays fixed and
// the point named "ratio from" is carried onto the point named "ratio to".
// The same for a point and for a segment (whose image is built from the
// images of its ends).
#include <QPoint>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/tools/designation.h"

namespace {

class EndToEndDilationHints : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }

  // About O, A is carried onto B by a quarter turn, at the same distance.
  static constexpr QPoint o{300, 250}, a{400, 250}, b{300, 150};

  // Dilates the object under `object_at` by clicking, after it, the point
  // each hint names; gives the three hints read.
  static std::vector<std::string> dilateByTheHints(KPFigureView* view, QPoint object_at) {
    pickFromPalette(&classe_dilatation);
    click(view, object_at);
    const std::map<std::string, QPoint> by_part{{"about", o}, {"ratio from", a}, {"ratio to", b}};
    std::vector<std::string> hints;
    for (int step = 0; step < 3; ++step) {
      // Over an empty place first, so that the hint is shown afresh.
      moveTo(view, QPoint(600, 400));
      moveTo(view, o + QPoint(1, 0));
      moveTo(view, o);
      const std::string hint = shown_designation_text();
      hints.push_back(hint);
      const auto named = std::find_if(by_part.begin(), by_part.end(), [&hint](const auto& part) {
        return hint.rfind(part.first + " this point", 0) == 0;
      });
      EXPECT_NE(named, by_part.end()) << "step " << step << ": the hint \"" << hint << "\" names no part";
      if (named == by_part.end()) break;
      click(view, named->second);
    }
    pickFromPalette(kPointerTool);
    return hints;
  }

  // Whether one of the figure's images by a dilation lies at `at` (in
  // view pixels).
  static bool imageAt(KPFigureView* view, QPoint at) {
    for (object* d : objectsOf(view->info(), &classe_dilatation)) {
      const QPoint p = viewPointOf(view, d->valeurs[0].h, d->valeurs[0].v);
      if (std::abs(p.x() - at.x()) + std::abs(p.y() - at.y()) <= 2) return true;
    }
    return false;
  }
};

TEST_F(EndToEndDilationHints, ClickingThePointsTheHintsNameDilatesAboutTheNamedCentre) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  // A point P, a segment PQ, and the three points.
  const QPoint p(200, 250), q(200, 350);
  pickFromPalette(&classe_segment);
  click(view, p);
  click(view, q);
  pickFromPalette(&classe_point);
  for (QPoint at : {o, a, b}) click(view, at);

  // The point: O + the quarter turn of PO = (-100, 0) is (300, 350).
  std::vector<std::string> hints = dilateByTheHints(view, p);
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_TRUE(imageAt(view, QPoint(300, 350))) << hints[0] << " / " << hints[1] << " / " << hints[2];
  EXPECT_GT(inkNear(shown(view), QPoint(300, 350)), 0);

  // The segment: its ends go to (300, 350) and (400, 350), and the sheet
  // shows it between them.
  hints = dilateByTheHints(view, QPoint(200, 300));
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_TRUE(imageAt(view, QPoint(400, 350))) << hints[0] << " / " << hints[1] << " / " << hints[2];
  EXPECT_EQ(objectsOf(view->info(), &classe_segment).size(), 2u);
  EXPECT_GT(inkNear(shown(view), QPoint(350, 350)), 0);
}

}  // namespace
