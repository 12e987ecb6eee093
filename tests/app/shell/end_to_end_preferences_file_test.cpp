// The preferences saved to a file from the Preferences window come back
// when the user opens that file with File > Open: red lines exported, the
// colour changed, the file opened, new lines red again.
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/prefs/preferences_window.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/prefs/default_attrs.h"
#include "kernel/prefs/preferences.h"
#include "kernel/prefs/prefs_dialog.h"
#include "kernel/render/colors.h"
#include "kernel/text/kernel_strings.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"

namespace {

class PreferencesFile : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    read_preferences(&saved_, nullptr);
  }
  // Hooks are cleared before the preferences are restored, so no later test inherits this test's
  // file chooser, window observer or open-panel answer; writing saved_ back and then calling
  // init_default_attrs makes default_attrs match the restored preferences again.
  void TearDown() override {
    set_preferences_window_observer(nullptr);
    kp_set_file_chooser(nullptr);
    KPDocument::setOpenPanelResponder({});
    write_preferences(&saved_, nullptr);
    init_default_attrs(nullptr);
    FigureTest::TearDown();
  }
  // Returns null when there is no current document or it has no figure window, so clickMenuItem
  // may receive a null bar.
  static QMenuBar* bar() {
    KPDocument* doc = KPDocument::currentDocument();
    return doc && doc->figureWindow() ? doc->figureWindow()->menuBar() : nullptr;
  }
  // Read, edit and write back, then call init_default_attrs so default_attrs follows the stored
  // value at once; the test checks slot kinds[1] through default_attrs[ATTRS_LINE].
  static void setLinesColor(const char* name) {
    prefs_rec p{};
    read_preferences(&p, nullptr);
    p.kinds[1].color = color_by_name(name);
    write_preferences(&p, nullptr);
    init_default_attrs(nullptr);
  }
  // Value-initialised and filled in SetUp with the preferences found before the test, which
  // TearDown writes back.
  prefs_rec saved_{};
};

}  // namespace

TEST_F(PreferencesFile, AFileSavedFromThePreferencesWindowOpensBackWithFileOpen) {
  ASSERT_NE(openView(), nullptr);
  // Set before exporting so that the saved file must carry Red.
  setLinesColor("Red");
  const QString path = dir.filePath("mine.plist");

  // Edit > Preferences, "Save to File...", then Cancel.
  kp_set_file_chooser([path](const KPFileDialogRequest& request) {
    // Only save requests get the path; any open request is answered with nullopt, as if the
    // chooser were cancelled.
    return request.save ? std::optional<std::string>(path.toStdString()) : std::nullopt;
  });
  bool saved = false;
  // Runs once the Preferences window is shown: Save to File... writes the file through the chooser
  // above, then Cancel dismisses the window so the menu command can return; saved stays false if
  // no such button exists.
  set_preferences_window_observer([&saved](QDialog* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("Save to File...")) {
        QTest::mouseClick(b, Qt::LeftButton);
        saved = true;
      }
    }
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Cancel")) QTest::mouseClick(b, Qt::LeftButton);
  });
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Preferences"));
  spin(20);
  ASSERT_TRUE(saved);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  // On failure, the first 200 bytes of the file are printed.
  EXPECT_TRUE(written.contains("<key>Lines Color</key>")) << written.left(200).toStdString();
  EXPECT_TRUE(written.contains("<string>Red</string>"));

  // Blue replaces Red so that only opening the file can bring Red back; the next line checks the
  // change took.
  setLinesColor("Blue");
  ASSERT_EQ(default_attrs[ATTRS_LINE].settings.Color, color_by_name("Blue"));

  // Every open panel is answered with the saved file, whatever the argument.
  KPDocument::setOpenPanelResponder([path](const QString&) { return path; });
  ASSERT_TRUE(clickMenuItem(bar(), "File", "Open"));
  spin(20);
  // Any message raised while opening fails the test and is printed.
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_EQ(KPDocument::liveDocuments().size(), 1u) << "preferences are not a document";
  EXPECT_EQ(default_attrs[ATTRS_LINE].settings.Color, color_by_name("Red"));
  // The stored preferences are checked as well as default_attrs, so the file must have been both
  // applied and kept.
  prefs_rec now{};
  read_preferences(&now, nullptr);
  EXPECT_EQ(now.kinds[1].color, color_by_name("Red"));
}

// A name typed without an extension in the save dialog of Save to File...
// gets the extension of the one kind it writes: the file is a ".plist".
TEST_F(PreferencesFile, ABareNameIsSavedAsAPropertyList) {
  ASSERT_NE(openView(), nullptr);
  const QString bare = dir.filePath("mine");
  kp_set_file_chooser([bare](const KPFileDialogRequest& request) {
    return request.save ? std::optional<std::string>(bare.toStdString()) : std::nullopt;
  });
  set_preferences_window_observer([](QDialog* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Save to File...")) QTest::mouseClick(b, Qt::LeftButton);
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Cancel")) QTest::mouseClick(b, Qt::LeftButton);
  });
  ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Preferences"));
  spin(20);
  // The bare name must not exist; only the name with ".plist" appended may.
  EXPECT_FALSE(QFile::exists(bare)) << "written without its extension";
  QFile file(bare + ".plist");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("<key>Lines Color</key>"));
}

// Save to File... onto a file that cannot be written says so, naming the
// file and why: a folder that is not there, a device that takes no bytes.
TEST_F(PreferencesFile, AFileThatCannotBeWrittenIsReportedByItsNameAndWhy) {
  ASSERT_NE(openView(), nullptr);
  const QString full = dir.filePath("full.plist");
  // Writes to /dev/full fail for lack of space, so the link gives a path that opens but cannot
  // take the bytes.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
  struct Case {
    QString path;
    // The kernel_string number of the reason text expected for this case.
    int why;
  } cases[] = {{dir.filePath("missing/mine.plist"), 988}, {full, 989}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const std::string chosen = c.path.toStdString();
    kp_set_file_chooser([chosen](const KPFileDialogRequest& request) {
      return request.save ? std::optional<std::string>(chosen) : std::nullopt;
    });
    set_preferences_window_observer([](QDialog* window) {
      for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Save to File...")) QTest::mouseClick(b, Qt::LeftButton);
      for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancel")) QTest::mouseClick(b, Qt::LeftButton);
    });
    // Cleared on each pass, so exactly one message must come from this case.
    messages().clear();
    ASSERT_TRUE(clickMenuItem(bar(), "Edit", "Preferences"));
    spin(20);
    ASSERT_EQ(messages().size(), 1) << messages().join('\n').toStdString();
    // For the missing folder case: template 987 with %1 as "mine.plist" and %2 as the text of
    // string 988.
    const QString expected = kp_qstring(kernel_string(987))
                                 .replace(QStringLiteral("%1"), QFileInfo(c.path).fileName())
                                 .replace(QStringLiteral("%2"), kp_qstring(kernel_string(c.why)));
    EXPECT_EQ(messages()[0].trimmed(), expected.trimmed());
    // The template must quote the file name, e.g. "\"full.plist\"".
    EXPECT_TRUE(expected.contains(QStringLiteral("\"") + QFileInfo(c.path).fileName() + QStringLiteral("\"")));
  }
  // The failed save must not have created the missing folder.
  EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}
