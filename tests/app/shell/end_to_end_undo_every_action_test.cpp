// Every action that changes a figure, done through the window as a user
// does it, then Edit > Undo and Edit > Redo: Undo gives back exactly the
// figure from before the action, Redo exactly the one after. The figure is
// compared as its file (the bytes written before, after, after Undo and
// after Redo) and as the window shows it (the figure of that file opened
// alone draws the same picture). Each action runs three times: with nothing
// between it and its Undo, with a Save and a construction left half-way,
// and with every export the program offers.
//
// The cases come from the program's own lists: every entry of every
// toolbox of the palette, every command of the figure window's menus and
// every command its context menu offers has a case here, or a reason in
// the table of exemptions why it changes no figure; a tool or a command
// added without either fails the test that walks those lists.
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kernel_iface/kp_figure_view.h"
#include "app/macros/macro_def_window.h"
#include "app/panels/anim_panel.h"
#include "app/panels/calculator_panel.h"
#include "app/panels/color_palette_panel.h"
#include "app/panels/kp_show_view.h"
#include "app/panels/shared_panels.h"
#include "app/prefs/preferences_window.h"
#include "app/support/figure_test.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/text_family.h"
#include "kernel/macros/macro_records.h"
#include "kernel/model/classes.h"
#include "kernel/prefs/dialog_controls.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/render/color_palette.h"
#include "kernel/render/colors.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/selection.h"
#include "kernel/tools/tool_state.h"
#include "kernel/window/anim_panel.h"
#include "kernel/window/figure_popup.h"
#include "kernel/window/main_commands.h"
#include "platform/kp_dialog.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_timer.h"

namespace {

using Step = std::function<void(KPFigureView*)>;

// One action: what the figure holds before it, and the action itself,
// ended as the user ends it (the pointer chosen again). `covers` names the
// tool or menu command it stands for, as the program's lists name them
// (null for an action of neither, a key say).
struct Case {
  const char* name;
  const char* covers;
  Step setup;
  Step act;
  // Why the window may show the figure otherwise than its file opened
  // alone does; null: it shows it so.
  const char* shown_otherwise = nullptr;
};

// A tool or command that changes no figure, and why.
struct Exemption {
  const char* key;
  const char* why;
};

const Exemption kExemptions[] = {
    {"tool: Initial Object", "marks the objects a macro starts from (the macro case uses it)"},
    {"tool: Final Object", "marks the objects a macro ends with (the macro case uses it)"},
    {"tool: Define Macro", "makes a tool of the marked objects; the macro case applies one"},
    {"menu: File/New", "opens a window of its own (the windows test opens them so)"},
    {"menu: File/Open", "opens a figure in a window of its own"},
    {"menu: File/Close", "closes the window with its figure"},
    {"menu: File/Save", "writes the figure: every case saves between its action and the Undo"},
    {"menu: File/Save As", "writes the figure under a name: every case saves so"},
    {"menu: File/Revert to Saved", "asks first, then starts the figure again from its file, as Open does"},
    {"menu: File/Export", "writes files: every case exports each kind between its action and the Undo"},
    {"menu: File/Page Setup", "sets the paper of the document's prints"},
    {"menu: File/Print", "prints: every case prints to a PDF file between its action and the Undo"},
    {"menu: File/Quit Kelvo Nova", "closes every window"},
    {"menu: Edit/Undo", "the command every case takes its action back with"},
    {"menu: Edit/Copy", "puts the selection on the clipboard (the paste case copies so)"},
    {"menu: Edit/Select All", "selects (the preferences case selects so)"},
    {"menu: Edit/Language", "the language of the program's texts, not a figure"},
    {"menu: Work Session/Start Recording Work Session", "writes a figure file of each action into a folder"},
    {"menu: Work Session/Open Work Session", "shows a recorded figure, which belongs to no file"},
    {"menu: Work Session/Next Snapshot", "shows the next recorded figure"},
    {"menu: Work Session/Previous Snapshot", "shows the previous recorded figure"},
    {"menu: Work Session/Print Work Session", "prints recorded figures"},
    {"menu: View/Tools Help", "shows or hides the help field"},
    {"menu: View/Show Figure Description", "shows or hides the list of the objects"},
    {"menu: View/Show Attribute Palette", "shows or hides the palette's side bar"},
    {"menu: View/Page Overview", "moves the view over the drawing page"},
    {"menu: View/Toolbox Configuration", "arranges the tools palette"},
    {"menu: Help/About Kelvo Nova", "shows the about box"},
};

// The keys that name what the program lists: "tool: " and the English name
// of a toolbox entry's class or row, "menu: " and the menu's and item's
// texts (no ampersand, no dots).
std::string plain(QString text) {
  text.remove(QLatin1Char('&'));
  while (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text.toStdString();
}

bool is_user_macro(const construct_class* cls) {
  return cls && cls->methods && cls->methods[0] && cls->methods[0]->def && cls != optional_classes[0] &&
         cls != optional_classes[1];
}

std::string tool_key(uint32_t id) {
  if (const construct_class* cls = find_class_by_name(nullptr, id)) {
    if (is_user_macro(cls)) return "tool: a macro of the user's";
    return std::string("tool: ") + (cls->english_name ? cls->english_name : "?");
  }
  if (const int16_t row = find_toolbar_index_by_name(nullptr, id)) return std::string("tool: ") + toolbar_table[row - 1].english_name;
  return "tool: unknown " + std::to_string(id);
}

// The commands of the figure's context menu by their item numbers (an
// item's text names the object or the unit it is for): the items a command
// offers for several pictures, forms or components are one command. The
// title, and the objects it is built on, only show.
std::string popup_key(int item) {
  if (item == kPopupTitle || item >= kPopupParents) return {};
  if (item == kPopupPictureFile) return "popup: a picture from a file";
  if (item >= kPopupScreen92 && item <= kPopupScreen92 + 2) return "popup: a calculator screen";
  if (item == kPopupFrameOpaque) return "popup: opaque frame";
  if (item == kPopupFrameTransparent) return "popup: transparent frame";
  if (item == kPopupBackgroundColor) return "popup: background colour";
  if (item == kPopupRemovePicture) return "popup: remove the picture";
  if (item == kPopupEquationStandard || item == kPopupEquationOther) return "popup: equation form";
  if (item >= kPopupCoordinates && item <= kPopupCoordinates + 3) return "popup: coordinates";
  if (item == kPopupAreaOrientation) return "popup: area orientation";
  if (item >= kPopupPenRed && item <= kPopupPenRed + 2) return "popup: pen from numbers";
  if (item >= kPopupFillRed && item <= kPopupFillRed + 2) return "popup: fill from numbers";
  return "popup: item " + std::to_string(item);
}

class UndoFixture : public FigureTest {
 public:
  static std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const Case& c : cases()) all.emplace_back(c.name);
    return all;
  }
  static const Case* find(const std::string& name) {
    for (const Case& c : cases())
      if (name == c.name) return &c;
    return nullptr;
  }

