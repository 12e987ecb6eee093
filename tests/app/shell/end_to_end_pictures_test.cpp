// A picture put on a triangle from the figure's context menu: shown in the
// triangle, kept in the saved figure, or written beside it as a BMP file.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/document/kp_document.h"
#include "app/support/figure_test.h"
#include "app/support/row_swap.h"
#include "kernel/exchange/bitmap_info.h"
#include "kernel/exchange/figure_bitmaps.h"
#include "kernel/model/memory.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/window/figure_popup.h"
#include "platform/kp_files.h"

namespace {

class EndToEndPictures : public FigureTest {
 protected:
  void TearDown() override {
    kp_set_file_chooser({});
    closeAll();
    FigureTest::TearDown();
  }

  // While the context menu is open: the submenu titled `sub`, then its item
  // `item`, chosen with the keyboard as a user does. Waits for the menu to
  // open (a busy machine may take a while).
  static void chooseInSubmenu(const QString& sub, const QString& item, int tries = 1000) {
    QTimer::singleShot(30, scope(), [sub, item, tries] {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) {
        if (tries > 0)
          chooseInSubmenu(sub, item, tries - 1);
        else
          ADD_FAILURE() << "the menu never opened";
        return;
      }
      for (QAction* a : open->actions()) {
        if (a->text() != sub || !a->menu()) continue;
        QMenu* inner = a->menu();
        open->setActiveAction(a);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(open, &right);
        chooseInMenu(inner, item, tries);
        return;
      }
      QStringList seen;
      for (QAction* a : open->actions()) seen << a->text();
      ADD_FAILURE() << "no submenu " << sub.toStdString() << " among " << seen.join('|').toStdString();
      open->close();
    });
  }

  // The item whose kernel identifier is `id` in the submenu `sub`.
  static void chooseIdInSubmenu(const QString& sub, int id) {
    QTimer::singleShot(30, scope(), [sub, id] {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!open) {
        chooseIdInSubmenu(sub, id);
        return;
      }
      for (QAction* a : open->actions()) {
        if (a->text() != sub || !a->menu()) continue;
        for (QAction* b : a->menu()->actions()) {
          int found = 0;
          if (kp_item_id(b, &found) && found == id) {
            chooseInSubmenu(sub, b->text());
            return;
          }
        }
      }
      ADD_FAILURE() << "no item " << id << " in " << sub.toStdString();
      open->close();
    });
  }

  // A 40 x 40 picture: red, with a white left half.
  QString makePicture(const QString& name) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 20; ++x) image.setPixelColor(x, y, Qt::white);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }

  static int redNear(const QImage& image, QPoint p, int radius = 3) {
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const QColor c = image.pixelColor(p + QPoint(dx, dy));
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++n;
      }
    return n;
  }

  object* triangleWithPicture(KPFigureView* view, const QString& picture) {
    chooseTool(view, &classe_triangle);
    click(view, QPoint(100, 300));
    click(view, QPoint(300, 300));
    click(view, QPoint(100, 100));
    chooseTool(view, nullptr);
    const auto triangles = objectsOf(view->info(), &classe_triangle);
    EXPECT_EQ(triangles.size(), 1u);
    if (triangles.empty()) return nullptr;
    kp_set_file_chooser([picture](const KPFileDialogRequest& request) -> std::optional<std::string> {
      EXPECT_FALSE(request.save);
      EXPECT_EQ(request.title, "Image file");
      return picture.toStdString();
    });
    chooseInSubmenu(QStringLiteral("Picture"), QStringLiteral("Image File..."));
    // Inside the triangle, near its first side.
    rightClick(view, QPoint(180, 300));
    return triangles[0];
  }
};

TEST_F(EndToEndPictures, APictureOnATriangleIsShownSavedAndReadBack) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  object* triangle = triangleWithPicture(view, makePicture(QStringLiteral("red.png")));
  ASSERT_NE(triangle, nullptr);
  ASSERT_NE(triangle->bitmap, nullptr) << "no picture installed";
  EXPECT_EQ(triangle->bitmap->width, 40);
  // The picture's red half lies towards the second corner's end of the
  // first side (its rows run from the second vertex to the third).
  const QImage shown_now = shown(view);
  const int red_inside = redNear(shown_now, QPoint(150, 200), 6) + redNear(shown_now, QPoint(150, 150), 6) +
                         redNear(shown_now, QPoint(120, 250), 6) + redNear(shown_now, QPoint(250, 280), 6);
  EXPECT_GT(red_inside, 0);
  EXPECT_EQ(redNear(shown_now, QPoint(400, 400)), 0);

  KPDocument* doc = KPDocument::currentDocument();
  ASSERT_NE(doc, nullptr);
  const QString path = dir.filePath("picture.fig");
  KPDocument::setSavePanelResponder([path](const QString&) { return path; });
  ASSERT_TRUE(doc->saveDocument());
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().contains("************ BITMAPS ************"));
  saved.close();
  doc->close();
  spin(20);
  KPDocument* reopened = KPDocument::openDocument(path);
  ASSERT_NE(reopened, nullptr);
  ASSERT_TRUE(waitForView(reopened->figureView()));
  const QImage shown_again = shown(reopened->figureView());
  EXPECT_EQ(shown_again, shown_now) << "the reopened figure shows other pixels";
}

