// Every action that changes a figure, done through the window as a user
// does it, then Edit > Undo and Edit > Redo: Undo gives back exactly the
// figure from before the action, Redo exactly the one after, with or
// without a Save between the action and its Undo. The figure is compared
// as its file: the bytes written before, after, after Undo and after Redo.
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/macros/macro_def_window.h"
#include "app/prefs/preferences_window.h"
#include "app/support/figure_test.h"
#include "kernel/macros/macro_records.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/text_family.h"
#include "kernel/model/classes.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_dialog.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_timer.h"

namespace {

class UndoFixture : public FigureTest {
 public:
  using Step = std::function<void(KPFigureView*)>;
  struct Case {
    const char* name;
    Step setup;  // what the figure holds before the action
    Step act;    // the action, ended as the user ends it
  };
  static std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const Case& c : cases()) all.emplace_back(c.name);
    return all;
  }

 protected:

  void TearDown() override {
    KPMacroDefWindow::setScript(nullptr);
    set_preferences_window_observer(nullptr);
    FigureTest::TearDown();
  }

  static std::string& macroName() {
    static std::string name;
    return name;
  }
  static int& macroCount() {
    static int count = 0;
    return count;
  }
  static uint32_t row(int r) { return find_tool_id_by_name(toolbar_table[r - 1].name); }
  static QMenuBar* bar() { return KPDocument::currentDocument()->figureWindow()->menuBar(); }
  static void points(KPFigureView* view, std::initializer_list<QPoint> at) {
    pickFromPalette(&classe_point);
    for (QPoint p : at) click(view, p);
    pickFromPalette(kPointerTool);
  }
  // A table drawn with its tool over a frame at `corner`, taking the length
  // shown by its text; the pointer after.
  static void table(KPFigureView* view, QPoint corner) {
    object* length = last(view, &classe_length);
    ASSERT_NE(length, nullptr);
    object* text = textShowing(view->info(), length);
    const QPoint on_value = text ? frameCentre(view, text) : frameCentre(view, length);
    pickFromPalette(&classe_table);
    drag(view, corner, corner + QPoint(30, 10));
    click(view, on_value);
    pickFromPalette(kPointerTool);
    spin(10);
  }
  static void button(KPFigureView* view) {
    pickFromPalette(&classe_button);
    click(view, QPoint(350, 100));
    click(view, QPoint(450, 130));
    typeKeys("Hide");
  }
  // The view point of the figure's origin.
  static QPoint origin(KPFigureView* view) {
    const object* o = view->info()->first;
    return viewPointOf(view, o->valeurs[0].h, o->valeurs[0].v);
  }
  static void showAxes() {
    pickFromPalette(row(ROW_SHOW_AXES));
    pickFromPalette(kPointerTool);
  }
  // The length decimals of the preferences' precision page chosen one up
  // and applied to the selection, then the dialog left with Cancel.
  static void decimalsForSelection() {
    bool driven = false;
    set_preferences_window_observer([&driven](QDialog* window) {
      QObject* precision = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
      auto* decimals = child_with_id<QComboBox>(precision, kPrefLengthDecimals);
      auto* selection = child_with_id<QAbstractButton>(precision, kPrefSelectionChoice);
      auto* apply = child_with_id<QPushButton>(precision, kPrefApplyButton);
      auto* cancel = child_with_id<QPushButton>(window, IDCANCEL);
      if (!decimals || !selection || !apply || !cancel || !selection->isEnabled()) {
        window->close();
        return;
      }
      QTest::mouseClick(selection, Qt::LeftButton);
      const int index = (decimals->currentIndex() + 1) % decimals->count();
      decimals->setCurrentIndex(index);
      emit decimals->activated(index);
      QTest::mouseClick(apply, Qt::LeftButton);
      QTest::mouseClick(cancel, Qt::LeftButton);
      driven = true;
    });
    ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Preferences"));
    spin(30);
    set_preferences_window_observer(nullptr);
    ASSERT_TRUE(driven);
  }

  static const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"Point", nullptr,
         [](KPFigureView* view) { points(view, {QPoint(300, 300)}); }},
        {"Segment", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
         [](KPFigureView* view) {
           pickFromPalette(&classe_segment);
           click(view, QPoint(100, 100));
           click(view, QPoint(220, 160));
           pickFromPalette(kPointerTool);
         }},
        {"PerpendicularBisector", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
         [](KPFigureView* view) {
           pickFromPalette(&classe_mediatrice);
           click(view, QPoint(100, 100));
           click(view, QPoint(220, 160));
           pickFromPalette(kPointerTool);
         }},
        {"VectorSum",
         [](KPFigureView* view) {
           pickFromPalette(&classe_vecteur);
           for (QPoint p : {QPoint(160, 120), QPoint(190, 120), QPoint(160, 150), QPoint(180, 140)}) click(view, p);
           pickFromPalette(kPointerTool);
         },
         [](KPFigureView* view) {
           pickFromPalette(optional_classes[1]);
           for (QPoint p : {QPoint(175, 120), QPoint(170, 145), QPoint(200, 180)}) click(view, p);
           pickFromPalette(kPointerTool);
         }},
        {"Drag", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
         [](KPFigureView* view) { drag(view, QPoint(220, 160), QPoint(280, 160)); }},
        {"Length", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
         [](KPFigureView* view) {
           pickFromPalette(&classe_length);
           click(view, QPoint(200, 300));
           pickFromPalette(kPointerTool);
         }},
        {"SegmentAfterAMeasure", [](KPFigureView* view) { measuredSegment(view); },
         [](KPFigureView* view) { segment(view, QPoint(100, 100), QPoint(300, 100)); }},
        {"Slope",
         [](KPFigureView* view) {
           pickFromPalette(&classe_droite);
           click(view, QPoint(100, 300));
           click(view, QPoint(300, 250));
           pickFromPalette(kPointerTool);
         },
         [](KPFigureView* view) {
           pickFromPalette(&classe_pente);
           click(view, QPoint(200, 275));
           pickFromPalette(kPointerTool);
         }},
        {"Table", [](KPFigureView* view) { measuredSegment(view); },
         [](KPFigureView* view) { table(view, QPoint(350, 60)); }},
        {"SecondTable",
         [](KPFigureView* view) {
           measuredSegment(view);
           table(view, QPoint(350, 60));
         },
         [](KPFigureView* view) { table(view, QPoint(350, 160)); }},
        {"TableAfterADrag",
         [](KPFigureView* view) {
           measuredSegment(view);
           table(view, QPoint(350, 60));
           drag(view, QPoint(300, 300), QPoint(300, 240));
         },
         [](KPFigureView* view) { table(view, QPoint(350, 160)); }},
        {"Comment", nullptr,
         [](KPFigureView* view) {
           pickFromPalette(&classe_text);
           drag(view, QPoint(180, 330), QPoint(300, 350));
           ASSERT_NE(view->textEditor(), nullptr);
           QTest::keyClicks(view->textEditor(), "Note");
           pickFromPalette(kPointerTool);
           spin(10);
         }},
        {"Number", nullptr,
         [](KPFigureView* view) {
           pickFromPalette(&classe_nombre);
           click(view, QPoint(400, 300));
           ASSERT_NE(view->textEditor(), nullptr);
           QTest::keyClicks(view->textEditor(), "12");
           pickFromPalette(kPointerTool);
           spin(10);
         }},
        {"Label", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
         [](KPFigureView* view) {
           pickFromPalette(&classe_label);
           click(view, QPoint(220, 160));
           typeKeys("Dora");
           pickFromPalette(kPointerTool);
           spin(10);
         }},
        {"ButtonLeftByTheTool", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
         [](KPFigureView* view) {
           button(view);
           pickFromPalette(kPointerTool);
         }},
        {"ButtonLeftByEscape", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
         [](KPFigureView* view) {
           button(view);
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
           spin(10);
         }},
        {"Macro",
         [](KPFigureView* view) {
           points(view, {QPoint(100, 100), QPoint(220, 160), QPoint(100, 300), QPoint(300, 320)});
           pickFromPalette(&classe_milieu);
           click(view, QPoint(100, 100));
           click(view, QPoint(220, 160));
           pickFromPalette(row(ROW_INITIAL_OBJECT));
           click(view, QPoint(100, 100));
           click(view, QPoint(220, 160));
           pickFromPalette(row(ROW_FINAL_OBJECT));
           click(view, QPoint(160, 130));
           // Each run defines a macro of its own name: the classes outlive the
           // window.
           macroName() = "Half" + std::to_string(++macroCount());
           KPMacroDefWindow::setScript([](KPMacroDefWindow* w) {
             w->nameBox()->setEditText(QString::fromStdString(macroName()));
             QTest::mouseClick(w->okButton(), Qt::LeftButton);
           });
           pickFromPalette(row(ROW_DEFINE_MACRO));
           spin(20);
           KPMacroDefWindow::setScript(nullptr);
           pickFromPalette(kPointerTool);
         },
         [](KPFigureView* view) {
           construct_class* half = find_class_by_name(macroName().c_str(), 0);
           ASSERT_NE(half, nullptr);
           pickFromPalette(half);
           click(view, QPoint(100, 300));
           click(view, QPoint(300, 320));
           pickFromPalette(kPointerTool);
         }},
        {"ShowAxes", [](KPFigureView* view) { points(view, {QPoint(300, 300)}); },
         [](KPFigureView*) { showAxes(); }},
        {"HideAxes",
         [](KPFigureView* view) {
           showAxes();
           points(view, {QPoint(300, 300)});
         },
         [](KPFigureView*) { showAxes(); }},
        {"Grid", [](KPFigureView*) { showAxes(); },
         [](KPFigureView* view) {
           pickFromPalette(&classe_grid);
           click(view, origin(view) + QPoint(60, 0));
           pickFromPalette(kPointerTool);
         }},
        {"ReplayDeletion",
         [](KPFigureView* view) {
           points(view, {QPoint(100, 100), QPoint(220, 160)});
           pickFromPalette(&classe_label);
           click(view, QPoint(220, 160));
           typeKeys("Dora");
           pickFromPalette(kPointerTool);
           spin(10);
         },
         [](KPFigureView* view) {
           // OK at the first step; the question answered Yes.
           ASSERT_TRUE(replayFromMenu(menuBarOf(view), [](NSReplayConstrController* panel) {
             QTest::mouseClick(panel->button(IDOK), Qt::LeftButton);
           }));
           spin(20);
         }},
        {"PreferencesForTheSelection",
         [](KPFigureView* view) {
           measuredSegment(view);
           pickFromPalette(kPointerTool);
           select_all_objects();
         },
         [](KPFigureView*) { decimalsForSelection(); }},
        {"Delete",
         [](KPFigureView* view) {
           segment(view, QPoint(100, 300), QPoint(300, 300));
           pickFromPalette(kPointerTool);
           click(view, QPoint(200, 300));
         },
         [](KPFigureView* view) {
           QTest::keyClick(view, Qt::Key_Delete);
           spin(10);
         }},
        {"Cut",
         [](KPFigureView* view) {
           segment(view, QPoint(100, 300), QPoint(300, 300));
           pickFromPalette(kPointerTool);
           click(view, QPoint(200, 300));
         },
         [](KPFigureView*) { ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Cut")); }},
        {"Paste",
         [](KPFigureView* view) {
           segment(view, QPoint(100, 300), QPoint(300, 300));
           pickFromPalette(kPointerTool);
           click(view, QPoint(200, 300));
           ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Copy"));
         },
         [](KPFigureView*) { ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Paste")); }},
    };
    return all;
  }

  // The figure's file as the next Save would write it, written nowhere.
  static QByteArray image() {
    if (!txt_write_figure_file()) return {};
    QByteArray bytes(file_buffer, static_cast<qsizetype>(file_buffer_len));
    free_file_image();
    return bytes;
  }
  static QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The case run once: the figure as saved, or only as it would be.
  void run(const Case& c, bool save_between) {
    KPTimer::useTestClock(true);
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    if (c.setup) c.setup(view);
    if (HasFatalFailure()) return;
    const QString path = dir.filePath(QStringLiteral("figure.fig"));
    auto figure = [&] {
      if (!save_between) return image();
      EXPECT_TRUE(clickMenuItem(bar(), "File", "Save")) << "no Save";
      spin(20);
      return bytesOf(path);
    };
    if (save_between) saveAsWithTheMenu(path);
    const QByteArray before = save_between ? bytesOf(path) : image();
    ASSERT_FALSE(before.isEmpty());
    c.act(view);
    if (HasFatalFailure()) return;
    const QByteArray after = figure();
    ASSERT_NE(after, before) << "the action changed nothing";
    ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Undo")) << "Undo is not offered";
    spin(20);
    EXPECT_EQ(figure().toStdString(), before.toStdString()) << "Undo did not give back the figure before";
    ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Redo")) << "Redo is not offered";
    spin(20);
    EXPECT_EQ(figure().toStdString(), after.toStdString()) << "Redo did not give back the figure after";
    closeAll();
  }
};

class EndToEndUndoEveryAction : public UndoFixture, public ::testing::WithParamInterface<std::string> {};
class EndToEndUndoWindows : public UndoFixture {
 protected:
  // The window brought to the front and made the active one, as a click
  // on it does.
  static void activate(KPFigureView* view) {
    QWidget* window = view->window();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] {
      return QApplication::activeWindow() == window && KPDocument::currentFigureView() == view;
    }));
  }
  static QByteArray imageOf(KPFigureView* view) {
    activate(view);
    return image();
  }
  // What the active window's Edit menu offers first: Undo or Redo.
  static QString undoItemText() {
    for (QAction* title : bar()->actions())
      if (title->menu() && title->text().remove('&') == QLatin1String("Edit")) {
        emit title->menu()->aboutToShow();
        for (QAction* a : title->menu()->actions())
          if (!a->isSeparator()) return a->text().remove('&');
      }
    return {};
  }
};

