#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz_target.h"
#include "kernel/model/memory.h"
#include "platform/kp_dialog.h"

std::map<std::string, kelvo_fuzz_body>& kelvo_fuzz_bodies() {
  static std::map<std::string, kelvo_fuzz_body> bodies;
  return bodies;
}

bool kelvo_fuzz_register(const char* name, kelvo_fuzz_body body) {
  kelvo_fuzz_bodies()[name] = body;
  return true;
}

void kelvo_fuzz_gui_application() {
  if (QGuiApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kelvo_fuzz";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
  // A reader that tells the user something (an old file it converts) gets
  // the first button, as from a user pressing Return: there are no widgets
  // to show a box with, and nobody to close it.
  KPDialog::setMessageBoxResponder([](const KPMessageBoxRequest&) { return 0; });
}

void kelvo_fuzz_check_blocks(std::size_t before, const char* what) {
  const std::size_t after = kernel_live_blocks();
  if (after <= before) return;
  std::fprintf(stderr, "%s keeps %zu kernel blocks that nobody frees\n", what, after - before);
  std::abort();
}

#include <vector>

#include "fuzz_figure.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/tools/tool_state.h"
#include "kernel/tools/toolbox.h"
#include "platform/ns_kelvo_text_view.h"

namespace {

// What the registration gave a class: a read that changed any of it leaves
// a list that is no longer a fresh start's.
struct registered_class {
  construct_class* cls;
  construct_methodptr* methods;
  int method_count;
  const char* name;
  const char* short_name;
  const char* code;
  const void* icon;
  bool operator==(const registered_class&) const = default;
};

std::vector<registered_class> class_registry() {
  std::vector<registered_class> list;
  for (int k = 0; class_list != nullptr && class_list[k] != nullptr; ++k) {
    construct_class* c = class_list[k];
    list.push_back({c, c->methods, class_method_count(c), c->name, c->short_name, c->code, c->icon});
  }
  return list;
}

// The class list as init_construct_classes() left it; empty while the
// classes are not registered.
std::vector<registered_class> fresh_classes;

}  // namespace

FuzzFigure::FuzzFigure(Defaults defaults) {
  static const bool ready = [] {
    kelvo_fuzz_gui_application();
    init_version_info();
    init_color_table();
    return true;
  }();
  (void)ready;
  set_preference_store(&store_);
  if (fresh_classes.empty()) {
    // The registration reads the default attributes too.
    init_construct_classes();
    fresh_classes = class_registry();
  } else if (defaults == Defaults::read) {
    init_default_attrs(nullptr);
  }
  reset_construction_state();
  new_figure_info();
}

FuzzFigure::~FuzzFigure() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (fig != nullptr) {
    kelvo_win_info* copy = fig->undo;
    free_figure_info(fig, false);
    free_figure_info(copy, false);
    KPGeoDocument::setCurrentInfo(nullptr);
  }
  // A table read before its tool is ready takes the pointer tool, which
  // grows the tools' lists: they go with the figure.
  free_object_lists();
  free_macro_classes();
  reset_construction_state();
  kp_forget_kept_layouts();
  if (class_registry() != fresh_classes) {
    free_construct_classes();
    fresh_classes.clear();
  }
  set_preference_store(nullptr);
}

FuzzToolboxes::FuzzToolboxes() {
  init_object_lists();
  build_all_toolboxes();
}

FuzzToolboxes::~FuzzToolboxes() {
  free_all_toolboxes();
  free_attribute_menus();
  free_tool_record(&trash_toolbox);
  free_object_lists();
}
