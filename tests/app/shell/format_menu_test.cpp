// The Format menu clicked as a user does: Larger Text and Smaller Text step
// the selected text's size, Show/Hide Colors and Show/Hide Fonts bring the
// shared panels up and away, their items saying what the next click does,
// and the font panel opens on the font of the text selected or edited.
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QListView>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/panels/shared_panels.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/model/create.h"
#include "kernel/model/figure.h"
#include "kernel/render/fonts.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_font_qt.h"
#include "platform/ns_kelvo_text_editor.h"

namespace {

class FormatMenu : public FigureTest {
 protected:
  static QAction* formatItem(KPFigureView* view, const QString& start) {
    for (QAction* menu : view->figureWindow()->menuBar()->actions())
      if (menu->menu() && menu->text().remove('&') == QStringLiteral("Format"))
        for (QAction* item : menu->menu()->actions())
          if (item->text().startsWith(start)) return item;
    return nullptr;
  }
  static bool clickFormat(KPFigureView* view, const QString& item) {
    return clickMenuItem(view->figureWindow()->menuBar(), QStringLiteral("Format"), item);
  }
  // A comment in the view, styled by `style`, selected by a click on it
  // (at `inside`); null when it is not selected.
  static object* selectedComment(KPFigureView* view, QPoint* inside, const std::function<void(TErec*)>& style = {}) {
    object* text = makeTextLike(view->info(), &classe_text, "Hi there");
    if (!text) return nullptr;
    text->te->pos = te_point{-100, -40};
    text->te->size = te_size{160, 30};
    if (style) style(text->te);
    text->te->regen_pending = 1;
    view->invalidateFigure();
    spin(20);
    tagPOINT at{-80, -25};
    view->localToGlobalDDM(&at);
    *inside = QPoint(at.x, at.y);
    click(view, *inside);
    return objlist_find(view->info()->selection, text) >= 0 ? text : nullptr;
  }
  // The face the figure draws a text in.
  static QFontInfo drawnFace(const object* text) {
    return QFontInfo(kp_text_font(font_get_nsfont(text->te->format.font_id)->impl()->font, text->te->format.size,
                                  text->te->format.style));
  }
  // A face: its family and style.
  static std::string faceOf(const QFontInfo& face) {
    return (face.family() + QStringLiteral(" / ") + face.styleName() + QString::fromLatin1(face.italic() ? " italic" : ""))
        .toStdString();
  }
  // A click on a row of a list, scrolled into sight first.
  static void clickRow(QListView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    spin(5);
  }
};

}  // namespace

TEST_F(FormatMenu, LargerAndSmallerTextStepTheSelectedText) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  kelvo_win_info* fig = view->info();
  QPoint inside;
  object* text = selectedComment(view, &inside, [](TErec* te) { te->format.size = 20; });
  ASSERT_NE(text, nullptr);

  ASSERT_TRUE(clickFormat(view, QStringLiteral("Larger Text")));
  EXPECT_EQ(text->te->format.size, 25);
  ASSERT_GE(objlist_find(fig->selection, text), 0);
  ASSERT_TRUE(clickFormat(view, QStringLiteral("Smaller Text")));
  EXPECT_EQ(text->te->format.size, 20);
}