 protected:
  void TearDown() override {
    KPMacroDefWindow::setScript(nullptr);
    set_preferences_window_observer(nullptr);
    kp_set_file_chooser({});
    if (manipulating) {
      NSKelvoWrapMachine::sendMessage(current_figure_view, WM_LBUTTONDOWN, 0, 0);
      NSKelvoWrapMachine::sendMessage(current_figure_view, WM_LBUTTONUP, 0, 0);
    }
    stop_spring_animation();
    close_anim_panel();
    if (NSShowPalette::exists()) NSShowPalette::destroy();
    std::fill(std::begin(attrib_menu_shown), std::end(attrib_menu_shown), 0);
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

  // ---- what the cases are made of

  // The tool chosen from the palette, the clicks, then the pointer.
  static void use(KPFigureView* view, construct_class* tool, std::initializer_list<QPoint> at) {
    pickFromPalette(tool);
    for (QPoint p : at) click(view, p);
    pickFromPalette(kPointerTool);
  }
  static void use(KPFigureView* view, uint32_t tool, std::initializer_list<QPoint> at) {
    pickFromPalette(tool);
    for (QPoint p : at) click(view, p);
    pickFromPalette(kPointerTool);
  }
  static void points(KPFigureView* view, std::initializer_list<QPoint> at) { use(view, &classe_point, at); }
  static void line(KPFigureView* view, construct_class* cls, QPoint a, QPoint b) { use(view, cls, {a, b}); }
  // A number typed with the numerical edit tool where `at` is.
  static object* number(KPFigureView* view, QPoint at, const char* text) {
    pickFromPalette(&classe_nombre);
    click(view, at);
    EXPECT_NE(view->textEditor(), nullptr);
    if (view->textEditor()) QTest::keyClicks(view->textEditor(), text);
    pickFromPalette(kPointerTool);
    spin(10);
    return last(view, &classe_nombre);
  }
  // A comment typed in a frame drawn from `from` to `to`.
  static object* comment(KPFigureView* view, QPoint from, QPoint to, const char* text) {
    pickFromPalette(&classe_text);
    drag(view, from, to);
    EXPECT_NE(view->textEditor(), nullptr);
    if (view->textEditor()) QTest::keyClicks(view->textEditor(), text);
    pickFromPalette(kPointerTool);
    spin(10);
    return last(view, &classe_text);
  }
  // A circle about (200, 200) through (260, 200) and a point on it at the
  // top, (200, 140).
  static void pointOnCircle(KPFigureView* view) {
    line(view, &classe_cercle, QPoint(200, 200), QPoint(260, 200));
    points(view, {QPoint(200, 140)});
  }
  // A table drawn with its tool over a frame at `corner`, taking the value
  // `value` shows; the pointer after.
  static void table(KPFigureView* view, QPoint corner, object* value) {
    ASSERT_NE(value, nullptr);
    object* text = textShowing(view->info(), value);
    const QPoint on_value = frameCentre(view, text ? text : value);
    pickFromPalette(&classe_table);
    drag(view, corner, corner + QPoint(30, 10));
    click(view, on_value);
    pickFromPalette(kPointerTool);
    spin(10);
  }
  static void slope(KPFigureView* view) {
    line(view, &classe_droite, QPoint(100, 300), QPoint(300, 250));
    use(view, &classe_pente, {QPoint(200, 275)});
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
  // The object shown at `at` selected with the pointer.
  static void select(KPFigureView* view, QPoint at) {
    pickFromPalette(kPointerTool);
    click(view, at);
  }
  // The colour cell named chosen in the palette's colour panel, which an
  // appearance tool shows.
  static void paletteColour(const char* name) {
    ASSERT_TRUE(NSShowPalette::exists());
    NSShowPalette* palette = NSShowPalette::shared();
    const palette_point cell = palette_cell_centre(color_index_by_value(color_by_name(name)));
    QTest::mouseClick(palette->paletteView(), Qt::LeftButton, {}, QPoint(int(cell.x), int(cell.y)));
    spin(10);
  }
  // Item `item` of the palette panel's row of attribute menu `menu`.
  static void paletteRow(int menu, int item) {
    ASSERT_TRUE(NSShowPalette::exists());
    QToolButton* b = NSShowPalette::shared()->rowButton(menu, item);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    spin(10);
  }
  // An appearance tool of the palette: its setting chosen, then a click on
  // the object at `at`.
  static void appearance(KPFigureView* view, int tool_row, const std::function<void()>& choose, QPoint at) {
    pickFromPalette(row(tool_row));
    choose();
    click(view, at);
    pickFromPalette(kPointerTool);
  }
  // The digits of the preferences' precision page chosen one up for the
  // selection and applied, then the dialog left with Cancel.
  static void decimalsForSelection(int control) {
    bool driven = false;
    set_preferences_window_observer([&driven, control](QDialog* window) {
      QObject* precision = kp_qobject(prefs_pages[PREFS_PAGE_PRECISION]);
      auto* decimals = child_with_id<QComboBox>(precision, control);
      auto* selection = child_with_id<QAbstractButton>(precision, kPrefSelectionChoice);
      auto* apply = child_with_id<QPushButton>(precision, kPrefApplyButton);
      auto* cancel = child_with_id<QPushButton>(window, IDCANCEL);
      if (!decimals || !selection || !apply || !cancel || !selection->isEnabled()) {
        window->close();
        return;
      }
      QTest::mouseClick(selection, Qt::LeftButton);
      const int index = (decimals->currentIndex() + 2) % decimals->count();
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
  // A macro of the user's, the midpoint of two points, defined from the
  // points at (100, 100) and (220, 160) and their midpoint.
  static void defineMidpointMacro(KPFigureView* view) {
    points(view, {QPoint(100, 100), QPoint(220, 160), QPoint(100, 300), QPoint(300, 320)});
    use(view, &classe_milieu, {QPoint(100, 100), QPoint(220, 160)});
    use(view, row(ROW_INITIAL_OBJECT), {QPoint(100, 100), QPoint(220, 160)});
    use(view, row(ROW_FINAL_OBJECT), {QPoint(160, 130)});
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
  }

  // The figure's context menu opened by a right click at `at`; `script`
  // runs on it once it shows.
  static void contextMenu(KPFigureView* view, QPoint at, const std::function<void(QMenu*)>& script) {
    bool ran = false;
    QTimer poll;
    int tries = 0;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open && ++tries < 1500) return;
      poll.stop();
      if (!open) return;
      ran = true;
      script(open);
    });
    poll.start();
    moveTo(view, at);
    QTest::mousePress(view, Qt::RightButton, {}, at);
    QTest::mouseRelease(view, Qt::RightButton, {}, at, 10);
    spin(30);
    EXPECT_TRUE(ran) << "no context menu";
  }
  // The action of a menu or of its sub-menus carrying item `item`, and the
  // sub-menu it is in (null for the menu itself).
  static QAction* findItem(QMenu* menu, int item, QAction** sub) {
    for (QAction* a : menu->actions()) {
      int id = 0;
      if (kp_item_id(a, &id) && id == kPopupBase + item) return a;
      if (a->menu())
        if (QAction* inner = findItem(a->menu(), item, sub)) {
          if (!*sub) *sub = a;
          return inner;
        }
    }
    return nullptr;
  }
  // Item `item` of the context menu opened at `at`, chosen with the
  // keyboard as a user does: the sub-menu opened with the right arrow, the
  // item with Return.
  static void contextItem(KPFigureView* view, QPoint at, int item) {
    contextMenu(view, at, [item](QMenu* open) {
      QAction* sub = nullptr;
      QAction* target = findItem(open, item, &sub);
      if (!target) {
        ADD_FAILURE() << "no item " << item << " in the context menu";
        open->close();
        return;
      }
      QMenu* in = open;
      if (sub) {
        open->setActiveAction(sub);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(open, &right);
        in = sub->menu();
        waitUntil([in] { return in->isVisible(); });
      }
      in->setActiveAction(target);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(in, &enter);
    });
    spin(20);
  }
  // The commands the context menu opened at `at` offers, closed again.
  static std::set<int> contextItems(KPFigureView* view, QPoint at) {
    std::set<int> items;
    std::function<void(QMenu*)> gather = [&](QMenu* menu) {
      for (QAction* a : menu->actions()) {
        int id = 0;
        if (kp_item_id(a, &id) && id >= kPopupBase) items.insert(id - kPopupBase);
        if (a->menu()) gather(a->menu());
      }
    };
    contextMenu(view, at, [&](QMenu* open) {
      gather(open);
      open->close();
    });
    spin(10);
    return items;
  }
  // A picture of 40 x 40 pixels, red, in a folder of the program's run.
  static std::string picture() {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("red.png"));
    if (!QFile::exists(path)) {
      QImage image(40, 40, QImage::Format_RGB32);
      image.fill(Qt::red);
      EXPECT_TRUE(image.save(path));
    }
    return path.toStdString();
  }
  // The segment from (100, 300) to (300, 300) given the picture of a file.
  static void segmentWithPicture(KPFigureView* view) {
    segment(view, QPoint(100, 300), QPoint(300, 300));
    pickFromPalette(kPointerTool);
    const std::string path = picture();
    kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
    contextItem(view, QPoint(200, 300), kPopupPictureFile);
    kp_set_file_chooser({});
  }
  // A line through (100, 300) and (300, 250) and its equation.
  static object* lineEquation(KPFigureView* view) {
    line(view, &classe_droite, QPoint(100, 300), QPoint(300, 250));
    use(view, &classe_equation, {QPoint(200, 275)});
    return last(view, &classe_equation);
  }
  // A triangle and the area it holds, shown in a text.
  static object* triangleArea(KPFigureView* view) {
    use(view, &classe_triangle, {QPoint(300, 300), QPoint(420, 300), QPoint(360, 400)});
    use(view, &classe_aire, {QPoint(360, 300)});
    object* area = last(view, &classe_aire);
    return area ? textShowing(view->info(), area) : nullptr;
  }

  static const std::vector<Case>& cases();

  // ---- the figure as a file and as the window shows it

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

  // The window of `view` shows the figure of the file `bytes`: its picture,
  // as it stands once the events are handled, is the picture of that
  // figure opened alone in a window of its own. The selection is no part
  // of the file: while objects are selected, both windows draw their whole
  // figure with the marks of the same objects.
  void expectShown(KPFigureView* view, const QByteArray& bytes, const char* step) {
    SCOPED_TRACE(step);
    spin(10);
    if (shownOtherwise_) return;
    // The selected objects by their places in the list, intersection sets
    // (which files do not write) apart.
    auto places = [](const kelvo_win_info* fig) {
      std::vector<object*> all;
      for (object* o = fig->first; o; o = o->next)
        if (!o->otype || o->otype->id != TYPE_INTERSECTION_SET) all.push_back(o);
      return all;
    };
    struct mark {
      size_t place;
      uint16_t tag;
      uint8_t phase;  // where its blinking dashes stand
    };
    std::vector<mark> selected;
    {
      const std::vector<object*> all = places(view->info());
      const dyn_array_object* selection = view->info()->selection;
      for (int i = 0; selection && selection->items && selection->items[i]; ++i) {
        const auto at = std::find(all.begin(), all.end(), selection->items[i]);
        if (at != all.end())
          selected.push_back({static_cast<size_t>(at - all.begin()), selection->tags ? selection->tags[i] : uint16_t{0},
                              (*at)->flag1});
      }
    }
    if (!selected.empty()) view->invalidateFigure();
    view->grab();
    const QImage screen = view->viewImage();
    const QString path = dir.filePath(QStringLiteral("shown %1.fig").arg(++shownFiles_));
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    // A file opened over an untitled figure never touched takes its window:
    // another window is the current one while the file opens.
    if (is_figure_untouched(view->info())) {
      if (!holder_) {
        holder_ = openView();
        ASSERT_NE(holder_, nullptr);
        points(holder_, {QPoint(20, 20)});
      }
      bringToFront(holder_);
    }
    KPDocument* doc = KPDocument::openDocument(path);
    ASSERT_NE(doc, nullptr);
    KPFigureView* alone = doc->figureView();
    ASSERT_TRUE(waitForView(alone));
    {
      const std::vector<object*> all = places(alone->info());
      for (const mark& m : selected)
        if (m.place < all.size()) {
          select_figure_object(all[m.place], m.tag, 1);
          all[m.place]->flag1 = m.phase;
        }
    }
    const QImage own = shown(alone);
    doc->close();
    spin(5);
    bringToFront(view);
    const QRect both = screen.rect().intersected(own.rect());
    ASSERT_FALSE(both.isEmpty());
    int differ = 0;
    QRect where;
    for (int y = 0; y < both.height(); ++y)
      for (int x = 0; x < both.width(); ++x)
        if (screen.pixel(x, y) != own.pixel(x, y)) {
          ++differ;
          where |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(differ, 0) << "the window shows another figure than its file, over x " << where.left() << ".."
                         << where.right() << " y " << where.top() << ".." << where.bottom();
    if (differ != 0) {
      const QString name = QStringLiteral("undo %1 %2 ")
                               .arg(QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()))
                               .arg(shownFiles_)
                               .replace('/', '_');
      const QString stem = QStringLiteral(KELVO_TEST_OUTPUT "/") + name;
      QDir().mkpath(QStringLiteral(KELVO_TEST_OUTPUT));
      screen.save(stem + QStringLiteral("shown.png"));
      own.save(stem + QStringLiteral("file.png"));
    }
  }

  // File > Export of every kind its dialog offers, each written beside the
  // figure, then File > Print to a PDF file.
  void exportEveryKind() {
    std::vector<std::string> kinds{"html"};
    auto exportAs = [&](const std::string& extension, bool learn) {
      const std::string path = dir.filePath(QString::fromStdString("export." + extension)).toStdString();
      kp_set_file_chooser([&, path, learn](const KPFileDialogRequest& request) -> std::optional<std::string> {
        if (learn)
          for (const std::string& filter : request.name_filters) {
            const size_t star = filter.find("*.");
            const size_t end = filter.find(')', star);
            if (star == std::string::npos || end == std::string::npos) continue;
            const std::string kind = filter.substr(star + 2, end - star - 2);
            if (kind != "html") kinds.push_back(kind);
          }
        return path;
      });
      EXPECT_TRUE(clickMenuItem(bar(), "File", "Export")) << extension;
      kp_set_file_chooser({});
      spin(10);
    };
    exportAs("html", true);
    EXPECT_GT(kinds.size(), 4u) << "the export offers fewer kinds than a page, a picture and the calculators'";
    for (size_t i = 1; i < kinds.size(); ++i) exportAs(kinds[i], false);
    for (const char* written : {"export.html", "export.png"})
      EXPECT_FALSE(bytesOf(dir.filePath(QString::fromLatin1(written))).isEmpty()) << written;
    const QString pdf = dir.filePath(QStringLiteral("export.pdf"));
    KPDocument::setPrintPanelResponder([pdf](QPrinter* printer) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(pdf);
      return true;
    });
    EXPECT_TRUE(clickMenuItem(bar(), "File", "Print"));
    spin(10);
    KPDocument::setPrintPanelResponder([](QPrinter*) { return false; });
    EXPECT_FALSE(bytesOf(pdf).isEmpty()) << "nothing printed";
  }

