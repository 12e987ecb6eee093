// Everything selected in a real figure window whose view is 1,600 x 1,000
// pixels, holding the argument's number of objects (groups of two free
// points with their segment, line and circle): Edit > Cut of the whole
// selection, one step of the selection's blink (the figure timer's tick
// when a blink is due, up to the moving layer copied to the view), and the
// share of a core the window takes at rest while it blinks.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenuBar>
#include <QTimer>
#include <ctime>

#include "app/document/kp_document.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "app/shell/figure_window.h"
#include "app/view/kp_figure_view.h"
#include "bench_figures.h"
#include "kernel/model/figure.h"
#include "kernel/tools/selection.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_timer.h"
#include "view_bench_support.h"

namespace {

using bench::settle;

constexpr int kViewWidth = 1600, kViewHeight = 1000;
constexpr int kCutItem = 109, kSelectAllItem = 114;

class SelectedFigure {
 public:
  SelectedFigure() {
    view_ = bench::open_current_view(doc_);
    if (!view_) return;
    KPFigureWindow* window = view_->figureWindow();
    window->resize(window->size() + QSize(kViewWidth, kViewHeight) - view_->size());
    ready_ = settle([this] { return view_->size() == QSize(kViewWidth, kViewHeight); });
  }
  ~SelectedFigure() {
    if (doc_) doc_->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool ready() const { return ready_; }
  KPFigureView* view() const { return view_; }

  // `objects` more objects, then Edit > Select All.
  void fill(int objects) {
    for (int g = 0; g * 5 < objects; ++g) bench::point_pair_group(g);
    menuItem(kSelectAllItem);
  }

  // The item of the window's Edit menu, as its menu runs it.
  bool menuItem(int id) {
    for (QAction* title : view_->figureWindow()->menuBar()->actions()) {
      if (!title->menu()) continue;
      for (QAction* item : title->menu()->actions())
        if (int found = 0; kp_item_id(item, &found) && found == id) {
          item->trigger();
          return true;
        }
    }
    return false;
  }

 private:
  KPDocument* doc_ = nullptr;
  KPFigureView* view_ = nullptr;
  bool ready_ = false;
};

int selected(const KPFigureView* view) { return objlist_count(view->info()->selection); }

void BM_CutEverythingSelected(benchmark::State& state) {
  SelectedFigure figure;
  if (!figure.ready()) {
    state.SkipWithError("the window did not come up");
    return;
  }
  const int objects = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    figure.fill(objects);
    if (selected(figure.view()) < objects) {
      state.SkipWithError("the objects are not all selected");
      break;
    }
    state.ResumeTiming();
    figure.menuItem(kCutItem);
    state.PauseTiming();
    if (figure.view()->info()->nbobj > 2) {
      state.SkipWithError("the selection was not cut");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_CutEverythingSelected)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The clock is the test's: every tick finds a blink due, and the step's
// own length does not push the next one back.
void BM_BlinkStepEverythingSelected(benchmark::State& state) {
  SelectedFigure figure;
  if (!figure.ready()) {
    state.SkipWithError("the window did not come up");
    return;
  }
  figure.fill(static_cast<int>(state.range(0)));
  KPTimer::useTestClock(true);
  int blinks = 0;
  for (auto _ : state) {
    const uint8_t phase = selection_blink_phase;
    KPTimer::advanceTestClock(1000);
    figure.view()->FigureTimer();
    if (selection_blink_phase != phase) ++blinks;
  }
  KPTimer::useTestClock(false);
  if (blinks != state.iterations()) state.SkipWithError("a tick did not blink");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlinkStepEverythingSelected)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Four seconds of the window at rest, the pointer still, everything
// selected: the share of a core its timer takes (the blinking), as
// "cpu_share" (1 is a core kept busy).
void BM_EverythingSelectedAtRest(benchmark::State& state) {
  SelectedFigure figure;
  if (!figure.ready()) {
    state.SkipWithError("the window did not come up");
    return;
  }
  figure.fill(static_cast<int>(state.range(0)));
  double busy = 0, elapsed = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    QElapsedTimer wall;
    wall.start();
    QEventLoop rest;
    QTimer::singleShot(4000, &rest, &QEventLoop::quit);
    rest.exec();
    busy += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    elapsed += static_cast<double>(wall.elapsed()) / 1000;
  }
  state.counters["cpu_share"] = elapsed > 0 ? busy / elapsed : 0;
}
BENCHMARK(BM_EverythingSelectedAtRest)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
