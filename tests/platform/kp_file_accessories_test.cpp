// The accessories of the file panels: the kinds' pop-ups restrict the panel,
// the save options reach the kernel's procedure as the user works them, and
// only an accepted name is confirmed.
#include "platform/kp_file_accessories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "kernel/files/file_dialogs.h"
#include "kernel/files/object_writer.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"

namespace {

// One record per call that reaches the save options procedure, holding its four arguments as they
// were passed.
struct Seen {
  HWND dialog;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// A function-local static log, so that recording_procedure, a plain function pointer with no
// context, can append to it. It is shared by every test, cleared in SetUp and again inside tests.
std::vector<Seen>& seen() {
  static std::vector<Seen> log;
  return log;
}

// Logs the call before forwarding it, so a call is recorded whatever save_options_dlg_proc does;
// the procedure's result is passed back unchanged.
LRESULT recording_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  seen().push_back({dialog, message, wparam, lparam});
  return save_options_dlg_proc(dialog, message, wparam, lparam);
}

// Counts the entries with the given message since the log was last cleared.
int count(UINT message) {
  int n = 0;
  for (const Seen& s : seen()) n += s.message == message;
  return n;
}

// Returns the first child of type T, in findChildren order, for which kp_item_id reports `id`. It
// returns nullptr when none matches, so callers assert before using the result.
template <class T>
T* item(QWidget* view, int id) {
  for (T* child : view->findChildren<T*>()) {
    int found = 0;
    if (kp_item_id(child, &found) && found == id) return child;
  }
  return nullptr;
}

class Accessories : public ::testing::Test {
 protected:
  void SetUp() override { seen().clear(); }
  // The boxes clicked change the save options of the session.
  void TearDown() override { rich_text_mode = rich_text_found_; }
  // Initialised when the fixture is constructed, before SetUp and the test body run, so TearDown
  // puts back the value from before the test.
  const uint8_t rich_text_found_ = rich_text_mode;
  NSAccessorySaveOptions* addSave(KPFilePanel* panel) {
    // The patterns and extensions are in matching order: index 1 of the kinds' pop-up is "*.env",
    // which allows "env".
    return add_save_accessory(panel, {"*.fig", "*.env"}, {"fig", "env"}, &recording_procedure);
  }
};

TEST_F(Accessories, TheKindPopUpRestrictsTheSavePanelOnceTouched) {
  KPFilePanel panel;
  NSAccessorySaveOptions* accessory = addSave(&panel);
  EXPECT_EQ(panel.accessoryView(), accessory);
  EXPECT_EQ(save_accessory(), accessory);
  // Adding the accessory sends message 272 to the procedure exactly once.
  EXPECT_EQ(count(272), 1);
  EXPECT_EQ(panel.allowedFileTypes(), (std::vector<std::string>{"fig", "env"}));
  EXPECT_EQ(panel.nameFilter(), QStringLiteral("*.fig *.env"));
  // setCurrentIndex alone emits no activated signal, and the restriction follows activated. The
  // signal is therefore emitted by hand, as a user's choice would emit it.
  accessory->typePopUp()->setCurrentIndex(1);
  emit accessory->typePopUp()->activated(1);
  EXPECT_EQ(panel.allowedFileTypes(), std::vector<std::string>{"env"});
  // The older-format box shows the format the procedure set.
  EXPECT_FALSE(item<QCheckBox>(accessory, kOptOlderFormat)->isChecked());
}

TEST_F(Accessories, PasswordBoxAndFieldWorkThroughTheProcedure) {
  KPFilePanel panel;
  NSAccessorySaveOptions* first = addSave(&panel);
  KPFilePanel later_panel;
  // A second accessory on another panel. The notes sent by the first accessory's field are
  // expected to carry this one's handle.
  NSAccessorySaveOptions* newest = addSave(&later_panel);
  auto* box = item<QCheckBox>(first, kOptProtect);
  auto* field = item<QLineEdit>(first, kOptPassword);
  ASSERT_TRUE(box && field);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  // Both controls are enabled here, so the key events and clicks reach them whatever state the
  // procedure left them in.
  box->setEnabled(true);
  field->setEnabled(true);
  for (const char c : {'a', 'b', 'c'}) {
    // Qt::Key_A plus the letter's offset gives Key_A, Key_B and Key_C, and the event text makes
    // the field append that letter.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    QCoreApplication::sendEvent(field, &key);
  }
  // One 78 for each change, addressed to the newest accessory.
  int notes = 0;
  for (const Seen& s : seen())
    if (s.message == 78) {
      ++notes;
      EXPECT_EQ(s.dialog, kp_hwnd(newest));
      EXPECT_EQ(s.wparam, static_cast<WPARAM>(kOptPassword));
    }
  EXPECT_EQ(notes, 3);
  // setChecked turns the box on without a click, so the click that follows turns it off. Turning
  // it off disables the field but keeps its text.
  box->setChecked(true);
  box->click();  // off
  EXPECT_FALSE(field->isEnabled());
  EXPECT_EQ(field->text(), QStringLiteral("abc"));
  box->click();  // on again
  EXPECT_TRUE(field->isEnabled());
  // The two flag boxes report 78, the others 273.
  seen().clear();
  item<QCheckBox>(first, kOptAnimate)->setEnabled(true);
  item<QCheckBox>(first, kOptAnimate)->click();
  item<QCheckBox>(first, kOptPcCompatible)->click();
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].message, 78u);
  EXPECT_EQ(seen()[1].message, 273u);
}

