// A figure with its toolboxes (from the tool fixture), a scratch folder per
// test, scripted file dialogs and message boxes, and the figure window of
// the export dialogs.
#pragma once

#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../tools/tool_fixture.h"
#include "kernel/files/file_dialogs.h"
#include "kernel/files/file_paths.h"
#include "kernel/files/file_services.h"
#include "kernel/files/text_family.h"
#include "kernel/model/version_info.h"
#include "platform/kelvo_wrap_machine.h"
#include "platform/kp_dialog.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"

// What the scripted dialogs and hooks saw in one test: each message box text, each file dialog
// request, the value the next file dialog hands back, the button index every message box returns,
// and how often the undo-dirty hook ran.
struct file_log {
  std::vector<std::string> messages;
  std::vector<KPFileDialogRequest> dialogs;
  std::optional<std::string> next_choice;
  int answer = 0;  // button index of the next message box
  int undo_dirty = 0;
};

// A function-local static, so the capture-less lambdas installed in SetUp can reach the log; SetUp
// empties it at the start of each test.
inline file_log& files_seen() {
  static file_log log;
  return log;
}

class FileTest : public ToolTest {
 protected:
  // The base setup comes first so a figure exists before any hook or window is attached to it.
  void SetUp() override {
    ToolTest::SetUp();
    // The log is reset before the responders are installed, so nothing one test recorded reaches
    // the next.
    files_seen() = file_log{};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per suite and test name, removed and made again, so each run starts from an empty
    // folder whatever an earlier run left there.
    dir_ = std::filesystem::path(KELVO_TEST_OUTPUT) / "files" / (std::string(info->test_suite_name()) + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    set_resource_folder(KELVO_TEST_DATA "/../../resources");
    init_version_info();
    // Every message box is answered with files_seen().answer, 0 unless the test sets it, after its
    // message is recorded.
    KPDialog::setMessageBoxResponder([](const KPMessageBoxRequest& r) {
      files_seen().messages.push_back(r.message);
      return files_seen().answer;
    });
    // Every file dialog is answered with next_choice, which a test sets before the call that opens
    // the dialog.
    kp_set_file_chooser([](const KPFileDialogRequest& r) {
      files_seen().dialogs.push_back(r);
      return files_seen().next_choice;
    });
    KPGeoDocument::installHooks({.do_dirty = [](kelvo_win_info*) { services_seen().calls.emplace_back("dirty"); },
                                 .undo_dirty = [](kelvo_win_info*) { ++files_seen().undo_dirty; }});
    // A figure window of a known size, 500 by 300, for the export dialogs to use.
    window_.resize(500, 300);
    kp_set_current_figure_window(kp_hwnd(&window_));
  }

  // Undoes SetUp's installations and clears the globals that save_to and file reads leave set,
  // before the base teardown frees the figure.
  void TearDown() override {
    kp_set_current_figure_window(nullptr);
    install_file_services(file_services{});
    KPDialog::setMessageBoxResponder(nullptr);
    kp_set_file_chooser(nullptr);
    file_dialog_record = OPENFILENAME{};
    save_format_code = 0;
    reopen_flag = 0;
    ToolTest::TearDown();
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Binary mode, so CRLF line ends reach the test exactly as they were written.
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // Saves the current figure to p as a document save does.
  int save_to(const std::string& p, int kind = SAVE_DOCUMENT) {
    // Fills what a file dialog would: an empty dialog record, the full path and the bare file
    // name, each cut to its buffer's size by snprintf, then saves with no window.
    file_dialog_record = OPENFILENAME{};
    std::snprintf(file_path_buffer, sizeof file_path_buffer, "%s", p.c_str());
    std::snprintf(file_title_buffer, sizeof file_title_buffer, "%s", path_file_name(p.c_str()));
    return save_document_file(nullptr, kind, nullptr);
  }

  // A small figure: three visible points, a segment and a circle.
  void build_small_figure() {
    // Kept in a_, b_ and c_ so a test can reach the three points after building.
    a_ = shown_point(10, 20);
    b_ = shown_point(110, 60);
    c_ = shown_point(40, 140);
    make2(&classe_segment, 0, a_, b_);
    make2(&classe_cercle, 0, a_, c_);
  }

  std::filesystem::path dir_;
  QWidget window_;
  object* a_ = nullptr;
  object* b_ = nullptr;
  object* c_ = nullptr;
};

// The free points' coordinates of the current figure, in list order.
inline std::vector<std::pair<double, double>> point_coordinates() {
  std::vector<std::pair<double, double>> out;
  // Only point-class objects with values count; valeurs[0] holds the coordinates as h and v.
  for (object* o = KPGeoDocument::currentInfo()->first; o; o = o->next)
    if (o->classe == &classe_point && o->valeurs) out.emplace_back(o->valeurs[0].h, o->valeurs[0].v);
  return out;
}
