/*
 * Drives the figure description list: a Qt table model that asks the kernel for the figure's
 * described objects, a table view that turns clicks, keys and a pop-up menu into reloads, and a
 * dock that holds both. Each refresh resets the model, replacing the object list and emptying the
 * per-row text cache, which lineAt fills only when a cell is first asked for. The selected line
 * lives in the table view; refresh reads it to pick the selected object, whose parents are then
 * painted red and which, when reselect is asked, is selected in the figure. Free helpers turn the
 * kernel's texts into display text, local decimals and clipboard RTF.
 */
#include "app/panels/figure_description_drawer.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/kernel_iface/kp_geo_document.h"
#include "app/lang/language_starter.h"
#include "app/lang/language_switcher.h"
#include "app/view/kp_figure_view.h"
#include "kernel/files/text_convert.h"
#include "kernel/model/figure.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/tools/drag_state.h"
#include "kernel/tools/selection.h"
#include "platform/mac_roman_qt.h"
#include "kernel/tools/tool_state.h"
#include "platform/kp_qt_bridge.h"

namespace {

// The language is read on every call, so a language change shows at the next repaint even though
// the cached lines are not rebuilt.
std::string with_local_decimals(std::string text) {
  return description_local_decimals(std::move(text), NSKelvoLanguageStarter::currentLanguage());
}

// Falls back to the given Latin-1 text when the kernel has no string, or an empty one, for that
// row.
QString language_text(int row, const char* fallback) {
  const char* text = kernel_string(row);
  return text && *text ? kp_qstring(text) : QString::fromLatin1(fallback);
}

// The word holds red, green and blue in its three low bytes; the top byte is ignored, so
// 0x00FF8000 gives (255, 128, 0).
QColor kernel_color(uint32_t word) { return QColor((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF); }

}  // namespace

std::string description_local_decimals(std::string text, const QString& language) {
  // Any language name other than exactly "English US" converts, working in place in the string's
  // own buffer; empty text is returned untouched.
  if (language != QLatin1String("English US") && !text.empty()) text_c_to_decimal(text.data());
  return text;
}

// Bytes are gathered in run and converted as a block by unit_text_to_qstring before each
// superscript and at the end; "m\2" gives "m" converted, then U+00B2.
QString description_display_text(const std::string& bytes) {
  QString out;
  std::string run;
  // The objects' texts write units as the kernel does: raised 2 and 3 and
  // the degree ring stand for the unit signs.
  auto flush = [&] {
    if (!run.empty()) out += unit_text_to_qstring(run);
    run.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The bounds test leaves a trailing backslash, or one followed by any other byte, as an
    // ordinary byte of the run.
    if (c == '\\' && i + 1 < bytes.size() && (bytes[i + 1] == '2' || bytes[i + 1] == '3')) {
      flush();
      out += QChar(bytes[i + 1] == '2' ? 0x00B2 : 0x00B3);
      ++i;
    } else {
      run += static_cast<char>(c);
    }
  }
  flush();
  return out;
}

QString description_read_text(const std::string& utf8) {
  // The text is already UTF-8, so only the two-character codes need replacing; each "\2" and "\3"
  // anywhere becomes its superscript.
  QString out = QString::fromStdString(utf8);
  out.replace(QLatin1String("\\2"), QString(QChar(0x00B2)));
  out.replace(QLatin1String("\\3"), QString(QChar(0x00B3)));
  return out;
}

QByteArray description_rtf(const QString& text) {
  QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0 ";
  // Carriage returns are dropped, so CRLF yields a single paragraph; other control bytes below 32
  // besides tab and line feed are dropped too.
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == '\r') continue;
    if (u == '\n') {
      rtf += "\\par\n";
    } else if (u == '\t') {
      rtf += "\\tab ";
    } else if (u == '\\' || u == '{' || u == '}') {
      rtf += '\\';
      rtf += static_cast<char>(u);
    } else if (u >= 32 && u < 128) {
      rtf += static_cast<char>(u);
    } else if (u >= 32) {
      rtf += "\\u" + QByteArray::number(static_cast<int16_t>(u)) + "?";
    }
  }
  rtf += "}";
  return rtf;
}

