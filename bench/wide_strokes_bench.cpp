// Strokes two pixels wide (thin ones at 150 %) written into a 1,600 x 1,000
// layer: the circles and the segments of the figure the full redraw draws,
// as they lie at 150 %, and a dotted circle far larger than the layer.
//
// The dotted circle's radius in pixels is the argument: the circle passes
// through the middle of the layer, so that from a radius of 1,000 on only a
// small part of it shows. Its dots are a pixel long and two apart, as a
// dotted pen's. The stroking engine hands the layer's port whole circles
// of a radius up to some 30,000 pixels; the larger ones show what the
// writer costs for any circle far larger than what shows.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/kp_fine_strokes.h"

namespace {

QImage layer() {
  QImage image(1600, 1000, QImage::Format_RGB32);
  image.fill(0xFFFFFFFFu);
  return image;
}

KPFinePixels pixels_of(QImage& image) {
  return {reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
          static_cast<int>(image.bytesPerLine() / 4)};
}

// The full redraw's figure at 150 %: 1,000 segments and 1,000 circles (radii
// of 5 to 300 units) over 1,600 x 1,000 units, of which the layer shows the
// part at its top left.
struct Figure {
  std::vector<double> segments, circles;  // x0, y0, x1, y1; cx, cy, r
  Figure() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> x(0, 1600), y(0, 1000), r(5, 300);
    constexpr double kZoom = 1.5;
    for (int i = 0; i < 1000; ++i)
      for (int k = 0; k < 2; ++k) segments.insert(segments.end(), {kZoom * x(rng), kZoom * y(rng)});
    for (int i = 0; i < 1000; ++i) {
      const double cx = x(rng), cy = y(rng);
      // Centres on whole units, as the port gets them.
      circles.insert(circles.end(), {kZoom * std::round(cx), kZoom * std::round(cy), kZoom * r(rng)});
    }
  }
};

void BM_WideCircles(benchmark::State& state) {
  QImage image = layer();
  const KPFinePixels pixels = pixels_of(image);
  const Figure figure;
  for (auto _ : state) {
    for (size_t i = 0; i < figure.circles.size(); i += 3)
      kp_wide_arc(pixels, 0xFF0000FFu, 2, KPDashes{}, figure.circles[i], figure.circles[i + 1], figure.circles[i + 2],
                  0, 7);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WideCircles)->Unit(benchmark::kMillisecond);

void BM_WideSegments(benchmark::State& state) {
  QImage image = layer();
  const KPFinePixels pixels = pixels_of(image);
  const Figure figure;
  for (auto _ : state) {
    for (size_t i = 0; i < figure.segments.size(); i += 4)
      kp_wide_line(pixels, 0xFF0000FFu, 2, KPDashes{}, figure.segments[i], figure.segments[i + 1],
                   figure.segments[i + 2], figure.segments[i + 3]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WideSegments)->Unit(benchmark::kMillisecond);

void BM_WideDottedCircle(benchmark::State& state) {
  QImage image = layer();
  const KPFinePixels pixels = pixels_of(image);
  const double r = static_cast<double>(state.range(0));
  // The middle of the layer lies on the circle, 53 degrees from its
  // centre's right: the circle crosses the layer aslant.
  const double cx = 800 - r * 0.6, cy = 500 + r * 0.8;
  const double dots[2] = {1, 2};
  for (auto _ : state) {
    kp_wide_arc(pixels, 0xFF0000FFu, 2, KPDashes{dots, 2, 0}, cx, cy, r, 0, 7);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WideDottedCircle)->Arg(1000)->Arg(30000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
