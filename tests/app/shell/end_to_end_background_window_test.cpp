// End to end: a window lying behind others keeps showing its own figure
// while the user works in another window. The sequence is a user's: a
// figure with a labelled point and a comment in characters the calculator
// lacks, a second window made by File > New with one point, the first
// figure exported as a TI-89 figure, the exported file opened and its
// window closed again. The window behind is then painted as the window
// system asks when the window over it goes (its picture as it stands, the
// figure not drawn again first) and must show its point and none of the
// other figure's texts. A window that the kernel activates (a work
// session's step asked from another window) is current only with its own
// figure, and every window paints its own.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/document/kp_document.h"
#include "app/kernel_iface/kp_figure_view.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/files/work_session.h"
#include "kernel/window/anim_panel.h"
#include "platform/kp_files.h"

namespace {

class EndToEndBackgroundWindow : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    KPDocument::setOpenPanelResponder({});
    if (session_recording()) session_stop_recording();
    if (session_viewing()) session_close_viewing();
    closeAll();
    session_reset();
    FigureTest::TearDown();
  }

  // The window's Close item by the key the platform gives it (Ctrl+W on
  // the desktop).
  static void closeWithKey(KPFigureView* view) {
    const QKeyCombination key = QKeySequence::keyBindings(QKeySequence::Close).value(0)[0];
    QTest::keyClick(view->window(), key.key(), key.keyboardModifiers());
    spin(50);
  }

  static void closeWithMenu(KPFigureView* view) {
    EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Close")));
    spin(50);
  }

  // Ink of the picture inside a rectangle.
  static int inkIn(const QImage& image, const QRect& r) {
    const QColor background = image.pixelColor(2, 2);
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (image.rect().contains(x, y) && image.pixelColor(x, y) != background) ++count;
    return count;
  }
};

TEST_F(EndToEndBackgroundWindow, AWindowBehindKeepsItsFigureWhenAnExportedFigureIsOpenedAndClosed) {
  const struct {
    const char* name;
    bool open_from_second;  // File > Open clicked in "Untitled 2"
    bool close_with_key;    // the opened window closed by its key, else its menu
  } cases[] = {
      {"opened from the figure exported, closed with the key", false, true},
      {"opened from the window behind, closed with the key", true, true},
      {"opened from the figure exported, closed from its menu", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first window: a point labelled "αα1" and a comment.
    KPFigureView* texts = openView();
    ASSERT_NE(texts, nullptr);
    pickFromPalette(&classe_point);
    click(texts, QPoint(150, 100));
    typeText(texts, QStringLiteral(u"\u03b1\u03b11"));
    spin(10);
    pickFromPalette(&classe_text);
    drag(texts, QPoint(300, 250), QPoint(480, 290));
    typeText(texts->textEditor(), QStringLiteral(u"\u2220ABC \u2192 \u00e9t\u00e9"));
    click(texts, QPoint(500, 420));
    pickFromPalette(kPointerTool);
    spin(20);
    const std::vector<object*> comments = objectsOf(texts->info(), &classe_text);
    ASSERT_EQ(comments.size(), 1u);
    object* labelled = objectsOf(texts->info(), &classe_point).back();
    ASSERT_NE(labelled->te, nullptr);
    ASSERT_GT(labelled->te->length, 0);
    const QRect label_frame = frameOf(texts, labelled), comment_frame = frameOf(texts, comments[0]);
    ASSERT_GT(inkIn(shown(texts), comment_frame), 0);
    ASSERT_GT(inkIn(shown(texts), label_frame), 0);

    // "Untitled 2", made by File > New, with one point away from the texts.
    KPFigureView* second = newWithMenu(texts);
    ASSERT_NE(second, nullptr);
    pickFromPalette(&classe_point);
    click(second, QPoint(200, 380));
    pickFromPalette(kPointerTool);
    kelvo_win_info* second_figure = second->info();
    const QImage second_picture = shown(second);
    ASSERT_GT(inkNear(second_picture, QPoint(200, 380)), 0);
    ASSERT_EQ(inkIn(second_picture, label_frame), 0);
    ASSERT_EQ(inkIn(second_picture, comment_frame), 0);

    // The texts' figure exported as a TI-89 figure (the question about the
    // texts answered), then opened.
    bringToFront(texts);
    const std::string path = dir.filePath(QStringLiteral("texts.89a")).toStdString();
    kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
    ASSERT_TRUE(clickMenuItem(menuBarOf(texts), QStringLiteral("File"), QStringLiteral("Export")));
    kp_set_file_chooser({});
    spin(20);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
    if (c.open_from_second) bringToFront(second);
    KPFigureView* opened = openWithMenu(c.open_from_second ? second : texts, QString::fromStdString(path));
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, texts);
    ASSERT_NE(opened, second);
    ASSERT_EQ(objectsOf(opened->info(), &classe_text).size(), 1u);

    const size_t windows = KPDocument::liveDocuments().size();
    if (c.close_with_key)
      closeWithKey(opened);
    else
      closeWithMenu(opened);
    ASSERT_EQ(KPDocument::liveDocuments().size(), windows - 1);

    // The window behind, painted as the window system asks once the window
    // over it has gone.
    EXPECT_EQ(second->info(), second_figure);
    second->grab();
    const QImage behind = second->viewImage();
    EXPECT_GT(inkNear(behind, QPoint(200, 380)), 0) << "the window behind lost its point";
    EXPECT_EQ(inkIn(behind, label_frame), 0) << "the window behind shows the other figure's label";
    EXPECT_EQ(inkIn(behind, comment_frame), 0) << "the window behind shows the other figure's comment";
    EXPECT_EQ(behind, second_picture);
    // Brought to the front, it still shows its own figure.
    bringToFront(second);
    const QImage front = shown(second);
    EXPECT_EQ(inkIn(front, label_frame), 0);
    EXPECT_EQ(inkIn(front, comment_frame), 0);
    EXPECT_GT(inkNear(front, QPoint(200, 380)), 0);
    closeAll();
  }
}