TEST_F(Accessories, OnlyAnAcceptedNameIsConfirmed) {
  KPFilePanel panel;
  addSave(&panel);
  KPFileDialogRequest request;
  request.save = true;
  request.panel = &panel;
  // A chooser that returns no path makes kp_choose_file report none.
  const KPFileChooser cancel = [](const KPFileDialogRequest&) -> std::optional<std::string> { return std::nullopt; };
  kp_set_file_chooser(cancel);
  seen().clear();
  EXPECT_FALSE(kp_choose_file(request));
  // No 78 is sent when no name comes back.
  EXPECT_EQ(count(78), 0);
  kp_set_file_chooser([](const KPFileDialogRequest&) -> std::optional<std::string> { return "/tmp/x.fig"; });
  EXPECT_EQ(kp_choose_file(request), std::optional<std::string>("/tmp/x.fig"));
  // The chooser is reset so that later tests do not reach this lambda.
  kp_set_file_chooser({});
  ASSERT_EQ(count(78), 1);
  // The confirmation carries zero in both wparam and lparam.
  EXPECT_EQ(seen().back().wparam, 0u);
  EXPECT_EQ(seen().back().lparam, 0);
}

TEST_F(Accessories, OpenPopUpSetsTheFilterIndex) {
  OPENFILENAME record{};
  // The index is preset to 7 to show that add_open_accessory overwrites it with the one-based
  // index of the first kind.
  record.nFilterIndex = 7;
  KPFilePanel panel;
  NSAccessoryOpenSaveFilter* accessory =
      add_open_accessory(&panel, &record, {"Menus", "Macros", "Lists"}, {"men", "mac", "plist"});
  ASSERT_NE(accessory, nullptr);
  EXPECT_EQ(record.nFilterIndex, 1u);
  EXPECT_EQ(panel.allowedFileTypes(), std::vector<std::string>{"men"});
  // Entry 2 is the third kind, so nFilterIndex becomes 3 and only "plist" is allowed.
  emit accessory->popUp()->activated(2);
  EXPECT_EQ(record.nFilterIndex, 3u);
  EXPECT_EQ(panel.allowedFileTypes(), std::vector<std::string>{"plist"});
}

TEST_F(Accessories, KernelDialogsWithSeveralKindsCarryThePopUp) {
  // Description and pattern pairs, each part NUL-ended; the literal's own final NUL ends the list.
  static const char filter[] = "Menus\0*.men\0Macros\0*.mac\0Lists\0*.plist\0";
  char file[256] = {};
  OPENFILENAME record{};
  record.lpstrFilter = filter;
  record.lpstrFile = file;
  record.nMaxFile = sizeof file;
  std::vector<std::string> allowed;
  kp_set_file_chooser([&](const KPFileDialogRequest& request) -> std::optional<std::string> {
    // Without a panel no path is returned, so GetOpenFileName fails and the EXPECT_TRUE below
    // reports it.
    if (!request.panel) return std::nullopt;
    // Captured before the pop-up changes, so it shows what the panel started with.
    allowed = request.panel->allowedFileTypes();
    auto* popup = request.panel->accessoryView()->findChild<QComboBox*>();
    emit popup->activated(2);
    return "/tmp/list.plist";
  });
  EXPECT_TRUE(GetOpenFileName(&record));
  kp_set_file_chooser({});
  EXPECT_EQ(allowed, std::vector<std::string>{"men"});
  // The record's index follows the pop-up's choice: entry 2 gives 3.
  EXPECT_EQ(record.nFilterIndex, 3u);
}

}  // namespace
