// The tools help and the about box through the application: the help page
// of a tool chosen on the palette shows below the figure once the tools
// help is on, and the about box opens from its menu item with its version
// line and its credits sliding by, and closes by a click, its OK button or
// Escape.
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <algorithm>

#include "app/lang/kernel_string_fill.h"
#include "app/lang/language_starter.h"
#include "app/lang/resource_folders.h"
#include "app/panels/about_panel.h"
#include "app/panels/help_pages.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "app/support/test_language.h"
#include "kernel/tools/tool_ids.h"

namespace {

using EndToEndHelpAbout = FigureTest;

TEST_F(EndToEndHelpAbout, TheHelpPageOfAToolShowsBelowTheFigure) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  auto* w = dynamic_cast<KPFigureWindow*>(view->window());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->helpField()->isHidden());
  ASSERT_TRUE(clickMenuItem(w->menuBar(), QStringLiteral("View"), QStringLiteral("Tools Help")));
  spin(20);
  EXPECT_FALSE(w->helpField()->isHidden());

  const toolbar_row* trace = toolbar_row_at(ROW_TRACE);
  pickFromPalette(find_tool_id_by_name(trace->name));
  spin(20);
  EXPECT_EQ(w->helpField()->source(), QUrl::fromLocalFile(help_page_file(trace->help_page)));
  const QString shown = w->helpField()->toPlainText();
  EXPECT_TRUE(shown.contains(QString::fromLatin1(trace->english_name))) << shown.toStdString();
  // The field is on screen with the page's text drawn in it.
  const QImage field = w->helpField()->viewport()->grab().toImage();
  const QColor paper = field.pixelColor(field.width() - 2, field.height() - 2);
  int ink = 0;
  for (int y = 0; y < field.height(); ++y)
    for (int x = 0; x < field.width(); ++x) ink += field.pixelColor(x, y) != paper;
  EXPECT_GT(ink, 50);

  ASSERT_TRUE(clickMenuItem(w->menuBar(), QStringLiteral("View"), QStringLiteral("Tools Help")));
  spin(20);
  EXPECT_TRUE(w->helpField()->isHidden());
}

TEST_F(EndToEndHelpAbout, TheAboutBoxOpensFromItsMenuItemAndSlidesThroughTheCredits) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  auto* w = dynamic_cast<KPFigureWindow*>(view->window());
  ASSERT_NE(w, nullptr);
  // Help > About Kelvo Nova; the box shows.
  auto open_about = [w] {
    if (!clickMenuItem(w->menuBar(), QStringLiteral("Help"), QStringLiteral("About Kelvo Nova"))) return false;
    spin(20);
    return NSAboutPanel::existing() != nullptr && NSAboutPanel::existing()->isVisible();
  };
  ASSERT_TRUE(open_about());
  NSAboutPanel* panel = NSAboutPanel::existing();
  // The version is told once.
  const QString version = panel->fieldWithTag(NSAboutPanel::kVersionTag)->text();
  EXPECT_TRUE(version.contains(QStringLiteral("1.4 (build 13000)"))) << version.toStdString();
  EXPECT_EQ(version.count(QStringLiteral("1.4")), 1) << version.toStdString();
  // The lines that slide by credit the makers.
  QStringList lines;
  for (int i = 0; i < kCreditLineCount; ++i) lines << QString::fromLatin1(credit_line(i));
  for (const char* role : {"Design:", "Programming:", "Translations:", "Testing:"})
    EXPECT_FALSE(lines.filter(QString::fromLatin1(role)).isEmpty()) << role;
  EXPECT_EQ(panel->fieldWithTag(NSAboutPanel::kCurrentLineTag)->text(), QString::fromLatin1(credit_line(0)));
  // The first line holds for a while, then the second takes its place.
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(waitUntil([panel] { return panel->currentIndex() != 0; }, 60000));
  EXPECT_EQ(panel->currentIndex(), 1);
  EXPECT_GE(clock.elapsed(), 2500);
  EXPECT_EQ(panel->fieldWithTag(NSAboutPanel::kCurrentLineTag)->text(), QString::fromLatin1(credit_line(1)));
  // A click closes it.
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
  spin(20);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->holdTimerActive());

  // So does its OK button, the way a user sees to close it, and Escape;
  // opened again, it shows from the first line on.
  ASSERT_TRUE(open_about());
  EXPECT_EQ(panel->currentIndex(), 0);
  QPushButton* ok = nullptr;
  for (QPushButton* b : panel->findChildren<QPushButton*>())
    if (b->isVisible()) ok = b;
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  spin(20);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->holdTimerActive());
  ASSERT_TRUE(open_about());
  QTest::keyClick(panel, Qt::Key_Escape);
  spin(20);
  EXPECT_FALSE(panel->isVisible());
}