class EndToEndReplayQuestion : public UndoFixture {};

TEST_P(EndToEndUndoEveryAction, UndoGivesBackTheFigureBeforeAndRedoTheOneAfter) {
  const std::string& name = GetParam();
  for (const Case& c : cases()) {
    if (c.name != name) continue;
    {
      SCOPED_TRACE("without a Save");
      run(c, false);
    }
    if (HasFatalFailure()) return;
    SCOPED_TRACE("with a Save between the action and its Undo");
    run(c, true);
    return;
  }
  FAIL() << "no case " << name;
}

// Three windows, a point made in each: an Undo or a Redo in one window
// touches that window's figure only, and each window's Edit menu offers
// what its own figure would take, whichever window was used in between.
TEST_F(EndToEndUndoWindows, EachOfThreeWindowsUndoesAndRedoesItsOwnLastAction) {
  KPTimer::useTestClock(true);
  std::vector<KPFigureView*> views;
  for (int i = 0; i < 3; ++i) {
    views.push_back(openView());
    ASSERT_NE(views.back(), nullptr);
  }
  std::vector<QByteArray> before, after;
  for (int i = 0; i < 3; ++i) {
    before.push_back(imageOf(views[i]));
    points(views[i], {QPoint(100 + 60 * i, 100)});
    after.push_back(image());
    ASSERT_NE(after[i], before[i]);
  }
  auto expect_figures = [&](std::vector<bool> undone) {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(imageOf(views[i]).toStdString(), (undone[i] ? before : after)[i].toStdString()) << "window " << i;
  };

  activate(views[1]);
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Undo"));
  spin(20);
  expect_figures({false, true, false});

  activate(views[0]);
  EXPECT_EQ(undoItemText(), QStringLiteral("Undo"));
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Undo"));
  spin(20);
  expect_figures({true, true, false});

  activate(views[1]);
  EXPECT_EQ(undoItemText(), QStringLiteral("Redo")) << "the second window forgot its Undo";
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Redo"));
  spin(20);
  expect_figures({true, false, false});

  activate(views[2]);
  EXPECT_EQ(undoItemText(), QStringLiteral("Undo"));
  activate(views[0]);
  EXPECT_EQ(undoItemText(), QStringLiteral("Redo"));
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Redo"));
  spin(20);
  expect_figures({false, false, false});
}