  // A line begun on an empty place of the sheet and left with Escape: the
  // point made for it goes, and the figure and its Undo are as before.
  static void constructionLeftHalfWay(KPFigureView* view) {
    pickFromPalette(&classe_droite);
    click(view, QPoint(30, 480));
    QTest::keyClick(view, Qt::Key_Escape);
    spin(20);
    pickFromPalette(kPointerTool);
  }

  enum class Between { kNothing, kSave, kExports };

  // The case run once, with `between` between its action and the Undo.
  void run(const Case& c, Between between) {
    KPTimer::useTestClock(true);
    holder_ = nullptr;
    shownOtherwise_ = c.shown_otherwise != nullptr;
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    if (c.setup) c.setup(view);
    if (HasFatalFailure()) return;
    // The set-up ends with the pointer, as a user ends a construction.
    if (current_class) pickFromPalette(kPointerTool);
    view->grab();
    const QString path = dir.filePath(QStringLiteral("figure.fig"));
    auto figure = [&] {
      if (between != Between::kSave) return image();
      EXPECT_TRUE(clickMenuItem(bar(), "File", "Save")) << "no Save";
      spin(10);
      return bytesOf(path);
    };
    if (between == Between::kSave) saveAsWithTheMenu(path);
    const QByteArray before = figure();
    ASSERT_FALSE(before.isEmpty());
    expectShown(view, before, "before the action");
    c.act(view);
    if (HasFatalFailure()) return;
    // The window shows the action before the user can save it: a text's
    // frame takes its new width at its drawing.
    view->grab();
    const QByteArray after = figure();
    ASSERT_NE(after, before) << "the action changed nothing";
    expectShown(view, after, "after the action");
    if (between == Between::kSave) {
      constructionLeftHalfWay(view);
      EXPECT_EQ(figure().toStdString(), after.toStdString()) << "a construction left half-way changed the figure";
    }
    if (between == Between::kExports) {
      exportEveryKind();
      EXPECT_EQ(image().toStdString(), after.toStdString()) << "an export changed the figure";
    }
    ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Undo")) << "Undo is not offered";
    spin(20);
    EXPECT_EQ(figure().toStdString(), before.toStdString()) << "Undo did not give back the figure before";
    expectShown(view, before, "after Undo");
    ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Redo")) << "Redo is not offered";
    spin(20);
    EXPECT_EQ(figure().toStdString(), after.toStdString()) << "Redo did not give back the figure after";
    expectShown(view, after, "after Redo");
    closeAll();
  }

  int shownFiles_ = 0;
  // A window with a figure of its own, current while a file opens.
  KPFigureView* holder_ = nullptr;
  bool shownOtherwise_ = false;
};

