// A new window shows its figure's origin in the middle of its view, and a
// window opened on a scrolled figure shows the part the file gave, even when
// one window paints while the other is being made (a window behind is
// exposed as a new one opens over it).
#include <gtest/gtest.h>

#include <QWheelEvent>

#include "app/support/figure_test.h"

namespace {

class WindowCentring : public FigureTest {
 protected:
  // A figure with a segment, scrolled down and right with the wheel, saved
  // to `path`; no window is left open.
  bool saveScrolledFigure(const QString& path) {
    KPFigureView* view = openSegmentAndCircle();
    if (!view) return false;
    for (const QPoint turn : {QPoint(0, -360), QPoint(-240, 0)}) {
      QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), turn, Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &wheel);
      spin(10);
    }
    const bool scrolled = view->centerX() != -(view->sheetWidth() / 2) && view->centerY() != -(view->sheetHeight() / 2);
    const bool saved = KPDocument::FindDocumentWith_tobjet(view->info())->writeToURL(path);
    closeAll();
    return scrolled && saved;
  }

  // The view is centred on the figure's origin, and a point made with a
  // click lands under the cursor.
  void expectCentredAndClicksInPlace(KPFigureView* view) {
    EXPECT_EQ(view->centerX(), -(view->sheetWidth() / 2));
    EXPECT_EQ(view->centerY(), -(view->sheetHeight() / 2));
    chooseTool(view, &classe_point);
    const QPoint at(240, 180);
    click(view, at);
    chooseTool(view, nullptr);
    const std::vector<object*> points = objectsOf(view->info(), &classe_point);
    ASSERT_FALSE(points.empty());
    const QPointF shown_at = view->figureToView(QPointF(points.back()->valeurs[0].h, points.back()->valeurs[0].v));
    EXPECT_NEAR(shown_at.x(), at.x(), 1);
    EXPECT_NEAR(shown_at.y(), at.y(), 1);
    EXPECT_GT(inkNear(shown(view), at, 1), 0) << "the point is not drawn where it was made";
  }
};

}  // namespace

// File > New over a window opened on a scrolled figure, the window behind
// painting before the new one is placed: each keeps its own place.
TEST_F(WindowCentring, ANewWindowAndAScrolledOneBehindEachKeepTheirPlace) {
  const QString path = dir.filePath(QStringLiteral("scrolled.fig"));
  ASSERT_TRUE(saveScrolledFigure(path));
  KPDocument* opened = KPDocument::openDocument(path);
  ASSERT_NE(opened, nullptr);
  KPFigureView* behind = opened->figureView();
  ASSERT_TRUE(waitForView(behind));
  const int32_t x = behind->centerX();
  const int32_t y = behind->centerY();
  ASSERT_NE(x, -(behind->sheetWidth() / 2));
  const QImage before = shown(behind);

  KPDocument* fresh = KPDocument::openUntitledDocument();
  ASSERT_NE(fresh, nullptr);
  behind->repaint();
  KPFigureView* front = fresh->figureView();
  ASSERT_TRUE(waitForView(front));
  spin(50);
  EXPECT_EQ(behind->centerX(), x);
  EXPECT_EQ(behind->centerY(), y);
  expectCentredAndClicksInPlace(front);

  // The window behind, brought to the front, shows what it showed.
  opened->myMakeMainWindow();
  ASSERT_TRUE(waitForView(behind));
  EXPECT_EQ(behind->centerX(), x);
  EXPECT_EQ(behind->centerY(), y);
  EXPECT_EQ(shown(behind), before);
}
