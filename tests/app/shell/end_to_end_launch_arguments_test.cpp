// The command line: files whose names begin with "-" (named after "--",
// or existing where the program starts), Qt's own options and options the
// program does not take. The program itself is started for the options Qt
// reads first: it must never stop there, and says which options it leaves
// aside; the files named open in their windows.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/shell/figure_window.h"
#include "app/shell/launch_arguments.h"
#include "app/support/figure_test.h"
#include "kernel/files/text_family.h"
#include "kernel/model/classes.h"
#include "kernel/text/kernel_strings.h"
#include "platform/kp_qt_bridge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

class EndToEndLaunchArguments : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
  }
  void TearDown() override {
    QDir::setCurrent(previous_);
    closeAll();
    FigureTest::TearDown();
  }

  // A figure with one segment saved as `name` in the test's folder.
  void writeFigure(const QString& name) {
    KPFigureView* view = openView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(segment(view, QPoint(100, 300), QPoint(300, 300)), nullptr);
    ASSERT_TRUE(KPDocument::currentDocument()->writeToURL(dir.filePath(name)));
    closeAll();
  }

  static QStringList windowTitles() {
    QStringList titles;
    for (KPDocument* doc : KPDocument::liveDocuments())
      if (doc->figureWindow()) titles << doc->figureWindow()->windowTitle();
    return titles;
  }

  // The program itself started in the test's folder, offscreen, with a
  // home of its own, on `arguments`: its standard error read until it holds
  // `awaited` or the program ends. The program is left running.
  QByteArray runProgramUntil(QProcess* process, const QStringList& arguments, const QString& awaited) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      env.insert(QString::fromLatin1(var), dir.filePath(QStringLiteral("home")));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(dir.path());
    process->start(QStringLiteral(KELVO_PROGRAM), arguments);
    EXPECT_TRUE(process->waitForStarted());
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    while (!QString::fromLocal8Bit(err).contains(awaited) && process->state() == QProcess::Running &&
           waited.elapsed() < 300000) {
      process->waitForReadyRead(1000);
      err += process->readAllStandardError();
    }
    return err + process->readAllStandardError();
  }

  QString previous_;
};