INSTANTIATE_TEST_SUITE_P(EveryAction, EndToEndUndoEveryAction, ::testing::ValuesIn(EndToEndUndoEveryAction::names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Replay Construction stopped at its first step and OK pressed: the
// question whether to delete the later objects, answered with Return, keeps
// them; the objects go only when Yes is pressed.
TEST_F(EndToEndReplayQuestion, ReturnKeepsTheObjectsBuiltAfterTheStep) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  points(view, {QPoint(100, 100), QPoint(220, 160)});
  const uint32_t objects = view->info()->nbobj;
  std::vector<std::string> asked;
  for (bool yes : {false, true}) {
    KPDialog::setMessageBoxResponder([&asked, yes](const KPMessageBoxRequest& request) {
      asked.push_back(request.message);
      return yes ? 0 : static_cast<int>(request.default_button);
    });
    ASSERT_TRUE(replayFromMenu(menuBarOf(view), [](NSReplayConstrController* panel) {
      QTest::mouseClick(panel->button(IDOK), Qt::LeftButton);
    }));
    spin(20);
    ASSERT_EQ(asked.size(), yes ? 2u : 1u) << "no question";
    if (!yes) EXPECT_EQ(view->info()->nbobj, objects) << "Return deleted the later objects";
  }
  EXPECT_LT(view->info()->nbobj, objects) << "Yes kept the later objects";
}
}  // namespace