// ---------------------------------------------------------------- data source

NSFigureDescDataSource::NSFigureDescDataSource(QObject* parent) : QAbstractTableModel(parent) {
  // The headers are the language's.
  for (auto signal : {&NSKelvoLanguageCenter::textsFilled, &NSKelvoLanguageCenter::languageLoaded})
    connect(NSKelvoLanguageCenter::defaultCenter(), signal, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); });
}

void NSFigureDescDataSource::setTableView(NSFigureTableView* table) {
  // The description state carries the table as its window, beside the view pointer kept here.
  tableView_ = table;
  state_.window = table;
}

kelvo_win_info* NSFigureDescDataSource::figure() const { return figureView_ ? figureView_->info() : nullptr; }

void NSFigureDescDataSource::InitialiseData(QDockWidget* drawer) {
  theDrawer_ = drawer;
  // Flips rather than sets, in step with toggle's flip of the dock's visibility; closing does not
  // refresh, but rowCount then reports no rows.
  hidden_ = !hidden_;
  if (!hidden_) refresh(false);
}

void NSFigureDescDataSource::closeDrawer() {
  // Forces the hidden state after the dock's close button so rows_ is emptied and the next toggle
  // opens and reloads.
  hidden_ = true;
  if (theDrawer_) theDrawer_->hide();
  refresh(false);
}

int NSFigureDescDataSource::lineOfObject(const object* obj) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == obj) return static_cast<int>(i) + 1;
  return 0;
}

void NSFigureDescDataSource::refresh(bool reselect) {
  if (titleText_) titleText_->setText(language_text(528, "Figure description"));
  // The reset brackets the change of rows_ and lines_ so attached views drop every index they
  // hold.
  beginResetModel();
  rows_.clear();
  if (!hidden_) rows_ = description_objects(figure(), &state_);
  lines_.assign(rows_.size(), std::nullopt);
  const int line = tableView_ ? tableView_->selected_line() : -1;
  selected_object_ = line >= 0 && line < static_cast<int>(rows_.size()) ? rows_[line] : nullptr;
  endResetModel();
  if (tableView_) tableView_->showLine(selected_object_ ? line : -1);
  // Only calls with reselect (user clicks, keys and menu choices) select in the figure, and not
  // while a saved selection exists or a drag runs.
  if (reselect && selected_object_ && has_no_saved_selection() && !drag_in_progress) {
    select_figure_object(selected_object_, 0, 0);
    if (figureView_) {
      // The selection blinks on the view's timer.
      figureView_->CheckFigureTimer();
      figureView_->invalidateFigure();
      if (QWidget* w = figureView_->window()) {
        w->raise();
        w->activateWindow();
      }
    }
  }
}

void NSFigureDescDataSource::selectLine(int n) {
  // n is one based and the stored line zero based, so n = 0 stores -1; it is stored even while
  // hidden so the next opening shows it.
  if (tableView_) tableView_->setSelected_line(n - 1);
  if (hidden_) return;
  refresh(false);
  if (tableView_) tableView_->showLine(n - 1);
  // Focus goes back to the figure view so keys keep acting on the figure.
  if (figureView_) figureView_->setFocus();
}

void NSFigureDescDataSource::setFontByName(const QString& name) {
  currentFontName_ = name;
  if (tableView_) tableView_->setFont(currentFont());
}

void NSFigureDescDataSource::setFontSize(const QString& size) {
  bool ok = false;
  const double value = size.toDouble(&ok);
  // Only text that parses to a number in (0, 200] is taken; anything else is ignored without a
  // change.
  if (!ok || value <= 0 || value > 200) return;
  currentFontSize_ = value;
  if (tableView_) {
    tableView_->setFont(currentFont());
    // Rows are the point size plus 4, truncated: 10 gives 14, 15.5 gives 19; the minimum of 1
    // keeps the style's minimum from overriding small sizes.
    const int height = static_cast<int>(value + 4);
    tableView_->verticalHeader()->setMinimumSectionSize(1);
    tableView_->verticalHeader()->setDefaultSectionSize(height);
  }
}

