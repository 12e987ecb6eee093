// Tests of the classes, toolboxes and panels that build them without the
// application start from the state of start-up, whatever ran before in the
// same process (the shell tests' application, say), and leave it so: the
// palette and its panels go first, then what its tools left (the tool
// state, the global lists), then the toolboxes, then the classes.
// The next shell test builds the application's own again.
#pragma once

#include "app/panels/tools_palette.h"
#include "kernel/model/classes.h"
#include "kernel/tools/designation.h"
#include "kernel/tools/drag_start.h"
#include "kernel/tools/tool_hooks.h"
#include "kernel/window/drag_free.h"
#include "kernel/window/main_commands.h"
#include "kernel/window/object_events.h"
#include "kernel/window/window_hooks.h"
#include "support/kernel_state.h"

inline void take_down_tools_and_classes() {
  stop_tools_palette();
  give_back_figure_state();
  free_object_lists();
  free_construct_classes();
}

// The service records as a test found them. Registering the classes again
// wires the kernel's own services over those the application installed
// beside them; a test that registers them puts back the records it found
// (a member of its fixture: made before the set-up, gone after the
// tear-down).
class kept_service_records {
 public:
  ~kept_service_records() {
    tool_services() = tools_;
    designation_hooks() = designation_;
    drag_hooks() = drag_;
    window_services() = window_;
    object_event_hooks() = object_events_;
    main_command_services() = main_commands_;
    value_key_command = value_key_;
  }

 private:
  tool_hooks tools_ = tool_services();
  designation_services designation_ = designation_hooks();
  drag_services drag_ = drag_hooks();
  window_hooks window_ = window_services();
  object_event_services object_events_ = object_event_hooks();
  main_command_hooks main_commands_ = main_command_services();
  void (*value_key_)(object*, uint32_t) = value_key_command;
};
