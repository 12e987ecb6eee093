// Whole figure files (used macros, preamble, records, "Ma:" lines, pictures)
// read into a fresh figure, drawn into a small off-screen device, then saved
// again.
#include <cstdint>
#include <string>

#include "fuzz_figure.h"
#include "fuzz_target.h"
#include "kernel/files/figure_file.h"
#include "kernel/files/text_family.h"
#include "kernel/objects/locus_engine.h"
#include "kernel/render/display_device.h"
#include "kernel/render/drawing_passes.h"
#include "platform/ns_kelvo_text_view.h"

namespace {

// The computations of a locus's chain that one reading and drawing of an
// input may make. A few inputs make loci that refine themselves without
// end or are run again for each of many crossings: replaying the corpora
// of three ten-minute runs, one input in seventy went past 10,000 and
// those made 84 to 88 % of all the steps, while the loci of the other
// inputs took a few hundred each. Their runs end early; the code they
// reach is the same.
constexpr int64_t kLocusStepsPerInput = 10000;

struct LocusSteps {
  LocusSteps() { locus_steps_left = kLocusStepsPerInput; }
  ~LocusSteps() { locus_steps_left = -1; }
  LocusSteps(const LocusSteps&) = delete;
  LocusSteps& operator=(const LocusSteps&) = delete;
};

}  // namespace

KELVO_FUZZ_TARGET(figure_file_fuzz) {
  static const bool ready = [] {
    kelvo_fuzz_gui_application();
    install_kelvo_text_view();
    for (DisplayDevice** d : {&static_display, &moving_display}) {
      *d = dd_create();
      ensure_display_dc(*d);
      dd_select_bitmap(*d, create_dib_record(*d, 200, 150));
    }
    return true;
  }();
  (void)ready;
  return kelvo_fuzz_read([&] {
    const LocusSteps steps;
    FuzzFigure figure(FuzzFigure::Defaults::left_to_reader);
    if (read_figure_file(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "fuzz.fig") == 1) {
      redraw_figure(1);
      txt_write_figure_file();
    }
    free_file_image();
  });
}
