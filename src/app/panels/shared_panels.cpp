#include "app/panels/shared_panels.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListView>
#include <QSet>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <memory>

#include "app/document/kp_document.h"
#include "app/lang/language_switcher.h"
#include "app/panels/tools_palette.h"
#include "app/view/kp_figure_view.h"
#include "kernel/model/figure.h"
#include "kernel/render/fonts.h"
#include "kernel/text/text_drawing.h"
#include "kernel/text/text_record.h"
#include "kernel/tools/apply_attributes.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_font_qt.h"
#include "platform/kp_qt_bridge.h"
#include "platform/ns_kelvo_text_editor.h"

namespace {

QPointer<QColorDialog> g_color_panel;
QPointer<QFontDialog> g_font_panel;

// Attribute groups of the kernel's tool actions: the text colour and the
// text-size pop-up (item 1 smaller, item 2 larger).
constexpr uint16_t kTextColorGroup = 1003;
constexpr uint16_t kTextSizeGroup = 1004;
// The kernel's style command for a new font.
constexpr uint16_t kStyleFont = 51;

void panel_flags(QDialog* panel) {
  panel->setWindowFlag(Qt::Tool);
  panel->setWindowFlag(Qt::WindowStaysOnTopHint);
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  // Its title follows the language.
  auto* texts = new NSKelvoLanguageSwitcherView(panel);
  texts->hide();
  texts->addPairForWindowTitle(panel);
  texts->followLanguage();
}

void choose_font(const QFont& font) {
  KPFigureView* view = KPDocument::currentFigureView();
  if (!view) return;
  // A text being edited takes the face, size and style on its selected
  // characters (on what is typed next when none is selected), as Ctrl+B
  // does; the editor writes them into the text when the edit ends. A
  // number chosen inside it, or a plain number or expression being typed,
  // is restyled whole by the kernel below.
  NSKelvoTextEditor* editor = NSKelvoTextEditor::currentActiveTextVisible() ? NSKelvoTextEditor::activeTextEditor() : nullptr;
  int numbers = 0;
  const bool number_chosen = editor && selected_number_in_active_text(&numbers) != nullptr;
  if (editor && !number_chosen && editor->changeFont(font)) return;
  if (!view->lockFixSaveContext()) return;
  const std::unique_ptr<KPFont> kernel_font(kp_font_from_qfont(font));
  if (const uint16_t id = font_register(kernel_font.get())) {
    default_attr* a = current_attrs ? current_attrs : &no_class_attrs;
    a->text_font = id;
    if (font.pointSize() > 0) a->text_size = font.pointSize();
    // The style chosen goes with the face: its weight, slant and lines
    // become the text's style, which the figure draws them from.
    a->text_face = static_cast<uint16_t>((a->text_face & ~kp_drawn_style_bits) | kp_font_style_bits(font));
    apply_style_change(kStyleFont);
  }
  view->unlockView();
  view->invalidateFigure();
}

// The two titles are rows of the native interface only (the kernel keeps
// no copy of them).
void title(QAction* item, bool shown, int shown_row, int hidden_row, const char* shown_text, const char* hidden_text) {
  if (!item) return;
  item->setText(NSKelvoLanguageSwitcherPair::stringWithPatternString(
      QStringLiteral("[%1](%2)").arg(shown ? shown_row : hidden_row).arg(QLatin1String(shown ? shown_text : hidden_text))));
}

void show_or_hide(QDialog* panel) {
  if (panel->isVisible()) {
    panel->hide();
  } else {
    panel->show();
    panel->raise();
  }
}

// Whether two fonts are drawn with one face: its family and style. (The
// weight the font system reports is the one asked for where a face has
// no other: a family whose plain face is "Light" draws it for a weight
// of 400 and says 400.)
bool same_face(const QFont& a, const QFont& b) {
  const QFontInfo x(a), y(b);
  return x.family() == y.family() && x.styleName() == y.styleName() && x.italic() == y.italic();
}

// The panel's face of a family's style, as its sample shows it.
QFont listed_face(const QString& family, const QString& style, int size) {
  QFont face = QFontDatabase::font(family, style, size);
  face.setStyleStrategy(QFont::PreferMatch);
  return face;
}

// Whether the figure draws a style of a family's list as the panel shows
// it: the face it draws for the style bits of that style (its weight and
// slant) is that style's own. A condensed or light face is drawn as the
// plain one, an oblique one (the family's only slant) as itself.
bool figure_draws_style(const QString& family, const QString& style) {
  const QFont face = listed_face(family, style, 12);
  return same_face(face, kp_text_font(QFont(family), 12, kp_font_style_bits(face)));
}

// The font the panel shows for a figure text of a family, size and style:
// named by the family's style that the figure draws for it, so that the
// panel's list shows that style chosen.
QFont shown_font(const QString& family, int size, uint16_t style) {
  QFont font = kp_text_font(QFont(family), size, style);
  for (const QString& listed : QFontDatabase::styles(family)) {
    const uint16_t bits = kp_font_style_bits(listed_face(family, listed, 12));
    if ((bits & 3) == (style & 3) && figure_draws_style(family, listed)) {
      font.setStyleName(listed);
      break;
    }
  }
  return font;
}

// The font of a text style as the panel shows it: the family the font
// system draws the style's face with (a face it lacks, as the default face
// may be, is drawn with another, which the panel lists), its size in points
// (12 for none) and its style.
QFont style_font(uint16_t font_id, int32_t size, uint16_t style) {
  const KPFont* kernel_font = font_get_nsfont(font_id);
  const QString family = kernel_font && kernel_font->impl() ? QFontInfo(kernel_font->impl()->font).family() : QString();
  return shown_font(family, size > 0 ? size : 12, style);
}

QFont font_shown_in_panel() {
  if (NSKelvoTextEditor::currentActiveTextVisible()) {
    const QFont typed = NSKelvoTextEditor::activeTextEditor()->currentFont();
    return shown_font(typed.family(), typed.pointSize() > 0 ? typed.pointSize() : 12, kp_font_style_bits(typed));
  }
  if (kelvo_win_info* fig = KPDocument::currentFigureView() ? KPDocument::currentFigureView()->info() : nullptr)
    for (int i = 0; fig->selection && fig->selection->items && fig->selection->items[i]; ++i)
      if (const object* o = fig->selection->items[i]; o->te)
        return style_font(o->te->format.font_id, o->te->format.size, o->te->format.style);
  const default_attr* a = current_attrs ? current_attrs : &no_class_attrs;
  return style_font(a->text_font, a->text_size, a->text_face);
}

}  // namespace

