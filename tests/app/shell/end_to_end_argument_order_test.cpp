// End to end: the transformation and transfer tools take their arguments in
// either order, as a user clicks them. A number clicked before the object a
// rotation turns or a dilation scales, the axes clicked before the object
// they mirror, a number before the vector it is carried along, and a vector
// before the point it translates (a vector is itself an object that can be
// translated) all build what the other order builds, in a new window, and
// the figure saved and opened again keeps it.
#include <QPoint>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/support/figure_test.h"
#include "kernel/model/classes.h"
#include "kernel/tools/designation.h"

namespace {

// The objects a user clicks, by their part.
enum Target { kObject, kCentre, kVector, kAxis, kNumber };
const char* const kTargetNames[] = {"object", "centre", "vector", "axis", "number"};

class EndToEndArgumentOrder : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }

  static constexpr QPoint object_at{150, 320}, centre_at{250, 320}, origin_at{300, 250};
  static constexpr QPoint vector_from{400, 100}, vector_to{500, 100};

  struct Figure {
    KPFigureView* view = nullptr;
    std::map<Target, object*> objects;
    std::map<Target, QPoint> places;
  };

  // A new window with a point to transform, a centre, a vector, axes and
  // the number 2, each made with its tool.
  Figure newFigure() {
    Figure f;
    f.view = openView();
    if (!f.view) return f;
    kelvo_win_info* fig = f.view->info();
    pickFromPalette(&classe_point);
    click(f.view, object_at);
    click(f.view, centre_at);
    const std::vector<object*> points = objectsOf(fig, &classe_point);
    pickFromPalette(&classe_vecteur);
    click(f.view, vector_from);
    click(f.view, vector_to);
    pickFromPalette(&classe_axe);
    click(f.view, origin_at);
    click(f.view, origin_at + QPoint(80, 0));
    click(f.view, origin_at + QPoint(0, -80));
    pickFromPalette(&classe_nombre);
    click(f.view, QPoint(600, 420));
    if (f.view->textEditor()) QTest::keyClicks(f.view->textEditor(), "2");
    pickFromPalette(kPointerTool);
    spin(20);
    const std::vector<object*> vectors = objectsOf(fig, &classe_vecteur);
    const std::vector<object*> axes = objectsOf(fig, &classe_axe);
    const std::vector<object*> numbers = objectsOf(fig, &classe_nombre);
    if (points.size() < 2 || vectors.empty() || axes.empty() || numbers.empty()) return f;
    f.objects = {{kObject, points[points.size() - 2]},
                 {kCentre, points.back()},
                 {kVector, vectors.back()},
                 {kAxis, axes.back()},
                 {kNumber, numbers.back()}};
    f.places = {{kObject, object_at},
                {kCentre, centre_at},
                {kVector, (vector_from + vector_to) / 2},
                {kAxis, QPoint(560, 250)},
                {kNumber, frameCentre(f.view, numbers.back())}};
    return f;
  }
};

TEST_F(EndToEndArgumentOrder, TransformationsAndTransfersBuildTheSameInEitherOrder) {
  struct Case {
    construct_class* cls;
    std::vector<Target> parents;  // as the object keeps them
    std::vector<Target> clicks;
    QPoint image;  // where the image lands, or nowhere to check
  };
  const QPoint any(-1, -1);
  const Case cases[] = {
      {&classe_translation, {kObject, kVector}, {kObject, kVector}, {250, 320}},
      {&classe_translation, {kObject, kVector}, {kVector, kObject}, {250, 320}},
      {&classe_symetriquedr, {kObject, kAxis}, {kObject, kAxis}, {150, 180}},
      {&classe_symetriquedr, {kObject, kAxis}, {kAxis, kObject}, {150, 180}},
      // A vector is a mirror too, and an object to reflect.
      {&classe_symetriquedr, {kObject, kVector}, {kVector, kObject}, {150, -120}},
      {&classe_rotation, {kObject, kCentre, kNumber}, {kObject, kCentre, kNumber}, any},
      {&classe_rotation, {kObject, kCentre, kNumber}, {kNumber, kObject, kCentre}, any},
      {&classe_dilatation, {kObject, kCentre, kNumber}, {kObject, kCentre, kNumber}, {50, 320}},
      {&classe_dilatation, {kObject, kCentre, kNumber}, {kNumber, kObject, kCentre}, {50, 320}},
      {&classe_compas3, {kVector, kNumber}, {kVector, kNumber}, any},
      {&classe_compas3, {kVector, kNumber}, {kNumber, kVector}, any},
  };
  for (const Case& c : cases) {
    std::string order;
    for (Target t : c.clicks) order += std::string(" ") + kTargetNames[t];
    SCOPED_TRACE(std::string(c.cls->name) + " clicked in the order" + order);
    Figure f = newFigure();
    ASSERT_FALSE(f.objects.empty());
    kelvo_win_info* fig = f.view->info();
    const size_t before = objectsOf(fig, c.cls).size();
    pickFromPalette(c.cls);
    for (Target t : c.clicks) {
      // The pointer over it first: the tool says what it takes it for.
      moveTo(f.view, QPoint(600, 30));
      moveTo(f.view, f.places[t]);
      EXPECT_FALSE(shown_designation_text().empty()) << "no hint over the " << kTargetNames[t];
      click(f.view, f.places[t]);
    }
    pickFromPalette(kPointerTool);
    const std::vector<object*> made = objectsOf(fig, c.cls);
    if (made.size() != before + 1) {
      ADD_FAILURE() << "nothing built";
      closeAll();
      continue;
    }
    object* o = made.back();
    ASSERT_EQ(o->nbparents, static_cast<int>(c.parents.size()));
    for (size_t i = 0; i < c.parents.size(); ++i) EXPECT_EQ(o->parents[i], f.objects[c.parents[i]]) << "parent " << i;
    std::vector<const construct_class*> parent_kinds;
    for (size_t i = 0; i < c.parents.size(); ++i) parent_kinds.push_back(o->parents[i]->classe);
    const valeur image = o->valeurs[0];
    const QPoint at = viewPointOf(f.view, image.h, image.v);
    if (c.image != any) EXPECT_EQ(at, c.image);
    if (f.view->rect().contains(at)) EXPECT_GT(inkNear(shown(f.view), at), 0) << "not drawn";

    // Saved and opened again, it is there with the same parents' kinds.
    KPFigureView* view = savedAndReopened(fig, QStringLiteral("order.fig"));
    ASSERT_NE(view, nullptr);
    const std::vector<object*> read = objectsOf(view->info(), c.cls);
    ASSERT_EQ(read.size(), before + 1);
    const object* back = read.back();
    ASSERT_EQ(back->nbparents, static_cast<int>(parent_kinds.size()));
    for (size_t i = 0; i < parent_kinds.size(); ++i) EXPECT_EQ(back->parents[i]->classe, parent_kinds[i]);
    EXPECT_NEAR(back->valeurs[0].h, image.h, 1e-3);
    EXPECT_NEAR(back->valeurs[0].v, image.v, 1e-3);
    closeAll();
  }
}

}  // namespace
