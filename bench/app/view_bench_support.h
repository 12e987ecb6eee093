// What the benchmarks of a real figure window share: waiting for the event
// loop to bring a state about, counting a widget's paints, and a new
// untitled window whose view is placed and current.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include "app/document/kp_document.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "app/view/kp_figure_view.h"
#include "platform/kp_qt_bridge.h"

namespace bench {

// Runs the event loop until `done` holds, for `limit_ms` at most.
template <typename Done>
bool settle(Done done, int limit_ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit_ms) QApplication::processEvents(QEventLoop::AllEvents);
  return done();
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A new untitled figure window, once its view is placed and current; null
// view when it never gets there.
inline KPFigureView* open_current_view(KPDocument*& doc) {
  doc = KPDocument::openUntitledDocument();
  KPFigureView* view = doc ? doc->figureView() : nullptr;
  if (!view || !settle([view] {
        return view->isPlaced() && current_figure_view == kp_hwnd(view) &&
               KPGeoDocument::currentInfo() == view->info();
      }))
    return nullptr;
  return view;
}

}  // namespace bench
