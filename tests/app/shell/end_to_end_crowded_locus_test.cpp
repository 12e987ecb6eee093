// A figure whose intersection points crowd on a circle and a locus: each
// intersection with a locus is a run of the locus engine, and opening the
// figure runs the engine no more than computing its points once does.
#include <QFile>
#include <cstring>

#include "app/support/figure_test.h"
#include "kernel/model/recompute.h"
#include "kernel/objects/locus_engine.h"

namespace {

class EndToEndCrowdedLocus : public FigureTest {};

// The locus of the midpoint of point 1 and a point running on circle 4,
// itself a circle, crossed by circle 10 at the indices 0 and 1; `points`
// intersection points of the two, a third at each crossing and a third at
// an index with no root.
std::string crowded_locus_figure(int points) {
  std::string text =
      "Figure Kelvo Nova vers. MS-Windows (MAC 1.40)\r\n\r\n"
      "Window center x: 10.71cm y: -7.50cm Window size x: 21.43cm y: 15.00cm\r\nResolution: 28 ppc\r\n\r\n"
      "1: Pt, Val: 10 -3.5\r\n\r\n2: Pt, Val: 7 -9\r\n\r\n3: Pt, Val: 11 -9\r\n\r\n4: Cir, Const: 2,  3, \r\n\r\n"
      "5: Pt/, Const: 4, Val: 11 -9\r\n\r\n6: Mid, Const: 1,  5, \r\n\r\n"
      "7: Locus, Const: 5,  6, lk pts, locus, nb pts: 60, \r\n\r\n"
      "8: Pt, Val: 9.5 -4.5\r\n\r\n9: Pt, Val: 11 -3\r\n\r\n10: Cir, Const: 8,  9, \r\n\r\n";
  static const char* const indices[] = {"0", "1", "0x10000"};
  for (int k = 0; k < points; ++k)
    text += std::to_string(11 + k) + ": Int, Const: 10,  7, int ind:" + indices[k % 3] + ", \r\n\r\n";
  return text;
}

TEST_F(EndToEndCrowdedLocus, OpeningRunsTheLocusLessThanComputingEachPointOnce) {
  // The engine counts down the chain computations it makes from here.
  constexpr int64_t kStart = int64_t{1} << 50;
  struct Counted {
    explicit Counted(int64_t start) { locus_steps_left = start; }
    ~Counted() { locus_steps_left = -1; }
  } counted(kStart);
  auto taken = [] { return kStart - locus_steps_left; };

  constexpr int kPoints = 120;
  const QString path = dir.filePath("crowded_locus.fig");
  {
    const std::string text = crowded_locus_figure(kPoints);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  KPDocument* doc = KPDocument::openDocument(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(waitForView(doc->figureView()));
  const int64_t opening = taken();
  kelvo_win_info* fig = doc->figureView()->info();
  const auto points = objectsOf(fig, &classe_ptint);
  ASSERT_EQ(points.size(), static_cast<size_t>(kPoints));
  int defined = 0;
  for (const object* p : points) defined += (p->state & OBJ_UNDEFINED) == 0;
  EXPECT_EQ(defined, 2 * kPoints / 3);

  // The points as computing their set whole gives them.
  std::vector<valeur> opened;
  for (const object* p : points) opened.push_back(p->valeurs[0]);
  object* set = points[0]->parents[0];
  recompute_object(set);
  const int64_t whole = taken() - opening;
  for (size_t k = 0; k < points.size(); ++k) {
    recompute_object(points[k]);
    EXPECT_EQ(std::memcmp(&points[k]->valeurs[0], &opened[k], sizeof(valeur)), 0) << "point " << k;
  }
  EXPECT_LT(opening, whole) << "the reading ran the locus again for every point read";
}

}  // namespace