TEST_F(FormatMenu, ThePanelItemsShowAndHideTheSharedPanels) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const struct {
    const char* show;
    const char* hide;
    bool (*visible)();
  } panels[] = {{"Show Colors", "Hide Colors", &shared_color_panel_visible},
                {"Show Fonts", "Hide Fonts", &shared_font_panel_visible}};
  for (const auto& p : panels) {
    SCOPED_TRACE(p.show);
    EXPECT_FALSE(p.visible());
    ASSERT_TRUE(clickFormat(view, QString::fromLatin1(p.show)));
    EXPECT_TRUE(p.visible());
    ASSERT_NE(formatItem(view, QString::fromLatin1(p.hide)), nullptr);
    ASSERT_TRUE(clickFormat(view, QString::fromLatin1(p.hide)));
    EXPECT_FALSE(p.visible());
    ASSERT_NE(formatItem(view, QString::fromLatin1(p.show)), nullptr);
  }
  // A colour chosen in the panel becomes the colour of new texts.
  ASSERT_TRUE(clickFormat(view, QStringLiteral("Show Colors")));
  shared_color_panel()->setCurrentColor(QColor(10, 200, 30));
  spin(10);
  ASSERT_NE(current_attrs, nullptr);
  EXPECT_EQ(current_attrs->text_color, (10u << 16) | (200u << 8) | 30u);
  shared_color_panel()->hide();
}

// Show Fonts with a 20-point bold comment selected shows its face, size and
// style; with a text being edited, the font where its caret is.
TEST_F(FormatMenu, TheFontPanelOpensOnTheFontOfTheSelectedText) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  QPoint inside;
  object* text = selectedComment(view, &inside, [](TErec* te) {
    const std::unique_ptr<KPFont> face(kp_font_from_qfont(QFont(QStringLiteral("DejaVu Sans"))));
    te->format.font_id = font_register(face.get());
    te->format.size = 20;
    te->format.style = 1;
  });
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->te->format.font_id, 0);
  const QString face = font_get_nsfont(text->te->format.font_id)->impl()->font.family();

  ASSERT_TRUE(clickFormat(view, QStringLiteral("Show Fonts")));
  QFont shown = shared_font_panel()->currentFont();
  EXPECT_EQ(shown.family(), face);
  EXPECT_EQ(shown.pointSize(), 20);
  EXPECT_TRUE(shown.bold());
  ASSERT_TRUE(clickFormat(view, QStringLiteral("Hide Fonts")));

  // A second click edits the text; Ctrl+I at the end makes what comes
  // next italic, and the panel says so.
  click(view, inside);
  NSKelvoTextEditor* editor = view->textEditor();
  ASSERT_TRUE(editor->isVisible());
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
  ASSERT_TRUE(clickFormat(view, QStringLiteral("Show Fonts")));
  ASSERT_TRUE(editor->isVisible());
  shown = shared_font_panel()->currentFont();
  EXPECT_EQ(shown.pointSize(), 20);
  EXPECT_TRUE(shown.bold());
  EXPECT_TRUE(shown.italic());
  shared_font_panel()->hide();
}

// With nothing selected, Show Fonts shows the font new texts are drawn in:
// the family the font system gives their face (one the panel lists, the
// default face being absent from most systems), at their size.
TEST_F(FormatMenu, WithNothingSelectedTheFontPanelShowsTheFontOfNewTexts) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(objlist_count(view->info()->selection), 0);
  const default_attr* a = current_attrs ? current_attrs : &no_class_attrs;
  const QString drawn = QFontInfo(font_get_nsfont(a->text_font)->impl()->font).family();
  ASSERT_TRUE(clickFormat(view, QStringLiteral("Show Fonts")));
  const QFont shown = shared_font_panel()->currentFont();
  EXPECT_EQ(shown.family(), drawn);
  EXPECT_TRUE(QFontDatabase::families().contains(shown.family())) << shown.family().toStdString();
  EXPECT_EQ(shown.pointSize(), a->text_size > 0 ? a->text_size : 12);
  shared_font_panel()->hide();
}

