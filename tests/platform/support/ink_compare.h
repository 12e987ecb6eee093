// How alike two pictures of strokes look, dark ink on white: the ink of a
// pixel, the pixels one picture inks with none of the other's near them,
// and the ink in all; and curves stroked by the painter to compare with. Strokes written by their width and the painter's
// strokes differ along their edges; these measures tell a different look
// from different edge pixels.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace ink_compare {

// 0 (white) to 255 (black, or blue: the red channel's darkness).
inline int ink_at(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
  return 255 - qRed(image.pixel(x, y));
}
inline int ink_at(const QImage& image, QPointF p) {
  return ink_at(image, static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

// Pixels one image inks with no inked pixel of the other at most a pixel
// away (any way, diagonals too).
inline int stray_pixels(const QImage& a, const QImage& b) {
  int stray = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (!ink_at(a, x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = ink_at(b, x + dx, y + dy) > 0;
      if (!near) ++stray;
    }
  return stray;
}

// In whole pixels.
inline double total_ink(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += ink_at(image, x, y);
  return sum / 255;
}

// The ink of the columns [from, to), in whole pixels.
inline double ink_in_columns(const QImage& image, int from, int to) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x) sum += ink_at(image, x, y);
  return sum / 255;
}

// A curve by a parameter, in pixels of the picture, from `from` to `to`
// (closed when that is a whole turn or more).
struct Curve {
  std::function<QPointF(double)> at;
  double from, to;
};

// The curves stroked by the painter `width` pixels wide with flat ends,
// black on white, each through points a quarter of a pixel apart (its
// middle, added to `middle` when given): so near the curve that a dash
// pattern (`dashes`, on and off in pixels, started `dash_offset` into it)
// lies where it lies along the curve itself.
inline QImage painted_curves(QSize size, const std::vector<Curve>& curves, double width,
                             std::vector<QPointF>* middle, const std::vector<double>& dashes = {},
                             double dash_offset = 0) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(Qt::black);
  pen.setWidthF(width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (!dashes.empty()) {
    QList<qreal> pattern;  // in widths of the pen
    for (const double d : dashes) pattern.append(d / width);
    pen.setDashPattern(pattern);
    pen.setDashOffset(dash_offset / width);
  }
  p.setPen(pen);
  for (const Curve& c : curves) {
    QPainterPath path;
    for (double u = c.from; u <= c.to;) {
      const QPointF q = c.at(u);
      if (path.elementCount() == 0)
        path.moveTo(q);
      else
        path.lineTo(q);
      if (middle) middle->push_back(q);
      const QPointF ahead = c.at(u + 1e-4);
      u += 0.25 / std::max(std::hypot(ahead.x() - q.x(), ahead.y() - q.y()) / 1e-4, 1e-9);
    }
    if (c.to - c.from >= 2 * std::numbers::pi) path.closeSubpath();
    p.drawPath(path);
  }
  return image;
}

}  // namespace ink_compare
