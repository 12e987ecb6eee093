/*
 * Lets the user pick, add and remove language files through a modal panel and a menu of languages.
 * The panel lists the starter's available languages, one row each, with a flag image found in the
 * language folders. The manager owns the panel, creates it on first use, wires its buttons and
 * selection to its own slots, and deletes it with itself. Its slots read the panel's current row
 * as an index into availableLanguages(), which update2() rescans, so rows and list keep the same
 * order. Adding copies a user-named file into the user languages folder and refreshes the panel
 * without loading it.
 */
#include "app/lang/language_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string>

#include "app/lang/kernel_string_fill.h"
#include "app/lang/language_starter.h"
#include "app/lang/language_switcher.h"
#include "app/lang/mac_roman_text.h"
#include "app/lang/resource_folders.h"
#include "kernel/files/named_files.h"
#include "kernel/text/kernel_strings.h"
#include "platform/kp_files.h"

namespace {
// Set by each manager constructed and cleared only when that same manager is destroyed, so
// defaultManager() may return null.
NSKelvoLanguageManager* default_manager = nullptr;

// Tries each folder of language_folders() in order, and in each the name with ".png" then ".tif".
// For "English US" that is "English US.png" and then "English US.tif" before the next folder.
// Empty when none exists, leaving the row without an icon.
QString flag_image(const QString& name) {
  for (const QString& folder : kelvo::lang::language_folders())
    for (const char* ext : {".png", ".tif"}) {
      const QString path = folder + QLatin1Char('/') + name + QLatin1String(ext);
      if (QFileInfo(path).isFile()) return path;
    }
  return QString();
}
}  // namespace

NSKelvoLanguagesPanel::NSKelvoLanguagesPanel(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::ApplicationModal);
  // Column 0 holds the flag and column 1 the name; row i stands for availableLanguages()[i].
  languageList_ = new QTableWidget(0, 2, this);
  languageList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  languageList_->setSelectionMode(QAbstractItemView::SingleSelection);
  languageList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  languageList_->verticalHeader()->hide();
  languageList_->horizontalHeader()->setStretchLastSection(true);
  plusButton_ = new QPushButton(QStringLiteral("+"), this);
  minusButton_ = new QPushButton(QStringLiteral("-"), this);
  // Enabled only by tableViewSelectionDidChange, and only for a row that may be removed.
  minusButton_->setEnabled(false);
  chooseButton_ = new QPushButton(this);
  cancelButton_ = new QPushButton(this);
  auto* cancel = cancelButton_;
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(plusButton_);
  buttons->addWidget(minusButton_);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(chooseButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(languageList_);
  layout->addLayout(buttons);
  // The button and a double-click both emit the panel's selectLanguageFileInDialog signal, which
  // languagesPanel() connects to the manager.
  connect(chooseButton_, &QPushButton::clicked, this, &NSKelvoLanguagesPanel::selectLanguageFileInDialog);
  connect(languageList_, &QTableWidget::cellDoubleClicked, this, &NSKelvoLanguagesPanel::selectLanguageFileInDialog);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Filled once here; openLanguageFileDialog and the add and remove actions fill it again.
  update2();
}

void NSKelvoLanguagesPanel::update2() {
  // The panel lives across language changes: its texts are taken afresh.
  auto text = &NSKelvoLanguageSwitcherPair::stringWithPatternString;
  languageList_->setHorizontalHeaderLabels({text(QStringLiteral("[923](Flag)")), text(QStringLiteral("[924](Name)"))});
  chooseButton_->setText(text(QStringLiteral("[342](OK)")));
  cancelButton_->setText(text(QStringLiteral("[344](Cancel)")));
  // The list is rescanned before rows are built, so files added or removed on disk appear.
  NSKelvoLanguageStarter::scanResourcesForLanguageFiles();
  const QStringList& names = NSKelvoLanguageStarter::availableLanguages();
  // Shrinking the count drops surplus rows; every remaining row gets new items.
  languageList_->setRowCount(static_cast<int>(names.size()));
  for (int row = 0; row < names.size(); ++row) {
    auto* flag = new QTableWidgetItem;
    const QString image = flag_image(names[row]);
    if (!image.isEmpty()) flag->setIcon(QIcon(image));
    languageList_->setItem(row, 0, flag);
    languageList_->setItem(row, 1, new QTableWidgetItem(names[row]));
  }
}

NSKelvoLanguageManager::NSKelvoLanguageManager(QObject* parent) : QObject(parent) {
  default_manager = this;
  // The program's one file dialog, which never reads the files it lists.
  choose_language_file = [] {
    KPFileDialogRequest request;
    request.directory = QDir::homePath().toStdString();
    request.name_filters = {"*.xcl"};
    const std::optional<std::string> chosen = kp_choose_file(request);
    return chosen ? QString::fromStdString(*chosen) : QString();
  };
}

NSKelvoLanguageManager::~NSKelvoLanguageManager() {
  if (default_manager == this) default_manager = nullptr;
  // The panel is created without a parent, so only this delete frees it.
  delete panel_;
}

NSKelvoLanguageManager* NSKelvoLanguageManager::defaultManager() { return default_manager; }

bool NSKelvoLanguageManager::populateLanguagesMenu(QMenu* menu) {
  if (menu == nullptr) return false;
  bool added = false;
  // One enabled action per available language; the result is false for a null menu or an empty
  // list.
  for (const QString& name : NSKelvoLanguageStarter::availableLanguages()) {
    QAction* item = menu->addAction(name);
    item->setEnabled(true);
    // The action's text is the language name, read when it fires.
    connect(item, &QAction::triggered, this, [this, item] { languageMenuItemSelected(item); });
    added = true;
  }
  return added;
}

