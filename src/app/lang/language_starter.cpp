/*
 * Finds language files in the language folders, loads one by name through NSKelvoLanguageParser
 * and announces the outcome with the NSKelvoLanguageCenter signals. All state lives in file-scope
 * variables. They hold the current language with a fingerprint of its file and its parser, and the
 * same three for the language before the last load. A snapshot of the string store is also kept,
 * so the application can put the old language back after refusing a new one. initLanguageStarter
 * wires the delegate, scans the folders and loads the first language, and release tears everything
 * down so that it can run again.
 */
#include "app/lang/language_starter.h"

#include <QAbstractItemView>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <string>
#include <utility>

#include "app/lang/language_parser.h"
#include "app/lang/resource_folders.h"
#include "app/lang/resource_string.h"
#include "platform/kp_files.h"

namespace {
QString current_language;
// What the file of the current language held when it was read: choosing
// that language again reads it again only when it changed since.
QByteArray current_contents;
// Language names found by the last scan: paths relative to their folder, without ".xcl".
QStringList available;
// Parser of the language in force; currentLanguageCode reads the code from it.
std::unique_ptr<NSKelvoLanguageParser> last_parser;
// The language in force before the last load, kept until the application
// accepts or refuses the new one.
QString previous_language;
QByteArray previous_contents;
std::unique_ptr<NSKelvoLanguageParser> previous_parser;
// The texts in force before the last load began: the reading writes over
// them row by row.
NSKelvoResourceString::Snapshot previous_strings;
NSKelvoLanguageStarter* the_starter = nullptr;
// Set by the first initLanguageStarter call even when that call fails; only release clears it.
bool starter_made = false;

// A language name never leaves the languages folders.
bool is_safe_name(const QString& name) {
  // Rejects empty and absolute names and any name with a ".." segment: "a/../b" is refused, while
  // "a..b" is accepted.
  if (name.isEmpty() || QDir::isAbsolutePath(name)) return false;
  for (const QString& part : name.split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return false;
  return true;
}

// The fingerprint of a file is its path, a NUL and the SHA-256 of its bytes, so the same bytes at
// another path count as a different file; it is empty when the file cannot be read.
QByteArray contents_of(const QString& path) {
  std::string bytes;
  if (!kp_read_named_file(QFile::encodeName(path).constData(), &bytes).ok()) return QByteArray();
  return path.toUtf8() + '\0' +
         QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256);
}

QString find_language_file(const QString& name, const QStringList& folders) {
  if (!is_safe_name(name)) return QString();
  // Folders are tried in the order given, and the first regular file named "<name>.xcl" wins.
  for (const QString& folder : folders) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".xcl");
    if (QFileInfo(path).isFile()) return path;
  }
  return QString();
}
}  // namespace

NSKelvoLanguageCenter* NSKelvoLanguageCenter::defaultCenter() {
  static NSKelvoLanguageCenter center;
  return &center;
}

NSKelvoLanguageStarter::~NSKelvoLanguageStarter() {
  for (auto& c : connections_) QObject::disconnect(c);
  current_language = QString();
  current_contents = QByteArray();
  last_parser.reset();
  previous_language = QString();
  previous_contents = QByteArray();
  previous_parser.reset();
  previous_strings = {};
  available.clear();
}

QString NSKelvoLanguageStarter::getCurrentLanguage() { return current_language; }
QString NSKelvoLanguageStarter::currentLanguageCode() { return last_parser ? last_parser->languageCode() : QString(); }
const QStringList& NSKelvoLanguageStarter::availableLanguages() { return available; }
NSKelvoLanguageStarter* NSKelvoLanguageStarter::sharedStarter() { return the_starter; }

NSKelvoLanguageStarter* NSKelvoLanguageStarter::initLanguageStarter(NSKelvoLanguageDelegate* delegate,
                                                                    const QString& name) {
  // Later calls return null before doing anything, even after a failed first call, until release.
  if (starter_made) return nullptr;
  starter_made = true;
  auto* starter = new NSKelvoLanguageStarter;
  if (!starter->initWithLanguage(name, delegate)) {
    delete starter;
    return nullptr;
  }
  the_starter = starter;
  return starter;
}

bool NSKelvoLanguageStarter::initWithLanguage(const QString& name, NSKelvoLanguageDelegate* delegate) {
  current_language = QString();
  NSKelvoLanguageCenter* center = NSKelvoLanguageCenter::defaultCenter();
  if (delegate != nullptr) {
    // Direct connections run the delegate inside the emit, so each notification has been handled
    // when the emit returns; the destructor undoes the kept connections.
    connections_.push_back(QObject::connect(center, &NSKelvoLanguageCenter::languageInited, center,
                                            [delegate] { delegate->languageInited(); }, Qt::DirectConnection));
    connections_.push_back(QObject::connect(center, &NSKelvoLanguageCenter::languageLoaded, center,
                                            [delegate] { delegate->languageLoaded(); }, Qt::DirectConnection));
    connections_.push_back(QObject::connect(center, &NSKelvoLanguageCenter::languageError, center,
                                            [delegate] { delegate->languageError(); }, Qt::DirectConnection));
  }
  // Finding no language file at all is an error raised before any loading, and languageInited is
  // then not sent.
  if (!scanResourcesForLanguageFiles()) {
    emit center->languageError();
    return false;
  }
  emit center->languageInited();
  return loadLanguageFile(name);
}

