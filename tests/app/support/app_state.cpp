// The shared state of the application's test program: what the
// application's start sets up once for the process and keeps (the shell
// tests start it at their first test and keep it for the run), and the
// application's own windows, documents and language, which each test gives
// back as it found them.
#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "app/document/kp_document.h"
#include "app/lang/language_starter.h"
#include "app/panels/ambig_menu.h"
#include "app/panels/calculator_panel.h"
#include "app/panels/tool_menu_services.h"
#include "app/panels/tools_palette.h"
#include "support/shared_state.h"

namespace {

std::string documents() {
  const std::vector<KPDocument*>& all = KPDocument::liveDocuments();
  return std::to_string(all.size()) + " documents";
}

// The top-level windows shown, by class, the tools palette apart (it stays
// for the run).
std::string windows_shown() {
  std::vector<std::string> names;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !(NSKelvoToolsPanel::exists() && w == NSKelvoToolsPanel::sharedPanel()))
      names.emplace_back(w->metaObject()->className());
  std::sort(names.begin(), names.end());
  std::string out = "{";
  for (const std::string& n : names) out += (out.size() > 1 ? ", " : "") + n;
  return out + "}";
}

std::string language() {
  if (!NSKelvoLanguageStarter::sharedStarter()) return "none";
  return NSKelvoLanguageStarter::currentLanguage().toStdString();
}

std::string palette() { return NSKelvoToolsPanel::exists() ? "built" : "none"; }

std::string calculator() { return calculator_panel() ? "made" : "none"; }

constexpr const char* kStart = "the application's start sets it up for the run";

const shared_state::watched kApplicationTable[] = {
    {"the documents", documents, "close every document the test opened (ShellTest::closeAll())"},
    {"the windows shown", windows_shown,
     "close the windows and panels the test showed (ShellTest::closeSharedPanels(), closeAll())"},
    {"QApplication::activePopupWidget()", [] { return shared_state::hex(QApplication::activePopupWidget()); },
     "close the menu or pop-up the test opened"},
    {"QApplication::activeModalWidget()", [] { return shared_state::hex(QApplication::activeModalWidget()); },
     "close the dialog the test opened"},
    {"the language", language, "load the language the test found, or kelvo::lang::free_language()", kStart},
    {"the tools palette", palette, "stop_tools_palette() (app/panels/tools_palette)", kStart},
    {"the calculator panel", calculator, "free_calculator_panel() (app/panels/calculator_panel)"},
    SHARED_HOOKS(installed_tools_palette_hooks(), "install the hooks the test found (app/panels/tool_menu_services)"),
    SHARED_HOOKS(installed_ambig_menu_hooks(), "install the hooks the test found (app/panels/ambig_menu)"),
};

// What the application's start sets up in the kernel's table.
constexpr const char* kKeptByTheApplication[] = {
    "class_list",
    "the toolboxes",
    "the kernel cursors",
    "current_cursor",
    "kernel_strings",
    "separator_chars",
    "decimal_separator",
    "second_separator",
    "list_separator",
    "tool_services()",
    "designation_hooks()",
    "drag_hooks()",
    "window_services()",
    "object_event_hooks()",
    "main_command_services()",
    "anim_panel_hooks()",
    "figure_popup_hooks()",
    "macro_dialog_services()",
    "files_services()",
    "session_services()",
    "session_print_services()",
    "KPGeoDocument::installedHooks()",
    "figure_view_hooks()",
    "installed_invalidate_hook()",
    "display_device_hooks",
    "current_window_device",
    "run_replay_construction_panel",
    "validate_macro_password",
    "value_key_command",
    "the types' and built-in classes' operations",
    "optional_classes",
    "application_window",
    "tools_panel_window",
    "screen_pixels_per_cm",
    "screen_pixels_per_inch",
    "pixels_per_unit",
    "render_switch_a",
    "moving_display",
    "static_display",
    "text_handle_ops()",
    "text_editor_ops()",
    "installed_palette_window_ops()",
    "installed_filter_services()",
    "installed_cursor_environment()",
    "installed_attribute_menu_ops()",
    "installed_tools_palette_hooks()",
    "installed_ambig_menu_hooks()",
    // The global lists the start makes (init_object_lists()).
    "picked",
    "carrier_candidates",
    "intersection_candidates",
    "highlight_list",
    "ambiguity_candidates",
    "points_on_objects",
    "designation_args",
    "designation_carriers",
    "designation_intersectables",
};

const bool g_watched = [] {
  shared_state::watch(kApplicationTable);
  for (const char* name : kKeptByTheApplication) shared_state::keep(name, kStart);
  // The application keeps blocks of its own for the run (the still layer's
  // memory, the page image, the lists): its documents are checked to give
  // back what they took (ShellTest.ClosingAChangedFigureAsksAndFreesEverythingOnce).
  shared_state::leave_out("kernel_live_blocks()");
  return true;
}();

}  // namespace
