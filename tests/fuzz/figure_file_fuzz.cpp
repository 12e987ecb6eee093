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

// The steps one run of a locus may take while an input is read and drawn.
// A few inputs make loci that refine themselves for tens of thousands of
// steps at every drawing: in a run that came upon them they made half of
// all the steps of every locus, and a run slowed by a fifth, without
// reaching code that a shorter run does not. The loci of the other inputs
// stay under a thousand steps.
constexpr int64_t kLocusStepsPerRun = 4000;

struct LocusStepLimit {
  LocusStepLimit() { locus_step_limit = kLocusStepsPerRun; }
  ~LocusStepLimit() { locus_step_limit = 0; }
  LocusStepLimit(const LocusStepLimit&) = delete;
  LocusStepLimit& operator=(const LocusStepLimit&) = delete;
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
  const LocusStepLimit limit;
  return kelvo_fuzz_read([&] {
    FuzzFigure figure(FuzzFigure::Defaults::left_to_reader);
    if (read_figure_file(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "fuzz.fig") == 1) {
      redraw_figure(1);
      txt_write_figure_file();
    }
    free_file_image();
  });
}
