// A figure of 2,000 points, 1,000 segments and 1,000 circles (radii of 5 to
// 300) in a real figure window whose view is 1,600 x 1,000 pixels, at the
// zooms a view is set to (in percent): a full redraw of the view, and a
// resize of the window by one pixel, each up to the paint that shows it.
// The counter "draws" is the full redraws of the figure one of them costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <random>
#include <vector>

#include "app/document/kp_document.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "app/shell/figure_window.h"
#include "app/view/kp_figure_view.h"
#include "bench_figures.h"
#include "view_bench_support.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/render/drawing_passes.h"
#include "platform/kp_qt_bridge.h"

namespace {

using bench::PaintCounter;
using bench::settle;

constexpr int kViewWidth = 1600, kViewHeight = 1000;

class ViewFigure {
 public:
  explicit ViewFigure(double zoom) {
    view_ = bench::open_current_view(doc_);
    if (!view_) return;
    window_ = view_->figureWindow();
    window_->resize(window_->size() + QSize(kViewWidth, kViewHeight) - view_->size());
    settle([this] { return view_->size() == QSize(kViewWidth, kViewHeight); });
    // Figure units: the origin is in the middle of the view.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> x(-800, 800), y(-500, 500), r(5, 300), turn(0, 6.283);
    std::vector<object*> points;
    for (int i = 0; i < 1000; ++i) {
      const double cx = x(rng), cy = y(rng), radius = r(rng), a = turn(rng);
      object* centre = bench::point(cx, cy);
      object* rim = bench::point(cx + radius * std::cos(a), cy + radius * std::sin(a));
      bench::make(classe_cercle, 1, {centre, rim});
      points.push_back(centre);
      points.push_back(rim);
    }
    std::uniform_int_distribution<size_t> any(0, points.size() - 1);
    for (int i = 0; i < 1000; ++i) {
      object* a = points[any(rng)];
      object* b = points[any(rng)];
      if (a == b) b = points[(any(rng) + 1) % points.size()];
      bench::make(classe_segment, 0, {a, b});
    }
    if (zoom != 1) view_->setFigureScale(zoom >= 1 ? 1 - 1 / zoom : zoom - 1);
    view_->installEventFilter(&paints_);
    repaint();
    ready_ = view_->scale() == static_cast<float>(zoom) && view_->size() == QSize(kViewWidth, kViewHeight);
  }

  ~ViewFigure() {
    if (doc_) doc_->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  bool ready() const { return ready_; }

  // The figure drawn again in the view, up to its paint.
  void repaint() {
    const int before = paints_.paints;
    view_->invalidateFigure();
    settle([&] { return paints_.paints > before; });
  }

  // The window one pixel wider or back, up to the view's paint.
  void resize() {
    const int before = paints_.paints;
    wider_ = !wider_;
    window_->resize(window_->size() + QSize(wider_ ? 1 : -1, 0));
    settle([&] { return paints_.paints > before; });
  }

 private:
  KPDocument* doc_ = nullptr;
  KPFigureView* view_ = nullptr;
  KPFigureWindow* window_ = nullptr;
  PaintCounter paints_;
  bool wider_ = false;
  bool ready_ = false;
};

template <void (ViewFigure::*kStep)()>
void run(benchmark::State& state) {
  ViewFigure figure(static_cast<double>(state.range(0)) / 100);
  if (!figure.ready()) {
    state.SkipWithError("the window did not come up at the size and zoom asked");
    return;
  }
  const uint64_t drawn = figure_redraw_count();
  for (auto _ : state) (figure.*kStep)();
  state.counters["draws"] =
      benchmark::Counter(static_cast<double>(figure_redraw_count() - drawn), benchmark::Counter::kAvgIterations);
}

void BM_ViewFullRedraw(benchmark::State& state) { run<&ViewFigure::repaint>(state); }
BENCHMARK(BM_ViewFullRedraw)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ViewResize(benchmark::State& state) { run<&ViewFigure::resize>(state); }
BENCHMARK(BM_ViewResize)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
