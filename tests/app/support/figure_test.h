// Shell tests that drive a figure window as a user does: tools chosen as the
// palette chooses them, clicks and drags in the figure view, and what the
// view shows.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kernel_iface/kp_geo_document.h"
#include "app/panels/ambig_menu.h"
#include "app/panels/replay_panel.h"
#include "app/panels/tools_palette.h"
#include "app/panels/tools_pull_down.h"
#include "app/prefs/preferences_window.h"
#include "app/shell/figure_window.h"
#include "app/support/shell_fixture.h"
#include "app/view/kp_figure_view.h"
#include "kernel/model/classes.h"
#include "kernel/model/create.h"
#include "kernel/model/figure.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/redefine_tool.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/toolbox.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_timer.h"

// The control of a window or panel that carries the item identifier `id`.
template <typename T>
T* child_with_id(QObject* root, int id) {
  if (!root) return nullptr;
  for (T* c : root->findChildren<T*>()) {
    int found = 0;
    if (kp_item_id(c, &found) && found == id) return c;
  }
  return nullptr;
}

class FigureTest : public ShellTest {
 protected:
  KPFigureView* openView() {
    KPDocument* doc = KPDocument::openUntitledDocument();
    KPFigureView* view = doc ? doc->figureView() : nullptr;
    EXPECT_TRUE(waitForView(view));
    return view;
  }

  // A new window with a segment from (100, 100) to (220, 160) and a circle
  // about (160, 220) through the point `radius` to its right, drawn with
  // the tools.
  KPFigureView* openSegmentAndCircle(int radius = 40) {
    KPFigureView* view = openView();
    if (!view) return nullptr;
    chooseTool(view, &classe_segment);
    click(view, QPoint(100, 100));
    click(view, QPoint(220, 160));
    chooseTool(view, &classe_cercle);
    click(view, QPoint(160, 220));
    click(view, QPoint(160 + radius, 220));
    chooseTool(view, nullptr);
    return view;
  }

  // The zoom control stepped up with the keyboard until it reads `percent`.
  static bool zoomTo(KPFigureView* view, const QString& percent) {
    KPFigureWindow* window = view->figureWindow();
    QSlider* zoom = window->zoomControl();
    zoom->setFocus();
    for (int i = 0; i < 200 && window->zoomPercent()->text() != percent; ++i) {
      QTest::keyClick(zoom, Qt::Key_Up);
      spin(2);
    }
    spin(20);
    return window->zoomPercent()->text() == percent;
  }

