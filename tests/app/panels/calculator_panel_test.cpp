// The calculator panel against a recording dialog procedure: one close
// command from the frame, none when hidden, one notification per change of
// the formula, a white result field while there is no result; and, with the
// kernel's procedure, bringing the panel forward restores calculator mode.
#include "app/panels/calculator_panel.h"
#include "app/support/kernel_state.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/measure/calculator.h"
#include "kernel/measure/calculator_window.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_state.h"

namespace {

// A function-local static lets the context-free dialog procedure and the tests share one list. The
// list lives across tests, so each test clears it first.
std::vector<WPARAM>& commands() {
  static std::vector<WPARAM> sent;
  return sent;
}

// Records the wparam of every WM_COMMAND, ignores all other messages, and answers 1 to every
// message.
LRESULT recording_procedure(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_COMMAND) commands().push_back(wparam);
  return 1;
}

// Counts exact matches only; each comparison adds 1 when true and 0 when false.
int count_of(WPARAM wparam) {
  int n = 0;
  for (WPARAM w : commands()) n += w == wparam;
  return n;
}

TEST(CalculatorPanel, OneCloseCommandFromTheFrameAndNoneWhenHidden) {
  commands().clear();
  KPCalculatorPanel panel(recording_procedure);
  panel.show();
  panel.close();
  EXPECT_EQ(count_of(kCalcClose), 1);
  // The panel is already hidden, so this second close must not raise the count above 1.
  panel.close();
  EXPECT_EQ(count_of(kCalcClose), 1);
}

TEST(CalculatorPanel, EachChangeOfTheFormulaIsOneNotification) {
  commands().clear();
  KPCalculatorPanel panel(recording_procedure);
  panel.show();
  QTest::keyClicks(panel.formulaField(), "a+b");
  // The wparam packs the notification code in the high 16 bits and the control id in the low 16,
  // as WM_COMMAND does. Typing "a+b" is three changes, so the count is 3, and Backspace makes it
  // 4.
  const WPARAM changed = static_cast<WPARAM>(kCalcTextChanged) << 16 | kCalcFormula;
  EXPECT_EQ(count_of(changed), 3);
  QTest::keyClick(panel.formulaField(), Qt::Key_Backspace);
  EXPECT_EQ(count_of(changed), 4);
  // The field holds at most the formula limit, pasted or typed.
  panel.formulaField()->setText(QString(2000, QChar('(')));
  EXPECT_EQ(panel.formulaField()->text().size(), static_cast<int>(kFormulaLimit));
  panel.close();
}

TEST(CalculatorPanel, ResultFieldIsWhiteWithoutAResult) {
  calculator = calculator_state{};
  KPCalculatorPanel panel(recording_procedure);
  panel.show();
  const QImage empty = panel.resultField()->grab().toImage();
  bool all_white = true;
  // A 2-pixel margin is skipped on each side, so the field's frame need not be white.
  for (int y = 2; y < empty.height() - 2; ++y)
    for (int x = 2; x < empty.width() - 2; ++x) all_white = all_white && empty.pixelColor(x, y) == Qt::white;
  EXPECT_TRUE(all_white);
  // Only the global state changes here; the second grab renders the field again and must differ
  // from the white image.
  calculator.result = "12.5 cm";
  const QImage shown = panel.resultField()->grab().toImage();
  EXPECT_NE(shown, empty);
  calculator = calculator_state{};
  panel.close();
}

// `current_class` is cleared to stand for another tool. Activating the panel under the kernel's
// procedure must set it back to the calculator class.
TEST(CalculatorPanel, ActivationWithAnotherToolReopensCalculatorMode) {
  const kept_service_records services;
  take_down_tools_and_classes();
  init_construct_classes();
  KPGeoDocument::setCurrentInfo(nullptr);
  new_figure_info();
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  current_class = nullptr;
  KPCalculatorPanel panel(calculator_dlg_proc);
  panel.show();
  calculator_window = panel.handle();
  QApplication::setActiveWindow(&panel);
  // The wait lets the activation event reach the procedure before the check.
  QTest::qWait(10);
  EXPECT_EQ(current_class, &classe_calculate);
  panel.close();
  EXPECT_EQ(calculator_window, nullptr);
  // The undo copy is read before `fig` is freed, and then both are freed. The globals are cleared
  // before the classes are taken down.
  kelvo_win_info* copy = fig->undo;
  free_figure_info(fig, false);
  free_figure_info(copy, false);
  current_class = nullptr;
  current_default_attrs = nullptr;
  take_down_tools_and_classes();
}

}  // namespace
