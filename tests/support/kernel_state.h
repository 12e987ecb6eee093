// What a test gives back at its end, through the owners' tear-down
// routines, so that the next test in the same process starts as the
// program started (the listener of tests/support/shared_state checks it
// after every test).
#pragma once

#include "app/kernel_iface/kp_geo_document.h"
#include "kernel/files/clipboard.h"
#include "kernel/files/file_paths.h"
#include "kernel/files/text_convert.h"
#include "kernel/files/text_family.h"
#include "kernel/model/classes.h"
#include "kernel/model/figure.h"
#include "kernel/model/undo.h"
#include "kernel/model/units.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/tool_state.h"

// Frees a figure made in a test with its undo copy; a current figure stops
// being current.
inline void free_test_figure(kelvo_win_info* fig) {
  if (!fig) return;
  kelvo_win_info* copy = fig->undo;
  if (KPGeoDocument::currentInfo() == fig) KPGeoDocument::setCurrentInfo(nullptr);
  free_figure_info(fig, false);
  free_figure_info(copy, false);
}

// What working on figures leaves, whoever set the kernel up (a test or the
// application): the tool, the gesture and the designation, the undo state,
// the file read, the paste offset and the remembered folder. The global
// lists are the caller's: a test of the kernel frees them, the application
// starts them over (init_object_lists()).
inline void give_back_figure_state() {
  reset_construction_state();
  reset_drag_state();
  reset_designation_state();
  reset_undo_state();
  free_file_image();
  reset_paste_offset();
  forget_remembered_directory();
}

// A test of the kernel also gives back the global lists and what the
// application sets up once and the test set up itself: the units, the
// separators, the preferences. The classes go last, with
// free_construct_classes().
inline void give_back_kernel_state() {
  give_back_figure_state();
  free_object_lists();
  reset_pixels_per_unit();
  reset_locale_separators();
  init_default_attrs(nullptr);
}