  // The picture File > Export writes for the view's figure, chosen as a
  // PNG picture named `name` in the test's folder (null when none is
  // written).
  QImage exportedPicture(KPFigureView* view, const QString& name) {
    const std::string chosen = dir.filePath(name).toStdString();
    kp_set_file_chooser([chosen](const KPFileDialogRequest&) -> std::optional<std::string> { return chosen; });
    const bool clicked = clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Export"));
    kp_set_file_chooser({});
    spin(20);
    return clicked ? QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32) : QImage();
  }

  // A click on a window behind: the window manager raises and activates it.
  static void bringToFront(KPFigureView* view) {
    QWidget* window = view->window();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] {
      return QApplication::activeWindow() == window && KPDocument::currentFigureView() == view;
    }));
  }

  // The menu bar of the window of the view's figure.
  static QMenuBar* menuBarOf(KPFigureView* view) {
    KPDocument* doc = view ? KPDocument::FindDocumentWith_tobjet(view->info()) : nullptr;
    return doc && doc->figureWindow() ? doc->figureWindow()->menuBar() : nullptr;
  }

  // File > New clicked in the window of `view`; the new window's view.
  static KPFigureView* newWithMenu(KPFigureView* view) {
    const size_t before = KPDocument::liveDocuments().size();
    EXPECT_TRUE(clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("New")));
    spin(20);
    if (KPDocument::liveDocuments().size() != before + 1) return nullptr;
    KPFigureView* fresh = KPDocument::liveDocuments().back()->figureView();
    return waitForView(fresh) ? fresh : nullptr;
  }

  // File > Open in the window of `view`, the file panel answered with
  // `path`; the window the file opened in.
  static KPFigureView* openWithMenu(KPFigureView* view, const QString& path) {
    KPDocument::setOpenPanelResponder([path](const QString&) { return path; });
    const bool clicked = clickMenuItem(menuBarOf(view), QStringLiteral("File"), QStringLiteral("Open"));
    KPDocument::setOpenPanelResponder({});
    EXPECT_TRUE(clicked);
    spin(50);
    KPDocument* doc = KPDocument::currentDocument();
    KPFigureView* opened = doc ? doc->figureView() : nullptr;
    return opened && waitForView(opened) ? opened : nullptr;
  }

  // One step of a running animation on the test's clock (KPTimer's): the
  // step's period let pass, then the figure's timer left to take it. False
  // when the object did not move.
  static bool animationStep(const object* o) {
    const valeur before = o->valeurs[0];
    KPTimer::advanceTestClock(33);
    return waitUntil([&] { return o->valeurs[0].h != before.h || o->valeurs[0].v != before.v; }, 5000);
  }

  // Chooses a tool the way a palette button does.
  static void chooseTool(KPFigureView* view, construct_class* cls) {
    const uint32_t id = cls ? find_tool_id_by_name(cls->name) : kPointerTool;
    ASSERT_NE(id, 0u);
    view->sendCurrentToolAction(id, 0, true);
  }

  // A right click, which opens the figure's context menu.
  static void rightClick(KPFigureView* view, QPoint p) {
    moveTo(view, p);
    QTest::mousePress(view, Qt::RightButton, {}, p);
    QTest::mouseRelease(view, Qt::RightButton, {}, p, 10);
    spin(30);
  }

  // Runs `script` on the open pop-up menu once it shows (a busy machine may
  // take a while to open it).
  static void whenMenuOpens(std::function<void(QMenu*)> script, int tries = 1000) {
    QTimer::singleShot(30, scope(), [script, tries] {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) {
        if (tries > 0)
          whenMenuOpens(script, tries - 1);
        else
          ADD_FAILURE() << "the menu never opened";
        return;
      }
      script(open);
    });
  }

  // Chooses `item` in the open menu with the keyboard, as a user does.
  static void chooseInMenu(QMenu* menu, const QString& item, int tries = 1000) {
    QTimer::singleShot(30, scope(), [menu, item, tries] {
      if (!menu->isVisible() && tries > 0) {
        chooseInMenu(menu, item, tries - 1);
        return;
      }
      for (QAction* a : menu->actions())
        if (a->text() == item) {
          menu->setActiveAction(a);
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QApplication::sendEvent(menu, &enter);
          return;
        }
      QStringList seen;
      for (QAction* a : menu->actions()) seen << a->text();
      ADD_FAILURE() << "no item " << item.toStdString() << " among " << seen.join('|').toStdString();
      menu->close();
    });
  }

  // In the context menu the next right click opens: the sub-menu `sub`,
  // then its item `item`; an empty `sub` chooses `item` in the menu itself.
  static void chooseInContextMenu(const QString& sub, const QString& item) {
    whenMenuOpens([sub, item](QMenu* open) {
      if (sub.isEmpty()) {
        chooseInMenu(open, item);
        return;
      }
      for (QAction* a : open->actions()) {
        if (a->text() != sub || !a->menu()) continue;
        open->setActiveAction(a);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(open, &right);
        chooseInMenu(a->menu(), item);
        return;
      }
      ADD_FAILURE() << "no submenu " << sub.toStdString();
      open->close();
    });
  }

  // Edit > Preferences clicked in the menu bar of the current window;
  // `script` drives the window and ends it.
  static bool runPreferences(std::function<void(QDialog*)> script) {
    static bool driven = false;
    driven = false;
    set_preferences_window_observer([script](QDialog* window) {
      script(window);
      driven = true;
      if (window->isVisible()) window->close();
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watchdog.start(20000);
    const bool clicked =
        clickMenuItem(KPDocument::currentDocument()->figureWindow()->menuBar(), QStringLiteral("Edit"),
                      QStringLiteral("Preferences"));
    spin(50);
    set_preferences_window_observer(nullptr);
    return clicked && driven;
  }

  // A pop-up of a preferences page chosen as a user chooses it.
  static void choosePopup(QObject* page, int id, int index) {
    QComboBox* box = child_with_id<QComboBox>(page, id);
    ASSERT_NE(box, nullptr) << id;
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  // A button of a window or page clicked.
  static void clickControl(QObject* root, int id) {
    QAbstractButton* b = child_with_id<QAbstractButton>(root, id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Opens Edit, then its Language submenu, and clicks the item that begins
  // with `item`, all with the mouse. False when an item is missing. The
  // menus are found by their places (the second menu, its last item), so
  // that any language finds them.
  static bool clickLanguageItem(QMenuBar* bar, const QString& item) {
    QList<QAction*> titles;
    for (QAction* a : bar->actions())
      if (a->menu()) titles << a;
    QAction* edit = titles.size() > 1 ? titles[1] : nullptr;
    if (!edit) return false;
    QTest::mouseClick(bar->window()->windowHandle(), Qt::LeftButton, {},
                      bar->mapTo(bar->window(), bar->actionGeometry(edit).center()));
    spin(10);
    QMenu* menu = edit->menu();
    QAction* language = nullptr;
    for (QAction* a : menu->actions())
      if (a->menu()) language = a;
    if (!menu->isVisible() || !language) {
      ADD_FAILURE() << "no Language submenu in Edit";
      return false;
    }
    QTest::mouseMove(menu->windowHandle(), menu->actionGeometry(language).center());
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(language).center());
    spin(20);
    QMenu* sub = language->menu();
    if (!sub->isVisible()) {
      ADD_FAILURE() << "the Language submenu did not open";
      return false;
    }
    QAction* target = nullptr;
    for (QAction* a : sub->actions())
      if (!a->isSeparator() && a->text().startsWith(item)) target = a;
    if (!target) {
      ADD_FAILURE() << "no item " << item.toStdString();
      sub->close();
      menu->close();
      return false;
    }
    QTest::mouseMove(sub->windowHandle(), sub->actionGeometry(target).center());
    spin(5);
    QTest::mouseClick(sub->windowHandle(), Qt::LeftButton, {}, sub->actionGeometry(target).center());
    spin(20);
    return true;
  }

  // The pointer moves over the view with no button down.
  static void moveTo(KPFigureView* view, QPoint p) {
    QTest::mouseMove(view, p);
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    spin(5);
  }

  // The names of the tools of each toolbox, in order.
  static std::vector<std::vector<std::string>> toolboxNames() {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; tool_menus && tool_menus[i]; ++i) {
      std::vector<std::string> names;
      for (int j = 1; tool_menus[i]->names && tool_menus[i]->names[j]; ++j) names.emplace_back(tool_menus[i]->names[j]);
      out.push_back(names);
    }
    return out;
  }

  // The cells of a table, row after row.
  static std::vector<std::string> tableCells(const object* table) {
    std::vector<std::string> all;
    const int n = table->nbvaleurs * (table->nbparents / 2);
    const char* p = table->te ? table->te->text : nullptr;
    for (int i = 0; p && i < n; ++i) {
      all.emplace_back(p);
      p += all.back().size() + 1;
    }
    return all;
  }

  // Edit > Replay Construction in `menus`; `script` runs on the panel once
  // it is up, however busy the machine. False when the item was not there
  // or the panel never came up.
  static bool replayFromMenu(QMenuBar* menus, const std::function<void(NSReplayConstrController*)>& script) {
    bool ran = false;
    QTimer poll;
    int tries = 0;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      NSReplayConstrController* panel = NSReplayConstrController::running();
      if (!panel && ++tries < 1500) return;
      poll.stop();
      if (!panel) return;
      ran = true;
      script(panel);
    });
    poll.start();
    const bool clicked = clickMenuItem(menus, QStringLiteral("Edit"), QStringLiteral("Replay Construction"));
    spin(20);
    return clicked && ran;
  }

  // Typed key by key; a character no key of the test's keyboard has comes
  // as the keyboard sends it, a key event carrying the character.
  static void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(widget, c.toLatin1());
        continue;
      }
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
      QApplication::sendEvent(widget, &release);
    }
    spin(10);
  }

  static void click(KPFigureView* view, QPoint p) {
    moveTo(view, p);
    QTest::mousePress(view, Qt::LeftButton, {}, p);
    QTest::mouseRelease(view, Qt::LeftButton, {}, p, 10);
    spin(10);
  }

  // A segment drawn with its tool between two clicks; the pointer after.
  static void drawSegment(KPFigureView* view, QPoint from, QPoint to) {
    chooseTool(view, &classe_segment);
    click(view, from);
    click(view, to);
    chooseTool(view, nullptr);
  }

  // A text-like object of the class (a text, a number...) made in the
  // figure with the text given, shown; null when it cannot be made.
 public:
  static object* makeTextLike(kelvo_win_info* fig, construct_class* cls, const char* text) {
    current_class = cls;
    objlist_clear(fig->inputs);
    uint16_t created = 0;
    object* o = create_object(0, &created, 1, 1, 0);
    current_class = nullptr;
    if (!o || !o->te || !set_text_record_text(o->te, text)) return nullptr;
    o->state &= ~OBJ_NEW;
    o->settings.visible = 1;
    return o;
  }

 protected:
  // Answers the "which object?" list that the next click opens: `answer`
  // runs once the list shows and must choose a line (or close it). The
  // list may take a while to open on a loaded machine, so it is looked for
  // every 20 ms for up to half a minute; a list that never opens is a
  // failure, and any menu left open is closed so the click returns.
  static void answerCandidateList(std::function<void(AmbigPopupController*)> answer) {
    static QElapsedTimer waited;
    static std::function<void()> look;
    waited.start();
    look = [answer] {
      AmbigPopupController* c = AmbigPopupController::shared();
      if (!c || !c->panel() || !c->panel()->isVisible() || c->cells().empty()) {
        if (waited.elapsed() < 30000) {
          QTimer::singleShot(20, scope(), look);
          return;
        }
        ADD_FAILURE() << "no list of candidates";
        if (QWidget* open = QApplication::activePopupWidget()) open->close();
        return;
      }
      answer(c);
    };
    QTimer::singleShot(50, scope(), look);
  }

  // While the redefinition menu is open: the item of that class, chosen with
  // the keyboard. Waits for the menu to open.
  static void chooseClassInMenu(construct_class* cls, bool* chosen, int tries = 1000) {
    QTimer::singleShot(30, scope(), [cls, chosen, tries] {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) {
        if (tries > 0)
          chooseClassInMenu(cls, chosen, tries - 1);
        else
          ADD_FAILURE() << "the menu never opened";
        return;
      }
      int wanted = 0;
      for (const redefine_menu_item& item : redefine_menu_entries(redefined_object))
        if (item.cls == cls) wanted = item.id;
      for (QAction* a : open->actions()) {
        int id = 0;
        if (!kp_item_id(a, &id) || id != wanted) continue;
        open->setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(open, &enter);
        *chosen = true;
        return;
      }
      ADD_FAILURE() << "no item for the class";
      open->close();
    });
  }

  // Press at `from`, move in steps to `to` (waiting past the drag threshold),
  // release there.
  static void drag(KPFigureView* view, QPoint from, QPoint to) {
    pressAndMove(view, from, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to, 10);
    spin(20);
  }

  // The same drag held at `to`, the button still down.
  static void pressAndMove(KPFigureView* view, QPoint from, QPoint to) {
    moveTo(view, from);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    spin(20);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
      const QPoint p = from + (to - from) * i / kSteps;
      QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &move);
      spin(10);
    }
  }

  // The colour well shown, if any.
  static QColorDialog* shownColourWell() {
    QColorDialog* well = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) well = d;
    return well;
  }
  // The colour well of the attribute bar's menu (0 pen, 1 fill, 2 text),
  // opened as a user does: its button held down until the well shows.
  static QColorDialog* openBarColourWell(int menu_index) {
    auto* button = static_cast<QWidget*>(attrib_menus[menu_index]->view);
    EXPECT_NE(button, nullptr);
    if (!button) return nullptr;
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // Held until the well opens, however long the machine takes.
    waitUntil([] { return shownColourWell() != nullptr; });
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    spin(20);
    return shownColourWell();
  }
  // The last object of the class in the figure's list.
  static object* last(KPFigureView* view, construct_class* cls) {
    const std::vector<object*> all = objectsOf(view->info(), cls);
    return all.empty() ? nullptr : all.back();
  }
  // Keys typed where the keyboard is, one after the other.
  static void typeKeys(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no widget holds the keyboard before '" << *k << "'";
      QTest::keyClick(target, *k);
      spin(5);
    }
  }

  // A colour chosen on the tools palette's attribute bar: the colour
  // button of the menu (0 pen, 1 fill, 2 text) held down opens its colour
  // well, where the colour is picked.
  static void chooseBarColour(int menu_index, const QColor& colour) {
    QColorDialog* well = openBarColourWell(menu_index);
    ASSERT_NE(well, nullptr) << "no colour well";
    well->setCurrentColor(colour);
    spin(20);
    // The well goes with the colour list it belongs to, as a click elsewhere
    // closes them.
    NSGeoToolsPullDownController::destroyPullDown();
    spin(20);
  }

  // Chooses a tool with the mouse on the tools palette: a click on its
  // group's button for the group's first tool, else the group's list opened
  // by a second click and a release on the tool's line.
  static void pickFromPalette(construct_class* cls) { pickFromPalette(find_tool_id_by_name(cls->name)); }
  static void pickFromPalette(uint32_t id) {
    ASSERT_NE(id, 0u);
    menu* group = find_tool_menu(static_cast<int16_t>(tool_group(id)));
    ASSERT_NE(group, nullptr);
    auto* button = static_cast<QWidget*>(group->view);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    spin(10);
    // A click on the button of the group in use opens its list at once.
    NSGeoToolsPullDownController* list = NSGeoToolsPullDownController::openPullDown();
    if (!list) {
      // The button gives its group's tool in use, the first one only until
      // another was chosen from its list.
      const bool chosen = current_class ? find_tool_id_by_name(current_class->name) == id : id == kPointerTool;
      if (tool_item(id) == 1 && chosen) return;
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
      spin(10);
      list = NSGeoToolsPullDownController::openPullDown();
    }
    ASSERT_NE(list, nullptr);
    releaseOnListItem(list, tool_item(id));
  }

  // The mouse moved onto the line of an open tools list whose tag is `item`
  // and released there.
  static void releaseOnListItem(NSGeoToolsPullDownController* list, uint16_t item) {
    QPoint global;
    for (const auto& cell : list->cells())
      if (cell->tag() == item) global = list->view()->mapToGlobal(cell->getRect().center().toPoint());
    NSGeoToolsPullDown* pull = list->view();
    const QPoint at = pull->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pull, &move);
    QTest::mouseRelease(pull, Qt::LeftButton, {}, at);
    spin(10);
  }

  // File > Save As of the current window, the save panel answered with
  // `path`.
  static void saveAsWithTheMenu(const QString& path) {
    KPDocument::setSavePanelResponder([path](const QString&) { return path; });
    ASSERT_TRUE(clickMenuItem(KPDocument::currentDocument()->figureWindow()->menuBar(), QStringLiteral("File"),
                              QStringLiteral("Save As")));
    spin(20);
    KPDocument::setSavePanelResponder({});
  }

  // The figure written to `name` in the test's folder, every window
  // closed and the file opened again: its view, or null when any of that
  // fails.
  KPFigureView* savedAndReopened(kelvo_win_info* fig, const QString& name) {
    KPDocument* doc = KPDocument::FindDocumentWith_tobjet(fig);
    if (!doc || !doc->writeToURL(dir.filePath(name))) return nullptr;
    closeAll();
    KPDocument* reopened = KPDocument::openDocument(dir.filePath(name));
    KPFigureView* view = reopened ? reopened->figureView() : nullptr;
    return view && waitForView(view) ? view : nullptr;
  }

  // Writes and opens a figure file whose records `body` gives from the
  // file's resolution `ppc` (pixels per centimetre). Null when the figure
  // does not open.
  KPFigureView* openFigureAtResolution(const QString& name, const std::function<std::string(double ppc)>& body) {
    // The window lines of an empty figure saved from a view of this size,
    // so that the figure opens where that view showed it.
    const QString path = dir.filePath(name);
    std::string text;
    double ppc = 0;
    {
      if (!openView()) return nullptr;
      if (!KPDocument::currentDocument()->writeToURL(path)) return nullptr;
      closeAll();
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return nullptr;
      const std::string saved = file.readAll().toStdString();
      const size_t end = saved.find("ppc"), res = saved.find("Resolution:");
      if (end == std::string::npos || res == std::string::npos) return nullptr;
      text = saved.substr(0, end + 3) + "\r\n\r\n";
      ppc = std::atof(saved.c_str() + res + 11);
      if (!(ppc > 0)) return nullptr;
    }
    text += body(ppc);
    {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
      file.write(text.data(), static_cast<qint64>(text.size()));
    }
    KPDocument* doc = KPDocument::openDocument(path);
    KPFigureView* view = doc ? doc->figureView() : nullptr;
    return view && waitForView(view) ? view : nullptr;
  }

  // The same, placing figure points (pixels about the middle of the view)
  // with `at`.
  using Placer = std::function<std::string(double h, double v)>;
  KPFigureView* openFigure(const QString& name, const std::function<std::string(const Placer& at)>& body) {
    return openFigureAtResolution(name, [&body](double ppc) {
      // The file stores centimetres at its resolution, y upwards.
      const Placer at = [ppc](double h, double v) {
        char value[96];
        std::snprintf(value, sizeof value, "Val: %.15g %.15g", h / ppc, -v / ppc);
        return std::string(value);
      };
      return body(at);
    });
  }

  static QPoint viewPointOf(KPFigureView* view, double h, double v) {
    tagPOINT q{static_cast<int32_t>(std::lround(h)), static_cast<int32_t>(std::lround(v))};
    view->localToGlobalDDM(&q);
    return QPoint(q.x, q.y);
  }

  // The view rectangle of an object's text frame.
  static QRect frameOf(KPFigureView* view, const object* o) {
    tagPOINT a{o->te->pos.x, o->te->pos.y};
    tagPOINT b{o->te->pos.x + o->te->size.w, o->te->pos.y + o->te->size.h};
    view->localToGlobalDDM(&a);
    view->localToGlobalDDM(&b);
    return QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).normalized();
  }

  // The figure point under a point of the view.
  static tagPOINT figurePoint(KPFigureView* view, QPoint p) {
    tagPOINT q{p.x(), p.y()};
    view->globalToLocalDDM(&q);
    return q;
  }

  static std::vector<object*> objectsOf(kelvo_win_info* fig, construct_class* cls) {
    std::vector<object*> found;
    for (object* o = fig ? fig->first : nullptr; o; o = o->next)
      if (o->classe == cls) found.push_back(o);
    return found;
  }

  // A segment drawn with the palette's tool from a to b.
  static object* segment(KPFigureView* view, QPoint a, QPoint b) {
    pickFromPalette(&classe_segment);
    click(view, a);
    click(view, b);
    const auto all = objectsOf(view->info(), &classe_segment);
    return all.empty() ? nullptr : all.back();
  }

  // A segment from (100, 300) to (300, 300) and its length measured with
  // the palette's tool, shown in a text under the middle of the segment.
  static object* measuredSegment(KPFigureView* view) {
    segment(view, QPoint(100, 300), QPoint(300, 300));
    pickFromPalette(&classe_length);
    click(view, QPoint(200, 300));
    const auto lengths = objectsOf(view->info(), &classe_length);
    EXPECT_EQ(lengths.size(), 1u);
    return lengths.size() == 1 ? lengths[0] : nullptr;
  }

  // The first text that shows a value (other than `other_than`), or null.
  static object* textShowing(kelvo_win_info* fig, const object* value, const object* other_than = nullptr) {
    for (object* o : objectsOf(fig, &classe_text))
      for (insert_object* n = o->inserted; n; n = n->next)
        if (n->obj == value && o != other_than) return o;
    return nullptr;
  }

  // The centre of an object's text frame in the view.
  static QPoint frameCentre(KPFigureView* view, const object* o) {
    tagPOINT c{o->te->pos.x + o->te->size.w / 2, o->te->pos.y + o->te->size.h / 2};
    view->localToGlobalDDM(&c);
    return QPoint(c.x, c.y);
  }

  // A part of a slider as its style lays it out (its knob, its groove), in
  // the slider's coordinates, for the knob at `value`.
  static QRect sliderPart(QSlider* slider, QStyle::SubControl part, int value) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    option.upsideDown = slider->invertedAppearance();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
  }

  // The view painted anew, the figure drawn again.
  static QImage shown(KPFigureView* view) {
    view->invalidateFigure();
    view->grab();
    return view->viewImage();
  }

  // Pixels of the view's picture that differ from the background colour
  // within `radius` of p.
  static int inkNear(const QImage& image, QPoint p, int radius = 2) {
    const QColor background = image.pixelColor(2, 2);
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        if (image.rect().contains(q) && image.pixelColor(q) != background) ++count;
      }
    return count;
  }
};
