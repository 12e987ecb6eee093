// Several figure windows at once, as a user meets them: the tools palette,
// a window's status bar and what a click makes agree after a click brings
// another window to the front; a new window never lands exactly on one
// that is there, wherever the user moved it; the boxes and choosers a
// figure window opens stand over that window; the replay hands the focus
// back to the window it ran in.
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/document/kp_document.h"
#include "app/panels/color_palette_panel.h"
#include "app/panels/replay_panel.h"
#include "app/panels/tools_palette.h"
#include "app/panels/tools_pull_down.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/tools/toolbox.h"
#include "platform/kp_dialog.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"

namespace {

class EndToEndSeveralWindows : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    set_back_color_responder(nullptr);
    KPDialog::setMessageBoxResponder([](const KPMessageBoxRequest& request) {
      messages() << QString::fromStdString(request.message);
      return 0;
    });
    closeAll();
    FigureTest::TearDown();
  }

  static QWidget* windowOf(KPFigureView* view) { return view ? view->window() : nullptr; }

  // A click into a window behind: the window manager brings it to the
  // front and activates it, then the press and release reach its view.
  static void clickInto(KPFigureView* view, QPoint p) {
    QWidget* window = windowOf(view);
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] {
      return QApplication::activeWindow() == window && KPDocument::currentFigureView() == view;
    }));
    click(view, p);
  }

  // The tool the palette shows chosen: its selected toolbox's shown item.
  static uint32_t paletteTool() {
    NSKelvoToolsPanelView* palette = NSKelvoToolsPanel::sharedPanel()->view();
    uint32_t shown = 0;
    for (menu** m = tool_menus; m && *m; ++m)
      if (NSGeoToolsMenu* b = palette->buttonFor(*m); b && b->kelvoMenuState() == 1)
        shown = make_tool_id(static_cast<uint16_t>((*m)->id), static_cast<uint16_t>(b->getSelectedItemIndex() + 1));
    return shown;
  }

  // The name the toolboxes give a tool.
  static QString toolName(uint32_t id) {
    menu* m = find_tool_menu(static_cast<int16_t>(tool_group(id)));
    const int item = tool_item(id);
    if (!m || item < 1 || item > menu_entry_count(m)) return {};
    return kp_qstring(m->names[item]);
  }

  static QString statusOf(KPFigureView* view) {
    auto* window = dynamic_cast<KPFigureWindow*>(windowOf(view));
    return window && window->toolField() ? window->toolField()->text() : QString();
  }
};

}  // namespace

// Two windows: a point made in B with the Point tool, the Point button
// clicked again (its list opens), then a click into A. The palette, A's
// status bar and what the next click in A does all tell the same tool: the
// pointer, since the tool in use ends with the window it was used in.
TEST_F(EndToEndSeveralWindows, ThePaletteAndTheWindowAgreeOnTheToolAfterAClickIntoAnotherWindow) {
  KPFigureView* a = openView();
  ASSERT_NE(a, nullptr);
  KPFigureView* b = newWithMenu(a);
  ASSERT_NE(b, nullptr);
  const uint32_t point_tool = find_tool_id_by_name(classe_point.name);
  const size_t in_b = objectsOf(b->info(), &classe_point).size();
  pickFromPalette(&classe_point);
  click(b, QPoint(200, 200));
  ASSERT_EQ(objectsOf(b->info(), &classe_point).size(), in_b + 1);
  ASSERT_EQ(paletteTool(), point_tool);
  ASSERT_EQ(statusOf(b), toolName(point_tool));

  auto* button = static_cast<QWidget*>(find_tool_menu(static_cast<int16_t>(tool_group(point_tool)))->view);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  spin(10);
  ASSERT_NE(NSGeoToolsPullDownController::openPullDown(), nullptr) << "the Point button did not open its list";

  clickInto(a, QPoint(150, 150));
  EXPECT_EQ(NSGeoToolsPullDownController::openPullDown(), nullptr);
  const uint32_t shown = paletteTool();
  EXPECT_EQ(shown, kPointerTool) << toolName(shown).toStdString();
  EXPECT_EQ(statusOf(a), toolName(shown));
  const size_t made = objectsOf(a->info(), &classe_point).size();
  click(a, QPoint(260, 240));
  EXPECT_EQ(objectsOf(a->info(), &classe_point).size(), made + (shown == point_tool ? 1 : 0))
      << "a click in A does not do what the palette shows";

  // The Point tool chosen again on the palette makes points in A.
  pickFromPalette(&classe_point);
  EXPECT_EQ(paletteTool(), point_tool);
  EXPECT_EQ(statusOf(a), toolName(point_tool));
  click(a, QPoint(300, 120));
  EXPECT_EQ(objectsOf(a->info(), &classe_point).size(), made + 1);
  EXPECT_EQ(objectsOf(b->info(), &classe_point).size(), in_b + 1);
}