bool NSKelvoLanguageStarter::scanResourcesForLanguageFiles() {
  available.clear();
  for (const QString& folder : kelvo::lang::language_folders()) {
    const QDir root(folder);
    QStringList found;
    // Subfolders are searched too and a name keeps its subfolder, so "Extra/German.xcl" is listed
    // as "Extra/German".
    QDirIterator it(folder, {QStringLiteral("*.xcl")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString rel = root.relativeFilePath(it.next());
      // Drops the four characters of ".xcl".
      found << rel.left(rel.size() - 4);
    }
    // Names are sorted per folder and appended folder by folder; a name already found in an
    // earlier folder is not listed again.
    found.sort();
    for (const QString& name : found)
      if (!available.contains(name)) available << name;
  }
  return !available.isEmpty();
}

QString NSKelvoLanguageStarter::languageFilePath(const QString& name) {
  const QStringList folders = kelvo::lang::language_folders();
  QString path = find_language_file(name, folders);
  // An unknown or rejected name falls back to kDefaultLanguage; the path is empty only when that
  // file is missing too.
  if (path.isEmpty()) path = find_language_file(kelvo::lang::kDefaultLanguage, folders);
  return path;
}

QString NSKelvoLanguageStarter::installedLanguageFilePath(const QString& name) {
  const QString installed = kelvo::lang::installed_languages_folder();
  // With no installed folder there is no path, so the load reports an error.
  return installed.isEmpty() ? QString() : find_language_file(name, {installed});
}

bool NSKelvoLanguageStarter::loadLanguageFile(const QString& name) { return loadLanguageFileAt(name, languageFilePath(name)); }

bool NSKelvoLanguageStarter::loadInstalledLanguageFile(const QString& name) {
  return loadLanguageFileAt(name, installedLanguageFilePath(name));
}

bool NSKelvoLanguageStarter::loadLanguageFileAt(const QString& name, const QString& path) {
  const QByteArray contents = contents_of(path);
  // For the same language with the same path and bytes, nothing is read and no signal is sent; a
  // null current language, as after start-up or release, always loads.
  if (!current_language.isNull() && name == current_language && contents == current_contents) return true;
  // The outgoing language is kept before any other step, so even a load that fails for a missing
  // file can be undone with restorePreviousLanguage.
  previous_language = current_language;
  previous_contents = std::exchange(current_contents, contents);
  previous_parser = std::move(last_parser);
  current_language = name;
  NSKelvoLanguageCenter* center = NSKelvoLanguageCenter::defaultCenter();
  if (path.isEmpty()) {
    emit center->languageError();
    return false;
  }
  // The store is saved before the parser writes over it row by row, and the counter restarts so
  // that afterwards it counts this file's rows alone.
  previous_strings = NSKelvoResourceString::snapshot();
  NSKelvoResourceString::resetCounter();
  // A row too long stops this reading without making the parser null, so it shows up only through
  // NSKelvoLanguageParser::overlongRow, not as languageError.
  last_parser = NSKelvoLanguageParser::initWithFile(path, false);
  if (!last_parser) {
    emit center->languageError();
    return false;
  }
  emit center->languageLoaded();
  return true;
}

void NSKelvoLanguageStarter::restorePreviousLanguage() {
  current_language = previous_language;
  current_contents = previous_contents;
  // Undoes only the bookkeeping of the last load; restorePreviousStrings puts the string store
  // back separately.
  last_parser = std::move(previous_parser);
}

void NSKelvoLanguageStarter::restorePreviousStrings() {
  // The exchange empties the kept snapshot, so its copies are not held after the restore.
  NSKelvoResourceString::restore(std::exchange(previous_strings, {}));
}

bool NSKelvoLanguageStarter::removeLanguageAtIndex(int index) {
  if (index < 0 || index >= available.size()) return false;
  const QString name = available.at(index);
  // The language in force cannot be removed.
  if (name == current_language || !is_safe_name(name)) return false;
  // Installed languages are read-only: only the user's own can go.
  const QString base = kelvo::lang::user_languages_folder() + QLatin1Char('/') + name;
  // Only a file in the user's folder is removed; a name found only in an installed folder fails
  // here.
  if (!QFileInfo(base + QStringLiteral(".xcl")).isFile()) return false;
  const bool removed = QFile::remove(base + QStringLiteral(".xcl"));
  // Companion images go with the file, and whether they were removed is not checked.
  QFile::remove(base + QStringLiteral(".tif"));
  QFile::remove(base + QStringLiteral(".png"));
  // The list shrinks only when the language file itself was removed.
  if (removed) available.removeAt(index);
  return removed;
}

void NSKelvoLanguageStarter::setSelectTheCurrentLanguage(QAbstractItemView* table) {
  if (table == nullptr || table->model() == nullptr) return;
  // The table's rows are taken to follow the order of availableLanguages.
  const int row = available.indexOf(current_language);
  if (row < 0 || row >= table->model()->rowCount()) return;
  table->selectionModel()->select(table->model()->index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void NSKelvoLanguageStarter::release() {
  // Deleting runs the destructor, which disconnects the delegate; the globals are also cleared
  // here so the state matches start-up even when no starter exists.
  delete the_starter;
  the_starter = nullptr;
  starter_made = false;
  current_language = QString();
  current_contents = QByteArray();
  last_parser.reset();
  previous_language = QString();
  previous_contents = QByteArray();
  previous_parser.reset();
  previous_strings = {};
  available.clear();
}
