#include "app/panels/replay_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "app/document/kp_document.h"
#include "platform/kp_qt_bridge.h"
#include "platform/win_constants.h"

namespace {
QPointer<NSReplayConstrController> g_running;
constexpr int kNarrowestStep = 280;
}

NSReplayConstrController::NSReplayConstrController(WNDPROC procedure, QWidget* parent)
    : KPDialogPanel(procedure, parent) {
  setWindowFlag(Qt::Tool);
  auto* layout = new QVBoxLayout(this);
  auto* steps = new QHBoxLayout;
  // Step buttons: first, previous, next, last.
  const struct {
    const char* title;
    int id;
  } kSteps[] = {{"|<", 1065}, {"<", 1062}, {">", 1063}, {">|", 1064}};
  for (const auto& s : kSteps) {
    auto* b = new QPushButton(QString::fromLatin1(s.title), this);
    b->setAutoDefault(false);
    bindButton(b, s.id);
    steps->addWidget(b);
  }
  layout->addLayout(steps);
  step_ = new QLabel(this);
  step_->setMinimumWidth(kNarrowestStep);
  step_->setWordWrap(true);
  kp_set_item_id(step_, 1102);
  layout->addWidget(step_);
  interim_ = new QCheckBox(this);
  kp_set_item_id(interim_, 1188);
  connect(interim_, &QCheckBox::clicked, this, [this] { sendMessage(WM_COMMAND, 1188, 0); });
  layout->addWidget(interim_);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  cancel->setAutoDefault(false);
  bindButton(cancel, IDCANCEL);
  bindButton(ok, IDOK);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
}

QPushButton* NSReplayConstrController::button(int id) const {
  for (QPushButton* b : findChildren<QPushButton*>()) {
    int item = 0;
    if (kp_item_id(b, &item) && item == id) return b;
  }
  return nullptr;
}

NSReplayConstrController* NSReplayConstrController::running() { return g_running; }

bool NSReplayConstrController::event(QEvent* e) {
  const bool handled = KPDialogPanel::event(e);
  // A new step's text asks for a new layout.
  if (e->type() == QEvent::LayoutRequest) fitStep();
  return handled;
}

void NSReplayConstrController::fitStep() {
  // A long step is shown whole: the panel widens for it up to the width of
  // its screen, and the text wraps beyond. It never narrows again, so that
  // the step buttons stay where the pointer is from one step to the next.
  const QScreen* where = screen();
  const QRect room = where ? where->availableGeometry() : QRect();
  const int around = width() - step_->width() + (frameGeometry().width() - width());
  int wanted = step_->fontMetrics().horizontalAdvance(step_->text()) + 2 * step_->margin() + 2;
  if (room.isValid()) wanted = std::min(wanted, room.width() - around);
  if (wanted > step_->minimumWidth()) step_->setMinimumWidth(std::max(wanted, kNarrowestStep));
  if (QLayout* l = layout()) {
    l->activate();
    const int tall = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
    if (height() < tall) resize(width(), tall);
  }
  if (!room.isValid()) return;
  const QRect outer = frameGeometry();
  QPoint shift;
  if (outer.right() > room.right()) shift.rx() = room.right() - outer.right();
  if (outer.left() + shift.x() < room.left()) shift.rx() = room.left() - outer.left();
  if (outer.bottom() > room.bottom()) shift.ry() = std::max(room.bottom() - outer.bottom(), room.top() - outer.top());
  if (!shift.isNull()) move(pos() + shift);
}

void NSReplayConstrController::reject() {
  // Escape and the close box end the replay as Cancel does.
  if (!isVisible() || result() != 0) return KPDialogPanel::reject();
  sendMessage(WM_COMMAND, IDCANCEL, 0);
  done(IDCANCEL);
}

int run_replay_construction_panel_qt(HWND, const char*, HWND figure_window, WNDPROC procedure) {
  auto* parent = qobject_cast<QWidget*>(kp_qobject(figure_window));
  NSReplayConstrController panel(procedure, parent);
  g_running = &panel;
  panel.runModal();
  g_running = nullptr;
  // The panel is a tool window: once it (and the question its OK may ask)
  // has gone, the window manager would hand the focus to whichever window
  // it picks, often one behind. The figure replayed keeps it.
  if (parent && parent->window()->isVisible()) make_main_window(parent->window());
  return 1;
}
