// Reading a language file into the row store, on top of the installed
// English the application runs with, as Edit > Language does: files of
// 1,000 to 100,000 rows. The cost per row (the "per_row" counter) stays the
// same whatever the number of rows.
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/lang/language_parser.h"
#include "app/lang/resource_string.h"

namespace {

QString write_rows(const QTemporaryDir& dir, int rows) {
  const QString path = dir.filePath(QStringLiteral("Rows.xcl"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language name=\"Rows\" code=\"en_US\">\n<strings>\n";
  for (int row = 0; row < rows; ++row)
    out += "<string ID=\"" + QByteArray::number(row) + "\">Text of row " + QByteArray::number(row) + "</string>\n";
  out += "</strings>\n</language>\n";
  f.write(out);
  return path;
}

void BM_ReadLanguageRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString path = write_rows(dir, rows);
  if (path.isEmpty()) {
    state.SkipWithError("the file cannot be written");
    return;
  }
  // The store of the language in force, put back before every reading and
  // at the end.
  const NSKelvoResourceString::Snapshot in_force = NSKelvoResourceString::snapshot();
  for (auto _ : state) {
    state.PauseTiming();
    NSKelvoResourceString::restore(in_force);
    state.ResumeTiming();
    benchmark::DoNotOptimize(NSKelvoLanguageParser::initWithFile(path, false));
  }
  NSKelvoResourceString::restore(in_force);
  state.counters["per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadLanguageRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