// The list is the one that holds the family's styles: Qt names none of its
// lists.
QListView* font_panel_style_list(const QFontDialog* panel) {
  const QStringList styles = QFontDatabase::styles(panel->currentFont().family());
  const QSet<QString> wanted(styles.begin(), styles.end());
  for (QListView* list : panel->findChildren<QListView*>()) {
    const QAbstractItemModel* model = list->model();
    if (!model || model->rowCount() != wanted.size()) continue;
    QSet<QString> rows;
    for (int row = 0; row < model->rowCount(); ++row) rows << model->index(row, 0).data().toString();
    if (rows == wanted) return list;
  }
  return nullptr;
}

namespace {

// The panel offers the styles the figure draws and no other. The list is
// filled again at each family, so it is looked at after each change.
void offer_drawn_styles(QFontDialog* panel) {
  QListView* list = font_panel_style_list(panel);
  if (!list) return;
  const QString family = panel->currentFont().family();
  for (int row = 0; row < list->model()->rowCount(); ++row)
    list->setRowHidden(row, !figure_draws_style(family, list->model()->index(row, 0).data().toString()));
}

// A font chosen in the panel. A family that does not have the style shown
// makes the panel show its first style, which may be one the figure does
// not draw: the text takes the style bits of that face, and the panel then
// shows the style the figure draws for them.
void font_chosen(QFontDialog* panel, const QFont& font) {
  choose_font(font);
  offer_drawn_styles(panel);
  if (font.styleName().isEmpty() || figure_draws_style(font.family(), font.styleName())) return;
  const QFont drawn = shown_font(font.family(), font.pointSize() > 0 ? font.pointSize() : 12, kp_font_style_bits(font));
  // Not from inside the panel's own change.
  QTimer::singleShot(0, panel, [panel, drawn] {
    const QSignalBlocker quiet(panel);
    panel->setCurrentFont(drawn);
    offer_drawn_styles(panel);
  });
}

void step_text(uint16_t item) {
  if (KPFigureView* view = KPDocument::currentFigureView())
    view->sendCurrentToolAction(make_tool_id(kTextSizeGroup, item), 0, true);
}

// Closes its chooser at an Escape typed in it (the chooser is the active
// window) that no menu, pop-up or modal window is waiting for. The key is
// taken before the chooser's fields see it. An Escape typed in any other
// window (a figure, the About box, another panel) is that window's.
class EscapeClosesChooser : public QObject {
 public:
  explicit EscapeClosesChooser(QWidget* chooser) : QObject(chooser), chooser_(chooser) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !target->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    if (!chooser_ || !chooser_->isVisible()) return false;
    if (QApplication::activeWindow() != chooser_ || static_cast<QWidget*>(target)->window() != chooser_) return false;
    if (QApplication::activePopupWidget()) return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != chooser_) return false;
    event->accept();
    if (type == QEvent::KeyPress) chooser_->close();
    return true;
  }

 private:
  QPointer<QWidget> chooser_;
};

