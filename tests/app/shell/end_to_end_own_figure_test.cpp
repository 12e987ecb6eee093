// End to end: whatever the user does with the window commands, every
// figure window shows its own figure. Three windows (two figure files, one
// of them zoomed, and an untitled figure) go through File > New, File >
// Open of a file not open and of one a window shows, Save As shown and
// cancelled, Close, Edit > Preferences and View > Tools Help; after each
// step, and while each dialog is up, every window is painted as the window
// system asks (its picture as it stands, the figure not drawn first) and
// compared with its own figure drawn alone in front.
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/document/kp_document.h"
#include "app/prefs/preferences_window.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "platform/kp_files.h"

namespace {

class EndToEndOwnFigure : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    KPDocument::setOpenPanelResponder({});
    set_preferences_window_observer(nullptr);
    if (app()->getToolHelpState())
      if (KPDocument* doc = KPDocument::currentDocument())
        clickMenuItem(doc->figureWindow()->menuBar(), QStringLiteral("View"), QStringLiteral("Tools Help"));
    closeAll();
    FigureTest::TearDown();
  }

  // Each window's own figure, drawn in front, the window alone in use.
  void takeReferences() {
    KPFigureView* front = KPDocument::currentFigureView();
    for (KPDocument* doc : KPDocument::liveDocuments()) {
      KPFigureView* view = doc->figureView();
      bringToFront(view);
      reference_[view] = shown(view);
    }
    if (front) bringToFront(front);
  }

  // The picture of the view differs from its own figure drawn alone,
  // over the part of the sheet both pictures hold (the tools help takes
  // its height from the sheet, whose top left corner stays).
  bool showsOwnFigure(KPFigureView* view) {
    const auto known = reference_.find(view);
    if (known == reference_.end()) return true;
    const QImage picture = view->viewImage();
    const QImage& own = known->second;
    const QRect both = picture.rect().intersected(own.rect());
    if (both.isEmpty()) return false;
    for (int y = 0; y < both.height(); ++y)
      for (int x = 0; x < both.width(); ++x)
        if (picture.pixel(x, y) != own.pixel(x, y)) return false;
    return true;
  }

  // Every window shows its own figure: first as it stands once the events
  // are handled (what the window last painted), then with the windows
  // behind painted as the window system asks when what covered them goes
  // (which leaves the shared layers holding a window behind's figure for
  // the next command).
  void expectOwnFigures(const std::string& step) {
    SCOPED_TRACE(step);
    spin(20);
    auto title = [](KPFigureView* view) { return view->window()->windowTitle().toStdString(); };
    std::vector<KPFigureView*> behind;
    for (KPDocument* doc : KPDocument::liveDocuments()) {
      KPFigureView* view = doc->figureView();
      if (!view || !view->isVisible()) continue;
      EXPECT_TRUE(showsOwnFigure(view)) << title(view) << " shows another picture than its own figure";
      if (doc != KPDocument::currentDocument()) behind.push_back(view);
    }
    for (KPFigureView* view : behind) {
      view->grab();
      EXPECT_TRUE(showsOwnFigure(view)) << title(view) << ", painted behind, shows another picture than its own figure";
    }
  }

  // File > Save As in the window of `view`: the panel, while it is up,
  // lets the windows be painted and checked, then is cancelled.
  void saveAsCancelled(KPFigureView* view, const std::string& step) {
    bool shown_panel = false;
    // The real panel's way, not the fixture's answer.
    KPDocument::setSavePanelResponder({});
    kp_set_file_chooser([&](const KPFileDialogRequest&) -> std::optional<std::string> {
      shown_panel = true;
      spin(20);
      expectOwnFigures(step + ", the save panel up");
      return std::nullopt;
    });
    EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Save As")));
    kp_set_file_chooser({});
    spin(20);
    EXPECT_TRUE(shown_panel);
  }

  std::map<KPFigureView*, QImage> reference_;
};

