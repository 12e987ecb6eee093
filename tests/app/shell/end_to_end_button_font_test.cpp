// End to end: buttons made with their tool and captioned by typing take the
// face of new texts, the first as every later one; the file names that face
// in each button's run line.
#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

#include "app/document/kp_document.h"
#include "app/support/figure_test.h"
#include "kernel/render/fonts.h"
#include "kernel/text/text_record.h"

namespace {

class EndToEndButtonFont : public FigureTest {
 protected:
  void TearDown() override {
    closeAll();
    FigureTest::TearDown();
  }
};

}  // namespace

TEST_F(EndToEndButtonFont, TheFirstButtonTypedTakesTheFaceOfTheOthers) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const char* captions[] = {"One", "Two"};
  for (int k = 0; k < 2; ++k) {
    pickFromPalette(&classe_button);
    click(view, QPoint(300, 100 + 80 * k));
    click(view, QPoint(420, 130 + 80 * k));
    typeText(QApplication::focusWidget(), QString::fromLatin1(captions[k]));
    pickFromPalette(kPointerTool);
    spin(20);
  }
  // A comment typed beside them, in the face of new texts.
  pickFromPalette(&classe_text);
  click(view, QPoint(150, 350));
  typeText(QApplication::focusWidget(), QStringLiteral("Note"));
  pickFromPalette(kPointerTool);
  spin(20);
  ASSERT_EQ(objectsOf(view->info(), &classe_button).size(), 2u);

  const QString path = dir.filePath(QStringLiteral("buttons.fig"));
  saveAsWithTheMenu(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  EXPECT_FALSE(saved.contains(kDefaultFaceName)) << saved.constData();

  closeAll();
  KPDocument* reopened = KPDocument::openDocument(path);
  KPFigureView* again = reopened ? reopened->figureView() : nullptr;
  ASSERT_TRUE(again && waitForView(again));
  const std::vector<object*> buttons = objectsOf(again->info(), &classe_button);
  const std::vector<object*> texts = objectsOf(again->info(), &classe_text);
  ASSERT_EQ(buttons.size(), 2u);
  ASSERT_EQ(texts.size(), 1u);
  auto face = [](const object* o) {
    const char* name = font_name_by_id(o->te->format.font_id);
    return std::string(name ? name : "");
  };
  EXPECT_EQ(face(buttons[0]), face(texts[0]));
  EXPECT_EQ(face(buttons[1]), face(texts[0]));
}
