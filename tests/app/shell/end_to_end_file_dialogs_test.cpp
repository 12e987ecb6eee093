// The program's file dialogs as a user meets them: File > Open lists every
// kind of file the program reads, a folder whose files block when read (the
// kernel's message log in /proc) lists without hanging, and a Save As into a
// folder that cannot be written says which file and which folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "app/document/kp_document.h"
#include "app/shell/figure_window.h"
#include "app/support/figure_test.h"
#include "kernel/text/kernel_strings.h"
#include "platform/kp_files.h"
#include "platform/kp_qt_bridge.h"

namespace {

class EndToEndFileDialogs : public FigureTest {
 protected:
  void TearDown() override {
    KPDocument::setOpenPanelResponder({});
    KPDocument::setSavePanelResponder({});
    closeAll();
    FigureTest::TearDown();
  }

  void write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  // Clicks File > `item` of the current window with the real dialog, and
  // runs `work` on the dialog once it shows; `work` closes it.
  static bool withRealDialog(const char* item, const std::function<void(QFileDialog*)>& work) {
    kp_set_file_chooser({});
    bool ran = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || ran) return;
      look.stop();
      ran = true;
      work(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    look.start();
    KPDocument* doc = KPDocument::currentDocument();
    const bool clicked = doc != nullptr && clickMenuItem(doc->figureWindow()->menuBar(), "File", item);
    look.stop();
    spin(20);
    return clicked && ran;
  }

  // Types a folder into the dialog's name field as a user does, and waits
  // until its files are listed with their kinds.
  static QFileSystemModel* typeFolder(QFileDialog* dialog, const QString& folder) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(model, nullptr);
    EXPECT_NE(name, nullptr);
    if (model == nullptr || name == nullptr) return nullptr;
    bool loaded = false;
    const QString wanted = QDir(folder).absolutePath();
    const QMetaObject::Connection c = QObject::connect(
        model, &QFileSystemModel::directoryLoaded, [&](const QString& path) { loaded = loaded || path == wanted; });
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, folder.endsWith('/') ? folder : folder + '/');
    EXPECT_TRUE(waitUntil([&] { return loaded; })) << folder.toStdString();
    QObject::disconnect(c);
    return model;
  }

  // The names the dialog's list shows in `folder`, once each has its kind.
  static QStringList listed(QFileDialog* dialog, QFileSystemModel* model, const QString& folder) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return {};
    const QModelIndex root = model->index(folder);
    QStringList names;
    waitUntil([&] {
      names.clear();
      bool typed = true;
      for (int row = 0; row < model->rowCount(root); ++row) {
        names << model->index(row, 0, root).data().toString();
        typed = typed && !model->index(row, 2, root).data().toString().isEmpty();
      }
      return typed && !names.isEmpty();
    });
    names.sort();
    return names;
  }

  static QString kindOf(QFileSystemModel* model, const QString& path) {
    return model->index(path).siblingAtColumn(2).data().toString();
  }
};

// File > Open starts on every kind of file it reads, so that a calculator
// figure, a calculator macro or a macro file shows without being typed; a
// file of another kind shows under "All files".
TEST_F(EndToEndFileDialogs, FileOpenListsEveryKindItReads) {
  ASSERT_NE(openView(), nullptr);
  for (const char* name : {"figure.fig", "session.env", "screen.8xv", "triangle.89a", "square.92a", "plus.9xa",
                           "voyage.v2a", "tool.89x", "tool.9xx", "tool.92x", "tool.v2x", "halfway.mac", "menus.men",
                           "preferences.plist", "notes.txt"})
    write(QString::fromLatin1(name), "x");
  QStringList shown, filters;
  QString first_filter;
  ASSERT_TRUE(withRealDialog("Open", [&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    first_filter = dialog->selectedNameFilter();
    QFileSystemModel* model = typeFolder(dialog, dir.path());
    if (model != nullptr) shown = listed(dialog, model, dir.path());
  }));
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_EQ(first_filter, filters.front());
  EXPECT_TRUE(first_filter.startsWith(kp_qstring(kernel_string(307)))) << first_filter.toStdString();
  EXPECT_TRUE(filters.back().endsWith(QStringLiteral("(*)"))) << filters.back().toStdString();
  QStringList expected = {"figure.fig", "session.env", "screen.8xv", "triangle.89a", "square.92a", "plus.9xa",
                          "voyage.v2a", "tool.89x", "tool.9xx", "tool.92x", "tool.v2x", "halfway.mac",
                          "menus.men", "preferences.plist"};
  expected.sort();
  EXPECT_EQ(shown.join(' ').toStdString(), expected.join(' ').toStdString());
}