bool NSKelvoLanguageManager::selectLanguageFileByName(const QString& name) {
  return NSKelvoLanguageStarter::loadLanguageFile(name);
}

void NSKelvoLanguageManager::languageMenuItemSelected(QAction* item) {
  if (item != nullptr && !item->text().isNull()) selectLanguageFileByName(item->text());
}

NSKelvoLanguagesPanel* NSKelvoLanguageManager::languagesPanel() {
  if (panel_ == nullptr) {
    panel_ = new NSKelvoLanguagesPanel;
    connect(panel_, &NSKelvoLanguagesPanel::selectLanguageFileInDialog, this,
            &NSKelvoLanguageManager::selectLanguageFileInDialog);
    connect(panel_->minusButton(), &QPushButton::clicked, this, &NSKelvoLanguageManager::minusButtonAction);
    connect(panel_->plusButton(), &QPushButton::clicked, this, &NSKelvoLanguageManager::plusButtonAction);
    connect(panel_->languageList(), &QTableWidget::itemSelectionChanged, this,
            &NSKelvoLanguageManager::tableViewSelectionDidChange);
  }
  return panel_;
}

void NSKelvoLanguageManager::openLanguageFileDialog() {
  // The pointer tool is selected before the modal panel blocks the figure.
  if (select_pointer_tool) select_pointer_tool();
  NSKelvoLanguagesPanel* panel = languagesPanel();
  panel->update2();
  // The current language's row is selected before the panel is shown.
  NSKelvoLanguageStarter::setSelectTheCurrentLanguage(panel->languageList());
  panel->exec();
}

void NSKelvoLanguageManager::selectLanguageFileInDialog() {
  NSKelvoLanguagesPanel* panel = languagesPanel();
  const int row = panel->languageList()->currentRow();
  const QStringList& names = NSKelvoLanguageStarter::availableLanguages();
  // Close first: the load may ask a question of its own.
  panel->minusButton()->setEnabled(false);
  panel->done(0);
  // With no row selected currentRow() is -1, so nothing is loaded.
  if (row >= 0 && row < names.size()) selectLanguageFileByName(names[row]);
}

void NSKelvoLanguageManager::exitLanguageFileDialog() {
  NSKelvoLanguagesPanel* panel = languagesPanel();
  panel->minusButton()->setEnabled(false);
  panel->done(0);
}

void NSKelvoLanguageManager::tableViewSelectionDidChange() {
  NSKelvoLanguagesPanel* panel = languagesPanel();
  const int row = panel->languageList()->currentRow();
  const QStringList& names = NSKelvoLanguageStarter::availableLanguages();
  // Neither the language in force nor kDefaultLanguage can be removed: selecting either row leaves
  // "-" disabled.
  const bool removable = row >= 0 && row < names.size() && names[row] != NSKelvoLanguageStarter::currentLanguage() &&
                         names[row] != kelvo::lang::kDefaultLanguage;
  panel->minusButton()->setEnabled(removable);
}

void NSKelvoLanguageManager::minusButtonAction() {
  NSKelvoLanguagesPanel* panel = languagesPanel();
  const int row = panel->languageList()->currentRow();
  if (row >= 0 && row < NSKelvoLanguageStarter::availableLanguages().size())
    NSKelvoLanguageStarter::removeLanguageAtIndex(row);
  // The rescan drops the removed row; the selection is gone, though "-" keeps the state it had.
  panel->update2();
}

bool NSKelvoLanguageManager::addLanguageFile(const QString& source) {
  const QString folder = kelvo::lang::user_languages_folder();
  // The copy keeps the source's file name, so a file named like an installed language takes its
  // place.
  const QString destination = folder + QLatin1Char('/') + QFileInfo(source).fileName();
  auto& hooks = kelvo::lang::follow_up_hooks();
  // Read as every file the user names is: a device or a pipe would never
  // end or never begin.
  std::string bytes;
  const QByteArray native = QFile::encodeName(source);
  // On a failed read the refusal text is shown and nothing is written.
  const KPReadOutcome read = kp_read_named_file(native.constData(), &bytes);
  if (!read.ok()) {
    if (hooks.message_box)
      hooks.message_box(kelvo::lang::from_mac_roman(named_file_refusal_text(native.constData(), read).c_str()),
                        kelvo::lang::from_mac_roman(kernel_string(lang_row::app_title)), 2);
    return false;
  }
  QDir().mkpath(folder);
  // The language installed under that name stays until the new one is
  // written whole.
  QSaveFile copy(destination);
  // The short-circuit stops at the first failure; commit() replaces the destination only after a
  // full write, otherwise the earlier file stays.
  const bool written = copy.open(QIODevice::WriteOnly) &&
                       copy.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
                       copy.commit();
  // The message replaces "%1" with the file name and "%2" with the folder.
  if (!written) {
    if (hooks.message_box)
      hooks.message_box(kelvo::lang::from_mac_roman(cannot_create_file_text())
                            .replace(QStringLiteral("%1"), QFileInfo(source).fileName())
                            .replace(QStringLiteral("%2"), folder),
                        kelvo::lang::from_mac_roman(kernel_string(lang_row::app_title)), 2);
    return false;
  }
  // Only a panel already created is refreshed; the new language is listed but not loaded.
  if (panel_ != nullptr) panel_->update2();
  return true;
}

void NSKelvoLanguageManager::plusButtonAction() {
  const QString source = choose_language_file ? choose_language_file() : QString();
  // An empty choice, cancelled or from a missing hook, adds nothing.
  if (!source.isEmpty()) addLanguageFile(source);
}
