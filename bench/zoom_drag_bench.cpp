// One drag step of a figure of 200 objects at the zooms a view is set to
// (in percent): the dragged point moves 99 objects (33 midpoints, 33
// segments and 33 circles about far points, each circle far larger than
// the view), and 100 stay still. At 100 % the layers are pixel bitmaps the
// pixel pen writes; at 150 % and 200 % every stroke is two pixels wide and
// goes through the layers' ports. Each step is shown as the window shows
// it (bench::WindowFlush).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/kernel_iface/kel_event_record.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "bench_figures.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/render/display_device.h"
#include "kernel/render/still_layer.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/pick.h"
#include "kernel/tools/tool_state.h"

namespace {

using bench::make;
using bench::point;

// The middle of what every zoom shows (at 200 % the layers show 800 x 500
// units of the figure).
constexpr double kX = 400, kY = 250;

struct ZoomDragFigure {
  bench::Environment env;
  bench::WindowFlush flush;
  object* dragged = nullptr;

  explicit ZoomDragFigure(double ratio) : flush(ratio != 1) {
    KPGeoDocument::setCurrentInfo(nullptr);
    new_figure_info();
    // 20 points in the view, 10 far outside it.
    std::vector<object*> near, far;
    for (int i = 0; i < 20; ++i) near.push_back(point(60 + std::fmod(i * 137.0, 680), 40 + std::fmod(i * 71.0, 420)));
    for (int i = 0; i < 10; ++i) {
      const double a = i * 0.628, d = 1800 + 300 * (i % 4);
      far.push_back(point(kX + d * std::cos(a), kY + d * std::sin(a)));
    }
    // 70 objects between the points in the view, which stay still.
    for (int i = 0; i < 70; ++i) {
      object* a = near[i % 20];
      object* b = near[(i * 7 + 3) % 20];
      if (a == b) b = near[(i + 1) % 20];
      switch (i % 3) {
        case 0: make(classe_milieu, 0, {a, b}); break;
        case 1: make(classe_segment, 0, {a, b}); break;
        default: make(classe_cercle, 1, {a, b}); break;
      }
    }
    dragged = point(kX, kY);
    for (int i = 0; i < 99; ++i) {
      switch (i % 3) {
        case 0: make(classe_milieu, 0, {dragged, near[i % 20]}); break;
        case 1: make(classe_segment, 0, {dragged, near[i % 20]}); break;
        default: make(classe_cercle, 1, {far[i % 10], dragged}); break;
      }
    }
    auto layer = [&] {
      DisplayDevice* dd = ratio == 1 ? bench::display_device() : bench::surface_device();
      dd->ratio = ratio;
      return dd;
    };
    static_display = layer();
    moving_display = layer();
    prepare_still_layer(moving_display);
  }
  ~ZoomDragFigure() {
    kel_EventRecord up{};
    up.what = kEventMouseUp;
    handle_manipulation_event(&up, dragged);
    destroy_display_device(static_display);
    destroy_display_device(moving_display);
    static_display = moving_display = nullptr;
    bench::drop_current_figure();
    current_class = nullptr;
  }
};

void BM_DragStepLargeCirclesAtZoom(benchmark::State& state) {
  ZoomDragFigure f(static_cast<double>(state.range(0)) / 100);
  kel_EventRecord e{};
  e.what = kEventMouseDown;
  e.x = static_cast<int32_t>(kX);
  e.y = static_cast<int32_t>(kY);
  if (!dispatch_object_event(&e, f.dragged)) {
    state.SkipWithError("the press did not start a drag");
    return;
  }
  e.what = kEventDragStep;
  double t = 0;
  for (auto _ : state) {
    t += 0.05;
    e.x = static_cast<int32_t>(kX + 120 * std::cos(t));
    e.y = static_cast<int32_t>(kY + 120 * std::sin(t));
    benchmark::DoNotOptimize(handle_manipulation_event(&e, f.dragged));
  }
}
BENCHMARK(BM_DragStepLargeCirclesAtZoom)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