// The dialogs tell the kinds of files by their names alone: the first bytes
// of a file never decide (reading them blocks for good on some files), and a
// folder of such files, /proc with the kernel's message log, lists and lets
// the program go on.
TEST_F(EndToEndFileDialogs, TheDialogsNeverReadTheFilesTheyList) {
  ASSERT_NE(openView(), nullptr);
  write(QStringLiteral("report"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n");
  write(QStringLiteral("notes"), "plain words, nothing else\n");
  QString report, notes;
  QStringList in_proc;
  ASSERT_TRUE(withRealDialog("Open", [&](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().back());  // every file
    QFileSystemModel* model = typeFolder(dialog, dir.path());
    if (model == nullptr) return;
    listed(dialog, model, dir.path());
    report = kindOf(model, dir.filePath(QStringLiteral("report")));
    notes = kindOf(model, dir.filePath(QStringLiteral("notes")));
    if (QFileInfo(QStringLiteral("/proc/kmsg")).exists()) {
      typeFolder(dialog, QStringLiteral("/proc"));
      in_proc = listed(dialog, model, QStringLiteral("/proc"));
    }
  }));
  EXPECT_FALSE(report.isEmpty());
  EXPECT_EQ(report.toStdString(), notes.toStdString()) << "the kind of a file came from its contents";
  if (QFileInfo(QStringLiteral("/proc/kmsg")).exists()) EXPECT_TRUE(in_proc.contains(QStringLiteral("kmsg")));
  // The Save As dialog is the same dialog: /proc typed there lists too.
  drawSegment(KPDocument::currentDocument()->figureView(), QPoint(100, 100), QPoint(200, 150));
  bool proc_listed = false;
  KPDocument::setSavePanelResponder({});
  ASSERT_TRUE(withRealDialog("Save As", [&](QFileDialog* dialog) {
    proc_listed = typeFolder(dialog, QStringLiteral("/proc")) != nullptr;
  }));
  EXPECT_TRUE(proc_listed);
}

// A Save As into a folder that is not there: the message names the file and
// the folder, and the window stays as it was.
TEST_F(EndToEndFileDialogs, ASaveThatCannotBeMadeNamesTheFileAndTheFolder) {
  KPFigureView* view = openView();
  ASSERT_NE(view, nullptr);
  drawSegment(view, QPoint(100, 100), QPoint(200, 150));
  KPDocument* doc = KPDocument::currentDocument();
  const QString title = doc->figureWindow()->windowTitle();
  const QString folder = dir.filePath(QStringLiteral("gone"));
  const QString path = folder + QStringLiteral("/triangle.fig");
  KPDocument::setSavePanelResponder([path](const QString&) { return path; });
  messages().clear();
  ASSERT_TRUE(clickMenuItem(doc->figureWindow()->menuBar(), "File", "Save As..."));
  spin(20);
  ASSERT_EQ(messages().size(), 1) << messages().join('\n').toStdString();
  EXPECT_TRUE(messages()[0].contains(QStringLiteral("\"triangle.fig\""))) << messages()[0].toStdString();
  EXPECT_TRUE(messages()[0].contains(QLatin1Char('"') + folder + QLatin1Char('"'))) << messages()[0].toStdString();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(doc->figureWindow()->windowTitle(), title);

  // The next Save As starts where the last file was written, not in the
  // folder that is not there, and writes its file.
  const QString written = dir.filePath(QStringLiteral("triangle.fig"));
  KPDocument::setSavePanelResponder([written](const QString&) { return written; });
  ASSERT_TRUE(clickMenuItem(doc->figureWindow()->menuBar(), "File", "Save As..."));
  spin(20);
  ASSERT_TRUE(QFile::exists(written));
  QString started_in;
  KPDocument::setSavePanelResponder([&started_in](const QString& directory) {
    started_in = directory;
    return QString();
  });
  ASSERT_TRUE(clickMenuItem(doc->figureWindow()->menuBar(), "File", "Save As..."));
  spin(20);
  EXPECT_EQ(QDir(started_in).absolutePath(), QDir(dir.path()).absolutePath());
}

}  // namespace