// A window moved away from the cascade: File > New and File > Open then
// open a window at a place no window holds, never exactly on another.
TEST_F(EndToEndSeveralWindows, ANewWindowNeverLandsOnAWindowThatIsThere) {
  const QString path = dir.filePath(QStringLiteral("other.fig"));
  {
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    drawSegment(view, QPoint(100, 100), QPoint(300, 100));
    ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(path));
    closeAll();
  }
  KPFigureView* a = openView();
  ASSERT_NE(a, nullptr);
  chooseTool(a, &classe_point);
  click(a, QPoint(120, 120));  // A is not replaced by the file opened
  chooseTool(a, nullptr);
  KPFigureView* b = newWithMenu(a);
  ASSERT_NE(b, nullptr);
  const QPoint first = windowOf(a)->frameGeometry().topLeft();
  EXPECT_EQ(windowOf(b)->frameGeometry().topLeft(), first + QPoint(22, 22));
  // B dragged by its title bar far down and right.
  windowOf(b)->move(first + QPoint(400, 250));
  spin(30);
  ASSERT_TRUE(waitUntil([&] { return windowOf(b)->frameGeometry().topLeft() == first + QPoint(400, 250); }));

  auto on_another = [](QWidget* fresh) {
    for (KPDocument* doc : KPDocument::liveDocuments())
      if (doc->figureWindow() != fresh && doc->figureWindow()->frameGeometry().topLeft() == fresh->frameGeometry().topLeft())
        return true;
    return false;
  };
  KPFigureView* c = newWithMenu(b);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(on_another(windowOf(c))) << "File > New hid a window";
  EXPECT_EQ(windowOf(c)->frameGeometry().topLeft(), first + QPoint(22, 22)) << "the first free place";

  // C, drawn in, moved onto the next place of the cascade: File > Open
  // passes over it.
  chooseTool(c, &classe_point);
  click(c, QPoint(120, 120));
  chooseTool(c, nullptr);
  windowOf(c)->move(first + QPoint(44, 44));
  spin(30);
  KPDocument::setOpenPanelResponder([path](const QString&) { return path; });
  const bool clicked = clickMenuItem(menuBarOf(c), QStringLiteral("File"), QStringLiteral("Open"));
  KPDocument::setOpenPanelResponder({});
  ASSERT_TRUE(clicked);
  spin(20);
  KPDocument* opened = KPDocument::liveDocuments().back();
  ASSERT_EQ(KPDocument::liveDocuments().size(), 4u);
  ASSERT_TRUE(waitForView(opened->figureView()));
  EXPECT_FALSE(on_another(opened->figureWindow())) << "File > Open hid a window";
}