QFont NSFigureDescDataSource::currentFont() const {
  // An empty name means the application font; the stored size always replaces its size.
  QFont font = currentFontName_.isEmpty() ? QApplication::font() : QFont(currentFontName_);
  font.setPointSizeF(currentFontSize_);
  return font;
}

const description_line& NSFigureDescDataSource::lineAt(int row) const {
  // lines_ is mutable so the const data() can fill the cache; callers must pass a row inside
  // rows_, which data() checks first.
  std::optional<description_line>& line = lines_[row];
  if (!line) line = describe_object_name_as_read(rows_[row], &state_);
  return *line;
}

int NSFigureDescDataSource::rowCount(const QModelIndex& parent) const {
  // While hidden no rows are shown, even though rows_ may still hold the last list.
  return parent.isValid() || hidden_ ? 0 : static_cast<int>(rows_.size());
}

int NSFigureDescDataSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant NSFigureDescDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
  const object* o = rows_[index.row()];
  switch (role) {
    // Column 0 is the object text with superscripts, nothing when empty; column 1 is the type
    // text, both with local decimals.
    case Qt::DisplayRole: {
      const description_line& line = lineAt(index.row());
      if (index.column() == 0) {
        if (line.object_text.empty()) return {};
        return description_read_text(with_local_decimals(line.object_text));
      }
      return QString::fromStdString(with_local_decimals(line.type_text));
    }
    case Qt::ForegroundRole: {
      // Any listed parent of the selected object is red; every other row takes the kernel's colour
      // for its object.
      const bool red = selected_object_ && is_parent_in_description(selected_object_, o);
      return kernel_color(red ? kDescriptionRed : description_line_color(o));
    }
    case Qt::FontRole:
      return currentFont();
    default:
      return {};
  }
}

QVariant NSFigureDescDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Resolved through the language switcher each time, so the constructor's signal connections only
  // need to report the change.
  return NSKelvoLanguageSwitcherPair::stringWithPatternString(section == 0 ? QStringLiteral("[914](Object)")
                                                                             : QStringLiteral("[915](Type)"));
}

void NSFigureDescDataSource::copyDescription() const {
  const QString text = QString::fromStdString(description_plain_text(figure(), &state_));
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/rtf"), description_rtf(text));
  // The same text goes out as RTF and as plain text; the clipboard takes ownership of the mime
  // data.
  mime->setText(text);
  QApplication::clipboard()->setMimeData(mime);
}

// ---------------------------------------------------------------- table view

NSFigureTableView::NSFigureTableView(QWidget* parent) : QTableView(parent) {
  // One whole row is selected at a time, never edited, with no row numbers shown.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setShowGrid(false);
}

void NSFigureTableView::refresh() {
  // Refreshes with reselect, so the table's line is selected in the figure.
  if (dataSource_) dataSource_->refresh(true);
}

void NSFigureTableView::showLine(int row) {
  // Clearing first means -1 or a row out of range leaves nothing selected.
  clearSelection();
  if (row < 0 || !model() || row >= model()->rowCount()) return;
  selectRow(row);
  scrollTo(model()->index(row, 0));
}

void NSFigureTableView::mousePressEvent(QMouseEvent* event) {
  // A right click, or a left click with the Meta modifier, opens the menu; afterwards the list
  // reloads without selecting in the figure.
  const bool menu = event->button() == Qt::RightButton ||
                    (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier));
  if (menu) {
    showDescriptionPopupMenu(event->globalPosition().toPoint());
    if (dataSource_) dataSource_->refresh(false);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A click below the last row gives -1, which refresh turns into no selected object.
  selected_line_ = indexAt(event->position().toPoint()).row();
  if (dataSource_) dataSource_->refresh(true);
}