// With the Animation tool chosen in the window in front, and with a point
// animated there, a window behind that the window system asks to paint
// (uncovered, or grown) paints its own figure, and the animation in front
// goes on showing only its own.
TEST_F(EndToEndBackgroundWindow, AWindowBehindPaintsItsOwnFigureWhileAnotherAnimates) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "a point running in front" : "the tool chosen in front");
    KPFigureView* front = openView();
    ASSERT_NE(front, nullptr);
    drawSegment(front, QPoint(100, 100), QPoint(400, 100));
    pickFromPalette(&classe_point);
    click(front, QPoint(250, 100));
    KPFigureView* second = newWithMenu(front);
    ASSERT_NE(second, nullptr);
    pickFromPalette(&classe_point);
    click(second, QPoint(200, 380));
    pickFromPalette(kPointerTool);
    const QImage second_picture = shown(second);
    ASSERT_EQ(inkNear(second_picture, QPoint(250, 100)), 0);

    bringToFront(front);
    const uint32_t animation = find_tool_id_by_name(toolbar_table[ROW_ANIMATION - 1].name);
    ASSERT_NE(animation, 0u);
    front->sendCurrentToolAction(animation, 0, true);
    ASSERT_EQ(interaction_state, STATE_ANIMATION);
    ASSERT_GT(inkNear(shown(front), QPoint(250, 100)), 0);
    if (running) {
      drag(front, QPoint(250, 100), QPoint(290, 100));
      ASSERT_NE(manipulating, 0);
    }

    // The window behind grows (its frame dragged, or the screen changed),
    // so that it has no picture of its own to show.
    second->window()->resize(second->window()->size() + QSize(40, 30));
    spin(20);
    second->grab();
    const QImage behind = second->viewImage();
    EXPECT_GT(inkNear(behind, QPoint(200, 380)), 0) << "the window behind lost its point";
    EXPECT_EQ(inkNear(behind, QPoint(100, 100)), 0) << "the window behind shows the figure in front";
    // The window in front shows its own figure only, the animation going on.
    spin(60);
    front->grab();
    EXPECT_GT(inkNear(front->viewImage(), QPoint(100, 100)), 0);
    EXPECT_EQ(inkNear(front->viewImage(), QPoint(200, 380)), 0) << "the window in front shows the figure behind";
    if (running) EXPECT_NE(manipulating, 0);
    click(front, QPoint(450, 400));
    closeAll();
  }
}