// The font panel offers what the figure's texts draw and nothing else: it
// opens on the face the selected text is drawn in (an upright text shows an
// upright style, not the first of its family's list), and every style it
// offers, for every family the system has, and every effect, is drawn in
// the figure as the panel shows it: an oblique face chosen draws the text
// oblique, and a condensed or light face, which a text's style cannot
// draw, is not offered. The style chosen goes with the figure's file.
TEST_F(FormatMenu, EveryStyleTheFontPanelOffersIsTheFaceTheFigureDraws) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  kelvo_win_info* fig = view->info();
  QPoint inside;
  object* text = selectedComment(view, &inside);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->te->format.style & 2, 0);

  ASSERT_TRUE(clickFormat(view, QStringLiteral("Show Fonts")));
  QFontDialog* panel = shared_font_panel();
  auto shown_face = [panel] { return QFontInfo(panel->currentFont()); };
  EXPECT_EQ(faceOf(shown_face()), faceOf(drawnFace(text)));
  EXPECT_FALSE(shown_face().italic());

  QListView* styles = nullptr;
  for (const QString& family : QFontDatabase::families()) {
    SCOPED_TRACE(family.toStdString());
    panel->setCurrentFont(QFont(family));
    spin(5);
    styles = font_panel_style_list(panel);
    ASSERT_NE(styles, nullptr);
    int offered = 0;
    for (int row = 0; row < styles->model()->rowCount(); ++row) {
      if (styles->isRowHidden(row)) continue;
      ++offered;
      const QString style = styles->model()->index(row, 0).data().toString();
      SCOPED_TRACE(style.toStdString());
      clickRow(styles, row);
      ASSERT_EQ(styles->currentIndex().row(), row);
      EXPECT_EQ(faceOf(drawnFace(text)), faceOf(shown_face()));
    }
    EXPECT_GT(offered, 0);
    // What the panel shows after any change is a style it offers.
    const QModelIndex current = styles->currentIndex();
    EXPECT_TRUE(current.isValid() && !styles->isRowHidden(current.row()));
  }

  // The effects: each check box of the panel, clicked, is drawn as shown.
  int effects = 0;
  for (QCheckBox* effect : panel->findChildren<QCheckBox*>()) {
    if (!effect->isVisible()) continue;
    ++effects;
    SCOPED_TRACE(effect->text().toStdString());
    for (int turn = 0; turn < 2; ++turn) {
      QTest::mouseClick(effect, Qt::LeftButton, {}, effect->rect().center());
      spin(5);
      const QFont drawn = kp_text_font(font_get_nsfont(text->te->format.font_id)->impl()->font, text->te->format.size,
                                       text->te->format.style);
      EXPECT_EQ(drawn.underline(), panel->currentFont().underline());
      EXPECT_EQ(drawn.strikeOut(), panel->currentFont().strikeOut());
    }
  }
  EXPECT_GT(effects, 0) << "the panel shows no effect";

  // An oblique or italic face of a family that has one, chosen, is kept in
  // the figure's file.
  QString slanted_family, slanted_style;
  for (const QString& family : QFontDatabase::families()) {
    panel->setCurrentFont(QFont(family));
    spin(5);
    styles = font_panel_style_list(panel);
    for (int row = 0; styles && row < styles->model()->rowCount() && slanted_style.isEmpty(); ++row) {
      const QString style = styles->model()->index(row, 0).data().toString();
      if (!styles->isRowHidden(row) && QFontDatabase::italic(family, style) && !QFontDatabase::bold(family, style)) {
        clickRow(styles, row);
        slanted_family = family;
        slanted_style = style;
      }
    }
    if (!slanted_style.isEmpty()) break;
  }
  panel->hide();
  if (slanted_style.isEmpty()) GTEST_SKIP() << "the system has no family with a slanted face";
  ASSERT_EQ(text->te->format.style & 3, 2) << slanted_family.toStdString() << " " << slanted_style.toStdString();
  KPFigureView* reopened = savedAndReopened(fig, QStringLiteral("slanted.fig"));
  ASSERT_NE(reopened, nullptr);
  const std::vector<object*> texts = objectsOf(reopened->info(), &classe_text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->te->format.style & 3, 2);
  EXPECT_TRUE(drawnFace(texts[0]).italic());
  EXPECT_EQ(drawnFace(texts[0]).family(), slanted_family);
}