void NSFigureTableView::keyPressEvent(QKeyEvent* event) {
  // The base class moves the current index first, so Down from row 2 leaves row 3 current and that
  // object is selected in the figure.
  QTableView::keyPressEvent(event);
  const QModelIndex current = currentIndex();
  selected_line_ = current.isValid() ? current.row() : -1;
  if (dataSource_) dataSource_->refresh(true);
}

void NSFigureTableView::showDescriptionPopupMenu(QPoint global) {
  if (!dataSource_) return;
  description_state* s = dataSource_->state();
  QMenu menu(this);
  auto item = [](QMenu* m, const QString& text, int id) {
    QAction* a = m->addAction(text);
    kp_set_item_id(a, id);
    a->setData(id);
    return a;
  };
  // The label shows the opposite of the current state, for example "Hide Hidden Objects" while
  // hidden objects are shown.
  item(&menu, s->show_hidden ? language_text(762, "Hide Hidden Objects") : language_text(761, "Show Hidden Objects"),
       50010);
  item(&menu,
       s->show_interim ? language_text(760, "Hide Intermediate Objects")
                       : language_text(759, "Show Intermediate Objects"),
       50011);
  menu.addSeparator();
  item(&menu, language_text(763, "Copy Description"), 50012);
  menu.addSeparator();
  QMenu* fonts = menu.addMenu(language_text(778, "Font"));
  item(fonts, QStringLiteral("Arial"), 50001);
  item(fonts, QStringLiteral("System"), 50002);
  item(fonts, QStringLiteral("Times"), 50003);
  QMenu* sizes = menu.addMenu(language_text(779, "Size"));
  const char* const kSizes[] = {"10", "12", "15", "18", "22"};
  for (int i = 0; i < 5; ++i) item(sizes, QString::fromLatin1(kSizes[i]), 50004 + i);
  // exec blocks until a choice is made; a dismissed menu gives null and changes nothing.
  QAction* chosen = menu.exec(global);
  if (!chosen) return;
  const int id = chosen->data().toInt();
  if (id >= 50001 && id <= 50003) {
    // The "System" item (50002) maps to an empty name, the application font; sizes pass the item's
    // own text, such as "15".
    dataSource_->setFontByName(id == 50002 ? QString() : chosen->text());
  } else if (id >= 50004 && id <= 50008) {
    dataSource_->setFontSize(chosen->text());
  } else if (id == 50010) {
    s->show_hidden = !s->show_hidden;
  } else if (id == 50011) {
    // When the kernel refuses the toggle, nothing is repainted or refreshed.
    if (!toggle_intermediate_objects(dataSource_->figure(), s)) return;
  } else if (id == 50012) {
    dataSource_->copyDescription();
    return;
  }
  // Flag changes repaint and refresh with reselect; copying returned earlier without either.
  viewport()->update();
  refresh();
}

// ---------------------------------------------------------------- drawer

KPFigureDescriptionDrawer::KPFigureDescriptionDrawer(KPFigureView* view, QWidget* parent) : QDockWidget(parent) {
  // The dock can only be closed, not moved or floated; it starts hidden, as the data source's
  // hidden_ does.
  setFeatures(QDockWidget::DockWidgetClosable);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* title = new QLabel(body);
  table_ = new NSFigureTableView(body);
  source_ = new NSFigureDescDataSource(this);
  source_->setFigureView(view);
  source_->setTableView(table_);
  source_->setTitleText(title);
  table_->setFigureDescDataSource(source_);
  table_->setModel(source_);
  // Set after the table is attached, so its font and 14-pixel rows take effect.
  source_->setFontSize(QStringLiteral("10"));
  layout->addWidget(title);
  layout->addWidget(table_, 1);
  setWidget(body);
  setFixedWidth(270);
  hide();
}

void KPFigureDescriptionDrawer::toggle() {
  // Visibility flips here and InitialiseData flips hidden_, so both stay in step.
  setVisible(isHidden());
  source_->InitialiseData(this);
}

void KPFigureDescriptionDrawer::closeEvent(QCloseEvent* event) {
  // The close is accepted and the source marked hidden, so the next toggle shows and reloads the
  // list.
  event->accept();
  source_->closeDrawer();
}