// Next Snapshot asked from a window over the session's window, when there
// is no further snapshot: the session's window, which the step activates,
// becomes the current one together with its figure, and painted as the
// window system asks (at once, before the window manager's answer, and
// later) it shows its own snapshot, not the figure of the window it came
// from; that window goes on taking and showing what the user draws.
TEST_F(EndToEndBackgroundWindow, AStepPastTheLastSnapshotLeavesEachWindowPaintingItsOwnFigure) {
  // A session recorded from a figure with a segment.
  KPFigureView* recorded = openView();
  ASSERT_NE(recorded, nullptr);
  const std::string lesson = dir.filePath(QStringLiteral("Lesson")).toStdString();
  kp_set_file_chooser([lesson](const KPFileDialogRequest&) -> std::optional<std::string> { return lesson; });
  ASSERT_TRUE(clickMenuItem(menuBarOf(recorded), QStringLiteral("Work Session"), QStringLiteral("Start Recording")));
  ASSERT_TRUE(session_recording());
  drawSegment(recorded, QPoint(100, 100), QPoint(300, 100));
  ASSERT_TRUE(clickMenuItem(menuBarOf(recorded), QStringLiteral("Work Session"), QStringLiteral("Stop Recording")));
  QStringList snapshots = QDir(dir.filePath(QStringLiteral("Lesson"))).entryList({QStringLiteral("*.fig")});
  ASSERT_FALSE(snapshots.isEmpty());
  std::sort(snapshots.begin(), snapshots.end(), [](const QString& a, const QString& b) {
    return a.section('_', -1).section('.', 0, 0).toInt() < b.section('_', -1).section('.', 0, 0).toInt();
  });
  // Its last snapshot opened: the session's window, in front.
  const std::string last = dir.filePath(QStringLiteral("Lesson/") + snapshots.back()).toStdString();
  kp_set_file_chooser([last](const KPFileDialogRequest&) -> std::optional<std::string> { return last; });
  ASSERT_TRUE(clickMenuItem(menuBarOf(recorded), QStringLiteral("Work Session"), QStringLiteral("Open Work Session")));
  kp_set_file_chooser({});
  ASSERT_TRUE(session_viewing());
  KPFigureView* session = KPDocument::currentFigureView();
  ASSERT_NE(session, recorded);
  ASSERT_TRUE(waitForView(session));
  kelvo_win_info* snapshot = session->info();
  const QImage snapshot_picture = shown(session);
  ASSERT_GT(inkNear(snapshot_picture, QPoint(200, 100)), 0);

  // A new window over it, with a point where the snapshot has nothing.
  KPFigureView* front = newWithMenu(session);
  ASSERT_NE(front, nullptr);
  pickFromPalette(&classe_point);
  const QPoint p(200, 380);
  click(front, p);
  ASSERT_GT(inkNear(shown(front), p), 0);
  const size_t front_points = objectsOf(front->info(), &classe_point).size();

  // Next Snapshot from the new window: there is none. The session's
  // window is painted as the window system asks once the command has run,
  // before any activation comes back from the window manager.
  QAction* next = nullptr;
  for (QAction* menu : menuBarOf(front)->actions())
    if (menu->menu())
      for (QAction* item : menu->menu()->actions())
        if (item->text().remove('&').startsWith(QStringLiteral("Next Snapshot"))) next = item;
  ASSERT_NE(next, nullptr);
  QImage painted_at_once;
  bool current_together = false;
  QObject painter_slot;
  QObject::connect(next, &QAction::triggered, &painter_slot, [&] {
    current_together = figure_view_of(current_figure_view) == KPDocument::currentFigureView();
    session->grab();
    painted_at_once = session->viewImage();
  });
  ASSERT_TRUE(clickMenuItem(menuBarOf(front), QStringLiteral("Work Session"), QStringLiteral("Next Snapshot")));
  ASSERT_FALSE(painted_at_once.isNull());
  EXPECT_TRUE(current_together) << "a window was made the current one without its figure";
  EXPECT_GT(inkNear(painted_at_once, QPoint(200, 100)), 0) << "the session's window lost its snapshot";
  EXPECT_EQ(inkNear(painted_at_once, p), 0) << "the session's window shows the figure in front";
  spin(20);
  EXPECT_EQ(session->info(), snapshot);
  // Each window, painted as the window system asks (its picture as it
  // stands), shows its own figure: the snapshot's segment, the new
  // window's point.
  for (KPFigureView* view : {session, front}) {
    SCOPED_TRACE(view == session ? "the session's window" : "the new window");
    view->grab();
    const QImage picture = view->viewImage();
    EXPECT_EQ(inkNear(picture, QPoint(200, 100)) > 0, view == session);
    EXPECT_EQ(inkNear(picture, p) > 0, view == front);
  }
  // The window the step left current is the current view and figure both.
  KPFigureView* current = KPDocument::currentFigureView();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(figure_view_of(current_figure_view), current);

  // A point drawn in the new window goes into its figure and shows there
  // only.
  bringToFront(front);
  const QPoint q(420, 380);
  pickFromPalette(&classe_point);
  click(front, q);
  pickFromPalette(kPointerTool);
  EXPECT_EQ(objectsOf(front->info(), &classe_point).size(), front_points + 1);
  EXPECT_EQ(session->info(), snapshot);
  EXPECT_GT(inkNear(shown(front), q), 0);
  session->grab();
  EXPECT_EQ(inkNear(session->viewImage(), q), 0) << "the session's window shows the new point";
  EXPECT_EQ(inkNear(session->viewImage(), p), 0) << "the session's window shows the figure in front";
}

}  // namespace