// The arguments as the launch splits them, Qt taking none of them, then
// opened as the launch opens them.
TEST_F(EndToEndLaunchArguments, FilesNamedWithADashOpenAndOtherOptionsAreNamed) {
  for (const char* name : {"-platform", "plain.fig", "-after.fig", "--x.fig"}) writeFigure(QString::fromLatin1(name));
  const QStringList platforms = kelvo::LaunchArguments::platformNames({});
  ASSERT_TRUE(platforms.contains(QStringLiteral("offscreen"), Qt::CaseInsensitive)) << platforms.join(' ').toStdString();
  struct Case {
    bool platform_file;  // a file named "-platform" where the program starts
    QStringList arguments;  // after the program
    QStringList files;
    QStringList unknown;
  } cases[] = {
      // A file named "-platform" before another: both files.
      {true, {"-platform", "plain.fig"}, {"-platform", "plain.fig"}, {}},
      // After "--" every argument is a file, "--" itself too.
      {true, {"-z", "plain.fig", "--", "-after.fig", "--", "--x.fig"}, {"plain.fig", "-after.fig", "--", "--x.fig"}, {"-z"}},
      // A platform Qt has not: the option is named, its value is a file.
      {false, {"-platform", "plain.fig", "-after.fig"}, {"plain.fig", "-after.fig"}, {"-platform plain.fig"}},
      {false, {"--platform", "nowhere", "-y", "-"}, {"nowhere"}, {"--platform nowhere", "-y", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    if (!c.platform_file) QFile::remove(dir.filePath(QStringLiteral("-platform")));
    const kelvo::LaunchArguments launch(QStringList{QStringLiteral("kelvo")} + c.arguments, platforms);
    const kelvo::LaunchArguments::Outcome out = launch.afterQt(launch.forQt().mid(1));
    EXPECT_EQ(out.files, c.files);
    EXPECT_EQ(out.unknownOptions, c.unknown);
  }
  // A platform Qt has is Qt's: the pair goes to it whole.
  const kelvo::LaunchArguments qt({"kelvo", "-platform", "offscreen", "plain.fig"}, platforms);
  EXPECT_EQ(qt.forQt(), (QStringList{"kelvo", "-platform", "offscreen", "plain.fig"}));

  // Opened as the launch opens them: a window per file, each named by it.
  writeFigure(QStringLiteral("-platform"));
  const kelvo::LaunchArguments launch({"kelvo", "-platform", "plain.fig", "--", "-after.fig"}, platforms);
  messages().clear();
  app()->openLaunchArguments(launch.afterQt(launch.forQt().mid(1)).files);
  spin(50);
  ASSERT_FALSE(KPDocument::liveDocuments().empty());
  waitForView(KPDocument::liveDocuments().back()->figureView());
  EXPECT_EQ(windowTitles(), (QStringList{"-platform", "plain.fig", "-after.fig"}));
  EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
}

// The program started with Qt's "-platform" followed by a file: with a file
// named "-platform" where it starts, and with none. The start goes on past
// the application object, and the options it does not take are named on
// the standard error.
TEST_F(EndToEndLaunchArguments, TheProgramStartsWhateverFollowsPlatform) {
  writeFigure(QStringLiteral("plain.fig"));
  writeFigure(QStringLiteral("-platform"));
  struct Case {
    bool platform_file;
    QStringList arguments;
    QStringList named;
  } cases[] = {
      {true, {"-platform", "plain.fig", "-z"}, {"-z"}},
      {false, {"-platform", "plain.fig", "-z"}, {"-platform plain.fig", "-z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    if (!c.platform_file) ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("-platform"))));
    QProcess process;
    // Waits for the line naming the last option, which comes once the
    // application object is made and the language read.
    const QByteArray err = runProgramUntil(&process, c.arguments, kelvo::unknown_option_text(c.named.last()));
    EXPECT_EQ(process.state(), QProcess::Running) << err.toStdString();
    for (const QString& option : c.named)
      EXPECT_TRUE(QString::fromLocal8Bit(err).contains(kelvo::unknown_option_text(option)))
          << option.toStdString() << "\n" << err.toStdString();
    process.kill();
    process.waitForFinished();
  }
}

// The files named on the command line are sorted by their contents as
// File > Open sorts them (one function for both): a text macro, whatever
// its name, loads its tool and opens no window; a figure opens; a file the
// program does not read (a device, which never ends, a pipe nobody writes
// to, one longer than any figure) is refused with why, and the files after
// it still open. Before, a macro named on the command line was refused as
// "not a figure", and a pipe held the program in open().
TEST_F(EndToEndLaunchArguments, FilesNamedAtLaunchAreSortedAndCheckedAsFileOpenDoes) {
  writeFigure(QStringLiteral("plain.fig"));
  char header[200] = {};
  txt_write_header(header, 1, 1);
  const std::string macro = std::string(header) +
                            "Centred, Ce\r\nMth: 0\r\nCN:2, ON:2, FN:1, PO:1\r\nCT:\r\n"
                            "point, CS 0, default settings, \r\npoint, CS 0, default settings, \r\nConst:\r\n"
                            "Mid, Mth:0, 0, CN:2, VN:1, Const: 1 2, default settings, \r\n"
                            "Cir, Mth:1, 1, CN:2, VN:2, Const: 3 1, default settings, \r\n";
  QFile file(dir.filePath(QStringLiteral("centred.mac")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(macro.data(), static_cast<qint64>(macro.size()));
  file.close();
  const QString pipe = dir.filePath(QStringLiteral("pipe.fig"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_EQ(find_class_by_name("Centred", 0), nullptr);
  messages().clear();
  app()->openLaunchArguments({QStringLiteral("centred.mac"), QStringLiteral("/dev/zero"), QStringLiteral("pipe.fig"),
                              QStringLiteral("plain.fig")});
  spin(50);
  ASSERT_FALSE(KPDocument::liveDocuments().empty());
  waitForView(KPDocument::liveDocuments().back()->figureView());
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("plain.fig")});
  EXPECT_NE(find_class_by_name("Centred", 0), nullptr) << "the macro's tool was not loaded";
  const QString not_a_file = kp_qstring(kernel_string(984));
  QStringList shown;
  for (const QString& m : messages()) shown << m.trimmed();
  EXPECT_EQ(shown.join('\n').toStdString(),
            (QStringList{QStringLiteral("The file \"/dev/zero\" could not be opened: %1.").arg(not_a_file),
                         QStringLiteral("The file \"%1\" could not be opened: %2.").arg(pipe, not_a_file)})
                .join('\n')
                .toStdString());
}

// The program itself, started on a file it does not read, names the file
// on the standard error with why, and runs on, its message box waiting for
// the user. Before, a pipe held it in open() until something wrote to it,
// /dev/zero was read until memory ran out, and a file longer than 4 GiB
// was read as what its length cut to 32 bits says.
TEST_F(EndToEndLaunchArguments, TheProgramStartedOnAFileItDoesNotReadSaysWhyAndRunsOn) {
  const QString pipe = dir.filePath(QStringLiteral("pipe.fig"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString cut = dir.filePath(QStringLiteral("cut.fig"));
  {
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Figure Kelvo Nova vers. MS-Windows (MAC 1.40)\r\n\r\n");
  }
  // Sparse: the length costs no disk.
  ASSERT_EQ(::truncate(QFile::encodeName(cut).constData(), static_cast<off_t>((uint64_t{1} << 32) + 357)), 0);
  const QString not_a_file = kp_qstring(kernel_string(984));
  const QString too_long = kp_qstring(kernel_string(985))
                               .replace(QStringLiteral("%1"), QStringLiteral("4294967653"))
                               .replace(QStringLiteral("%2"), QStringLiteral("2147483647"));
  const struct {
    QString path;
    QString reason;
  } cases[] = {{pipe, not_a_file}, {QStringLiteral("/dev/zero"), not_a_file}, {cut, too_long}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QProcess process;
    const QString expected = QStringLiteral("The file \"%1\" could not be opened: %2.").arg(c.path, c.reason);
    const QByteArray err = runProgramUntil(&process, {c.path}, expected);
    EXPECT_TRUE(QString::fromLocal8Bit(err).contains(expected)) << err.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << err.toStdString();
    process.kill();
    process.waitForFinished();
  }
}

}  // namespace
