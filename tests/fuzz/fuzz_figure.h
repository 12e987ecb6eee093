// What the figure readers need around one input: the Qt application (rich
// text runs name fonts), version and colour tables, the class list (the
// macros a file loads join it), a preference store of its own (situations
// files carry preferences) and a fresh current figure. Setting up the kernel
// for each input cost more than most reads: what lasts the run is made once,
// and only what a read changes is given back.
#pragma once

#include <cstdint>

#include "app/kernel_iface/kp_geo_document.h"
#include "fuzz_target.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/model/memory.h"
#include "kernel/model/version_info.h"
#include "kernel/objects/locus_engine.h"
#include "kernel/prefs/preferences.h"
#include "kernel/render/colors.h"

// Reads one input, and once more when the read left the kernel holding
// more blocks than before it: the first read of a kind may make scratch
// blocks the readers keep for good, so the second must give back every
// block it takes. A reader that keeps blocks for each file it reads stops
// the process.
template <class Read>
int kelvo_fuzz_read(Read&& read) {
  const std::size_t start = kernel_live_blocks();
  read();
  const std::size_t before = kernel_live_blocks();
  if (before <= start) return 0;
  read();
  kelvo_fuzz_check_blocks(before, "the reader");
  return 0;
}

// One input's kernel, as a fresh start has it. The Qt application, the
// version and colour tables and the registration of the built-in classes
// are made once per process; each input gets a preference store of its own
// (situations files carry preferences), the default attributes read from it
// (by the harness, or by a reader that reads them first anyway),
// empty tool state and a fresh current figure. At the end the figure and
// the global lists go, and the macro classes the input added with them, and
// the styles and layouts the text view keeps for texts shown again: each
// new text stayed behind in them, and libFuzzer runs an input again and
// scans the heap for leaks after every input that leaves blocks behind. A
// class list that is not then the one registered (a built-in class changed)
// is registered again at the next input.
class FuzzFigure {
 public:
  // A reader that reads the default attributes itself before it reads
  // anything (the figure reader does) spares the harness's reading: the
  // second reading cost a few percent of every input.
  enum class Defaults { read, left_to_reader };
  explicit FuzzFigure(Defaults defaults = Defaults::read);
  ~FuzzFigure();
  FuzzFigure(const FuzzFigure&) = delete;
  FuzzFigure& operator=(const FuzzFigure&) = delete;

 private:
  MemoryPreferenceStore store_;
};

// The computations of a locus's chain that one reading of an input may
// make, given while it lives. A few inputs make loci that refine themselves
// without end or are run again for each of many crossings: replaying the
// figure corpora of three ten-minute runs, at most one input in seventy
// went past 10,000, and in the two corpora that held such inputs they made
// 84 and 88 % of all the steps, while the loci of the other inputs took a
// few hundred each. Their runs end early; the code they reach is the same.
class FuzzLocusSteps {
 public:
  static constexpr int64_t kPerInput = 10000;
  FuzzLocusSteps() { locus_steps_left = kPerInput; }
  ~FuzzLocusSteps() { locus_steps_left = -1; }
  FuzzLocusSteps(const FuzzLocusSteps&) = delete;
  FuzzLocusSteps& operator=(const FuzzLocusSteps&) = delete;
};

// The toolboxes of a fresh start (macros read with `install` join them, the
// tool-menu reader rebuilds them), given back at the end.
class FuzzToolboxes {
 public:
  FuzzToolboxes();
  ~FuzzToolboxes();
  FuzzToolboxes(const FuzzToolboxes&) = delete;
  FuzzToolboxes& operator=(const FuzzToolboxes&) = delete;
};
