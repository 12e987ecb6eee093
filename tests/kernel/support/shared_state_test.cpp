// The listener that fails a test leaving shared state changed, and the
// owners' tear-down routines that bring their globals back to start-up.
#include "support/shared_state.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/files/clipboard.h"
#include "kernel/files/file_paths.h"
#include "kernel/measure/calculator.h"
#include "kernel/model/undo.h"
#include "kernel/model/units.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/drag_state.h"
#include "kernel/tools/hit_state.h"
#include "kernel/tools/pick.h"
#include "kernel/tools/tool_dispatch.h"
#include "kernel/tools/tool_ids.h"
#include "kernel/tools/tool_state.h"
#include "kernel/window/drag_free.h"

namespace {

// Joins messages one per line, for the failure output.
std::string all(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += m + "\n";
  return out;
}

// Changing one global must produce exactly one message, naming the variable, its value at the
// start of the test, its current value and the routine that resets it.
TEST(SharedState, ALeftoverIsNamedWithBothValuesAndItsOwnersRoutine) {
  ASSERT_TRUE(shared_state::leftovers().empty()) << all(shared_state::leftovers());
  pixels_per_unit = 10;
  const std::vector<std::string> found = shared_state::leftovers();
  ASSERT_EQ(found.size(), 1u) << all(found);
  for (const char* part : {"`pixels_per_unit`", "before the test: 38", "now:  10", "reset_pixels_per_unit()"})
    EXPECT_NE(found[0].find(part), std::string::npos) << part << " in\n" << found[0];
  // After the owner's reset, the checker must report nothing again.
  reset_pixels_per_unit();
  EXPECT_TRUE(shared_state::leftovers().empty()) << all(shared_state::leftovers());
}

// Each owner's tear-down takes back what the work of its globals leaves.
TEST(SharedState, EveryOwnersTearDownBringsItsGlobalsBackToStartUp) {
  // work changes an owner's globals and tear_down must undo all of it.
  struct owner {
    const char* name;
    void (*work)();
    void (*tear_down)();
  };
  const owner owners[] = {
      {"undo",
       [] {
         remembered_object_count = 3;
         undo_available = 1;
         undo_offers_undo = 1;
         undo_state_word = 0xFFFF;
       },
       reset_undo_state},
      {"gesture",
       [] {
         // Sets three flags at once through chained assignment.
         manipulating = drag_in_progress = moving_layer_ready = 1;
         drag_kind = 2;
         hit_part = 3;
         step_interval = 2;
       },
       reset_drag_state},
      {"designation",
       [] {
         last_mouse = tagPOINT{4, 5};
         designation_force = 1;
         pending_multi_point = 1;
         pending_multi_point_kind = 1;
         designated_crossing = 1;
         designation_cursor_id = CURSOR_ID_WHICH;
       },
       reset_designation_state},
      {"paste offset",
       [] {
         paste_restart = 0;
         paste_dx = paste_dy = 10;
       },
       reset_paste_offset},
      {"remembered folder", [] { remember_directory("/a/b/c.fig"); }, forget_remembered_directory},
      {"tool chosen",
       [] {
         last_toolbox_tool = make_tool_id(130, 2);
         drag_mode = DRAG_ROTATE;
         attribute_mask = ATTR_COLOR;
         attribute_tool_armed = 1;
         spring_pick_mode = 1;
       },
       reset_construction_state},
      {"calculator", [] { calculator.open = 1; }, free_calculator},
  };
  // Each owner's work must show up as a leftover, which proves the checker watches those globals,
  // and its tear-down must then clear them all. Owners run in order, so each one starts clean only
  // if the tear-down before it passed.
  for (const owner& o : owners) {
    o.work();
    EXPECT_FALSE(shared_state::leftovers().empty()) << o.name;
    o.tear_down();
    EXPECT_TRUE(shared_state::leftovers().empty()) << o.name << ":\n" << all(shared_state::leftovers());
  }
}

}  // namespace