const std::vector<Case>& UndoFixture::cases() {
  static const std::vector<Case> all = {
      // The pointer's own group: a drag with each of its four tools, a
      // click on a hide/show button, the keys on a selection.
      {"Drag", "tool: Pointer", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
       [](KPFigureView* view) { drag(view, QPoint(220, 160), QPoint(280, 160)); }},
      {"ButtonClicked", "tool: Pointer",
       [](KPFigureView* view) {
         segment(view, QPoint(100, 300), QPoint(300, 300));
         button(view);
         click(view, QPoint(200, 300));
         pickFromPalette(kPointerTool);
       },
       [](KPFigureView* view) { click(view, QPoint(360, 105)); }},
      {"Rotate", "tool: Rotate", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         // Pressed away from the middle, about which the segment turns.
         pickFromPalette(row(ROW_ROTATE));
         drag(view, QPoint(250, 300), QPoint(240, 360));
         pickFromPalette(kPointerTool);
       }},
      {"Dilate", "tool: Dilate", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         pickFromPalette(row(ROW_DILATE));
         drag(view, QPoint(250, 300), QPoint(330, 300));
         pickFromPalette(kPointerTool);
       }},
      {"RotateAndDilate", "tool: Rotate and Dilate",
       [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         pickFromPalette(row(ROW_ROTATE_DILATE));
         drag(view, QPoint(250, 300), QPoint(300, 360));
         pickFromPalette(kPointerTool);
       }},
      {"DeleteKey", nullptr,
       [](KPFigureView* view) {
         segment(view, QPoint(100, 300), QPoint(300, 300));
         select(view, QPoint(200, 300));
       },
       [](KPFigureView* view) {
         QTest::keyClick(view, Qt::Key_Delete);
         spin(10);
       }},
      {"DecimalsKey", nullptr,
       [](KPFigureView* view) {
         measuredSegment(view);
         object* length = last(view, &classe_length);
         ASSERT_NE(length, nullptr);
         object* text = textShowing(view->info(), length);
         select(view, frameCentre(view, text ? text : length));
       },
       [](KPFigureView* view) {
         const uint8_t decimals = last(view, &classe_length)->settings.nbre_decimales;
         QTest::keyClick(view, Qt::Key_Plus);
         // The figure's timer applies the key at its next step.
         ASSERT_TRUE(waitUntil([&] {
           KPTimer::advanceTestClock(20);
           return last(view, &classe_length)->settings.nbre_decimales != decimals;
         })) << "the key changed nothing";
         spin(20);
       }},
      {"NameTyped", nullptr,
       [](KPFigureView* view) {
         points(view, {QPoint(220, 160)});
         select(view, QPoint(220, 160));
       },
       [](KPFigureView*) {
         typeKeys("B");
         pickFromPalette(kPointerTool);
         spin(10);
       }},
      // Points.
      {"Point", "tool: Point", nullptr, [](KPFigureView* view) { points(view, {QPoint(300, 300)}); }},
      {"PointOnObject", "tool: Point on Object",
       [](KPFigureView* view) { line(view, &classe_segment, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { use(view, &classe_ptsur, {QPoint(150, 300)}); }},
      {"Intersection", "tool: Intersection Point",
       [](KPFigureView* view) {
         line(view, &classe_segment, QPoint(150, 60), QPoint(230, 20));
         line(view, &classe_segment, QPoint(150, 20), QPoint(230, 60));
       },
       [](KPFigureView* view) { use(view, &classe_interset, {QPoint(170, 50), QPoint(170, 30)}); }},
      // Straight objects and polygons.
      {"Line", "tool: Line", nullptr,
       [](KPFigureView* view) { line(view, &classe_droite, QPoint(100, 400), QPoint(300, 380)); }},
      {"Segment", "tool: Segment", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
       [](KPFigureView* view) { line(view, &classe_segment, QPoint(100, 100), QPoint(220, 160)); }},
      {"SegmentAfterAMeasure", "tool: Segment", [](KPFigureView* view) { measuredSegment(view); },
       [](KPFigureView* view) {
         segment(view, QPoint(100, 100), QPoint(300, 100));
         pickFromPalette(kPointerTool);
       }},
      {"Ray", "tool: Ray", nullptr,
       [](KPFigureView* view) { line(view, &classe_demidroite, QPoint(100, 400), QPoint(300, 380)); }},
      {"Vector", "tool: Vector", nullptr,
       [](KPFigureView* view) { line(view, &classe_vecteur, QPoint(160, 120), QPoint(260, 150)); }},
      {"Triangle", "tool: Triangle", nullptr,
       [](KPFigureView* view) { use(view, &classe_triangle, {QPoint(380, 60), QPoint(460, 60), QPoint(420, 120)}); }},
      {"Polygon", "tool: Polygon", nullptr,
       [](KPFigureView* view) {
         use(view, &classe_polygone,
             {QPoint(500, 60), QPoint(580, 60), QPoint(580, 120), QPoint(510, 110), QPoint(500, 60)});
       }},
      {"RegularPolygon", "tool: Regular Polygon", nullptr,
       [](KPFigureView* view) {
         pickFromPalette(&classe_polyreg);
         click(view, QPoint(300, 250));
         click(view, QPoint(300, 200));
         moveTo(view, QPoint(340, 250));
         click(view, QPoint(340, 250));
         pickFromPalette(kPointerTool);
       }},
      // Curves.
      {"Circle", "tool: Circle", nullptr,
       [](KPFigureView* view) { line(view, &classe_cercle, QPoint(200, 200), QPoint(260, 200)); }},
      {"Arc", "tool: Arc", nullptr,
       [](KPFigureView* view) { use(view, &classe_arc, {QPoint(140, 170), QPoint(180, 110), QPoint(220, 170)}); }},
      {"Conic", "tool: Conic", nullptr,
       [](KPFigureView* view) {
         use(view, &classe_conic,
             {QPoint(260, 140), QPoint(290, 110), QPoint(330, 115), QPoint(350, 150), QPoint(300, 175)});
       }},
      // Constructions on objects.
      {"PerpendicularLine", "tool: Perpendicular Line",
       [](KPFigureView* view) { line(view, &classe_segment, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { use(view, &classe_perpendiculaire, {QPoint(150, 300), QPoint(250, 200)}); }},
      {"ParallelLine", "tool: Parallel Line",
       [](KPFigureView* view) { line(view, &classe_segment, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { use(view, &classe_parallele, {QPoint(150, 300), QPoint(250, 200)}); }},
      {"Midpoint", "tool: Midpoint", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
       [](KPFigureView* view) { use(view, &classe_milieu, {QPoint(100, 100), QPoint(220, 160)}); }},
      {"PerpendicularBisector", "tool: Perpendicular Bisector",
       [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
       [](KPFigureView* view) { use(view, &classe_mediatrice, {QPoint(100, 100), QPoint(220, 160)}); }},
      {"AngleBisector", "tool: Angle Bisector", nullptr,
       [](KPFigureView* view) { use(view, &classe_bissectrice, {QPoint(170, 350), QPoint(130, 370), QPoint(170, 390)}); }},
      {"VectorSum", "tool: S2",
       [](KPFigureView* view) {
         use(view, &classe_vecteur, {QPoint(160, 120), QPoint(190, 120), QPoint(160, 150), QPoint(180, 140)});
       },
       [](KPFigureView* view) { use(view, optional_classes[1], {QPoint(175, 120), QPoint(170, 145), QPoint(200, 180)}); }},
      {"Compass", "tool: CO", nullptr,
       [](KPFigureView* view) { use(view, optional_classes[0], {QPoint(500, 105), QPoint(530, 105), QPoint(560, 150)}); }},
      {"MeasurementTransfer", "tool: Measurement Transfer",
       [](KPFigureView* view) {
         number(view, QPoint(480, 300), "1");
         line(view, &classe_cercle, QPoint(420, 140), QPoint(450, 140));
         use(view, &classe_ptsur, {QPoint(420, 110)});
       },
       [](KPFigureView* view) {
         object* one = last(view, &classe_nombre);
         ASSERT_NE(one, nullptr);
         use(view, &classe_compas3, {frameCentre(view, one), QPoint(420, 110)});
       }},
      {"Locus", "tool: Locus",
       [](KPFigureView* view) {
         pointOnCircle(view);
         points(view, {QPoint(300, 60)});
         use(view, &classe_milieu, {QPoint(200, 140), QPoint(300, 60)});
       },
       [](KPFigureView* view) { use(view, &classe_locus, {QPoint(250, 100), QPoint(200, 140)}); }},
      {"Redefine", "tool: Redefine Object",
       [](KPFigureView* view) {
         line(view, &classe_segment, QPoint(20, 260), QPoint(100, 260));
         points(view, {QPoint(40, 220)});
       },
       [](KPFigureView* view) {
         pickFromPalette(&classe_redefine);
         bool chosen = false;
         chooseClassInMenu(&classe_ptsur, &chosen);
         moveTo(view, QPoint(40, 220));
         QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 220));
         spin(20);
         ASSERT_TRUE(chosen);
         click(view, QPoint(40, 260));
         spin(20);
         pickFromPalette(kPointerTool);
       }},
      // Transformations.
      {"Reflection", "tool: Reflection",
       [](KPFigureView* view) {
         line(view, &classe_segment, QPoint(100, 300), QPoint(300, 300));
         points(view, {QPoint(200, 200)});
       },
       [](KPFigureView* view) { use(view, &classe_symetriquedr, {QPoint(200, 200), QPoint(150, 300)}); }},
      {"Symmetry", "tool: Symmetry", [](KPFigureView* view) { points(view, {QPoint(140, 210), QPoint(180, 240)}); },
       [](KPFigureView* view) { use(view, &classe_symetrique, {QPoint(140, 210), QPoint(180, 240)}); }},
      {"Translation", "tool: Translation",
       [](KPFigureView* view) {
         line(view, &classe_vecteur, QPoint(260, 20), QPoint(290, 20));
         points(view, {QPoint(40, 220)});
       },
       [](KPFigureView* view) { use(view, &classe_translation, {QPoint(40, 220), QPoint(275, 20)}); }},
      {"Rotation", "tool: Rotation",
       [](KPFigureView* view) {
         number(view, QPoint(480, 330), "90");
         points(view, {QPoint(260, 220), QPoint(300, 240)});
       },
       [](KPFigureView* view) {
         object* angle = last(view, &classe_nombre);
         ASSERT_NE(angle, nullptr);
         use(view, &classe_rotation, {QPoint(260, 220), QPoint(300, 240), frameCentre(view, angle)});
       }},
      {"Dilation", "tool: Dilation",
       [](KPFigureView* view) {
         number(view, QPoint(480, 360), "0.5");
         points(view, {QPoint(380, 220), QPoint(420, 240)});
       },
       [](KPFigureView* view) {
         object* ratio = last(view, &classe_nombre);
         ASSERT_NE(ratio, nullptr);
         use(view, &classe_dilatation, {QPoint(380, 220), QPoint(420, 240), frameCentre(view, ratio)});
       }},
      {"Inverse", "tool: Inverse",
       [](KPFigureView* view) {
         line(view, &classe_cercle, QPoint(540, 240), QPoint(570, 240));
         points(view, {QPoint(540, 200)});
       },
       [](KPFigureView* view) { use(view, &classe_inverse, {QPoint(540, 200), QPoint(570, 240)}); }},
      // A macro of the user's applied.
      {"Macro", "tool: a macro of the user's", [](KPFigureView* view) { defineMidpointMacro(view); },
       [](KPFigureView* view) {
         construct_class* half = find_class_by_name(macroName().c_str(), 0);
         ASSERT_NE(half, nullptr);
         use(view, half, {QPoint(100, 300), QPoint(300, 320)});
       }},
      // Property checks, each placed by a last click.
      {"Collinear", "tool: Collinear", [](KPFigureView* view) { points(view, {{30, 30}, {70, 30}, {110, 30}}); },
       [](KPFigureView* view) { use(view, &classe_alignement, {{30, 30}, {70, 30}, {110, 30}, {100, 300}}); }},
      {"Parallel", "tool: Parallel",
       [](KPFigureView* view) {
         line(view, &classe_segment, QPoint(30, 30), QPoint(110, 30));
         line(view, &classe_segment, QPoint(30, 80), QPoint(110, 90));
       },
       [](KPFigureView* view) { use(view, &classe_parallelism, {{70, 30}, {70, 85}, {100, 325}}); }},
      {"Perpendicular", "tool: Perpendicular",
       [](KPFigureView* view) {
         line(view, &classe_segment, QPoint(30, 30), QPoint(110, 30));
         line(view, &classe_segment, QPoint(200, 20), QPoint(200, 120));
       },
       [](KPFigureView* view) { use(view, &classe_perpendism, {{70, 30}, {200, 70}, {100, 350}}); }},
      {"Equidistant", "tool: Equidistant", [](KPFigureView* view) { points(view, {{30, 30}, {70, 30}, {110, 30}}); },
       [](KPFigureView* view) { use(view, &classe_equidistant, {{70, 30}, {30, 30}, {110, 30}, {100, 375}}); }},
      {"Member", "tool: Member",
       [](KPFigureView* view) {
         line(view, &classe_segment, QPoint(30, 30), QPoint(110, 30));
         points(view, {QPoint(200, 100)});
       },
       [](KPFigureView* view) { use(view, &classe_membership, {{200, 100}, {70, 30}, {260, 300}}); }},
      // Measures.
      {"Length", "tool: Distance & Length",
       [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { use(view, &classe_length, {QPoint(200, 300)}); }},
      {"Area", "tool: Area", [](KPFigureView* view) { line(view, &classe_cercle, QPoint(200, 200), QPoint(260, 200)); },
       [](KPFigureView* view) { use(view, &classe_aire, {QPoint(140, 200)}); }},
      {"Slope", "tool: Slope",
       [](KPFigureView* view) { line(view, &classe_droite, QPoint(100, 300), QPoint(300, 250)); },
       [](KPFigureView* view) { use(view, &classe_pente, {QPoint(200, 275)}); }},
      {"AngleMeasure", "tool: Angle",
       [](KPFigureView* view) { points(view, {{460, 20}, {380, 20}, {420, 80}}); },
       [](KPFigureView* view) { use(view, &classe_angleMes, {{460, 20}, {380, 20}, {420, 80}}); }},
      {"Equation", "tool: Equation & Coordinates",
       [](KPFigureView* view) { line(view, &classe_droite, QPoint(100, 300), QPoint(300, 250)); },
       [](KPFigureView* view) { use(view, &classe_equation, {QPoint(200, 275)}); }},
      {"Calculate", "tool: Calculate", [](KPFigureView* view) { number(view, QPoint(480, 300), "3"); },
       [](KPFigureView* view) {
         object* three = last(view, &classe_nombre);
         ASSERT_NE(three, nullptr);
         pickFromPalette(&classe_calculate);
         KPCalculatorPanel* panel = calculator_panel();
         ASSERT_NE(panel, nullptr);
         click(view, frameCentre(view, three));
         QTest::keyClicks(panel->formulaField(), "*2");
         QTest::keyClick(panel->formulaField(), Qt::Key_Return);
         spin(10);
         QTest::mouseClick(panel->resultField(), Qt::LeftButton);
         spin(10);
         moveTo(view, QPoint(450, 400));
         click(view, QPoint(450, 400));
         panel->close();
         spin(10);
         pickFromPalette(kPointerTool);
       }},
      {"ApplyAFormula", "tool: Expression",
       [](KPFigureView* view) {
         number(view, QPoint(480, 360), "0.5");
         pickFromPalette(&classe_exp_num);
         click(view, QPoint(600, 300));
         ASSERT_NE(view->textEditor(), nullptr);
         QTest::keyClicks(view->textEditor(), "x+1");
         pickFromPalette(kPointerTool);
         spin(10);
       },
       [](KPFigureView* view) {
         object* expression = last(view, &classe_exp_num);
         object* half = last(view, &classe_nombre);
         ASSERT_NE(expression, nullptr);
         ASSERT_NE(half, nullptr);
         use(view, &classe_exp_num_app, {frameCentre(view, expression), frameCentre(view, half), QPoint(650, 400)});
       }},
      {"Table", "tool: Tabulate", [](KPFigureView* view) { measuredSegment(view); },
       [](KPFigureView* view) { table(view, QPoint(350, 60), last(view, &classe_length)); }},
      {"SecondTable", "tool: Tabulate",
       [](KPFigureView* view) {
         measuredSegment(view);
         table(view, QPoint(350, 60), last(view, &classe_length));
       },
       [](KPFigureView* view) { table(view, QPoint(350, 160), last(view, &classe_length)); }},
      {"TableAfterADrag", "tool: Tabulate",
       [](KPFigureView* view) {
         measuredSegment(view);
         table(view, QPoint(350, 60), last(view, &classe_length));
         drag(view, QPoint(300, 300), QPoint(300, 240));
       },
       [](KPFigureView* view) { table(view, QPoint(350, 160), last(view, &classe_length)); }},
      // A column added to a table drawn before: an undo step of its own.
      {"TableColumn", "tool: Tabulate",
       [](KPFigureView* view) {
         slope(view);
         table(view, QPoint(350, 60), last(view, &classe_pente));
         number(view, QPoint(480, 300), "12");
       },
       [](KPFigureView* view) {
         object* tabled = last(view, &classe_table);
         object* twelve = last(view, &classe_nombre);
         ASSERT_NE(tabled, nullptr);
         ASSERT_NE(twelve, nullptr);
         use(view, &classe_table, {frameCentre(view, tabled), frameCentre(view, twelve)});
       }},
      // Texts, marks and the tools of the figure's behaviour.
      {"Label", "tool: Label", [](KPFigureView* view) { points(view, {QPoint(100, 100), QPoint(220, 160)}); },
       [](KPFigureView* view) {
         pickFromPalette(&classe_label);
         click(view, QPoint(220, 160));
         typeKeys("Dora");
         pickFromPalette(kPointerTool);
         spin(10);
       }},
      {"Comment", "tool: Comments", nullptr,
       [](KPFigureView* view) { comment(view, QPoint(180, 330), QPoint(300, 350), "Note"); }},
      {"Number", "tool: Numerical Edit", nullptr, [](KPFigureView* view) { number(view, QPoint(400, 300), "12"); }},
      {"Expression", "tool: Apply a formula", nullptr,
       [](KPFigureView* view) {
         pickFromPalette(&classe_exp_num);
         click(view, QPoint(400, 300));
         ASSERT_NE(view->textEditor(), nullptr);
         QTest::keyClicks(view->textEditor(), "x+1");
         pickFromPalette(kPointerTool);
         spin(10);
       }},
      {"MarkAngle", "tool: Mark Angle", [](KPFigureView* view) { points(view, {{460, 20}, {380, 20}, {420, 80}}); },
       [](KPFigureView* view) { use(view, &classe_angle, {{460, 20}, {380, 20}, {420, 80}}); }},
      {"FixFree", "tool: Fix / Free", [](KPFigureView* view) { points(view, {QPoint(300, 300)}); },
       [](KPFigureView* view) { use(view, row(ROW_FIX_FREE), {QPoint(300, 300)}); }},
      {"Trace", "tool: Trace On/Off", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { use(view, row(ROW_TRACE), {QPoint(200, 300)}); }},
      {"TraceOff", "tool: Trace On/Off",
       [](KPFigureView* view) {
         segment(view, QPoint(100, 300), QPoint(300, 300));
         use(view, row(ROW_TRACE), {QPoint(200, 300)});
       },
       [](KPFigureView* view) { use(view, row(ROW_TRACE), {QPoint(200, 300)}); }},
      {"Animation", "tool: Animation", [](KPFigureView* view) { pointOnCircle(view); },
       [](KPFigureView* view) {
         pickFromPalette(row(ROW_ANIMATION));
         click(view, QPoint(200, 140));
         const object* on = last(view, &classe_ptsur);
         ASSERT_NE(on, nullptr);
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(animationStep(on)) << "the point does not move";
         click(view, QPoint(450, 400));
         pickFromPalette(kPointerTool);
       }},
      {"Spring", "tool: Multiple Animation", [](KPFigureView* view) { pointOnCircle(view); },
       [](KPFigureView* view) {
         pickFromPalette(&classe_spring);
         click(view, QPoint(200, 140));
         click(view, QPoint(140, 120));
         pickFromPalette(kPointerTool);
       }},
      // Appearance.
      {"HideShow", "tool: Hide/Show", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { use(view, row(ROW_HIDE_SHOW), {QPoint(200, 300)}); }},
      {"ButtonLeftByTheTool", "tool: Hide/Show Button",
       [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         button(view);
         pickFromPalette(kPointerTool);
       }},
      {"ButtonLeftByEscape", "tool: Hide/Show Button",
       [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         button(view);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         spin(10);
       }},
      {"Color", "tool: Color", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { appearance(view, ROW_COLOR, [] { paletteColour("Red"); }, QPoint(200, 300)); }},
      {"Fill", "tool: Fill",
       [](KPFigureView* view) { use(view, &classe_triangle, {QPoint(300, 300), QPoint(420, 300), QPoint(360, 400)}); },
       [](KPFigureView* view) { appearance(view, ROW_FILL, [] { paletteColour("Yellow"); }, QPoint(360, 300)); }},
      {"TextColor", "tool: Text Color",
       [](KPFigureView* view) { comment(view, QPoint(180, 330), QPoint(300, 350), "Note"); },
       [](KPFigureView* view) {
         object* note = last(view, &classe_text);
         ASSERT_NE(note, nullptr);
         appearance(view, ROW_TEXT_COLOR, [] { paletteColour("Blue"); }, frameCentre(view, note));
       }},
      {"Thick", "tool: Thick", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { appearance(view, ROW_THICK, [] { paletteRow(4, 3); }, QPoint(200, 300)); }},
      {"Dotted", "tool: Dotted", [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) { appearance(view, ROW_DOTTED, [] { paletteRow(5, 3); }, QPoint(200, 300)); }},
      {"ModifyAppearance", "tool: Modify Appearance",
       [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         // The segment's style (its ends), which the tool's rows show.
         appearance(view, ROW_MODIFY_APPEARANCE, [] { paletteRow(8, 2); }, QPoint(200, 300));
       }},
      {"ShowAxes", "tool: Show Axes", [](KPFigureView* view) { points(view, {QPoint(300, 300)}); },
       [](KPFigureView*) { showAxes(); }},
      {"HideAxes", "tool: Show Axes",
       [](KPFigureView* view) {
         showAxes();
         points(view, {QPoint(300, 300)});
       },
       [](KPFigureView*) { showAxes(); }},
      {"NewAxes", "tool: New Axes", nullptr,
       [](KPFigureView* view) {
         pickFromPalette(&classe_axe);
         click(view, QPoint(600, 450));
         moveTo(view, QPoint(640, 450));
         click(view, QPoint(640, 450));
         moveTo(view, QPoint(600, 410));
         click(view, QPoint(600, 410));
         pickFromPalette(kPointerTool);
       }},
      {"Grid", "tool: Define Grid", [](KPFigureView*) { showAxes(); },
       [](KPFigureView* view) { use(view, &classe_grid, {origin(view) + QPoint(60, 0)}); }},
      // Keys of the kernel's commands that no menu shows.
      {"ScaleKeys", nullptr, [](KPFigureView* view) { segment(view, QPoint(100, 300), QPoint(300, 300)); },
       [](KPFigureView* view) {
         QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
         spin(20);
       }},
      {"UnitKey", nullptr,
       [](KPFigureView* view) {
         number(view, QPoint(400, 300), "12");
         select(view, QPoint(405, 305));
       },
       [](KPFigureView* view) {
         // The unit pop-up: its second unit chosen with the keyboard.
         bool chosen = false;
         QTimer poll;
         poll.setInterval(20);
         QObject::connect(&poll, &QTimer::timeout, [&] {
           auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           if (!open || !open->isVisible()) return;
           poll.stop();
           QList<QAction*> units;
           for (QAction* a : open->actions())
             if (!a->isSeparator() && !a->isChecked()) units << a;
           if (units.isEmpty()) {
             open->close();
             return;
           }
           open->setActiveAction(units.front());
           QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
           QApplication::sendEvent(open, &enter);
           chosen = true;
         });
         poll.start();
         QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
         ASSERT_TRUE(waitUntil([&] { return chosen; })) << "no unit pop-up";
         spin(20);
       }},
      // The figure's context menu.
      {"PictureFromAFile", "popup: a picture from a file",
       [](KPFigureView* view) {
         segment(view, QPoint(100, 300), QPoint(300, 300));
         pickFromPalette(kPointerTool);
       },
       [](KPFigureView* view) {
         const std::string path = picture();
         kp_set_file_chooser([path](const KPFileDialogRequest&) -> std::optional<std::string> { return path; });
         contextItem(view, QPoint(200, 300), kPopupPictureFile);
         kp_set_file_chooser({});
       }},
      {"CalculatorScreen", "popup: a calculator screen", [](KPFigureView* view) { points(view, {QPoint(300, 300)}); },
       [](KPFigureView* view) { contextItem(view, QPoint(300, 300), kPopupScreen92); }},
      {"RemovePicture", "popup: remove the picture", [](KPFigureView* view) { segmentWithPicture(view); },
       [](KPFigureView* view) { contextItem(view, QPoint(200, 300), kPopupRemovePicture); }},
      {"OpaqueFrame", "popup: opaque frame",
       [](KPFigureView* view) { comment(view, QPoint(180, 330), QPoint(300, 350), "Note"); },
       [](KPFigureView* view) { contextItem(view, frameCentre(view, last(view, &classe_text)), kPopupFrameOpaque); }},
      {"TransparentFrame", "popup: transparent frame",
       [](KPFigureView* view) {
         comment(view, QPoint(180, 330), QPoint(300, 350), "Note");
         contextItem(view, frameCentre(view, last(view, &classe_text)), kPopupFrameOpaque);
       },
       [](KPFigureView* view) {
         contextItem(view, frameCentre(view, last(view, &classe_text)), kPopupFrameTransparent);
       }},
      {"BackgroundColour", "popup: background colour", [](KPFigureView* view) { points(view, {QPoint(300, 300)}); },
       [](KPFigureView* view) {
         set_back_color_responder([](QColorDialog* chooser) {
           chooser->setCurrentColor(QColor(QRgb(color_by_name("Yellow"))));
           return 1;
         });
         contextItem(view, QPoint(500, 420), kPopupBackgroundColor);
         set_back_color_responder({});
       }},
      {"EquationForm", "popup: equation form", [](KPFigureView* view) { lineEquation(view); },
       [](KPFigureView* view) {
         object* equation = last(view, &classe_equation);
         ASSERT_NE(equation, nullptr);
         contextItem(view, frameCentre(view, equation),
                     equation->math.equa.format != 0 ? kPopupEquationStandard : kPopupEquationOther);
       }},
      {"Coordinates", "popup: coordinates", [](KPFigureView* view) { lineEquation(view); },
       [](KPFigureView* view) {
         contextItem(view, frameCentre(view, last(view, &classe_equation)), kPopupCoordinates + 1);
       }},
      {"AreaOrientation", "popup: area orientation", [](KPFigureView* view) { triangleArea(view); },
       [](KPFigureView* view) {
         object* area = textShowing(view->info(), last(view, &classe_aire));
         ASSERT_NE(area, nullptr);
         contextItem(view, frameCentre(view, area), kPopupAreaOrientation);
       },
       "the file keeps the signed value but not the orientation, which its reader computes again unsigned"},
      {"PenFromNumbers", "popup: pen from numbers",
       [](KPFigureView* view) {
         number(view, QPoint(480, 300), "200");
         segment(view, QPoint(100, 300), QPoint(300, 300));
         pickFromPalette(kPointerTool);
       },
       [](KPFigureView* view) {
         contextItem(view, QPoint(200, 300), kPopupPenRed);
         click(view, frameCentre(view, last(view, &classe_nombre)));
         pickFromPalette(kPointerTool);
       }},
      {"FillFromNumbers", "popup: fill from numbers",
       [](KPFigureView* view) {
         number(view, QPoint(480, 200), "200");
         use(view, &classe_triangle, {QPoint(300, 300), QPoint(420, 300), QPoint(360, 400)});
       },
       [](KPFigureView* view) {
         contextItem(view, QPoint(360, 300), kPopupFillRed + 1);
         click(view, frameCentre(view, last(view, &classe_nombre)));
         pickFromPalette(kPointerTool);
       }},
      // The menu commands.
      {"Cut", "menu: Edit/Cut",
       [](KPFigureView* view) {
         segment(view, QPoint(100, 300), QPoint(300, 300));
         select(view, QPoint(200, 300));
       },
       [](KPFigureView*) { ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Cut")); }},
      {"Paste", "menu: Edit/Paste",
       [](KPFigureView* view) {
         segment(view, QPoint(100, 300), QPoint(300, 300));
         select(view, QPoint(200, 300));
         ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Copy"));
       },
       [](KPFigureView*) { ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Paste")); }},
      {"ReplayDeletion", "menu: Edit/Replay Construction",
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
      {"PreferencesForTheSelection", "menu: Edit/Preferences",
       [](KPFigureView* view) {
         measuredSegment(view);
         pickFromPalette(kPointerTool);
         select_all_objects();
       },
       [](KPFigureView*) { decimalsForSelection(kPrefLengthDecimals); }},
      {"PreferencesForASlope", "menu: Edit/Preferences",
       [](KPFigureView* view) {
         slope(view);
         select_all_objects();
       },
       [](KPFigureView*) { decimalsForSelection(kPrefOtherDecimals); }},
      {"LargerText", "menu: Format/Larger Text",
       [](KPFigureView* view) {
         number(view, QPoint(400, 300), "12");
         select(view, QPoint(405, 305));
       },
       [](KPFigureView*) { ASSERT_TRUE(clickMenuItem(bar(), "Format", "Larger Text")); }},
      {"SmallerText", "menu: Format/Smaller Text",
       [](KPFigureView* view) {
         number(view, QPoint(400, 300), "12");
         select(view, QPoint(405, 305));
       },
       [](KPFigureView*) { ASSERT_TRUE(clickMenuItem(bar(), "Format", "Smaller Text")); }},
      {"FontChosen", "menu: Format/Show Fonts",
       [](KPFigureView* view) {
         object* note = comment(view, QPoint(180, 330), QPoint(300, 350), "Note");
         ASSERT_NE(note, nullptr);
         select(view, frameCentre(view, note));
       },
       [](KPFigureView*) {
         ASSERT_TRUE(clickMenuItem(bar(), "Format", "Show Fonts"));
         QFontDialog* panel = shared_font_panel();
         ASSERT_TRUE(panel->isVisible());
         QFont font = panel->currentFont();
         font.setPointSize(font.pointSize() + 6);
         panel->setCurrentFont(font);
         spin(10);
         ASSERT_TRUE(clickMenuItem(bar(), "Format", "Hide Fonts"));
       }},
      {"ColourChosen", "menu: Format/Show Colors",
       [](KPFigureView* view) {
         object* note = comment(view, QPoint(180, 330), QPoint(300, 350), "Note");
         ASSERT_NE(note, nullptr);
         select(view, frameCentre(view, note));
       },
       [](KPFigureView*) {
         ASSERT_TRUE(clickMenuItem(bar(), "Format", "Show Colors"));
         QColorDialog* panel = shared_color_panel();
         ASSERT_TRUE(panel->isVisible());
         // A colour of the colour table (the file keeps a text's colour as
         // one), another than the one the panel shows, which choosing
         // again would not send.
         auto table = [](const char* name) { return QColor(QRgb(color_by_name(name))); };
         panel->setCurrentColor(panel->currentColor() == table("Red") ? table("Blue") : table("Red"));
         spin(10);
         ASSERT_TRUE(clickMenuItem(bar(), "Format", "Hide Colors"));
       }},
  };
  return all;
}

class EndToEndUndoEveryAction : public UndoFixture, public ::testing::WithParamInterface<std::string> {};
class EndToEndUndoCases : public UndoFixture {};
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
class EndToEndUndoWindowsCases : public EndToEndUndoWindows, public ::testing::WithParamInterface<int> {};
class EndToEndUndoMenus : public EndToEndUndoWindows {};
class EndToEndReplayQuestion : public UndoFixture {};

TEST_P(EndToEndUndoEveryAction, UndoGivesBackTheFigureBeforeAndRedoTheOneAfter) {
  const Case* c = find(GetParam());
  ASSERT_NE(c, nullptr) << "no case " << GetParam();
  for (auto [between, what] : {std::pair{Between::kNothing, "nothing between the action and its Undo"},
                               std::pair{Between::kSave, "a Save and a construction left half-way between"},
                               std::pair{Between::kExports, "every export between"}}) {
    SCOPED_TRACE(what);
    run(*c, between);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAction, EndToEndUndoEveryAction, ::testing::ValuesIn(EndToEndUndoEveryAction::names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The program's own lists: every entry of every toolbox of the palette and
// every command of the figure window's menus has a case above, or a reason
// in the exemptions why it changes no figure; and every case and exemption
// names something the program has.
TEST_F(EndToEndUndoCases, EveryToolAndMenuCommandHasACaseOrAReason) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  // The toolboxes take the user's macros as they are defined: one is.
  defineMidpointMacro(view);
  std::set<std::string> listed;
  ASSERT_NE(tool_menus, nullptr);
  for (int b = 0; tool_menus[b]; ++b)
    for (int i = 1; i <= menu_entry_count(tool_menus[b]); ++i) {
      const std::string key =
          tool_key(make_tool_id(static_cast<uint16_t>(tool_menus[b]->id), static_cast<uint16_t>(i)));
      EXPECT_TRUE(listed.insert(key).second) << "two tools named " << key;
    }
  std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu, const std::string& path) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      // A submenu counts as one command: the language menu lists its items
      // afresh at each opening.
      listed.insert(path + "/" + plain(a->text()));
    }
  };
  for (QAction* title : menuBarOf(view)->actions())
    if (title->menu()) walk(title->menu(), "menu: " + plain(title->text()));
  EXPECT_GT(listed.size(), 90u) << "the lists were not all read";
  // The context menu's commands, as it offers them for the sheet and for
  // objects of every kind it has commands for, each in a window of its own.
  {
    using Place = std::function<QPoint(KPFigureView*)>;
    const std::pair<Step, Place> pointed[] = {
        {[](KPFigureView* v) { points(v, {QPoint(300, 300)}); }, [](KPFigureView*) { return QPoint(500, 420); }},
        {[](KPFigureView* v) { points(v, {QPoint(300, 300)}); }, [](KPFigureView*) { return QPoint(300, 300); }},
        {[](KPFigureView* v) { segmentWithPicture(v); }, [](KPFigureView*) { return QPoint(200, 300); }},
        {[](KPFigureView* v) { lineEquation(v); },
         [](KPFigureView* v) { return frameCentre(v, last(v, &classe_equation)); }},
        {[](KPFigureView* v) { triangleArea(v); },
         [](KPFigureView* v) { return frameCentre(v, textShowing(v->info(), last(v, &classe_aire))); }},
        {[](KPFigureView* v) { triangleArea(v); }, [](KPFigureView*) { return QPoint(360, 300); }},
        {[](KPFigureView* v) { comment(v, QPoint(180, 330), QPoint(300, 350), "Note"); },
         [](KPFigureView* v) { return frameCentre(v, last(v, &classe_text)); }},
    };
    for (const auto& [setup, place] : pointed) {
      KPFigureView* own = openView();
      ASSERT_NE(own, nullptr);
      setup(own);
      pickFromPalette(kPointerTool);
      for (int item : contextItems(own, place(own)))
        if (const std::string key = popup_key(item); !key.empty()) listed.insert(key);
      closeAll();
    }
  }
  std::map<std::string, std::string> answered;
  for (const Case& c : cases())
    if (c.covers) answered[c.covers] = std::string("case ") + c.name;
  for (const Exemption& e : kExemptions) {
    EXPECT_EQ(answered.count(e.key), 0u) << e.key << " has a case and an exemption";
    answered[e.key] = e.why;
  }
  for (const std::string& key : listed)
    EXPECT_EQ(answered.count(key), 1u) << key << " has no case and no reason why it changes no figure";
  for (const auto& [key, what] : answered)
    EXPECT_EQ(listed.count(key), 1u) << what << " names " << key << ", which the program does not have";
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

// Actions of every kind from the case table (a construction, a drag, a
// trace, a text size, a table's column, a key, a paste, the preferences,
// the axes, a name, a colour, a button), in two and in three windows at a
// time: each window's action is taken back and done again at once, then,
// once every window has acted, Undo and Redo in each window in turn take
// back and give back that window's action only, and each window's Edit
// menu offers what its own figure would take.
TEST_P(EndToEndUndoWindowsCases, EachWindowTakesBackAndGivesBackItsOwnActionOnly) {
  const size_t n = static_cast<size_t>(GetParam());
  static const char* const kRepresentative[] = {"Segment",     "Drag",  "Trace",  "LargerText",
                                                "TableColumn", "DeleteKey", "Paste", "PreferencesForASlope",
                                                "HideAxes",    "NameTyped", "Color", "ButtonClicked"};
  std::vector<const Case*> all;
  for (const char* name : kRepresentative) {
    all.push_back(find(name));
    ASSERT_NE(all.back(), nullptr) << name;
  }
  KPTimer::useTestClock(true);
  for (size_t start = 0; start < all.size(); start += n) {
    const std::vector<const Case*> group(all.begin() + static_cast<std::ptrdiff_t>(start),
                                         all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), start + n)));
    std::string names;
    for (const Case* c : group) names += std::string(c->name) + " ";
    SCOPED_TRACE(names);
    std::vector<KPFigureView*> views;
    std::vector<QByteArray> before, after, now;
    for (size_t i = 0; i < group.size(); ++i) {
      views.push_back(openView());
      ASSERT_NE(views.back(), nullptr);
    }
    for (KPFigureView* view : views) now.push_back(imageOf(view));
    auto expect_figures = [&](const char* step) {
      for (size_t j = 0; j < views.size(); ++j)
        EXPECT_EQ(imageOf(views[j]).toStdString(), now[j].toStdString()) << step << ": window " << j;
    };
    auto take = [&](size_t i, const char* item, const QByteArray& figure) {
      activate(views[i]);
      ASSERT_TRUE(clickMenuItem(bar(), "Edit", item)) << item << " is not offered in window " << i;
      spin(20);
      now[i] = figure;
    };
    for (size_t i = 0; i < group.size(); ++i) {
      activate(views[i]);
      if (group[i]->setup) group[i]->setup(views[i]);
      if (HasFatalFailure()) return;
      before.push_back(image());
      group[i]->act(views[i]);
      if (HasFatalFailure()) return;
      after.push_back(image());
      ASSERT_NE(after[i], before[i]) << group[i]->name << " changed nothing";
      take(i, "Undo", before[i]);
      expect_figures("Undo right after the action");
      take(i, "Redo", after[i]);
      expect_figures("Redo right after the action");
    }
    for (size_t i = 0; i < group.size(); ++i) {
      activate(views[i]);
      EXPECT_EQ(undoItemText(), QStringLiteral("Undo")) << "window " << i;
      take(i, "Undo", before[i]);
      expect_figures("Undo in turn");
    }
    for (size_t i = group.size(); i-- > 0;) {
      activate(views[i]);
      EXPECT_EQ(undoItemText(), QStringLiteral("Redo")) << "window " << i;
      take(i, "Redo", after[i]);
      expect_figures("Redo in turn");
    }
    closeAll();
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, EndToEndUndoWindowsCases, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 2 ? std::string("Two") : std::string("Three");
                         });

// A slope whose decimals the preferences changed, selected: each menu of
// the menu bar opened with the mouse and closed with Escape, then every key
// that types nothing pressed where the keyboard then is (the menu bar),
// alone and with Control held, and in the figure: neither the figure nor
// its undo copy changes, and Ctrl+Z takes the preferences back.
TEST_F(EndToEndUndoMenus, OpeningAMenuAndKeysThatTypeNothingChangeNeitherTheFigureNorItsUndo) {
  KPTimer::useTestClock(true);
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const Case* decimals = find("PreferencesForASlope");
  ASSERT_NE(decimals, nullptr);
  decimals->setup(view);
  const QByteArray before = image();
  decimals->act(view);
  const QByteArray after = image();
  ASSERT_NE(after, before);
  bringToFront(view);
  const Qt::Key kTypeNothing[] = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt,  Qt::Key_Meta,
                                  Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_F7,  Qt::Key_F8,   Qt::Key_F9,
                                  Qt::Key_F11,      Qt::Key_F12,     Qt::Key_Home, Qt::Key_End, Qt::Key_Insert};
  auto press_keys = [&](QWidget* keyboard) {
    for (Qt::Key key : kTypeNothing) {
      QTest::keyClick(keyboard, key);
      QTest::keyClick(keyboard, key, Qt::ControlModifier);
    }
    spin(20);
  };
  QMenuBar* menus = menuBarOf(view);
  for (QAction* title : menus->actions()) {
    if (!title->menu()) continue;
    SCOPED_TRACE(plain(title->text()));
    QWindow* window = menus->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, menus->mapTo(menus->window(), menus->actionGeometry(title).center()));
    ASSERT_TRUE(waitUntil([&] { return title->menu()->isVisible(); })) << "the menu did not open";
    QTest::keyClick(title->menu()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !title->menu()->isVisible(); })) << "Escape did not close the menu";
    EXPECT_EQ(image().toStdString(), after.toStdString()) << "opening the menu changed the figure";
    press_keys(QApplication::focusWidget() ? QApplication::focusWidget() : menus);
    EXPECT_EQ(image().toStdString(), after.toStdString()) << "a key that types nothing changed the figure";
  }
  // Ctrl+Z where the keyboard is after the last menu: Undo takes the
  // preferences back; again, Redo gives them back.
  for (const QByteArray* expected : {&before, &after}) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : menus, Qt::Key_Z, Qt::ControlModifier);
    spin(20);
    EXPECT_EQ(image().toStdString(), expected->toStdString()) << "Ctrl+Z did not take the step back or give it back";
  }
  // The same keys in the figure itself, the slope still selected.
  view->setFocus();
  spin(10);
  press_keys(view);
  EXPECT_EQ(image().toStdString(), after.toStdString()) << "a key that types nothing changed the figure";
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  spin(20);
  EXPECT_EQ(image().toStdString(), before.toStdString()) << "a key that types nothing took the undo copy";
  EXPECT_EQ(undoItemText(), QStringLiteral("Redo"));
}