// The About box reads, from the top, the program's name, its version and
// the credit on show, and no credit of the cycle says the name again: the
// third line is "Dynamic plane geometry". So it is after a language refused
// at start, with the user's own copy of the shipped English among the
// languages, as at any start.
TEST_F(EndToEndHelpAbout, NoCreditOfTheAboutBoxRepeatsTheNameAboveIt) {
  const QString user_english = kelvo::lang::user_languages_folder() + QStringLiteral("/English US.xcl");
  const QString refused = test_language::write(QStringLiteral("Refused Language"), [](int row, const QByteArray& text) {
    return row == 344 ? QByteArray(4097, 'x') : text;
  });
  ASSERT_FALSE(refused.isEmpty());
  ASSERT_TRUE(QFile::copy(QStringLiteral(KELVO_SOURCE_RESOURCES "/languages/English US.xcl"), user_english));
  kelvo::lang::LanguageFollowUpHooks& hooks = kelvo::lang::follow_up_hooks();
  // Whatever happens, the languages go and the start as the other tests
  // have it comes back.
  struct Restore {
    QStringList files;
    ~Restore() {
      for (const QString& f : files) QFile::remove(f);
      closeAll();
      kelvo::lang::free_language();
      kelvo::lang::follow_up_hooks().read_language_preference = [] { return QString(); };
      EXPECT_TRUE(app()->startLanguage());
    }
  } restore{{user_english, refused}};
  auto start_with = [&hooks](const QString& preferred) {
    closeAll();
    kelvo::lang::free_language();
    hooks.read_language_preference = [preferred] { return preferred; };
    hooks.message_box = [](const QString&, const QString&, int) { return 0; };
    return app()->startLanguage();
  };
  ASSERT_TRUE(start_with(QStringLiteral("Refused Language")));
  ASSERT_EQ(NSKelvoLanguageStarter::currentLanguage(), kelvo::lang::kDefaultLanguage);

  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(clickMenuItem(view->figureWindow()->menuBar(), QStringLiteral("Help"), QStringLiteral("About Kelvo Nova")));
  spin(20);
  NSAboutPanel* panel = NSAboutPanel::existing();
  ASSERT_TRUE(panel && panel->isVisible());
  QLabel* credit = panel->fieldWithTag(NSAboutPanel::kCurrentLineTag);
  QList<QLabel*> lines;
  for (QLabel* label : panel->findChildren<QLabel*>())
    if (label->isVisible() && label != panel->fieldWithTag(NSAboutPanel::kNextLineTag)) lines << label;
  std::sort(lines.begin(), lines.end(),
            [panel](QLabel* a, QLabel* b) { return a->mapTo(panel, QPoint()).y() < b->mapTo(panel, QPoint()).y(); });
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1], panel->fieldWithTag(NSAboutPanel::kVersionTag));
  ASSERT_EQ(lines[2], credit);
  EXPECT_EQ(credit->text(), QStringLiteral("Dynamic plane geometry"));
  const QString name = lines[0]->text().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  ASSERT_EQ(name, QStringLiteral("Kelvo Nova"));
  for (int shown = 0; shown < kCreditLineCount; ++shown) {
    EXPECT_NE(credit->text(), name) << "credit " << panel->currentIndex();
    panel->startFade();
    for (int step = 0; step < 200 && panel->fadeTimerActive(); ++step) panel->fade();
  }
  EXPECT_EQ(panel->currentIndex(), 0) << "the cycle came round";
  panel->close();
}

}  // namespace