// The pictures of one figure hold 2^27 pixels at most together. Every
// item of the picture menus (the program's own list, kPictureItems), on an
// object and on the sheet, refuses a picture that would take the figure
// past it, with the message, and nothing changes: neither picture, nor the
// undo step, nor the figure's saved state. So a figure the program saves
// always opens again whole. Before, the picture was added, and the figure
// saved with it was refused whole when opened.
TEST_F(EndToEndPictures, EveryPictureItemRefusesAPictureThatWouldPassTheFiguresBound) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  kelvo_win_info* fig = view->info();
  // A point: its picture menu offers every item.
  chooseTool(view, &classe_point);
  click(view, QPoint(200, 300));
  chooseTool(view, nullptr);
  object* pin = objectsOf(fig, &classe_point).back();
  ASSERT_TRUE(pin->settings.visible);
  // Two hidden points hold pictures that fill the bound but for one row of
  // 8,192 pixels, less than any picture offered here holds: untouched zero
  // pages, no memory spent.
  const int64_t room = 8192;
  std::vector<object*> fillers;
  for (int64_t pixels : {kMaxFigurePicturePixels, kMaxFigurePicturesPixels - kMaxFigurePicturePixels - room}) {
    chooseTool(view, &classe_point);
    click(view, QPoint(400 + 20 * static_cast<int>(fillers.size()), 100));
    chooseTool(view, nullptr);
    object* point = objectsOf(fig, &classe_point).back();
    ASSERT_NE(point, pin);
    point->settings.visible = 0;
    auto* holder = alloc_block<bitmap_info>();
    holder->width = 8192;
    holder->height = static_cast<int32_t>(pixels / 8192);
    holder->pixels = static_cast<uint8_t*>(GlobalAlloc(GPTR, static_cast<uint32_t>(holder->width * holder->height * 4)));
    ASSERT_NE(holder->pixels, nullptr);
    point->bitmap = holder;
    fillers.push_back(point);
  }
  ASSERT_EQ(figure_pictures_pixels(fig), kMaxFigurePicturesPixels - room);
  view->invalidateFigure();
  spin(20);
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string picture = dir.filePath(QStringLiteral("red.png")).toStdString();
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  kp_set_file_chooser([picture](const KPFileDialogRequest&) -> std::optional<std::string> { return picture; });
  RowSwap refused(977, "PICTURE REFUSED BEYOND %1 MILLION");
  const kelvo_win_info* undo = fig->undo;
  const char flags = fig->wflags;
  for (int item : kPictureItems) {
    for (const bool on_sheet : {false, true}) {
      SCOPED_TRACE(std::to_string(item) + (on_sheet ? " on the sheet" : " on the point"));
      messages().clear();
      chooseIdInSubmenu(on_sheet ? QStringLiteral("Background Picture") : QStringLiteral("Picture"), kPopupBase + item);
      rightClick(view, on_sheet ? QPoint(450, 300) : QPoint(200, 300));
      ASSERT_TRUE(waitUntil([] { return !messages().isEmpty(); }));
      ASSERT_EQ(messages().size(), 1);
      EXPECT_EQ(messages()[0].trimmed().toStdString(), "PICTURE REFUSED BEYOND 134 MILLION");
      EXPECT_EQ(pin->bitmap, nullptr);
      EXPECT_EQ(fig->background, nullptr);
      EXPECT_EQ(fig->undo, undo) << "an undo step was taken";
      EXPECT_EQ(fig->wflags, flags) << "the figure was marked changed";
    }
  }
  // With the room of all but a row of one filler, the same item gives the
  // point its picture.
  fillers[0]->bitmap->height = 1;
  messages().clear();
  chooseIdInSubmenu(QStringLiteral("Picture"), kPopupBase + kPictureItems[0]);
  rightClick(view, QPoint(200, 300));
  ASSERT_TRUE(waitUntil([&] { return pin->bitmap != nullptr; }));
  EXPECT_EQ(pin->bitmap->width, 100);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(EndToEndPictures, LinkedPicturesAreWrittenBesideTheFigureAsBmp) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  const QString picture = makePicture(QStringLiteral("gone.png"));
  object* triangle = triangleWithPicture(view, picture);
  ASSERT_NE(triangle, nullptr);
  ASSERT_NE(triangle->bitmap, nullptr);
  // The source file is gone: the picture is written from its pixels.
  QFile::remove(picture);
  view->info()->linked_pictures = 1;
  QDir().mkpath(dir.filePath("out"));
  const QString path = dir.filePath("out/linked.fig");
  KPDocument::setSavePanelResponder([path](const QString&) { return path; });
  KPDocument* doc = KPDocument::currentDocument();
  ASSERT_TRUE(doc->saveDocument());
  // Written as a BMP, and named so in the figure: the extension follows.
  EXPECT_FALSE(QFile::exists(dir.filePath("out/gone.png")));
  QFile figure(path);
  ASSERT_TRUE(figure.open(QIODevice::ReadOnly));
  EXPECT_TRUE(figure.readAll().contains("Bitmap:gone.bmp, "));
  const QString beside = dir.filePath("out/gone.bmp");
  QFile bmp(beside);
  ASSERT_TRUE(bmp.open(QIODevice::ReadOnly)) << "nothing beside the figure";
  EXPECT_TRUE(bmp.read(2) == "BM");
  bmp.close();
  EXPECT_FALSE(QImage(beside).isNull());
  doc->close();
  spin(20);
  KPDocument* reopened = KPDocument::openDocument(path);
  ASSERT_NE(reopened, nullptr);
  ASSERT_TRUE(waitForView(reopened->figureView()));
  const auto triangles = objectsOf(reopened->figureView()->info(), &classe_triangle);
  ASSERT_EQ(triangles.size(), 1u);
  ASSERT_NE(triangles[0]->bitmap, nullptr);
  EXPECT_EQ(triangles[0]->bitmap->width, 40);
  EXPECT_NE(triangles[0]->bitmap->pixels, nullptr);
}

}  // namespace