// A click on a colour of the chooser's grids (its basic and custom
// colours) chooses that colour even when the chooser shows it already: the
// chooser says nothing of a colour that did not change, so the objects
// selected would not take it. Such a click is passed on as the change
// signal the chooser's users listen to, once the grid has handled it.
// The chooser's grids of colours are known by what they do: a grid picks
// a cell by its row and column, and a cell's colour can change. Qt keeps
// their class private, under a name that is no promise.
bool is_colour_grid(const QObject* widget) {
  const QMetaObject* meta = widget->metaObject();
  return meta->indexOfSignal("selected(int,int)") >= 0 && meta->indexOfSignal("colorChanged(int,QRgb)") >= 0;
}

class ClickChoosesShownColour : public QObject {
 public:
  explicit ClickChoosesShownColour(QColorDialog* chooser) : QObject(chooser), chooser_(chooser) {
    QObject::connect(chooser, &QColorDialog::currentColorChanged, this, [this] { changed_ = true; });
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    if (!chooser_ || !target->isWidgetType() || !is_colour_grid(target)) return false;
    if (static_cast<QWidget*>(target)->window() != chooser_) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (type == QEvent::MouseButtonPress) {
      changed_ = false;
      pressed_ = true;
      return false;
    }
    if (!pressed_) return false;
    pressed_ = false;
    QTimer::singleShot(0, this, [this] {
      if (chooser_ && !changed_) emit chooser_->currentColorChanged(chooser_->currentColor());
    });
    return false;
  }

 private:
  QPointer<QColorDialog> chooser_;
  bool changed_ = false;
  bool pressed_ = false;
};

}  // namespace

QList<QWidget*> colour_grids(const QColorDialog* chooser) {
  QList<QWidget*> grids;
  if (chooser)
    for (QWidget* w : chooser->findChildren<QWidget*>())
      if (is_colour_grid(w)) grids << w;
  return grids;
}

void choose_shown_colour_on_click(QColorDialog* chooser) {
  static constexpr char kMark[] = "kelvo_click_chooses_shown";
  if (!chooser || chooser->property(kMark).toBool()) return;
  chooser->setProperty(kMark, true);
  new ClickChoosesShownColour(chooser);
}

void close_chooser_on_escape(QWidget* chooser) {
  static constexpr char kMark[] = "kelvo_escape_closes";
  if (!chooser || chooser->property(kMark).toBool()) return;
  chooser->setProperty(kMark, true);
  new EscapeClosesChooser(chooser);
}

QColorDialog* shared_color_panel() {
  if (!g_color_panel) {
    g_color_panel = new QColorDialog;
    g_color_panel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    g_color_panel->setWindowTitle(QStringLiteral("[918](Text Color)"));
    panel_flags(g_color_panel);
    close_chooser_on_escape(g_color_panel);
    choose_shown_colour_on_click(g_color_panel);
    QObject::connect(g_color_panel, &QColorDialog::currentColorChanged, [](const QColor& c) {
      const uint32_t word = (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
                            static_cast<uint32_t>(c.blue());
      palette_tool_action(make_tool_id(kTextColorGroup, 1), word);
    });
  }
  return g_color_panel;
}

QFontDialog* shared_font_panel() {
  if (!g_font_panel) {
    g_font_panel = new QFontDialog;
    g_font_panel->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    g_font_panel->setWindowTitle(QStringLiteral("[919](Fonts)"));
    panel_flags(g_font_panel);
    QFontDialog* panel = g_font_panel;
    QObject::connect(panel, &QFontDialog::currentFontChanged, panel, [panel](const QFont& f) { font_chosen(panel, f); });
    // The panel fills its list of styles again at each family, and hides
    // nothing of it: the styles are looked at once it has settled.
    if (QListView* styles = font_panel_style_list(panel))
      QObject::connect(styles->model(), &QAbstractItemModel::modelReset, panel,
                       [panel] { QTimer::singleShot(0, panel, [panel] { offer_drawn_styles(panel); }); });
    offer_drawn_styles(panel);
  }
  return g_font_panel;
}

bool shared_color_panel_visible() { return g_color_panel && g_color_panel->isVisible(); }
bool shared_font_panel_visible() { return g_font_panel && g_font_panel->isVisible(); }

void title_color_panel_item(QAction* item) {
  title(item, shared_color_panel_visible(), 959, 958, "Hide Colors", "Show Colors");
}

void title_font_panel_item(QAction* item) { title(item, shared_font_panel_visible(), 942, 941, "Hide Fonts", "Show Fonts"); }

// Shown, the item hides the panel; the menu is retitled from what is shown.
void toggleColorPanel(QAction* item) {
  show_or_hide(shared_color_panel());
  title_color_panel_item(item);
}

void toggleFontPanel(QAction* item) {
  QFontDialog* panel = shared_font_panel();
  if (!panel->isVisible()) {
    // Opening chooses nothing: the panel shows the font being typed in, else
    // that of the first selected text, else that of new texts.
    const QSignalBlocker quiet(panel);
    panel->setCurrentFont(font_shown_in_panel());
    offer_drawn_styles(panel);
  }
  show_or_hide(panel);
  title_font_panel_item(item);
}

void biggerFont() { step_text(2); }
void smallerFont() { step_text(1); }
