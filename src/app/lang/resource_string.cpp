/*
 * Keeps the process-wide string store: a vector of owned entries in first-read order, plus a hash
 * from identifier to entry for lookups. createEntryWithID is the one path that adds rows, and it
 * keeps both structures in step, while restore rebuilds the hash wholesale. The store is absent
 * until the first entry or restore, and snapshot and restore copy it out and back by value.
 */
#include "app/lang/resource_string.h"

#include <QHash>
#include <QMenu>
#include <QtDebug>

#include "app/lang/mac_roman_text.h"

namespace {
// Entries are held by unique_ptr so their addresses, kept in by_id and returned to callers,
// survive the vector growing.
std::unique_ptr<std::vector<std::unique_ptr<NSKelvoResourceString>>> entries;
// The entries by identifier: a file's rows are stored each in constant
// time, however many the file holds.
QHash<QString, NSKelvoResourceString*> by_id;
// Counts calls to createEntryWithID since the last reset, not entries: replacing a row counts too.
int create_count = 0;

// Rebuilds the hash from the vector after restore has replaced every entry.
void index_entries() {
  by_id.clear();
  if (!entries) return;
  by_id.reserve(static_cast<qsizetype>(entries->size()));
  for (const auto& e : *entries) by_id.insert(e->idString(), e.get());
}
}  // namespace

NSKelvoResourceString::NSKelvoResourceString(QString id, unsigned encoding, QString text)
    : idString_(std::move(id)), encoding_(encoding), nsString_(std::move(text)) {}

void NSKelvoResourceString::setString(const QString& text, unsigned encoding) {
  nsString_ = text;
  encoding_ = encoding;
}

// Converts with to_mac_roman whatever value encoding_ holds.
QByteArray NSKelvoResourceString::cStringWithEncoding() const { return kelvo::lang::to_mac_roman(nsString_); }

void NSKelvoResourceString::resetCounter() { create_count = 0; }
int NSKelvoResourceString::counter() { return create_count; }

const std::vector<std::unique_ptr<NSKelvoResourceString>>* NSKelvoResourceString::stringsArray() {
  return entries.get();
}

long NSKelvoResourceString::numEntries() { return entries ? static_cast<long>(entries->size()) : 0; }

// Unlike freeStrings, this leaves an empty store, so stringsArray stays non-null and the counter
// keeps its value.
void NSKelvoResourceString::clearArray() {
  if (entries) entries->clear();
  by_id.clear();
}

void NSKelvoResourceString::freeStrings() {
  entries.reset();
  by_id.clear();
  create_count = 0;
}

NSKelvoResourceString::Snapshot NSKelvoResourceString::snapshot() {
  Snapshot kept;
  kept.counter = create_count;
  kept.stored = entries != nullptr;
  if (entries)
    for (const auto& e : *entries) kept.entries.push_back(*e);
  return kept;
}

void NSKelvoResourceString::restore(Snapshot kept) {
  create_count = kept.counter;
  // A snapshot taken before any entry existed puts the store back to absent, not merely empty.
  if (!kept.stored) {
    entries.reset();
    by_id.clear();
    return;
  }
  if (!entries) entries = std::make_unique<std::vector<std::unique_ptr<NSKelvoResourceString>>>();
  entries->clear();
  for (NSKelvoResourceString& e : kept.entries) entries->push_back(std::make_unique<NSKelvoResourceString>(std::move(e)));
  index_entries();
}

NSKelvoResourceString* NSKelvoResourceString::resourceStringByID(const QString& id) {
  if (!entries) return nullptr;
  return by_id.value(id, nullptr);
}

NSKelvoResourceString* NSKelvoResourceString::resourceStringAtIndex(unsigned index) {
  if (!entries || index >= entries->size()) return nullptr;
  return (*entries)[index].get();
}

QString NSKelvoResourceString::nsStringByID(const QString& id) {
  // Only the text lookups trim: resourceStringByID and appendMenuWithStringByID use the ID as
  // given, so " ok" finds "ok" only here.
  const NSKelvoResourceString* e = resourceStringByID(id.trimmed());
  return e != nullptr ? e->nsString_ : QString();
}

QByteArray NSKelvoResourceString::cStringByID(const QString& id) {
  const NSKelvoResourceString* e = resourceStringByID(id.trimmed());
  return e != nullptr ? e->nsString_.toUtf8() : QByteArray();
}

QString NSKelvoResourceString::nsStringAtIndex(unsigned index) {
  const NSKelvoResourceString* e = resourceStringAtIndex(index);
  return e != nullptr ? e->nsString_ : QString();
}

QByteArray NSKelvoResourceString::cStringAtIndex(unsigned index) {
  const NSKelvoResourceString* e = resourceStringAtIndex(index);
  return e != nullptr ? e->nsString_.toUtf8() : QByteArray();
}

NSKelvoResourceString* NSKelvoResourceString::createEntryWithID(const QString& id, unsigned encoding,
                                                                const QString* text) {
  if (!entries) entries = std::make_unique<std::vector<std::unique_ptr<NSKelvoResourceString>>>();
  // Counted before any check, so a call with a null identifier counts too.
  ++create_count;
  const QString stored = text == nullptr ? QStringLiteral("### null string ###") : *text;
  // An existing identifier keeps its place and only its text and encoding change, so reading a
  // file twice does not grow the store.
  if (NSKelvoResourceString* existing = resourceStringByID(id); existing != nullptr && !id.isNull()) {
    existing->setString(stored, encoding);
    return existing;
  }
  // A null identifier, as for a `string` read before any ID, stores nothing.
  if (id.isNull()) {
    qDebug("New resource is nil....");
    return nullptr;
  }
  entries->push_back(std::make_unique<NSKelvoResourceString>(id, encoding, stored));
  by_id.insert(id, entries->back().get());
  return entries->back().get();
}

QAction* NSKelvoResourceString::appendMenuWithStringByID(QMenu* menu, const QString& id) {
  if (menu == nullptr) return nullptr;
  const NSKelvoResourceString* e = resourceStringByID(id);
  if (e == nullptr) return nullptr;
  // A text of exactly "-" gives a separator instead of an item.
  if (e->nsString_ == QLatin1String("-")) return menu->addSeparator();
  QAction* item = menu->addAction(e->nsString_);
  item->setEnabled(true);
  return item;
}
