// End to end: the frame of a new button, drawn dashed while the Hide/Show
// Button tool places it. A click on the row just below a button misses it
// and starts a new button there; the frame then follows the mouse until the
// placing click builds the button, or until Escape gives the pointer back,
// and in both cases nothing of it stays on the sheet.
#include "app/support/figure_test.h"
#include "kernel/text/text_drawing.h"
#include "kernel/text/text_record.h"

namespace {

class EndToEndButtonFrame : public FigureTest {
 protected:
  // Pixels where what the view shows (not drawn anew) differs from the
  // figure drawn again alone.
  static int staleInk(KPFigureView* view) {
    const QImage seen = view->viewImage();
    const QImage drawn = shown(view);
    if (seen.size() != drawn.size()) return -1;
    int stale = 0;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = 0; x < seen.width(); ++x)
        if (seen.pixel(x, y) != drawn.pixel(x, y)) ++stale;
    return stale;
  }
  // The view's point on the bottom row of the button's frame, below the
  // middle of its caption: neither the button nor its handle there.
  static QPoint justBelow(KPFigureView* view, const object* button) {
    tagRECT r;
    text_frame_rect(button, &r);
    tagPOINT p{(r.left + r.right) / 2, r.bottom};
    view->localToGlobalDDM(&p);
    return QPoint(p.x, p.y);
  }
  // Ink of a frame followed to `to` from `from`, along its right side.
  static int frameInk(KPFigureView* view, QPoint from, QPoint to) {
    const QImage seen = view->viewImage();
    int ink = 0;
    for (int y = from.y() + 5; y < to.y() - 5; ++y) ink += inkNear(seen, QPoint(to.x(), y), 1) > 0 ? 1 : 0;
    return ink;
  }
};

TEST_F(EndToEndButtonFrame, AFrameStartedJustBelowAButtonEndsAtThePlacingClickOrAtEscape) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pickFromPalette(&classe_button);
  click(view, QPoint(350, 100));
  click(view, QPoint(450, 130));
  object* button = last(view, &classe_button);
  ASSERT_NE(button, nullptr);

  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "placing click");
    pickFromPalette(&classe_button);
    const QPoint below = justBelow(view, button);
    click(view, below);
    EXPECT_EQ(objlist_count(view->info()->inputs), 0) << "the click took the button";
    const QPoint corner = below + QPoint(80, 60);
    moveTo(view, below + QPoint(40, 30));
    moveTo(view, corner);
    ASSERT_GT(frameInk(view, below, corner), 20) << "no frame follows the mouse";

    const size_t before = objectsOf(view->info(), &classe_button).size();
    if (escape) {
      QTest::keyClick(view, Qt::Key_Escape);
      spin(20);
      EXPECT_EQ(current_class, nullptr) << "Escape did not give the pointer back";
      EXPECT_EQ(objectsOf(view->info(), &classe_button).size(), before);
      EXPECT_EQ(staleInk(view), 0) << "the frame stays on the sheet";
    } else {
      click(view, corner);
      EXPECT_EQ(objectsOf(view->info(), &classe_button).size(), before + 1) << "the placing click built nothing";
      const QPoint further = corner + QPoint(60, 60);
      moveTo(view, corner + QPoint(30, 30));
      moveTo(view, further);
      EXPECT_EQ(frameInk(view, corner, further), 0) << "a frame follows the mouse after the placing click";
    }
    pickFromPalette(kPointerTool);
  }
}

}  // namespace
