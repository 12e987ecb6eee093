// Antialiased strokes a pixel wide written straight into an image's pixels
// must be the painter's own pixels, to the last level of every channel:
// lines of every direction (the diagonals where the two axes tie among
// them), ends anywhere within a pixel, lines reaching out of the image or
// lying wholly outside it, zero and very long ones, and curves of every
// size, over a background of every colour.
#include "platform/kp_fine_strokes.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "kernel/render/styled_primitives.h"
#include "platform/kp_gdi_objects.h"
#include "platform/kp_graf_port.h"
#include "platform/support/ink_compare.h"

namespace {

constexpr int kW = 320, kH = 200;

// A background of many colours, so that the blending of partly covered
// pixels is checked against every value beneath.
QImage background() {
  QImage image(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      image.setPixel(x, y, qRgb((x * 7 + y * 3) & 0xFF, (x * 13) & 0xFF, (y * 11 + x) & 0xFF));
  return image;
}

KPFinePixels pixels_of(QImage& image) {
  return {reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
          static_cast<int>(image.bytesPerLine() / 4)};
}

// The painter as the port sets it for a stroke one pixel wide.
void set_up(QPainter& p, QColor color) {
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(color);
  pen.setWidthF(1);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
}

struct Difference {
  int pixels = 0;   // pixels that differ at all
  int largest = 0;  // in levels of a channel
  int inked = 0;    // pixels the painter changed
};
Difference compare(const QImage& painter, const QImage& fine) {
  const QImage under = background();
  Difference d;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const QRgb a = painter.pixel(x, y), b = fine.pixel(x, y);
      if (a != under.pixel(x, y)) ++d.inked;
      if (a == b) continue;
      ++d.pixels;
      d.largest = std::max({d.largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
    }
  return d;
}

// Draws the same strokes by the painter and straight into the pixels.
Difference both_ways(QColor color, const std::function<void(QPainter&)>& painter,
                     const std::function<void(const KPFinePixels&, uint32_t)>& fine) {
  QImage by_painter = background(), by_fine = background();
  {
    QPainter p(&by_painter);
    set_up(p, color);
    painter(p);
  }
  fine(pixels_of(by_fine), color.rgba());
  return compare(by_painter, by_fine);
}

struct Line {
  double x0, y0, x1, y1;
};

TEST(FineStrokes, LinesAreThePaintersPixels) {
  std::mt19937 rng(7);
  auto random_lines = [&](double margin, double grid) {
    std::uniform_real_distribution<double> x(-margin, kW + margin), y(-margin, kH + margin);
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) {
      auto at = [&](double v) { return grid > 0 ? std::round(v / grid) * grid : v; };
      lines.push_back({at(x(rng)), at(y(rng)), at(x(rng)), at(y(rng))});
    }
    return lines;
  };
  // Lines whose ends lie as far apart on both axes, to a 64th of a pixel or
  // just short of it: the painter walks them along x.
  auto diagonals = [&] {
    std::uniform_real_distribution<double> at(-10, 330), length(-150, 150), nudge(-1.0 / 64, 1.0 / 64);
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) {
      const double x = at(rng), y = at(rng) * kH / kW, n = length(rng);
      lines.push_back({x, y, x + n, y + (i % 2 ? n : -n) + (i % 3 ? 0 : nudge(rng))});
    }
    return lines;
  };
  const struct {
    const char* name;
    std::vector<Line> lines;
  } cases[] = {
      {"whole pixels inside", random_lines(0, 1)},
      {"quarters of pixels inside", random_lines(0, 0.25)},
      {"any place inside", random_lines(0, 0)},
      {"ends far out of the image", random_lines(400, 0)},
      {"ends just out of the image", random_lines(3, 0.125)},
      {"diagonals", diagonals()},
      {"directions and lengths",
       {{10, 10, 60, 10},      {60, 20, 10, 20},        {30, 30, 30, 90},           {40, 90, 40, 30},
        {50, 50, 90, 90},      {90, 50, 50, 90},        {110, 10, 111, 10},         {120, 10, 120.5, 10.25},
        {130.2, 12.7, 130.9, 12.9}, {140.3, 40.7, 141.1, 90.2}, {150.75, 100.25, 200.25, 101.75}}},
      {"zero length", {{100, 100, 100, 100}, {50.5, 60.25, 50.5, 60.25}, {70.001, 70, 70.002, 70.003}}},
      {"along the image's edges",
       {{0, 0, kW, 0}, {0, kH - 1, kW, kH - 1}, {0, 0, 0, kH}, {kW - 1, 0, kW - 1, kH}, {-1, 5, -1, 50},
        {kW + 1, 5, kW + 1, 50}, {-0.5, 5, 10, -0.5}, {5, kH + 0.75, 60, kH - 0.25}}},
      {"wholly outside", {{-50, -5, -2, -40}, {kW + 2, 10, kW + 90, 150}, {10, -3, 300, -2}, {10, kH + 2, 300, kH + 9}}},
      {"very long",
       {{-1e6, -1e6, 1e6, 1e6}, {-1e7, 100.3, 1e7, 99.7}, {160.5, -3e6, 161.5, 3e6}, {-5e5, 3e5, 4e5, -2e5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Difference d = both_ways(
        QColor(200, 30, 90), [&](QPainter& p) { for (const Line& l : c.lines) p.drawLine(QLineF(l.x0, l.y0, l.x1, l.y1)); },
        [&](const KPFinePixels& t, uint32_t color) {
          for (const Line& l : c.lines) kp_fine_line(t, color, l.x0, l.y0, l.x1, l.y1);
        });
    // A line from a point to itself is a dot; one shorter than a 64th of a
    // pixel, nothing.
    if (std::string(c.name) == "zero length") EXPECT_EQ(d.inked, 2);
    else if (std::string(c.name) == "wholly outside") EXPECT_EQ(d.inked, 0);
    else EXPECT_GT(d.inked, 0);
    EXPECT_EQ(d.pixels, 0) << "at most " << d.largest << " levels apart";
  }
}

// Strokes one after another in more colours than the writer keeps worked
// out at once, coming back to each: every stroke takes its own colour.
TEST(FineStrokes, StrokesOfManyColoursAreThePaintersPixels) {
  const QColor colours[] = {QColor(200, 30, 90), QColor(20, 60, 220), QColor(0, 0, 0),     QColor(255, 255, 255),
                            QColor(10, 200, 40), QColor(250, 180, 0), QColor(90, 90, 90)};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(-20, kW + 20), y(-20, kH + 20), r(2, 120);
  std::vector<Line> lines;
  std::vector<QPainterPath> circles;
  for (int i = 0; i < 140; ++i) {
    lines.push_back({x(rng), y(rng), x(rng), y(rng)});
    QPainterPath circle;
    circle.addEllipse(QPointF(x(rng), y(rng)), r(rng), r(rng));
    circles.push_back(circle);
  }
  const auto colour = [&](size_t i) { return colours[(i * 3 + i / 7) % std::size(colours)]; };
  const Difference d = both_ways(
      colours[0],
      [&](QPainter& p) {
        for (size_t i = 0; i < lines.size(); ++i) {
          set_up(p, colour(i));
          p.drawLine(QLineF(lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1));
          set_up(p, colour(i + 1));
          p.drawPath(circles[i]);
        }
      },
      [&](const KPFinePixels& t, uint32_t) {
        for (size_t i = 0; i < lines.size(); ++i) {
          kp_fine_line(t, colour(i).rgba(), lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1);
          kp_fine_path(t, colour(i + 1).rgba(), circles[i]);
        }
      });
  EXPECT_GT(d.inked, 10000);
  EXPECT_EQ(d.pixels, 0) << "of " << d.inked << ", at most " << d.largest << " levels apart";
}

// Circles and arcs of every size, inside and across the image's edges,
// and a path of lines and curves.
TEST(FineStrokes, CurvesAreThePaintersPixels) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(-60, kW + 60), y(-60, kH + 60), r(0.3, 260), angle(-360, 360);
  std::vector<QPainterPath> paths;
  for (int i = 0; i < 300; ++i) {
    const double cx = x(rng), cy = y(rng), radius = i % 10 ? r(rng) : r(rng) * 40;
    const double start = angle(rng), sweep = i % 3 ? 360 : angle(rng);
    QPainterPath path;
    const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    paths.push_back(path);
  }
  QPainterPath mixed(QPointF(10, 10));
  mixed.lineTo(80, 30);
  mixed.cubicTo(120, -40, 200, 240, 250, 60);
  mixed.quadTo(300, 10, 330, 150);
  mixed.moveTo(20, 180);
  mixed.cubicTo(20, 180, 20.2, 180.1, 20.3, 180);  // a curve shorter than a pixel
  mixed.closeSubpath();
  paths.push_back(mixed);
  const Difference d = both_ways(
      QColor(20, 60, 220), [&](QPainter& p) { for (const QPainterPath& path : paths) p.drawPath(path); },
      [&](const KPFinePixels& t, uint32_t color) {
        for (const QPainterPath& path : paths) kp_fine_path(t, color, path);
      });
  EXPECT_GT(d.inked, 10000);
  EXPECT_EQ(d.pixels, 0) << "of " << d.inked << ", at most " << d.largest << " levels apart";
}

// The port writes thin smooth solid strokes itself and leaves the other
// thin ones (dashed, without smoothing) to the painter: either way its
// pixels are the painter's. (Wider strokes, written by their width, look
// like the painter's: below.)
TEST(FineStrokes, ThePortsStrokesAreThePaintersPixels) {
  struct Case {
    const char* name;
    uint32_t style;
    uint32_t width;
    bool antialias;
  };
  const Case cases[] = {{"thin smooth solid", kGeometricFlatMitre, 1, true},
                        {"of no width", kGeometricFlatMitre, 0, true},
                        {"dashed", kGeometricFlatMitre | kPenDash, 1, true},
                        {"not smoothed", kGeometricFlatMitre, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage through_port = background(), painter = background();
    std::unique_ptr<KPContext> context(
        KPContext::createBitmapContext(through_port.bits(), kW, kH, static_cast<int>(through_port.bytesPerLine())));
    std::unique_ptr<KPGrafPort> port(KPGrafPort::createKPDC());
    port->fixContext(context.get(), {0, 0, kW, kH}, {0, 0, kW, kH});
    port->allowsAntialiasing(c.antialias);
    port->setGrafScale(1.25f);
    const tagLOGBRUSH brush{0, 0x2060C0, 0, 0};
    KPPen* pen = KPPen::extCreatePen(c.style, c.width, &brush, 0, nullptr);
    port->selectObject(pen);
    port->moveTo(13, 17);
    port->lineToFast(201, 97);
    port->lineToFast(201, 97);  // nothing
    port->lineToFast(-40, 300);
    port->arc(120, 80, 55.5f, 0.3f, 5.0f);
    port->arc(250, 20, 90.25f, 0, 7.0f);
    port->selectObject(KPGrafPort::getStockObject(7));
    DeleteObject(pen);
    port->fixContext(nullptr, {}, {});
    context.reset();

    // What the painter draws for the same strokes.
    {
      QPainter q(&painter);
      q.setRenderHint(QPainter::Antialiasing, c.antialias);
      QPen qpen(QColor(0xC0, 0x60, 0x20));
      qpen.setWidthF(c.width);
      qpen.setCapStyle(Qt::FlatCap);
      qpen.setJoinStyle(Qt::MiterJoin);
      if (c.style & kPenDash) qpen.setDashPattern({4.0 / c.width, 6.0 / c.width});
      q.setPen(qpen);
      // The port's y grows from its frame's bottom, scaled about it.
      auto y = [](double v) { return kH - (kH - v) * 1.25; };
      q.drawLine(QLineF(13 * 1.25, y(17), 201 * 1.25, y(97)));
      q.drawLine(QLineF(201 * 1.25, y(97), 201 * 1.25, y(97)));
      q.drawLine(QLineF(201 * 1.25, y(97), -40 * 1.25, y(300)));
      auto arc = [&](double cx, double cy, float radius, float from, float to) {
        const double r = radius * 1.25;
        const QRectF box(cx * 1.25 - r, y(cy) - r, 2 * r, 2 * r);
        QPainterPath path;
        const double start = from * 180.0 / std::numbers::pi;
        double sweep = static_cast<double>(to) - from;
        if (sweep >= 2 * std::numbers::pi) sweep = 2 * std::numbers::pi;
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep * 180.0 / std::numbers::pi);
        q.drawPath(path);
      };
      arc(120, 80, 55.5f, 0.3f, 5.0f);
      arc(250, 20, 90.25f, 0, 7.0f);
    }
    const Difference d = compare(painter, through_port);
    EXPECT_GT(d.inked, 200);
    EXPECT_EQ(d.pixels, 0) << "of " << d.inked << ", at most " << d.largest << " levels apart";
  }
}

// A filled polygon with a thin outline: a rectangle on whole pixels (a
// point's square mark) is written straight into the pixels, any other
// polygon is left to the painter; both are the painter's pixels, the fill
// and the outline each in its own colour, rectangles wholly or partly out
// of the image and flattened to a line among them.
TEST(FineStrokes, ThePortsFilledPolygonsAreThePaintersPixels) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> x(-20, kW + 20), y(-20, kH + 20), size(0, 9);
  std::vector<std::vector<tagPOINT>> polygons;
  for (int i = 0; i < 300; ++i) {
    const int left = x(rng), top = y(rng), right = left + size(rng), bottom = top + size(rng);
    std::vector<tagPOINT> p{{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    std::rotate(p.begin(), p.begin() + i % 4, p.end());
    if (i % 2) std::reverse(p.begin(), p.end());
    if (i % 5 == 0) p.push_back(p.front());  // closed by its own last corner
    polygons.push_back(p);
  }
  polygons.push_back({{-500, -500}, {kW + 500, -500}, {kW + 500, kH + 500}, {-500, kH + 500}});  // over it all
  polygons.push_back({{30, 30}, {60, 35}, {55, 70}, {28, 60}});                               // not a rectangle
  polygons.push_back({{100, 100}, {110, 100}, {110, 110}});                                   // a triangle

  QImage through_port = background(), painter = background();
  {
    std::unique_ptr<KPContext> context(
        KPContext::createBitmapContext(through_port.bits(), kW, kH, static_cast<int>(through_port.bytesPerLine())));
    std::unique_ptr<KPGrafPort> port(KPGrafPort::createKPDC());
    port->fixContext(context.get(), {0, 0, kW, kH}, {0, 0, kW, kH});
    port->allowsAntialiasing(true);
    KPPen* pen = KPPen::createPen(0, 1.0f, 0x2060C0);
    KPBrush* brush = KPBrush::createSolidBrush(0x40A010);
    port->selectObject(pen);
    port->selectObject(brush);
    for (const auto& p : polygons) port->polygon(p.data(), static_cast<int>(p.size()));
    port->selectObject(KPGrafPort::getStockObject(7));
    port->selectObject(KPGrafPort::getStockObject(0));
    DeleteObject(pen);
    DeleteObject(brush);
    port->fixContext(nullptr, {}, {});
  }
  {
    QPainter q(&painter);
    set_up(q, QColor(0xC0, 0x60, 0x20));
    q.setBrush(QColor(0x10, 0xA0, 0x40));
    for (const auto& p : polygons) {
      QPainterPath path(QPointF(p[0].x, p[0].y));
      for (size_t i = 1; i < p.size(); ++i) path.lineTo(p[i].x, p[i].y);
      path.closeSubpath();
      q.drawPath(path);
    }
  }
  const Difference d = compare(painter, through_port);
  EXPECT_GT(d.inked, 5000);
  EXPECT_EQ(d.pixels, 0) << "of " << d.inked << ", at most " << d.largest << " levels apart";
}

// ------------------------------------------------------------ wide strokes
//
// A stroke two or more pixels wide (a zoom of 150 % and more) is written by
// the distance of each pixel to its middle line: its edge pixels may differ
// from the painter's, its look may not. Each stroke is drawn alone through
// the port, as the port writes it and as the painter draws it (the
// painter's strokes asked for), black on white, and compared: every pixel
// either inks lies within a pixel of one the other inks, the ink in all is
// the same within 5 %, the middle line is inked all along each stroke and
// each dash (no gap), and each end is where it should be: inked just
// before it, blank past it.

constexpr int kWideW = 400, kWideH = 300;

struct Middle {
  std::vector<QPointF> points;  // along the middle line, a quarter of a pixel apart
  std::vector<std::pair<QPointF, QPointF>> ends;  // an end and its direction outwards
};

struct WideCase {
  std::string name;
  std::function<void(KPGrafPort&)> draw;  // through the port, in its units
  std::function<Middle(double scale, double width)> middle;  // in pixels of the image
  uint32_t style = kGeometricFlatMitre;
  uint32_t phase = 0;
  // A ring's own ink where the painter's falls short of it (a ring
  // narrower than its pen, whose outline the painter's stroker lays a
  // little inside): ours is held to it instead.
  std::function<double(double scale, double width)> exact_ink;
};

QImage draw_wide(const WideCase& c, double scale, uint32_t width, bool painter) {
  QImage image(kWideW, kWideH, QImage::Format_RGB32);
  image.fill(Qt::white);
  std::unique_ptr<KPContext> context(
      KPContext::createBitmapContext(image.bits(), kWideW, kWideH, static_cast<int>(image.bytesPerLine())));
  std::unique_ptr<KPGrafPort> port(KPGrafPort::createKPDC());
  port->fixContext(context.get(), {0, 0, kWideW, kWideH}, {0, 0, kWideW, kWideH});
  port->allowsAntialiasing(true);
  port->setGrafScale(static_cast<float>(scale));
  const tagLOGBRUSH brush{0, 0, 0, c.phase};
  KPPen* pen = KPPen::extCreatePen(c.style, width, &brush, 0, nullptr);
  port->selectObject(pen);
  {
    std::unique_ptr<KPPainterStrokes> asked(painter ? new KPPainterStrokes : nullptr);
    c.draw(*port);
  }
  port->selectObject(KPGrafPort::getStockObject(7));
  DeleteObject(pen);
  port->fixContext(nullptr, {}, {});
  return image;
}

using ink_compare::ink_at;
using ink_compare::stray_pixels;
using ink_compare::total_ink;

// The port's place for (x, y) of its units: y grows from the frame's bottom.
QPointF device(double scale, double x, double y) { return {x * scale, kWideH - (kWideH - y) * scale}; }

// The middle of a polyline through the points (port units), every dash of
// `pattern` (pixels, on and off) from `offset` on, or all of it.
Middle polyline_middle(double scale, const std::vector<QPointF>& corners, std::vector<double> pattern = {},
                       double offset = 0, bool each_line_anew = false, bool by_line_to = false) {
  Middle m;
  auto on_at = [&](double s) {
    if (pattern.empty()) return 2;  // wholly inside a stroke
    double period = 0;
    for (double v : pattern) period += v;
    double at = std::fmod(s + offset, period);
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (at < pattern[i]) {
        if (i % 2) return 0;
        return at > 1 && pattern[i] - at > 1 ? 2 : 1;  // 1: near a dash's end
      }
      at -= pattern[i];
    }
    return 0;
  };
  double run = 0;
  const bool closed = corners.front() == corners.back();
  // The first line after a move starts a unit back when it runs along an
  // axis or a diagonal (the port's lineTo).
  std::vector<QPointF> corners_drawn = corners;
  if (by_line_to && corners.size() > 1) {
    const QPointF d = corners[1] - corners[0];
    const double away_x = d.x() > 0 ? -1 : 1, away_y = d.y() > 0 ? -1 : 1;
    if (d.x() == 0) corners_drawn[0].ry() += away_y;
    else if (d.y() == 0) corners_drawn[0].rx() += away_x;
    else if (std::fabs(d.x()) == std::fabs(d.y())) corners_drawn[0] += QPointF(away_x, away_y);
  }
  for (size_t k = 0; k + 1 < corners.size(); ++k) {
    const QPointF a = device(scale, corners_drawn[k].x(), corners_drawn[k].y());
    const QPointF b = device(scale, corners_drawn[k + 1].x(), corners_drawn[k + 1].y());
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (!(length > 0)) continue;
    if (each_line_anew) run = 0;
    for (double s = 0; s <= length; s += 0.25) {
      const double all = run + s;
      // A line drawn anew ends where the next begins, as a dash does.
      const bool ends_here = each_line_anew ? (s < 1 || length - s < 1)
                                            : pattern.empty() && !closed &&
                                                  ((k == 0 && s < 1) || (k + 2 == corners.size() && length - s < 1));
      if (!ends_here && on_at(all) == 2) m.points.push_back(a + (b - a) * (s / length));
    }
    run += length;
    const QPointF u = (b - a) / length;
    if (pattern.empty() && !closed && k == 0) m.ends.push_back({a, -u});
    if (pattern.empty() && !closed && k + 2 == corners.size()) m.ends.push_back({b, u});
  }
  return m;
}

// The middle of an arc about (cx, cy) of the port's units, radius r, from
// `start` to `end` (radians).
Middle arc_middle(double scale, double cx, double cy, double r, double start, double end,
                  std::vector<double> pattern = {}, double offset = 0) {
  const QPointF c = device(scale, cx, cy);
  const double radius = r * scale;
  const double sweep = std::min(end - start, 2 * std::numbers::pi);
  const bool whole = sweep >= 2 * std::numbers::pi;
  Middle m;
  double period = 0;
  for (double v : pattern) period += v;
  const double length = radius * sweep;
  for (double s = 0; s <= length; s += 0.25) {
    if (!whole && (s < 1 || length - s < 1)) continue;
    if (!pattern.empty()) {
      double at = std::fmod(s + offset, period);
      size_t i = 0;
      while (at >= pattern[i]) at -= pattern[i++];
      if (i % 2 || at < 1 || pattern[i] - at < 1) continue;
    }
    const double a = start + s / radius;
    m.points.push_back(c + QPointF(std::cos(a), -std::sin(a)) * radius);
  }
  if (!whole && pattern.empty()) {
    const double e = start + sweep;
    m.ends.push_back({c + QPointF(std::cos(start), -std::sin(start)) * radius,
                      QPointF(std::sin(start), std::cos(start))});
    m.ends.push_back({c + QPointF(std::cos(e), -std::sin(e)) * radius, QPointF(-std::sin(e), -std::cos(e))});
  }
  return m;
}

TEST(WideStrokes, LookLikeThePaintersStrokes) {
  auto line = [](int x0, int y0, int x1, int y1) {
    return [=](KPGrafPort& p) {
      p.moveTo(x0, y0);
      p.lineToFast(x1, y1);
    };
  };
  auto line_middle = [](int x0, int y0, int x1, int y1) {
    return [=](double scale, double) { return polyline_middle(scale, {QPointF(x0, y0), QPointF(x1, y1)}); };
  };
  auto arc = [](int cx, int cy, float r, float start, float end) {
    return [=](KPGrafPort& p) { p.arc(cx, cy, r, start, end); };
  };
  auto arc_mid = [](int cx, int cy, float r, float start, float end) {
    return [=](double scale, double) { return arc_middle(scale, cx, cy, r, start, end); };
  };
  // Cases are given from the image's bottom left corner up (the part of
  // the port's units every zoom shows: 133 x 100 at 300 %).
  const auto up = [](int v) { return kWideH - v; };
  // A hyperbola's branch and an ellipse as the conics draw them: short
  // lines between whole points, each a stroke of its own.
  std::vector<QPointF> branch, ellipse;
  for (double v = -1.6; v <= 1.6; v += 0.1)
    branch.emplace_back(std::round(20 + 12 * std::cosh(v)), up(static_cast<int>(std::lround(50 + 20 * std::sinh(v)))));
  for (int k = 0; k <= 72; ++k) {
    const double a = k * std::numbers::pi / 36;
    ellipse.emplace_back(std::round(75 + 45 * std::cos(a)), up(static_cast<int>(std::lround(50 + 30 * std::sin(a + 0.4)))));
  }
  auto polyline = [](const std::vector<QPointF>& points) {
    return [=](KPGrafPort& p) {
      p.moveTo(static_cast<int>(points[0].x()), static_cast<int>(points[0].y()));
      for (size_t k = 1; k < points.size(); ++k) p.lineTo(static_cast<int>(points[k].x()), static_cast<int>(points[k].y()));
    };
  };
  // Smooth curves given by points on them, as a traced conic is drawn at a
  // zoom: one stroke through them all, each pixel written once.
  auto curve_points = [&](auto at, double from, double to, int count) {
    std::vector<QPointF> points;
    for (int i = 0; i <= count; ++i) points.push_back(at(from + (to - from) * i / count));
    if (to - from == 2 * std::numbers::pi) points.back() = points.front();  // a closed curve
    return points;
  };
  auto through = [](const std::vector<QPointF>& points, bool closed) {
    return [=](KPGrafPort& p) {
      std::vector<double> xy;
      for (size_t k = 0; k + (closed ? 1 : 0) < points.size(); ++k) xy.insert(xy.end(), {points[k].x(), points[k].y()});
      p.strokePolyline(xy.data(), static_cast<int>(xy.size() / 2), closed);
    };
  };
  const auto smooth_ellipse = curve_points(
      [&](double a) { return QPointF(70 + 50 * std::cos(a) * 0.9 - 25 * std::sin(a) * 0.44, up(50) + 50 * std::cos(a) * 0.44 + 25 * std::sin(a) * 0.9); },
      0, 2 * std::numbers::pi, 600);
  const auto small_ellipse = curve_points(
      [&](double a) { return QPointF(40 + 10 * std::cos(a), up(30) + 4 * std::sin(a)); }, 0, 2 * std::numbers::pi, 150);
  const auto parabola = curve_points([&](double u) { return QPointF(65 + u, up(15) - u * u / 30); }, -45, 40, 400);
  auto straight = [&](const char* name, int x0, int v0, int x1, int v1) {
    return WideCase{name, line(x0, up(v0), x1, up(v1)), line_middle(x0, up(v0), x1, up(v1))};
  };
  auto round = [&](const char* name, int cx, int cv, float r, float start, float end) {
    return WideCase{name, arc(cx, up(cv), r, start, end), arc_mid(cx, up(cv), r, start, end)};
  };
  const std::vector<WideCase> cases = {
      straight("across", 5, 40, 128, 40),
      straight("down", 60, 5, 60, 95),
      straight("diagonal", 8, 8, 92, 92),
      straight("steep", 100, 4, 118, 96),
      straight("shallow", 125, 80, 6, 62),
      straight("short", 30, 50, 34, 52),
      straight("out of the image", -300, -50, 500, 150),
      round("circle", 60, 50, 35.5f, 0, 7),
      [&] {
        WideCase c = round("small circle", 30, 30, 3, 0, 7);
        c.exact_ink = [](double scale, double width) {
          const double r = 3 * scale, outer = r + width / 2, inner = std::max(0.0, r - width / 2);
          return std::numbers::pi * (outer * outer - inner * inner);
        };
        return c;
      }(),
      round("circle across the edges", 10, 20, 55.25f, 0, 7),
      round("circle far larger than the view", 60, -2950, 3000, 0, 7),
      // Only one side of these reaches the image: the other is passed over.
      round("circle far larger than the view, centre to the left", -2950, 50, 3000, 0, 7),
      round("circle far larger than the view, centre to the right", 3060, 50, 3000, 0, 7),
      round("arc", 65, 45, 30, 0.3f, 2.4f),
      round("arc over half a turn", 65, 45, 30, -1.0f, 3.6f),
      round("arc of a large circle", 65, -800, 860, 1.5f, 1.64f),
      {"hyperbola", polyline(branch), [&](double scale, double) { return polyline_middle(scale, branch, {}, 0, false, true); }},
      {"ellipse", polyline(ellipse), [&](double scale, double) { return polyline_middle(scale, ellipse, {}, 0, false, true); }},
      {"smooth closed curve", through(smooth_ellipse, true),
       [&](double scale, double) { return polyline_middle(scale, smooth_ellipse); }},
      {"small closed curve", through(small_ellipse, true),
       [&](double scale, double) { return polyline_middle(scale, small_ellipse); }},
      {"smooth open curve", through(parabola, false),
       [&](double scale, double) { return polyline_middle(scale, parabola); }},
      {"dashed line", line(5, up(10), 125, up(90)),
       [&](double scale, double) {
         return polyline_middle(scale, {QPointF(5, up(10)), QPointF(125, up(90))}, {4, 6}, 3);
       },
       kGeometricFlatMitre | kPenDash, 3},
      {"dotted line", line(5, up(90), 125, up(60)), [](double, double) { return Middle{}; },
       kGeometricFlatMitre | kPenDot},
      {"dashed circle", arc(60, up(50), 35, 0, 7),
       [&](double scale, double) { return arc_middle(scale, 60, up(50), 35, 0, 7, {4, 6}, 1); },
       kGeometricFlatMitre | kPenDash, 1},
      {"dashed arc", arc(65, up(50), 30, 2.0f, 5.5f),
       [&](double scale, double) { return arc_middle(scale, 65, up(50), 30, 2.0f, 5.5f, {4, 6}); },
       kGeometricFlatMitre | kPenDash},
      {"dashed conic", polyline(ellipse),
       [&](double scale, double) { return polyline_middle(scale, ellipse, {4, 6}, 0, true, true); },
       kGeometricFlatMitre | kPenDash},
  };
  int differing = 0;  // strokes the port did not draw as the painter does
  for (const double scale : {1.5, 2.0, 3.0}) {
    for (const int thickness : {0, 1}) {
      const auto width = static_cast<uint32_t>(std::lround((2 * thickness + 1) * scale));
      for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(scale) + ", " + std::to_string(width) + " pixels wide");
        const QImage ours = draw_wide(c, scale, width, false);
        const QImage painter = draw_wide(c, scale, width, true);
        const double painter_ink = total_ink(painter), our_ink = total_ink(ours);
        if (painter_ink < 5) {
          ADD_FAILURE() << "the painter draws nothing";
          continue;
        }
        differing += ours != painter;
        EXPECT_EQ(stray_pixels(painter, ours), 0);
        EXPECT_EQ(stray_pixels(ours, painter), 0);
        if (c.exact_ink) {
          const double exact = c.exact_ink(scale, width);
          EXPECT_NEAR(our_ink, exact, 0.01 * exact);
          EXPECT_NEAR(painter_ink, exact, 0.08 * exact);
        } else {
          EXPECT_NEAR(our_ink, painter_ink, 0.05 * painter_ink);
        }
        const Middle m = c.middle(scale, width);
        EXPECT_TRUE(!m.points.empty() || c.name == "dotted line");
        int gaps = 0, painter_gaps = 0;
        for (const QPointF& q : m.points) {
          if (q.x() < 1 || q.y() < 1 || q.x() > kWideW - 1 || q.y() > kWideH - 1) continue;
          gaps += ink_at(ours, q) < 128;
          painter_gaps += ink_at(painter, q) < 128;
        }
        EXPECT_EQ(gaps, 0);
        EXPECT_EQ(painter_gaps, 0) << "the case's middle line is not the painter's";
        for (const auto& [end, out] : m.ends) {
          if (end.x() < 2 || end.y() < 2 || end.x() > kWideW - 2 || end.y() > kWideH - 2) continue;
          const QPointF before = end - out * 0.75, past = end + out * 1.5;
          EXPECT_GE(ink_at(ours, before), 100) << "before the end at " << end.x() << ", " << end.y();
          EXPECT_EQ(ink_at(ours, past), 0) << "past the end at " << end.x() << ", " << end.y();
          EXPECT_GE(ink_at(painter, before), 100);
          EXPECT_LT(ink_at(painter, past), 64);
        }
      }
    }
  }
  EXPECT_GT(differing, static_cast<int>(cases.size()));
}

// Short dashes along circles and arcs of every size carry the painter's ink:
// each dash written by its width, flat ends and all, black on white, and
// the same dashed arc stroked by the painter with the same pen; in every
// stretch of 50 columns the ink is the same within 5 % (half a pixel's ink
// where a stretch holds little).
TEST(WideStrokes, DashedArcsCarryThePaintersInkInEveryStretch) {
  constexpr int kArcW = 400, kArcH = 300, kStretch = 50;
  struct Round {
    const char* name;
    double cx, cy, r;
    double start, sweep;
    double offset;
  };
  // Each placed so that no stretch holds a mere sliver of its edge. The
  // painter strokes the arc as a line through points a quarter of a pixel
  // apart: its own arcs are curves near the circle, along which a dash
  // lies up to half a pixel (on a circle far larger than the image, a
  // pixel or more) from where it lies along the circle.
  constexpr double kWhole = 2 * std::numbers::pi;
  auto through_middle = [](double r, double normal) {
    return std::pair(kArcW / 2.0 - r * std::cos(normal), kArcH / 2.0 + r * std::sin(normal));
  };
  const auto [large_x, large_y] = through_middle(700, 1.2);
  const auto [top_x, top_y] = through_middle(3000, std::numbers::pi / 2);
  const auto [steep_x, steep_y] = through_middle(3000, -0.6);
  const auto [far_x, far_y] = through_middle(1000, 1.3);
  const Round rounds[] = {
      {"small circle", 175, 150, 20, 0.3, kWhole, 0},
      {"circle", 200, 150, 60, 0, kWhole, 0.5},
      {"circle across the edges", 225, 60, 170, 1.0, kWhole, 0},
      {"large circle", large_x, large_y, 700, 0.75, kWhole, 1.25},
      {"circle far larger than the view, its top", top_x, top_y, 3000, std::numbers::pi / 2 - 0.08, kWhole, 0},
      {"circle far larger than the view, steep", steep_x, steep_y, 3000, -0.7, kWhole, 0.5},
      {"arc", 225, 150, 40, 0.5, 2.5, 0},
      {"arc of a large circle", far_x, far_y, 1000, 1.2, 0.2, 0.75},
  };
  const std::pair<double, double> patterns[] = {{1, 1}, {2, 2}, {2, 4}, {4, 4}};
  for (const Round& c : rounds) {
    const double cx = c.cx, cy = c.cy;
    for (const auto& [on, off] : patterns) {
      for (const double width : {2.0, 3.0}) {
        SCOPED_TRACE(std::string(c.name) + ", dashes " + std::to_string(on) + "/" + std::to_string(off) + ", " +
                     std::to_string(width) + " pixels wide");
        QImage ours(kArcW, kArcH, QImage::Format_RGB32);
        ours.fill(Qt::white);
        const double lengths[2] = {on, off};
        kp_wide_arc(pixels_of(ours), 0xFF000000u, width, KPDashes{lengths, 2, c.offset}, cx, cy, c.r, c.start,
                    c.sweep);
        const ink_compare::Curve curve{
            [&](double a) { return QPointF(cx + c.r * std::cos(a), cy - c.r * std::sin(a)); }, c.start,
            c.start + std::min(c.sweep, kWhole)};
        const QImage painter =
            ink_compare::painted_curves(ours.size(), {curve}, width, nullptr, {on, off}, c.offset);
        EXPECT_GT(ink_compare::total_ink(painter), 10);
        for (int x = 0; x < kArcW; x += kStretch) {
          const double want = ink_compare::ink_in_columns(painter, x, x + kStretch);
          const double got = ink_compare::ink_in_columns(ours, x, x + kStretch);
          EXPECT_NEAR(got, want, std::max(0.05 * want, 0.5)) << "columns " << x << " to " << x + kStretch;
        }
      }
    }
  }
}

// Only the dashes that can show are written, each where the pattern counted
// from the arc's start puts it: a window onto a dashed circle or arc holds
// the very pixels of the whole of it drawn into an image that holds it all.
TEST(WideStrokes, DashesBeyondTheImageKeepTheirPlaces) {
  struct Round {
    const char* name;
    double r, start, sweep;
  };
  const Round rounds[] = {
      {"circle", 300, 0.4, 7}, {"large circle", 1500, -2.0, 7}, {"arc", 300, 2.5, 4.0}};
  const double patterns[][2] = {{1, 2}, {4, 6}, {2.5, 1.5}};
  for (const Round& c : rounds) {
    const int size = static_cast<int>(2 * c.r) + 200;  // every window lies within it
    const double cx = size / 2 + 0.25, cy = size / 2 + 0.5;
    for (const auto& pattern : patterns) {
      SCOPED_TRACE(std::string(c.name) + ", dashes " + std::to_string(pattern[0]) + "/" + std::to_string(pattern[1]));
      const KPDashes dashes{pattern, 2, 0.75};
      QImage all(size, size, QImage::Format_RGB32);
      all.fill(Qt::white);
      kp_wide_arc(pixels_of(all), 0xFF102030u, 2, dashes, cx, cy, c.r, c.start, c.sweep);
      // Windows onto the circle on each of its sides, and about the arc's
      // start and end.
      for (const double angle : {0.1, 1.7, 3.0, 4.6, 2.5, 6.5}) {
        const int x = static_cast<int>(cx + c.r * std::cos(angle)) - 80;
        const int y = static_cast<int>(cy - c.r * std::sin(angle)) - 60;
        QImage window(160, 120, QImage::Format_RGB32);
        window.fill(Qt::white);
        kp_wide_arc(pixels_of(window), 0xFF102030u, 2, dashes, cx - x, cy - y, c.r, c.start, c.sweep);
        EXPECT_EQ(window, all.copy(x, y, 160, 120)) << "the window about " << angle;
      }
    }
  }
}

}  // namespace