TEST_F(EndToEndOwnFigure, EveryWindowShowsItsOwnFigureAfterEachWindowCommand) {
  // Two figure files, one with a segment, one with a circle, and a third
  // figure file that no window shows yet.
  const QString first_path = dir.filePath(QStringLiteral("first.fig"));
  const QString second_path = dir.filePath(QStringLiteral("second.fig"));
  const QString third_path = dir.filePath(QStringLiteral("third.fig"));
  {
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    drawSegment(view, QPoint(80, 90), QPoint(330, 140));
    ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(first_path));
    KPFigureView* second = newWithMenu(view);
    ASSERT_NE(second, nullptr);
    chooseTool(second, &classe_cercle);
    click(second, QPoint(260, 260));
    click(second, QPoint(330, 260));
    chooseTool(second, nullptr);
    ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(second_path));
    KPFigureView* third = newWithMenu(second);
    ASSERT_NE(third, nullptr);
    drawSegment(third, QPoint(60, 300), QPoint(160, 200));
    ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(third_path));
    closeAll();
  }
  KPFigureView* first = openWithMenu(openView(), first_path);
  ASSERT_NE(first, nullptr);
  KPFigureView* second = openWithMenu(first, second_path);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(zoomTo(second, QStringLiteral("200 %")));
  KPFigureView* untitled = newWithMenu(second);
  ASSERT_NE(untitled, nullptr);
  pickFromPalette(&classe_point);
  click(untitled, QPoint(400, 120));
  pickFromPalette(kPointerTool);
  ASSERT_EQ(KPDocument::liveDocuments().size(), 3u);
  takeReferences();
  expectOwnFigures("three windows");

  // File > New, then Close of the new window.
  bringToFront(first);
  KPFigureView* fresh = newWithMenu(first);
  ASSERT_NE(fresh, nullptr);
  reference_[fresh] = shown(fresh);
  expectOwnFigures("File > New");
  ASSERT_TRUE(clickMenuItem(menuBarOf(fresh), QStringLiteral("File"), QStringLiteral("Close")));
  spin(50);
  reference_.erase(fresh);
  ASSERT_EQ(KPDocument::liveDocuments().size(), 3u);
  expectOwnFigures("File > Close");

  // File > Open of a file no window shows, and Close of its window.
  KPFigureView* opened = openWithMenu(untitled, third_path);
  ASSERT_NE(opened, nullptr);
  reference_[opened] = shown(opened);
  expectOwnFigures("File > Open of a new file");
  ASSERT_TRUE(clickMenuItem(menuBarOf(opened), QStringLiteral("File"), QStringLiteral("Close")));
  spin(50);
  reference_.erase(opened);
  expectOwnFigures("File > Close of the opened file");

  // The first figure in front, the second opened again: its window comes
  // to the front; then Save As there, shown and cancelled.
  bringToFront(first);
  ASSERT_EQ(openWithMenu(first, second_path), second);
  expectOwnFigures("File > Open of a file shown");
  saveAsCancelled(second, "Save As from the window brought to the front");
  expectOwnFigures("Save As cancelled");
  // The same from a window brought to the front by a click.
  bringToFront(untitled);
  saveAsCancelled(untitled, "Save As from the untitled window");
  expectOwnFigures("Save As of the untitled figure cancelled");

  // Edit > Preferences, checked while the window is up, then cancelled.
  bool prefs_shown = false;
  set_preferences_window_observer([&](QDialog* window) {
    prefs_shown = true;
    spin(20);
    expectOwnFigures("the preferences up");
    window->reject();
  });
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  watchdog.start(20000);
  ASSERT_TRUE(clickMenuItem(menuBarOf(untitled), QStringLiteral("Edit"), QStringLiteral("Preferences")));
  spin(50);
  set_preferences_window_observer(nullptr);
  EXPECT_TRUE(prefs_shown);
  expectOwnFigures("Preferences cancelled");

  // View > Tools Help shown and hidden again, from a window brought to the
  // front.
  bringToFront(second);
  for (const char* step : {"Tools Help shown", "Tools Help hidden"}) {
    ASSERT_TRUE(clickMenuItem(menuBarOf(second), QStringLiteral("View"), QStringLiteral("Tools Help")));
    spin(50);
    expectOwnFigures(step);
  }
}

}  // namespace
