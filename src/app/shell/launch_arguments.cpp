/*
 * Splits a launch's command line between Qt's application object and the program. The constructor
 * copies the arguments into forQt_, with two exceptions. An argument that begins with "-" but
 * names an existing file, or a "-platform" whose value names no known platform, is replaced by a
 * token: the 0x01 character followed by its index in setAside_. Everything after "--" is kept in
 * afterDashes_. Once Qt has removed its own options, afterQt maps what is left back to files and
 * unknown options. platformNames builds the platform list that the constructor needs, so it is
 * called first.
 */
#include "app/shell/launch_arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include "app/lang/mac_roman_text.h"
#include "kernel/text/kernel_strings.h"

namespace kelvo {
namespace {

// A stand-in begins with a character no one types on a command line.
constexpr QChar kStandIn = QChar(0x01);

bool is_platform_option(const QString& a) {
  return a == QLatin1String("-platform") || a == QLatin1String("--platform");
}

// A value Qt starts with: one of the platforms listed ("xcb;offscreen"
// tries each), each possibly with its options after ":".
bool names_a_platform(const QString& value, const QStringList& platforms) {
  // For "xcb:dpi=96;offscreen" the parts are "xcb:dpi=96" and "offscreen", and only the text
  // before ":" ("xcb", then "offscreen") is matched, ignoring case.
  for (const QString& one : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (platforms.contains(one.section(QLatin1Char(':'), 0, 0), Qt::CaseInsensitive)) return true;
  return false;
}

// The message of an option the program does not take ("%1": the option).
constexpr int kRowUnknownOption = 156;
constexpr char kUnknownOption[] =
    "Kelvo Nova does not take the option \"%1\" and leaves it aside. A file whose name begins with \"-\" is "
    "opened when \"--\" comes before it.";

}  // namespace

LaunchArguments::LaunchArguments(const QStringList& arguments, const QStringList& platforms) {
  // With no arguments at all, forQt_ stays empty, not even holding the program name.
  if (arguments.isEmpty()) return;
  forQt_ << arguments.first();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Nothing after "--" is examined, so "--platform" or "-x" past it are files.
    if (a == QLatin1String("--")) {
      afterDashes_ = arguments.mid(i + 1);
      break;
    }
    if (a.startsWith(QLatin1Char('-')) && QFileInfo::exists(a)) {
      // The third entry set aside gets the token 0x01 followed by "2", and afterQt parses that
      // number back.
      forQt_ << kStandIn + QString::number(setAside_.size());
      setAside_.push_back({a, false});
    } else if (is_platform_option(a) && !platforms.isEmpty() && i + 1 < arguments.size() &&
               !names_a_platform(arguments[i + 1], platforms)) {
      // The option is reported; its value stays a plain argument.
      forQt_ << kStandIn + QString::number(setAside_.size());
      // The loop does not skip i + 1, so the value is examined next as an ordinary argument.
      setAside_.push_back({a + QLatin1Char(' ') + arguments[i + 1], true});
    } else {
      forQt_ << a;
    }
  }
}

LaunchArguments::Outcome LaunchArguments::afterQt(const QStringList& left) const {
  Outcome out;
  for (const QString& a : left) {
    if (a.startsWith(kStandIn)) {
      bool ok = false;
      const qsizetype n = a.mid(1).toInt(&ok);
      // A token with bad digits or an index outside setAside_ is dropped.
      if (!ok || n < 0 || n >= static_cast<qsizetype>(setAside_.size())) continue;
      const SetAside& kept = setAside_[static_cast<size_t>(n)];
      (kept.option ? out.unknownOptions : out.files) << kept.text;
    } else if (a.startsWith(QLatin1Char('-'))) {
      out.unknownOptions << a;
    } else if (!a.isEmpty()) {
      out.files << a;
    }
  }
  // These files come after all others, whatever their position among the set-aside ones.
  for (const QString& a : afterDashes_)
    if (!a.isEmpty()) out.files << a;
  return out;
}

QStringList LaunchArguments::platformNames(const QStringList& arguments) {
  QStringList folders;
  for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
    folders << path + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& path :
       qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
    folders << path;
  // Starting at 1 skips the program, and an option given as the last argument, with no value after
  // it, is ignored.
  for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
    if (arguments[i] == QLatin1String("-platformpluginpath") || arguments[i] == QLatin1String("--platformpluginpath"))
      folders << arguments[i + 1];
  QStringList names;
  for (const QString& folder : folders) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
      if (!QLibrary::isLibrary(file.fileName())) continue;
      // Only the plugin's description is read: nothing of it runs.
      const QJsonObject data = QPluginLoader(file.absoluteFilePath()).metaData().value(QLatin1String("MetaData")).toObject();
      // "Keys" in the plugin metadata lists the platform names that plugin provides.
      for (const QJsonValue key : data.value(QLatin1String("Keys")).toArray()) names << key.toString();
    }
  }
  // The same plugin can sit in several of the folders searched.
  names.removeDuplicates();
  return names;
}

QString unknown_option_text(const QString& option) {
  // The kernel's row overrides the built-in text when present, and every "%1" gets the option.
  return lang::from_mac_roman(kernel_string_or(kRowUnknownOption, kUnknownOption)).replace(QStringLiteral("%1"), option);
}

}  // namespace kelvo
