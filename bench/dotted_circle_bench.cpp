// A dotted circle two pixels wide (a thin circle at 150 %) written into a
// 1,600 x 1,000 layer, its radius in pixels the argument: the circle passes
// through the middle of the layer, so that from a radius of 1,000 on only a
// small part of it shows. Its dots are a pixel long and two apart, as a
// dotted pen's. The stroking engine hands the layer's port whole circles
// of a radius up to some 30,000 pixels; the larger ones show what the
// writer costs for any circle far larger than what shows.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>

#include "platform/kp_fine_strokes.h"

namespace {

void BM_WideDottedCircle(benchmark::State& state) {
  QImage image(1600, 1000, QImage::Format_RGB32);
  image.fill(0xFFFFFFFFu);
  const KPFinePixels pixels{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                            static_cast<int>(image.bytesPerLine() / 4)};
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