// The animation panel's Go back takes the animation back as Edit > Undo
// does: the figure from before it, the Edit menu offering Redo, which gives
// the animated figure back. A figure just opened has nothing to go back to:
// Go back leaves it as it is, not marked changed, Undo grey.
TEST_F(EndToEndUndoMenus, GoBackTakesTheAnimationBackAsUndoDoes) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  pointOnCircle(view);
  pickFromPalette(&classe_spring);
  click(view, QPoint(200, 140));
  click(view, QPoint(140, 120));
  NSAnimPanelController* panel = NSAnimPanelController::existing();
  ASSERT_NE(panel, nullptr);
  const object* point = last(view, &classe_ptsur);
  ASSERT_NE(point, nullptr);
  const QByteArray before = image();
  const valeur start = point->valeurs[0];
  QTest::mouseClick(panel->animButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return std::hypot(point->valeurs[0].h - start.h, point->valeurs[0].v - start.v) > 10; }))
      << "the animation did not start";
  QTest::mouseClick(panel->animButton(), Qt::LeftButton);
  spin(40);
  ASSERT_EQ(animation_running, 0);
  const QByteArray after = image();
  ASSERT_NE(after, before);
  QTest::mouseClick(panel->goBackButton(), Qt::LeftButton);
  spin(40);
  EXPECT_EQ(image().toStdString(), before.toStdString()) << "Go back did not give back the figure before";
  // The springs show while their tool is in use: the pointer taken.
  pickFromPalette(kPointerTool);
  expectShown(view, before, "after Go back");
  EXPECT_EQ(undoItemText(), QStringLiteral("Redo"));
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Redo"));
  spin(20);
  EXPECT_EQ(image().toStdString(), after.toStdString()) << "Redo did not give back the animated figure";

  // Saved, closed and opened again: Go back has nothing to go back to.
  const QString path = dir.filePath(QStringLiteral("animated.fig"));
  ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(path));
  closeAll();
  KPDocument* doc = KPDocument::openDocument(path);
  ASSERT_NE(doc, nullptr);
  KPFigureView* opened = doc->figureView();
  ASSERT_TRUE(waitForView(opened));
  const QByteArray read = image();
  pickFromPalette(&classe_spring);
  panel = NSAnimPanelController::existing();
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->goBackButton(), Qt::LeftButton);
  spin(40);
  EXPECT_EQ(image().toStdString(), read.toStdString());
  EXPECT_FALSE(doc->isEdited()) << "Go back marked a figure just opened changed";
  pickFromPalette(kPointerTool);
  EXPECT_FALSE(clickMenuItem(bar(), "Edit", "Undo")) << "Undo is offered on a figure just opened";
}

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
    if (!yes) {
      EXPECT_EQ(view->info()->nbobj, objects) << "Return deleted the later objects";
    }
  }
  EXPECT_LT(view->info()->nbobj, objects) << "Yes kept the later objects";
}

}  // namespace