// A message box of File > Export (the calculator cannot show a measure)
// comes when the file panel has gone and no window is active yet: it
// stands over the window being exported, not over another one.
TEST_F(EndToEndSeveralWindows, TheExportQuestionStandsOverTheWindowExported) {
  KPFigureView* a = openView();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(measuredSegment(a), nullptr);
  pickFromPalette(kPointerTool);
  KPFigureView* b = newWithMenu(a);
  ASSERT_NE(b, nullptr);
  KPFigureView* c = newWithMenu(b);
  ASSERT_NE(c, nullptr);
  // The first window, clicked into, is exported.
  clickInto(a, QPoint(500, 400));
  const std::string path = dir.filePath(QStringLiteral("a.8xv")).toStdString();
  kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> {
    // The panel closed: the window manager has not activated a window yet.
    QApplication::setActiveWindow(nullptr);
    return path;
  });
  KPDialog::setMessageBoxResponder({});
  QWidget* owner = nullptr;
  int boxes = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ++boxes;
    owner = box->parentWidget();
    box->done(0);
  });
  watch.start(20);
  ASSERT_TRUE(clickMenuItem(menuBarOf(a), QStringLiteral("File"), QStringLiteral("Export")));
  spin(20);
  watch.stop();
  ASSERT_GE(boxes, 1) << "no question was asked";
  EXPECT_EQ(owner, windowOf(a)) << "the box stands over " << (owner ? owner->windowTitle().toStdString() : "nothing");
}

// Background Color... of the sheet's context menu in the second window:
// the chooser is that window's.
TEST_F(EndToEndSeveralWindows, TheBackgroundColourChooserBelongsToItsFigureWindow) {
  KPFigureView* a = openView();
  ASSERT_NE(a, nullptr);
  KPFigureView* b = newWithMenu(a);
  ASSERT_NE(b, nullptr);
  QWidget* parent = nullptr;
  bool asked = false;
  set_back_color_responder([&](QColorDialog* dialog) {
    asked = true;
    parent = dialog->parentWidget();
    dialog->setCurrentColor(QColor(0xDD, 0xEE, 0xFF));
    return 1;
  });
  // The context menu's item, chosen with the keyboard once it shows.
  static std::function<void(int)> look;
  look = [](int tries) {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open) {
      if (tries > 0) QTimer::singleShot(30, scope(), [tries] { look(tries - 1); });
      return;
    }
    for (QAction* item : open->actions())
      if (item->text().startsWith(QStringLiteral("Background Color"))) {
        open->setActiveAction(item);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(open, &enter);
        return;
      }
    ADD_FAILURE() << "no Background Color item";
    open->close();
  };
  QTimer::singleShot(30, scope(), [] { look(300); });
  const QPoint p(500, 400);
  moveTo(b, p);
  QTest::mousePress(b, Qt::RightButton, {}, p);
  QTest::mouseRelease(b, Qt::RightButton, {}, p, 10);
  ASSERT_TRUE(waitUntil([&] { return asked; }));
  spin(20);
  EXPECT_EQ(parent, windowOf(b));
  EXPECT_EQ(b->info()->bgcolor, 0xDDEEFFu);
  EXPECT_NE(a->info()->bgcolor, 0xDDEEFFu);
}

// Edit > Replay Construction in the second window, a step back, then OK
// (which asks whether to keep only the steps shown): the window replayed
// in keeps the focus and stays the current figure.
TEST_F(EndToEndSeveralWindows, ReplaysOkLeavesTheFocusWithItsWindow) {
  KPFigureView* a = openSegmentAndCircle();
  ASSERT_NE(a, nullptr);
  KPFigureView* b = newWithMenu(a);
  ASSERT_NE(b, nullptr);
  drawSegment(b, QPoint(100, 300), QPoint(300, 300));
  drawSegment(b, QPoint(100, 350), QPoint(300, 350));
  const size_t segments = objectsOf(b->info(), &classe_segment).size();
  ASSERT_TRUE(replayFromMenu(menuBarOf(b), [](NSReplayConstrController* panel) {
    QTest::mouseClick(panel->button(1062), Qt::LeftButton);  // a step back
    spin(20);
    QTest::mouseClick(panel->button(IDOK), Qt::LeftButton);
  }));
  spin(10);
  EXPECT_LT(objectsOf(b->info(), &classe_segment).size(), segments) << "OK did not keep only the steps shown";
  EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == windowOf(b); }, 3000))
      << "the focus went to " << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "no window");
  EXPECT_EQ(KPDocument::currentFigureView(), b);
}
