// One more key typed into a point's label open in the Label tool's editor,
// the label already holding 100, 1,000 or 5,000 letters in a frame as narrow
// as a new label's, in a real figure window: from the key to the paint
// of the editor that shows it. The character is erased again, untimed,
// before the next key.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <string>

#include "app/document/kp_document.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "app/view/kp_figure_view.h"
#include "bench_figures.h"
#include "view_bench_support.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/text/text_editing.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_qt_bridge.h"
#include "platform/ns_kelvo_text_editor.h"

namespace {

using bench::PaintCounter;
using bench::settle;

class LabelBeingTyped {
 public:
  explicit LabelBeingTyped(int length) {
    view_ = bench::open_current_view(doc_);
    if (!view_) return;
    object* point = bench::point(-300, 0);
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    if (!point || !init_object_text_records(point) || !point->te || !set_text_record_text(point->te, text.c_str()))
      return;
    point->te->length = length;
    point->te->pos = te_point{-295, -5};
    point->te->size = te_size{43, 20};
    view_->invalidateFigure();
    // The Label tool on the point: its label opens in the editor, which
    // takes the caret to its end.
    view_->sendCurrentToolAction(find_tool_id_by_name(classe_label.name), 0, true);
    switch_text_edit_object(point);
    editor_ = view_->textEditor();
    if (!editor_ || !settle([this] { return editor_->isVisible(); })) return;
    key(Qt::Key_End, QString());
    editor_->viewport()->installEventFilter(&paints_);
    ready_ = editor_->toPlainText().size() == length;
  }

  ~LabelBeingTyped() {
    if (doc_) doc_->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  bool ready() const { return ready_; }

  // A key pressed and released in the editor, up to the paint that shows
  // what it did.
  void key(int code, const QString& text) {
    const int before = paints_.paints;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(editor_, &press);
    QApplication::sendEvent(editor_, &release);
    settle([&] { return paints_.paints > before; });
  }

 private:
  KPDocument* doc_ = nullptr;
  KPFigureView* view_ = nullptr;
  NSKelvoTextEditor* editor_ = nullptr;
  PaintCounter paints_;
  bool ready_ = false;
};

void BM_LabelOneMoreKey(benchmark::State& state) {
  LabelBeingTyped label(static_cast<int>(state.range(0)));
  if (!label.ready()) {
    state.SkipWithError("the label did not open in the editor");
    return;
  }
  for (auto _ : state) {
    label.key(Qt::Key_X, QStringLiteral("x"));
    state.PauseTiming();
    label.key(Qt::Key_Backspace, QString());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LabelOneMoreKey)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
