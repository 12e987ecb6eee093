// Entry point of the benchmarks of the figure window: the application is
// started as at launch (offscreen, on a screen large enough for a window of
// 1,600 x 1,000 pixels of figure), with the installed languages and a
// languages folder of its own for the user's.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/document/kp_document.h"
#include "app/lang/kernel_string_fill.h"
#include "app/lang/resource_folders.h"
#include "app/shell/application.h"

namespace {

QtMessageHandler g_messages = nullptr;

// The offscreen platform says, on every window, what it cannot do.
void quiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (g_messages) g_messages(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  g_messages = qInstallMessageHandler(quiet);
  QTemporaryDir folder;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString screens = folder.filePath(QStringLiteral("screens.json"));
    QFile config(screens);
    if (config.open(QIODevice::WriteOnly))
      config.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2560, "height": 1600,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toUtf8());
  }
  QApplication app(argc, argv);
  kelvo::lang::set_language_folders_for_testing(QStringLiteral(KELVO_SOURCE_RESOURCES "/languages"),
                                                folder.filePath(QStringLiteral("user")));
  // No language is asked for: the installed English.
  kelvo::lang::follow_up_hooks().read_language_preference = [] { return QString(); };
  DUVirIdazididovi kelvo;
  if (!kelvo.init()) return 1;
  KPDocument::installKernelHooks();
  kelvo.applicationWillFinishLaunching();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (KPDocument* doc : std::vector<KPDocument*>(KPDocument::liveDocuments())) doc->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
