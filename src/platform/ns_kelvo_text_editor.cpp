/*
 * Edits a figure's text object in place, as a QTextEdit laid over the figure view. enterObjectEdit
 * loads the object's display document and the references it quotes. Those references are kept in
 * two parallel arrays, incObjectsRanges_ and incObjectsObjects_, both sorted by position. Text
 * edits made through replaceRange, and format changes over a selection, first pass
 * shouldChangeTextInRanges. That method validates numbers and expressions and shifts or drops the
 * reference ranges. didChangeText then writes the first character's format back to the record,
 * inserts any pending '*' or decimal separator, and updates the object live. textToObject turns
 * the document back into the record's text, with each quoted value replaced by a numbered marker.
 * Module globals hold the active editor and the font panel's two script checkboxes, which all
 * editors share.
 */
#include "platform/ns_kelvo_text_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontDialog>
#include <QPointer>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/model/classes.h"
#include "kernel/model/deletion.h"
#include "kernel/model/memory.h"
#include "kernel/model/recompute.h"
#include "kernel/render/fonts.h"
#include "kernel/render/display_device.h"
#include "kernel/text/reference_marker.h"
#include "kernel/text/text_editing.h"
#include "kernel/text/text_record.h"
#include "kernel/text/text_services.h"
#include "kernel/text/text_drawing.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/window/value_keys.h"
#include "kernel/window/window_hooks.h"
#include "app/kernel_iface/kp_geo_document.h"
#include "platform/kp_font_qt.h"
#include "platform/mac_roman.h"
#include "platform/mac_roman_qt.h"
#include "platform/rtf_reader.h"
#include "kernel/files/text_convert.h"
#include "kernel/text/rtf_writer.h"
#include "kernel/files/clipboard.h"
#include "platform/kp_pasteboard.h"

namespace {

// The editor last shown or entered. It is cleared when that editor is destroyed, and the script
// checkboxes act on it.
NSKelvoTextEditor* g_active_editor = nullptr;
// The accessory lives inside the font panel that hosts it and goes with it.
QPointer<QWidget> g_accessory;
// QPointer, so these become null when the font panel that holds them is destroyed. Every use
// checks them first.
QPointer<QCheckBox> g_subscript;
QPointer<QCheckBox> g_superscript;
// Remembered, so that an accessory created or re-attached later takes the same visibility.
bool g_accessory_hidden = false;
// Keeps script_action from running again while it is still inside its own call.
bool g_script_action_running = false;

constexpr int kMinWidth = 30;
constexpr int kMinHeight = 21;
// The upper clamp for every point size the editor sets. The lower clamp is 1.
constexpr double kMaxPointSize = 1638;

QTextDocument* doc_of(void* handle) { return kp_text_document(handle); }

// Any paragraph separator left in the text becomes '\n', so one line break is one character,
// matching the document's positions.
QString plain_of(const QTextDocument* doc) {
  QString s = doc ? doc->toPlainText() : QString();
  s.replace(QChar::ParagraphSeparator, u'\n');
  return s;
}

// Characters typed or pasted: control characters go, except line breaks
// and tabs in texts; numbers and expressions keep one line.
QString filtered(const QString& s, bool one_line) {
  QString out;
  out.reserve(s.size());
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    // Each \r, \n and U+2029 counts on its own, so "a\r\nb" gives "a\n\nb" in a text and "ab" on
    // one line.
    if (u == u'\r' || u == u'\n' || u == 0x2029) {
      if (!one_line) out += u'\n';
      continue;
    }
    if (u == u'\t' && !one_line) {
      out += c;
      continue;
    }
    if (u < 32 || u == 127) continue;
    out += c;
  }
  return out;
}

// Gives 0 when there is no object or no type, so callers can compare without checking for null.
uint16_t type_of(const object* o) { return o && o->otype ? o->otype->id : 0; }

bool is_check_object(const object* o) {
  const construct_class* c = o ? o->classe : nullptr;
  return c == &classe_alignement || c == &classe_parallelism || c == &classe_perpendism ||
         c == &classe_equidistant || c == &classe_membership;
}

// Packs a colour as 0xRRGGBB. For example, red 255, green 128, blue 0 gives 0xFF8000.
uint32_t colour_word(const QColor& c) {
  return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
         static_cast<uint32_t>(c.blue());
}

QColor from_rrggbb(uint32_t w) { return QColor((w >> 16) & 255, (w >> 8) & 255, w & 255); }
// The byte order is reversed from from_rrggbb. This form decodes kEditorBackground's lparam.
QColor from_bbggrr(uint32_t w) { return QColor(w & 255, (w >> 8) & 255, (w >> 16) & 255); }

// Superscript gives +1 and subscript gives -1, the same signs rtf_run::script uses.
int script_of(const QTextCharFormat& f) {
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) return 1;
  if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) return -1;
  return 0;
}

// A run with no size gets 12 points. Every size is clamped to 1..kMaxPointSize, so a size of 5000
// in the RTF becomes 1638.
QTextCharFormat run_format(const rtf_run& run, const QFont& base) {
  QTextCharFormat f;
  QFont font = run.font.empty() ? base : QFont(QString::fromStdString(run.font));
  font.setPointSizeF(std::clamp(run.size > 0 ? run.size : 12.0, 1.0, kMaxPointSize));
  font.setBold(run.bold);
  font.setItalic(run.italic);
  font.setUnderline(run.underline);
  font.setStrikeOut(run.strike);
  f.setFont(font);
  if (run.has_color) f.setForeground(from_rrggbb(run.color));
  if (run.script > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  if (run.script < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  return f;
}

// The runs of a range of a document, as the RTF writer takes them.
std::vector<rtf_run> runs_of(const QTextDocument* doc, int from, int to) {
  // Each fragment is clipped to [from, to). For example, with from=3 and to=7, a fragment at 0..5
  // contributes its characters 3..4.
  std::vector<rtf_run> runs;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const int a = std::max(from, frag.position());
      const int e = std::min(to, frag.position() + frag.length());
      if (a >= e) continue;
      const QTextCharFormat f = frag.charFormat();
      rtf_run r;
      r.text = frag.text().mid(a - frag.position(), e - a).toStdU16String();
      const QFont font = f.font();
      r.font = font.family().toStdString();
      r.size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
      r.bold = font.bold();
      r.italic = font.italic();
      r.underline = font.underline();
      r.strike = font.strikeOut();
      if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        r.has_color = true;
        r.color = colour_word(f.foreground().color());
      }
      r.script = script_of(f);
      runs.push_back(std::move(r));
    }
    // The separator sits after the block's last character. It becomes a '\n' at the end of the
    // previous run, and an empty run is created when none came before. The last block's closing
    // position never counts, because b.next() is then invalid.
    const int separator = b.position() + b.length() - 1;
    if (b.next().isValid() && separator >= from && separator < to) {
      if (runs.empty()) runs.emplace_back();
      runs.back().text += u'\n';
    }
  }
  return runs;
}

}  // namespace

// ================================================================= set-up

NSKelvoTextEditor* NSKelvoTextEditor::createWithFrame(const KPTextFrame& frame, QWidget* figureView,
                                                      KPTextEditorHost* host) {
  return new NSKelvoTextEditor(frame, figureView, host);
}

// The editor starts hidden. Undo is off because edits are checked and mirrored into the object one
// by one, and keyPressEvent swallows undo and redo.
NSKelvoTextEditor::NSKelvoTextEditor(const KPTextFrame& frame, QWidget* figureView, KPTextEditorHost* host)
    : QTextEdit(figureView), figureView_(figureView), host_(host) {
  cFrame_ = frame;
  setAcceptRichText(true);
  setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document()->setDocumentMargin(0);
  layOutAtViewScale();
  setContentsMargins(0, 0, 0, 0);
  viewport()->setContentsMargins(0, 0, 0, 0);
  hide();
  // Sets the kind flags (nombre_, nombreOuExpr_, label_) from whatever window proc is currently
  // stored.
  resetResizingPolicy();

  // The stepper beside numbers: two small arrows.
  stepper_ = new QWidget(this);
  stepper_->setFixedSize(13, 21);
  auto* layout = new QVBoxLayout(stepper_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* up = new QToolButton(stepper_);
  up->setArrowType(Qt::UpArrow);
  up->setFixedSize(13, 10);
  up->setAutoRepeat(true);
  auto* down = new QToolButton(stepper_);
  down->setArrowType(Qt::DownArrow);
  down->setFixedSize(13, 10);
  down->setAutoRepeat(true);
  layout->addWidget(up);
  layout->addWidget(down);
  // Auto-repeat means that holding an arrow steps repeatedly. Each click moves the stepper value
  // by one in that direction.
  QObject::connect(up, &QToolButton::clicked, this, [this] { stepperDoIncrement(1); });
  QObject::connect(down, &QToolButton::clicked, this, [this] { stepperDoIncrement(-1); });
  stepper_->hide();

  // Both signals pass through onSelectionChanged, which widens any selection that cuts into a
  // quoted value.
  QObject::connect(this, &QTextEdit::selectionChanged, this, [this] { onSelectionChanged(); });
  QObject::connect(this, &QTextEdit::cursorPositionChanged, this, [this] { onSelectionChanged(); });
}

// Records this editor allocated and has not yet handed to the object are freed here.
NSKelvoTextEditor::~NSKelvoTextEditor() {
  if (g_active_editor == this) g_active_editor = nullptr;
  freeOwnRecords();
}

// Falls back to 1 when there is no host or its scale is not positive, so later divisions by the
// scale stay finite.
double NSKelvoTextEditor::viewScale() const { return host_ && host_->viewScale() > 0 ? host_->viewScale() : 1; }

void NSKelvoTextEditor::layOutAtViewScale() {
  // The widget's own resolution (96 dots per inch, often) would show the
  // figure's texts a third larger than they are drawn, and break their
  // lines elsewhere.
  const int dpi = std::max(1, static_cast<int>(std::lround(72 * viewScale())));
  // When the dpi is unchanged, the existing device is reused, which avoids a full relayout.
  if (layoutDevice_ && dpi == layoutDpi_) return;
  auto device = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32);
  // For example, a view scale of 1.5 gives dpi 108 and 4252 dots per meter (108/0.0254 = 4251.97,
  // rounded).
  const int dots_per_meter = static_cast<int>(std::lround(dpi / 0.0254));
  device->setDotsPerMeterX(dots_per_meter);
  device->setDotsPerMeterY(dots_per_meter);
  // The new device is installed before the old one is released by the move below, so the layout
  // never points at a freed device.
  document()->documentLayout()->setPaintDevice(device.get());
  layoutDevice_ = std::move(device);
  layoutDpi_ = dpi;
}

// ========================================================== window handle

LONG_PTR NSKelvoTextEditor::getWindowLong(int) { return kelvoWindowProc_; }

// Storing a new proc can change the editor's kind, so the flags are refreshed straight away.
void NSKelvoTextEditor::setWindowLong(int, LONG_PTR value) {
  kelvoWindowProc_ = value;
  resetResizingPolicy();
}

// nombreOuExpr_ covers both numbers and formulas. It is what switches rich text off and filters
// texts to one line.
void NSKelvoTextEditor::refreshKind() {
  const auto proc = reinterpret_cast<WNDPROC>(kelvoWindowProc_);
  nombre_ = proc == &NumberEditWindowProc ? 1 : 0;
  nombreOuExpr_ = (nombre_ || proc == &FormuleEditWindowProc) ? 1 : 0;
  label_ = proc == &LabelEditWindowProc ? 1 : 0;
}

void NSKelvoTextEditor::resetResizingPolicy() {
  // Never horizontally resizable; a text grows downwards with its lines.
  refreshKind();
  setLineWrapMode(QTextEdit::WidgetWidth);
}

NSKelvoTextEditor* NSKelvoTextEditor::activeTextEditor() { return g_active_editor; }

// True only when the current figure has a text being edited and the active editor is on screen.
bool NSKelvoTextEditor::currentActiveTextVisible() {
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  return fig && fig->cur_text && g_active_editor && !g_active_editor->isHidden();
}

// Showing the editor makes it the active editor and places it over its frame before it takes
// focus. Hiding it gives focus back to the host.
void NSKelvoTextEditor::kelvoShowWindow(bool show) {
  setVisible(show);
  if (show) {
    g_active_editor = this;
    placeOverFrame();
    setFocus(Qt::OtherFocusReason);
  } else if (host_) {
    host_->takeFocus();
  }
  if (host_) host_->editorFrameChanged();
}

// Returns the selection as (start, length). An empty selection gives the caret position and 0.
std::pair<int, int> NSKelvoTextEditor::firstSelectedRange() const {
  const QTextCursor c = textCursor();
  return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

// Unlike setSelectedRange, this selects exactly start..end (clamped to the text) and does not
// widen over quoted values.
void NSKelvoTextEditor::selectPlain(int start, int end) {
  const int n = stringLength();
  QTextCursor c(document());
  c.setPosition(std::clamp(start, 0, n));
  c.setPosition(std::clamp(end, 0, n), QTextCursor::KeepAnchor);
  setTextCursor(c);
}

// Handles messages aimed at the editor as a window. Every message returns 0, whether it is handled
// or not.
LRESULT NSKelvoTextEditor::sendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kEditorFontScale: {
      // lparam is the factor times 100,000,000. For example, 150000000 gives 1.5, which turns a 12
      // pt font into 18 pt.
      double factor = static_cast<double>(lparam) / 100000000.0;
      if (!std::isfinite(factor) || factor <= 0) return 0;
      const auto [start, length] = firstSelectedRange();
      if (stringLength() == 0) return 0;
      // The font at the range's start; at the very end of the text there is
      // none, and the typing attributes stand for it.
      QTextCharFormat at;
      if (start < stringLength()) {
        QTextCursor c(document());
        // A cursor's charFormat is the format of the character before it, so start+1 reads the
        // character at start.
        c.setPosition(start + 1);
        at = c.charFormat();
      } else {
        at = currentCharFormat();
      }
      QFont font = at.font();
      const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
      font.setPointSizeF(std::clamp(size * factor, 1.0, kMaxPointSize));
      QTextCharFormat f;
      // Only the size differs from the font read above. Merging just the specified properties
      // leaves the family and style of each run as it is.
      f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
      f.setFontPointSize(font.pointSizeF());
      // With no selection, only the typing attributes change and nothing reaches the object.
      if (length == 0) {
        QTextCharFormat typing = currentCharFormat();
        typing.setFontPointSize(font.pointSizeF());
        setCurrentCharFormat(typing);
        return 0;
      }
      // A null string marks an attribute change, which flags the references for rebuilding.
      if (!shouldChangeTextInRanges({{start, length}}, {nullptr})) return 0;
      QTextCursor c(document());
      c.setPosition(start);
      c.setPosition(start + length, QTextCursor::KeepAnchor);
      c.mergeCharFormat(f);
      didChangeText();
      return 0;
    }
    case kEditorChar:
      // 7 inserts the object passed in lparam. 48 replaces the selection with "0", and 64 deletes
      // it.
      if (wparam == 7) {
        if (lparam) insertObjectInText(reinterpret_cast<object*>(lparam));
      } else if (wparam == 64 || wparam == 48) {
        const auto [start, length] = firstSelectedRange();
        replaceRange(start, length, wparam == 48 ? QStringLiteral("0") : QString());
        viewport()->update();
      }
      return 0;
    case kEditorSetSelPlain:
      selectPlain(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case kEditorReplaceSelection: {
      const char* s = reinterpret_cast<const char*>(lparam);
      const auto [start, length] = firstSelectedRange();
      // The message text is Mac Roman. It is filtered the same way as typed text, so numbers and
      // expressions keep one line.
      replaceRange(start, length, filtered(mac_roman_to_qstring(s ? s : ""), nombreOuExpr_ != 0));
      return 0;
    }
    case kEditorCut:
      cutSelection();
      return 0;
    case kEditorCopy:
      copySelection();
      return 0;
    case kEditorPaste:
      pasteClipboard();
      viewport()->update();
      return 0;
    case kEditorGetSelection: {
      auto* range = reinterpret_cast<int32_t*>(lparam);
      if (!range) return 0;
      const auto [start, length] = firstSelectedRange();
      // Writes start and end, not start and length, into the caller's two int32s.
      range[0] = start;
      range[1] = start + length;
      return 0;
    }
    case kEditorSetSelection: {
      const auto* range = reinterpret_cast<const int32_t*>(lparam);
      if (!range) return 0;
      const int n = stringLength();
      const int a = std::clamp(range[0], 0, n);
      // b is clamped to at least a, so a reversed pair gives an empty selection at a.
      // setSelectedRange then widens it over quoted values.
      const int b = std::clamp(range[1], a, n);
      setSelectedRange(a, b - a);
      return 0;
    }
    case kEditorBackground: {
      // Drawn through the palette's Base role, which fills the widget behind the text.
      background_ = from_bbggrr(static_cast<uint32_t>(lparam));
      QPalette p = palette();
      p.setColor(QPalette::Base, background_);
      setPalette(p);
      viewport()->update();
      return 0;
    }
    default:
      return 0;
  }
}

// ========================================================= editing model

int NSKelvoTextEditor::stringLength() const { return std::max(0, document()->characterCount() - 1); }

// Records are freed through their pointer references, which also nulls the entries before the list
// is cleared.
void NSKelvoTextEditor::freeOwnRecords() {
  for (insert_object*& r : ownRecords_) GlobalFreeAndNull(&r);
  ownRecords_.clear();
}

// Replaces the document with the object's display document. When there is none, the document is
// left empty.
void NSKelvoTextEditor::loadDisplayString() {
  object* obj = attachedObject_;
  QTextDocument* display = obj && obj->te ? doc_of(obj->te->display_string) : nullptr;
  const bool was = applying_;
  // Saves applying_ and restores it afterwards, so that a caller already applying keeps its flag.
  applying_ = true;
  document()->clear();
  if (display) {
    QTextCursor c(document());
    c.insertFragment(QTextDocumentFragment(display));
  }
  applying_ = was;
}

// Order matters: the kind is refreshed before anything else, the display document is loaded before
// the empty-text typing format is set, and the frame is computed before the references are listed.
void NSKelvoTextEditor::enterObjectEdit(object* obj) {
  incObjectsRanges_.clear();
  incObjectsObjects_.clear();
  freeOwnRecords();
  if (!obj || !obj->te) {
    attachedObject_ = nullptr;
    hide();
    return;
  }
  TErec* te = obj->te;
  refreshKind();
  // An empty text types in the record's font and colour.
  QFont font = font_get_nsfont(te->format.font_id)->impl()->font;
  font.setPointSizeF(te->format.size > 0 ? te->format.size : 12);
  QTextCharFormat typing;
  typing.setFont(font);
  typing.setForeground(from_rrggbb(te->format.color & 0xFFFFFF));
  // Prepares the object's display data before the display document is read below.
  refreshAllNeededDatas(obj, true);
  setAttachedObject(obj, false);
  loadDisplayString();
  // setCurrentCharFormat on an empty document sets the format for the first character typed, using
  // the record's font and colour.
  if (stringLength() == 0) setCurrentCharFormat(typing);
  computeFrame(true);
  // Fills the parallel range and record arrays for the values this text quotes, matching the
  // document just loaded.
  ListOfRangesAndObjects(&incObjectsRanges_, &incObjectsObjects_, true);
  g_active_editor = this;
  // changedSinceOpen_ is reset so that the first change after this saves an undo step.
  needsSelfResize_ = 1;
  objectInEdit_ = 1;
  changedSinceOpen_ = false;
  selfResize();
}

// Selects a range, widening it to cover every quoted value it touches, so that a value can only be
// selected whole.
void NSKelvoTextEditor::setSelectedRange(int start, int length) {
  int a = start, b = start + length;
  if (b > a) {
    // Only a non-empty selection is widened, so the caret may still sit inside a value. For
    // example, with a value at 5..8, the selection 6..7 becomes 5..8 and the selection 3..6
    // becomes 3..8.
    for (const auto& [ra, rl] : incObjectsRanges_) {
      const int rb = ra + rl;
      if (a >= ra && b <= rb) {
        a = ra;
        b = rb;
      } else if (a < rb && ra < b) {
        a = std::min(a, ra);
        b = std::max(b, rb);
      }
    }
  }
  // The script buttons follow the attribute at the selection's start.
  if (g_subscript && g_superscript) {
    int script = 0;
    // Reads the format of the selection's first character. An empty selection counts as normal,
    // which unchecks both buttons.
    if (b > a && b <= stringLength()) {
      QTextCursor at(document());
      at.setPosition(a + 1);
      script = script_of(at.charFormat());
    }
    g_subscript->setChecked(script == -1);
    g_superscript->setChecked(script == 1);
  }
  const bool was = adjustingSelection_;
  adjustingSelection_ = true;
  // adjustingSelection_ stays set while the cursor is replaced, so onSelectionChanged does not run
  // this method again.
  const QTextCursor current = textCursor();
  QTextCursor c(document());
  const int n = stringLength();
  // Keep the direction the user selects in.
  if (current.hasSelection() && current.position() < current.anchor()) {
    c.setPosition(std::clamp(b, 0, n));
    c.setPosition(std::clamp(a, 0, n), QTextCursor::KeepAnchor);
  } else {
    c.setPosition(std::clamp(a, 0, n));
    c.setPosition(std::clamp(b, 0, n), QTextCursor::KeepAnchor);
  }
  // setTextCursor is called only when the cursor actually moves, which avoids extra selection
  // signals.
  if (c.anchor() != current.anchor() || c.position() != current.position()) setTextCursor(c);
  adjustingSelection_ = was;
}

// applying_ also suppresses the widening while the editor is changing the text itself.
void NSKelvoTextEditor::onSelectionChanged() {
  if (adjustingSelection_ || applying_) return;
  const auto [start, length] = firstSelectedRange();
  setSelectedRange(start, length);
}

// Checks edits before they happen and keeps the reference ranges in step with them. Each string
// pairs with the range it replaces, and a null string marks a format change. Returning false means
// the edit must not be made.
bool NSKelvoTextEditor::shouldChangeTextInRanges(const std::vector<std::pair<int, int>>& ranges,
                                                 const std::vector<const QString*>& strings) {
  // The decimal position is cleared on every call. It is set again below only when ',' or '.' is
  // typed at the end of a number.
  shouldChange_pt_decimal_ = -1;
  // Calls made while the editor inserts items itself pass at once, without shifting any ranges:
  // insertObjectInText shifts the ranges itself.
  if (insertingItemsInTheText != 0) return true;
  const bool has_refs = !incObjectsRanges_.empty();
  // A pure attribute change marks the references for rebuilding only when the text has any.
  if (strings.empty()) {
    attribsChanged_ = has_refs ? 1 : 0;
    return true;
  }
  for (size_t i = 0; i < ranges.size(); ++i) {
    const int ra = ranges[i].first, rl = ranges[i].second, rb = ra + rl;
    const QString* s = i < strings.size() ? strings[i] : nullptr;
    if (!s) {
      if (rl > 0) attribsChanged_ = has_refs ? 1 : 0;
      continue;
    }
    // A deletion may remove whole values but must not cut into one. With a value at 5..8, deleting
    // 6..7 is refused, while deleting 4..9 removes the value.
    if (rl > 0) {
      bool cuts = false;
      for (const auto& [xa, xl] : incObjectsRanges_) {
        const int lo = std::max(ra, xa), hi = std::min(rb, xa + xl);
        if (hi > lo && !(lo == xa && hi == xa + xl)) cuts = true;
      }
      if (cuts) {
        // A single-character delete that lands inside a value selects the whole value instead, so
        // the next delete removes it.
        if (s->isEmpty() && ranges.size() == 1 && rl == 1) setSelectedRange(ra, rl);
        return false;
      }
      // Removing from the back keeps the indices still to be visited valid. Both arrays are erased
      // at the same index, so they stay parallel.
      for (size_t k = incObjectsRanges_.size(); k-- > 0;) {
        const auto [xa, xl] = incObjectsRanges_[k];
        if (xa >= ra && xa + xl <= rb) {
          incObjectsRanges_.erase(incObjectsRanges_.begin() + static_cast<std::ptrdiff_t>(k));
          incObjectsObjects_.erase(incObjectsObjects_.begin() + static_cast<std::ptrdiff_t>(k));
        }
      }
      // Values after the deleted range move left by its length. For example, deleting 2 characters
      // at 0..2 moves a value from 5 to 3.
      for (auto& r : incObjectsRanges_)
        if (r.first >= rb) r.first -= rl;
    }
    if (s->isEmpty()) continue;
    // A number accepts an edit only if the whole resulting text parses as one number.
    if (nombre_) {
      const int n = stringLength();
      const bool typed_at_end = s->size() == 1 && rl == 0 && ra == n;
      const char16_t c = s->at(0).unicode();
      // The user's own decimal separator, typed at the end, is always accepted.
      if (typed_at_end && c == static_cast<unsigned char>(decimal_separator)) return true;
      // A ',' or '.' typed at the end is let through, and its position is recorded. didChangeText
      // then swaps it for the decimal separator.
      if (typed_at_end && (c == u',' || c == u'.')) {
        shouldChange_pt_decimal_ = ra;
        return true;
      }
      // The check runs on the text as it would be after the edit.
      QString after = toPlainText();
      after.replace(ra, rl, *s);
      // A lone sign begins a negative number typed over the old one.
      if (after == QStringLiteral("-")) return true;
      std::string bytes = qstring_to_mac_roman(after);
      text_decimal_to_c(bytes.data());
      double value = 0;
      int consumed = -1;
      // %n reports how many characters were read, so "12" followed by a typed "a" gives "12a",
      // which reads 2 of 3 characters and is refused.
      if (std::sscanf(bytes.c_str(), "%lG%n", &value, &consumed) != 1 || consumed != static_cast<int>(bytes.size()))
        return false;
      // An edited number keeps at most so many digits: a change that would
      // bring in more is refused (one that takes some away passes).
      auto digits = [](const QString& t) { return std::count_if(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }); };
      const auto now = digits(after);
      // Comparing with the current count lets a number already over the limit lose digits but
      // never gain them.
      if (now > kMaxNumberDigits && now > digits(toPlainText())) return false;
    } else if (nombreOuExpr_) {
      const std::string bytes = qstring_to_mac_roman(toPlainText());
      const std::string typed = qstring_to_mac_roman(s->left(1));
      // When the formula filter answers true for the typed character, a '*' is queued at ra.
      // didChangeText inserts it after this edit.
      if (!typed.empty() && formula_input_filter(bytes.c_str(), ra & 0xFFFF, typed[0])) {
        mustInsertStar_ = 1;
        insertStarPosition_ = ra;
      }
    }
    // An insertion point strictly inside a value is refused, so text cannot be typed into a quoted
    // value.
    for (const auto& [xa, xl] : incObjectsRanges_) {
      const int xb = xa + xl;
      if ((xa < ra && xb > ra) || (xa < rb && xb > rb)) return false;
    }
    // Values at or after the insertion point move right by the inserted length.
    for (auto& r : incObjectsRanges_)
      if (r.first >= ra) r.first += static_cast<int>(s->size());
  }
  return true;
}

// Replaces start..start+length with text, or with rich when given, after the check. Out-of-range
// arguments are clamped. For example, with 10 characters, start 12 and length 3 become an
// insertion at 10.
bool NSKelvoTextEditor::replaceRange(int start, int length, const QString& text, const QTextDocumentFragment* rich) {
  const int n = stringLength();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  // What is typed takes the typing attributes at the caret (those of the
  // character before it, unless bold, a colour... was chosen for what comes
  // next), and over a selection those of its first character.
  const QTextCursor caret_now = textCursor();
  // Computed before the check, because the check can move the selection.
  const bool at_caret = length == 0 && !caret_now.hasSelection() && caret_now.position() == start;
  if (!shouldChangeTextInRanges({{start, length}}, {&text})) return false;
  applying_ = true;
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  // A rich fragment brings its own formats. Plain text over a selection takes its first
  // character's format, read at start+1.
  if (rich) {
    c.insertFragment(*rich);
  } else if (length > 0) {
    QTextCursor first(document());
    first.setPosition(start + 1);
    c.insertText(text, first.charFormat());
  } else if (at_caret || start == 0) {
    c.insertText(text, currentCharFormat());
  } else {
    c.insertText(text);
  }
  applying_ = false;
  QTextCursor caret(document());
  // The caret lands just after the inserted text, counted by the plain string even when a rich
  // fragment was inserted.
  caret.setPosition(std::min(start + static_cast<int>(text.size()), stringLength()));
  adjustingSelection_ = true;
  setTextCursor(caret);
  adjustingSelection_ = false;
  didChangeText();
  return true;
}

// Runs after every change the editor makes. It writes the change back to the object, then performs
// any insertion the check queued.
void NSKelvoTextEditor::didChangeText() {
  object* obj = attachedObject_;
  if (!obj) return;
  // Only the first change since the object was opened saves an undo step.
  if (!changedSinceOpen_ && objectInEdit_) save_undo_before_text_change();
  changedSinceOpen_ = true;
  TErec* te = obj->te;
  // The record's single format follows the text's first character, so an empty text keeps its old
  // format.
  if (stringLength() > 0 && te) {
    QTextCursor c(document());
    c.setPosition(1);
    const QTextCharFormat f = c.charFormat();
    const QFont font = f.font();
    const std::string family = font.family().toStdString();
    // The point size is truncated to an integer here. For example, 10.5 pt is stored as 10.
    te->format.font_id = font_id_by_name_or_create(family.c_str(), static_cast<int32_t>(font.pointSizeF()));
    te->format.size = static_cast<int16_t>(font.pointSizeF() > 0 ? font.pointSizeF() : 12);
    // The face goes with the font: the file's run line keeps it.
    te->format.style = static_cast<uint16_t>((te->format.style & ~kp_drawn_style_bits) | kp_font_style_bits(font));
    if (f.hasProperty(QTextFormat::ForegroundBrush)) te->format.color = colour_word(f.foreground().color());
  }
  // A change that moved or removed references rebuilds the object's text and reference list at
  // once, unless the editor is inserting items itself.
  if (insertingItemsInTheText == 0 && attribsChanged_ && te) {
    attribsChanged_ = 0;
    textToObject(false);
    te->needs_regen = 1;
    selfResize();
  }
  // insertingItemsInTheText is raised, so the check below passes at once and the recursive
  // didChangeText skips the attribute rebuild.
  if (mustInsertStar_) {
    mustInsertStar_ = 0;
    ++insertingItemsInTheText;
    const QString star = QStringLiteral("*");
    const int at = std::clamp(insertStarPosition_, 0, stringLength());
    // The '*' goes through the check and the follow-up like any other edit, so it is saved and
    // shown live.
    if (shouldChangeTextInRanges({{at, 0}}, {&star})) {
      applying_ = true;
      QTextCursor c(document());
      c.setPosition(at);
      c.insertText(star);
      applying_ = false;
      didChangeText();
    }
    --insertingItemsInTheText;
  }
  // Replaces the ',' or '.' just typed at that position with the decimal separator. It is skipped
  // when the position is no longer inside the text.
  if (shouldChange_pt_decimal_ >= 0) {
    ++insertingItemsInTheText;
    const int at = shouldChange_pt_decimal_;
    shouldChange_pt_decimal_ = -1;
    if (at < stringLength()) {
      applying_ = true;
      QTextCursor c(document());
      c.setPosition(at);
      c.setPosition(at + 1, QTextCursor::KeepAnchor);
      c.insertText(QString(QChar(static_cast<unsigned char>(decimal_separator))));
      applying_ = false;
    }
    --insertingItemsInTheText;
  }
  if (objectInEdit_) {
    selfResize();
    liveUpdate();
  }
}

// Applies only to numbers and expressions, and not while the editor is inserting items.
void NSKelvoTextEditor::liveUpdate() {
  object* obj = attachedObject_;
  if (!obj || !obj->te || !nombreOuExpr_ || insertingItemsInTheText) return;
  // The object takes the text as it is typed, and is recomputed.
  std::string bytes = qstring_to_mac_roman(toPlainText());
  // The object is left unchanged if the record refuses the text.
  if (!set_text_record_text(obj->te, bytes.c_str())) return;
  obj->te->length = static_cast<int32_t>(std::strlen(obj->te->text));
  edited_value_changed(obj);
  const window_hooks& h = window_services();
  if (h.session_record_action) h.session_record_action(KPGeoDocument::currentInfo(), 9);
  if (host_) host_->editorFrameChanged();
}

// Inserts another object's value at the caret, as a reference to it. Numbers and expressions take
// no references, and an object cannot quote itself.
void NSKelvoTextEditor::insertObjectInText(object* obj) {
  object* self = attachedObject_;
  if (!obj || !self || nombreOuExpr_ || obj == self) return;
  refreshAllNeededDatas(obj, false);
  QTextDocument* value = obj->te ? doc_of(obj->te->display_string) : nullptr;
  if (value) replaceExponents(value);
  const QString plain = plain_of(value);
  if (plain.isEmpty()) return;
  int p = textCursor().selectionStart();
  size_t k = 0;
  // A caret inside an existing value moves to that value's start, so values are never nested.
  for (const auto& [a, l] : incObjectsRanges_)
    if (p > a && p < a + l) p = a;
  while (k < incObjectsRanges_.size() && incObjectsRanges_[k].first < p) ++k;
  ++insertingItemsInTheText;
  // The raised insertingItemsInTheText makes this check pass without shifting ranges, because the
  // ranges are shifted below.
  const bool accepted = shouldChangeTextInRanges({{p, 0}}, {&plain});
  if (accepted) {
    applying_ = true;
    QTextCursor c(document());
    c.setPosition(p);
    // A kernel-built value goes in as plain characters in the current format. A user text brings
    // its own formatting.
    if (obj->te->text_kind < 2)
      c.insertText(plain);
    else
      c.insertFragment(QTextDocumentFragment(value));
    applying_ = false;
    // Recorded only once the text holds the value, so the arrays never
    // fall out of step with it.
    auto* record = alloc_block<insert_object>();
    if (record) {
      record->obj = obj;
      record->number = static_cast<int16_t>(k);
      ownRecords_.push_back(record);
      // If the allocation fails, the value stays in the text without a range or record.
      for (size_t i = k; i < incObjectsRanges_.size(); ++i) incObjectsRanges_[i].first += static_cast<int>(plain.size());
      incObjectsRanges_.insert(incObjectsRanges_.begin() + static_cast<std::ptrdiff_t>(k),
                               {p, static_cast<int>(plain.size())});
      incObjectsObjects_.insert(incObjectsObjects_.begin() + static_cast<std::ptrdiff_t>(k), record);
    }
    didChangeText();
  }
  --insertingItemsInTheText;
  setFocus(Qt::OtherFocusReason);
}

// Turns the document into the object's text. Each quoted value becomes a numbered marker, the
// reference list and rich runs are rebuilt, and the object is recomputed. keepDisplay keeps the
// current document as the display instead of reloading it.
void NSKelvoTextEditor::textToObject(bool keepDisplay) {
  object* obj = attachedObject_;
  if (!obj || !obj->te) return;
  TErec* te = obj->te;
  // The anchor and position are saved as numbers, because the selection is restored after the
  // display reloads.
  const QTextCursor saved = textCursor();
  const int saved_anchor = saved.anchor(), saved_position = saved.position();

  // The output: the text with each value back to its marker, numbered in
  // order of appearance.
  auto* output = new QTextDocument();
  output->setUndoRedoEnabled(false);
  {
    QTextCursor to(output);
    to.insertFragment(QTextDocumentFragment(document()));
  }
  insert_object* list = nullptr;
  std::vector<object*> quoted;
  // The quoted objects are copied out first, because freeOwnRecords below may free the records
  // that hold them.
  for (insert_object* r : incObjectsObjects_) quoted.push_back(r ? r->obj : nullptr);
  {
    QTextCursor group(output);
    group.beginEditBlock();
    // Values are replaced from last to first, so each earlier position is still valid when its
    // turn comes.
    for (size_t i = incObjectsRanges_.size(); i-- > 0;) {
      const auto [a, l] = incObjectsRanges_[i];
      QTextCursor c(output);
      // Every position is clamped to the copy's length, in case a range lies past the end of the
      // text.
      c.setPosition(std::min(a, std::max(0, output->characterCount() - 1)));
      QTextCursor first(output);
      first.setPosition(std::min(a + 1, std::max(0, output->characterCount() - 1)));
      const QTextCharFormat f = first.charFormat();
      c.setPosition(std::min(a + l, std::max(0, output->characterCount() - 1)), QTextCursor::KeepAnchor);
      // Markers are numbered from 1 in order of position. Each marker takes the format of its
      // value's first character.
      c.insertText(QString::fromLatin1(format_reference_marker(static_cast<int>(i) + 1)), f);
    }
    group.endEditBlock();
  }
  // A text handed back in presentation mode is stored with its plain fill.
  if (wide_lines_flag) NSKelvoTextView::setStrokeWidth(output, 0.0);
  for (object* q : quoted)
    if (q) add_text_reference(q, &list);
  // The new reference list follows the same order as the markers.
  free_text_references(&obj->inserted);
  obj->inserted = list;
  freeOwnRecords();
  // A rich text the user changed keeps its runs (bold, italic, colours,
  // sizes...) in the bytes the figure file writes back; one run the record's
  // format holds whole. Bytes read from the file stop being what the text
  // shows once it changed: they follow it too.
  if (changedSinceOpen_ && !nombreOuExpr_) {
    const std::vector<rtf_run> runs = runs_of(output, 0, std::max(0, output->characterCount() - 1));
    bool uniform = true;
    // Runs count as uniform when every run has the first run's style. In that case the record's
    // single format can hold them.
    for (const rtf_run& r : runs) uniform = uniform && rtf_same_style(r, runs.front());
    // The record's 8-bit text has no byte for a character Mac Roman lacks
    // (an angle sign typed or pasted), and the figure file's 8-bit text none
    // for one its code page lacks (the signs less or greater than or equal):
    // the rich text keeps it, escaped with a '?' that readers without
    // Unicode show instead.
    const bool keep = !uniform || runs_beyond_file_text(runs);
    if (te->rtf_data || keep) store_rich_text(te, runs, keep);
  }
  // The kernel's text with its markers; the object is recomputed with it.
  std::string bytes = qstring_to_mac_roman(plain_of(output));
  // The previous stored document is released before the new one replaces it.
  if (te->stored_string && text_handle_ops().release_string) text_handle_ops().release_string(te->stored_string);
  // What is stored is kept as a plain run when it is one.
  te->stored_string = kp_adopt_text_document(output, true);
  output = nullptr;
  // Kinds 0 and 1 are left as they are. A kind of 2 or more becomes 1 for numbers and expressions,
  // and 2 otherwise.
  if (te->text_kind >= 2) te->text_kind = nombreOuExpr_ ? 1 : 2;

  // The record's text ends its lines with '\r'.
  for (char& c : bytes)
    if (c == '\n') c = '\r';
  if (set_text_record_text(te, bytes.c_str())) te->length = static_cast<int32_t>(std::strlen(te->text));

  // Either the current document is copied in as the display, or references are replaced and the
  // display is reloaded from the record.
  if (keepDisplay) {
    if (te->display_string && text_handle_ops().release_string) text_handle_ops().release_string(te->display_string);
    auto* display = new QTextDocument();
    QTextCursor(display).insertFragment(QTextDocumentFragment(document()));
    te->display_string = kp_adopt_text_document(display, false);
  } else {
    replaceReferences();
    loadDisplayString();
  }
  if (wide_lines_flag) NSKelvoTextView::setPresentationMode(te);
  ListOfRangesAndObjects(&incObjectsRanges_, &incObjectsObjects_, true);
  sort_objects_by_dependency();
  te->frame_dirty = 1;
  updateTextViewContent();
  // A plain text object that is not a check object stores its position as its first value.
  if (type_of(obj) == TYPE_TEXT && !is_check_object(obj) && obj->valeurs && obj->nbvaleurs > 0) {
    obj->valeurs[0].h = te->pos.x;
    obj->valeurs[0].v = te->pos.y;
  }
  recompute_object(obj);
  const int n = stringLength();
  QTextCursor back(document());
  back.setPosition(std::clamp(saved_anchor, 0, n));
  back.setPosition(std::clamp(saved_position, 0, n), QTextCursor::KeepAnchor);
  adjustingSelection_ = true;
  setTextCursor(back);
  adjustingSelection_ = false;
  // The object stays marked as in edit only while the editor is visible.
  objectInEdit_ = 0;
  if (isVisible()) objectInEdit_ = 1;
}

// Only the low 24 bits are used, as 0xRRGGBB. The other two arguments are ignored.
void NSKelvoTextEditor::changeTextColor(uint32_t color, int, int) {
  QTextCharFormat f;
  f.setForeground(from_rrggbb(color & 0xFFFFFF));
  mergeIntoSelection(f);
}

// =============================================================== clipboard

std::string NSKelvoTextEditor::selectionRtf() const {
  const QTextCursor c = textCursor();
  return runs_to_rtf(runs_of(document(), c.selectionStart(), c.selectionEnd()));
}

// Called by QTextEdit for drags and its own copy. It offers the selection as RTF and as plain
// text.
QMimeData* NSKelvoTextEditor::createMimeDataFromSelection() const {
  auto* data = new QMimeData();
  const std::string rtf = selectionRtf();
  data->setData(QStringLiteral("text/rtf"), QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  QString plain = textCursor().selectedText();
  plain.replace(QChar::ParagraphSeparator, u'\n');
  data->setText(plain);
  return data;
}

// Writes to the platform pasteboard rather than through QMimeData. Nothing is written if the
// pasteboard cannot be cleared.
void NSKelvoTextEditor::copySelection() {
  if (!textCursor().hasSelection()) return;
  // The rich text first, then the plain characters for programs without RTF.
  const std::string rtf = selectionRtf();
  QString plain = textCursor().selectedText();
  plain.replace(QChar::ParagraphSeparator, u'\n');
  const QByteArray utf8 = plain.toUtf8();
  // Clearing comes first, so the RTF and the text are the only flavors on the pasteboard.
  if (kp_pasteboard_clear() != kPasteboardOk) return;
  kp_pasteboard_put(kFlavorRtf, rtf.data(), rtf.size());
  kp_pasteboard_put(kFlavorText, utf8.constData(), static_cast<size_t>(utf8.size()));
}

// The cut goes through replaceRange, so cutting into a quoted value is refused after the copy.
void NSKelvoTextEditor::cutSelection() {
  if (!textCursor().hasSelection()) return;
  copySelection();
  const auto [start, length] = firstSelectedRange();
  replaceRange(start, length, QString());
}

// Accepts a drop or paste that has RTF or plain text.
bool NSKelvoTextEditor::canInsertFromMimeData(const QMimeData* source) const {
  return source && (source->hasFormat(QStringLiteral("text/rtf")) || source->hasText());
}

void NSKelvoTextEditor::insertFromMimeData(const QMimeData* source) {
  if (!source) return;
  // Numbers and expressions ignore RTF and take the plain text, filtered to one line.
  if (!nombreOuExpr_ && source->hasFormat(QStringLiteral("text/rtf"))) {
    const QByteArray rtf = source->data(QStringLiteral("text/rtf"));
    insertRTFtext(rtf.constData(), static_cast<size_t>(rtf.size()));
  } else if (source->hasText()) {
    const auto [start, length] = firstSelectedRange();
    replaceRange(start, length, filtered(source->text(), nombreOuExpr_ != 0));
  }
}

void NSKelvoTextEditor::pasteClipboard() {
  // Rich text when the clipboard holds some (numbers and expressions take
  // only its characters), else its plain text.
  static NSKelvoTextEditor* pasting = nullptr;
  // The callback captures nothing, so it reaches the editor through this static. It is set only
  // for the duration of the call.
  pasting = this;
  const bool rich = paste_rtf_into_text_editor([](const char* data, size_t length) {
    if (pasting) pasting->insertRTFtext(data, length);
  });
  pasting = nullptr;
  if (rich) return;
  std::string text;
  if (kp_pasteboard_copy(kFlavorText, &text) != kPasteboardOk) return;
  const auto [start, length] = firstSelectedRange();
  replaceRange(start, length, filtered(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                       nombreOuExpr_ != 0));
}

// Builds the runs in a scratch document. Each run's text is filtered and formatted with
// run_format, falling back to the typing font. The result is then inserted over the selection.
void NSKelvoTextEditor::insertRTFtext(const char* bytes, size_t length) {
  if (!bytes || length == 0) return;
  // Flattened RTFD has no reader here: nothing is inserted.
  if (length >= 4 && std::memcmp(bytes, "rtfd", 4) == 0) return;
  const rtf_document rtf = read_rtf(bytes, length);
  QTextDocument scratch;
  QTextCursor c(&scratch);
  // Runs that name no font take the typing font.
  const QFont base = currentCharFormat().font();
  for (const rtf_run& run : rtf.runs) {
    const QString text = filtered(QString::fromStdU16String(run.text), nombreOuExpr_ != 0);
    if (!text.isEmpty()) c.insertText(text, run_format(run, base));
  }
  const QString plain = plain_of(&scratch);
  if (plain.isEmpty()) return;
  const auto [start, len] = firstSelectedRange();
  // Numbers and expressions take only the characters. Other texts take the formatted fragment.
  if (nombreOuExpr_) {
    replaceRange(start, len, plain);
  } else {
    const QTextDocumentFragment fragment(&scratch);
    replaceRange(start, len, plain, &fragment);
  }
  viewport()->update();
}

// ==================================================================== keys

void NSKelvoTextEditor::typeText(const QString& typed) {
  const QString text = filtered(typed, nombreOuExpr_ != 0);
  if (text.isEmpty()) return;
  const auto [start, length] = firstSelectedRange();
  replaceRange(start, length, text);
}

// Each key that changes text is routed through replaceRange, so the check applies to it. Moving
// the caret is left to QTextEdit.
void NSKelvoTextEditor::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copySelection();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    cutSelection();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    pasteClipboard();
    return;
  }
  // Undo is disabled for the widget, so these keys are swallowed.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return;
  const auto [start, length] = firstSelectedRange();
  switch (event->key()) {
    // Backspace deletes the selection, or else the character before the caret. At position 0 with
    // no selection it does nothing.
    case Qt::Key_Backspace:
      if (length > 0)
        replaceRange(start, length, QString());
      else if (start > 0)
        replaceRange(start - 1, 1, QString());
      return;
    case Qt::Key_Delete:
      if (length > 0)
        replaceRange(start, length, QString());
      else if (start < stringLength())
        replaceRange(start, 1, QString());
      return;
    // Return ends a label's edit. It adds a line to a text and does nothing in a number or an
    // expression.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (label_) {
        // The label as typed goes back to its object and the edit ends.
        switch_text_edit_object(nullptr);
        return;
      }
      if (!nombreOuExpr_) replaceRange(start, length, QStringLiteral("\n"));
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (nombre_) {
        stepperDoIncrement(event->key() == Qt::Key_Up ? 1 : -1);
        return;
      }
      break;
    default:
      break;
  }
  const QString text = event->text();
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (command && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) &&
      (event->key() == Qt::Key_B || event->key() == Qt::Key_I)) {
    toggleFontStyle(event->key() == Qt::Key_B);
    return;
  }
  // Printable characters are typed. Control characters and command combinations are not.
  if (!command && !text.isEmpty() && !text.at(0).isNull() && text.at(0).unicode() >= 32 &&
      text.at(0).unicode() != 127) {
    typeText(text);
    return;
  }
  // Tab inserts a tab only in texts. In numbers and expressions it goes to the widget.
  if (event->key() == Qt::Key_Tab && !nombreOuExpr_) {
    typeText(QStringLiteral("\t"));
    return;
  }
  // Moving the caret and selecting are the widget's own.
  QTextCursor before = textCursor();
  const int characters = stringLength();
  QTextEdit::keyPressEvent(event);
  // If the widget changed the text itself, the document is reloaded from the record's display and
  // the caret is put back.
  if (stringLength() != characters) {
    // A key the widget turned into an edit of its own is taken back.
    applying_ = true;
    loadDisplayString();
    applying_ = false;
    setTextCursor(before);
  }
}

// Toggles against the format at the selection's first character, or against the typing format when
// nothing is selected.
void NSKelvoTextEditor::toggleFontStyle(bool bold) {
  // Numbers and expressions are plain texts.
  if (nombreOuExpr_) return;
  const auto [start, length] = firstSelectedRange();
  QTextCharFormat at = currentCharFormat();
  if (length > 0) {
    QTextCursor c(document());
    c.setPosition(start + 1);
    at = c.charFormat();
  }
  QTextCharFormat f;
  if (bold)
    f.setFontWeight(at.font().bold() ? QFont::Normal : QFont::Bold);
  else
    f.setFontItalic(!at.font().italic());
  mergeIntoSelection(f);
}

// Returns false for numbers and expressions, which keep one plain format.
bool NSKelvoTextEditor::changeFont(const QFont& font) {
  if (nombreOuExpr_) return false;
  QTextCharFormat f;
  f.setFontFamilies(QStringList{font.family()});
  if (font.pointSizeF() > 0) f.setFontPointSize(std::clamp(font.pointSizeF(), 1.0, kMaxPointSize));
  f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
  f.setFontItalic(font.italic());
  f.setFontUnderline(font.underline());
  f.setFontStrikeOut(font.strikeOut());
  mergeIntoSelection(f);
  return true;
}

// An empty selection changes only the typing format. A selection is checked first, then reported
// to didChangeText.
void NSKelvoTextEditor::mergeIntoSelection(const QTextCharFormat& format) {
  const auto [start, length] = firstSelectedRange();
  if (length == 0) {
    mergeCurrentCharFormat(format);
    return;
  }
  if (!shouldChangeTextInRanges({{start, length}}, {nullptr})) return;
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  c.mergeCharFormat(format);
  didChangeText();
  viewport()->update();
}

// The commit replaces the selection. A non-zero replacement range is offset from the selection's
// start and extended by its length.
void NSKelvoTextEditor::inputMethodEvent(QInputMethodEvent* event) {
  // Composition is shown by the platform only once committed: the commit
  // string goes through the check as typed text.
  if (!event->commitString().isEmpty()) {
    const auto [start, length] = firstSelectedRange();
    int s = start + event->replacementStart();
    int l = length + event->replacementLength();
    if (event->replacementLength() == 0) {
      s = start;
      l = length;
    }
    replaceRange(s, l, filtered(event->commitString(), nombreOuExpr_ != 0));
  }
  event->accept();
}

void NSKelvoTextEditor::focusOutEvent(QFocusEvent* event) { QTextEdit::focusOutEvent(event); }

// =================================================================== frame

void NSKelvoTextEditor::placeOverFrame() {
  // Places the editor at the frame's top-left, rounded down, in view coordinates. Its size is the
  // frame's size times the scale, and at least 1 by 1.
  if (!host_) return;
  const QPointF top_left = host_->figureToView(QPointF(cFrame_.x, cFrame_.y));
  const double s = viewScale();
  // A new zoom lays the text out again at the next drawing.
  if (std::lround(72 * s) != layoutDpi_ && !needsSelfResize_) {
    needsSelfResize_ = 1;
    viewport()->update();
  }
  setGeometry(QRect(QPoint(static_cast<int>(std::floor(top_left.x())), static_cast<int>(std::floor(top_left.y()))),
                    QSize(std::max(1, static_cast<int>(std::lround(cFrame_.width * s))),
                          std::max(1, static_cast<int>(std::lround(cFrame_.height * s))))));
  // The 13-pixel stepper sits at the right edge, or at the left if the editor is narrower than
  // that.
  stepper_->move(std::max(0, width() - 13), 0);
}

// The frame moves now. The editor is placed there at the next paint.
void NSKelvoTextEditor::selfScrollX(int d) {
  cFrame_.x += static_cast<float>(d);
  needsSelfResize_ = 1;
  isScrolling_ = 1;
}

void NSKelvoTextEditor::selfScrollY(int d) {
  cFrame_.y += static_cast<float>(d);
  needsSelfResize_ = 1;
  isScrolling_ = 1;
}

// Refits the editor to its object: it sets the kind and rich mode, lays the text out at the
// frame's width, and grows the record's height to fit the lines.
void NSKelvoTextEditor::selfResize() {
  object* obj = attachedObject_;
  refreshKind();
  // Numbers and expressions refuse rich text from drops.
  setAcceptRichText(!nombreOuExpr_);
  stepper_->setVisible(nombre_ != 0);
  layOutAtViewScale();
  if (obj && obj->te) {
    TErec* te = obj->te;
    const double s = viewScale();
    // Qt lays the whole document out again at every width it is given,
    // the same one too: a key typed would cost a layout of the whole text.
    const double width = std::max(1.0, te->size.w * s);
    if (document()->textWidth() != width) document()->setTextWidth(width);
    // The layout height is in view pixels, so dividing by the scale gives figure units. For
    // example, 30 at scale 1.5 gives 20, which rises to kMinHeight, 21.
    const double h = document()->documentLayout()->documentSize().height() / s;
    if (h > 0) te->size.h = h <= kMinHeight ? kMinHeight : static_cast<int32_t>(h);
    te->frame_dirty = 0;
    computeFrame(true);
  }
  placeOverFrame();
  needsSelfResize_ = 0;
  isScrolling_ = 0;
  if (host_) host_->editorFrameChanged();
}

// Moves the sides that code names to the point (px, py). A side that would leave the text narrower
// than kMinWidth or shorter than kMinHeight stays where it is.
void NSKelvoTextEditor::resizeWindow(int code, double px, double py) {
  object* obj = attachedObject_;
  if (!obj || !obj->te || !host_) return;
  TErec* te = obj->te;
  auto right = [&] {
    const double w = px - te->pos.x;
    if (w >= kMinWidth) te->size.w = static_cast<int32_t>(w);
  };
  // The right edge stays fixed. For example, with pos.x 100 and width 50, a px of 90 gives width
  // 60 and pos.x 90.
  auto left = [&] {
    const double w = te->size.w + (te->pos.x - px);
    if (w >= kMinWidth) {
      te->size.w = static_cast<int32_t>(w);
      te->pos.x = static_cast<int32_t>(px);
    }
  };
  auto top = [&] {
    const double h = te->size.h + (te->pos.y - py);
    if (h >= kMinHeight) {
      te->size.h = static_cast<int32_t>(h);
      te->pos.y = static_cast<int32_t>(py);
    }
  };
  auto bottom = [&] {
    const double h = py - te->pos.y;
    if (h >= kMinHeight) te->size.h = static_cast<int32_t>(h);
  };
  // Each code names the sides it moves. Any code not listed moves nothing but still recomputes the
  // frame.
  switch (code) {
    case 257: right(); bottom(); break;
    case 259: right(); break;
    case 260: right(); top(); break;
    case 261: top(); break;
    case 262: top(); left(); break;
    case 263: left(); break;
    case 264: left(); bottom(); break;
    case 265: bottom(); break;
    default: break;
  }
  computeFrame(true);
  // A number also refits its height at once.
  if (nombre_) selfResize();
  placeOverFrame();
  if (host_) host_->editorFrameChanged();
  // Stays set until stopResizing, which hides the caret while the text is resized.
  resizing_ = 1;
}

bool NSKelvoTextEditor::stopResizing() {
  const bool was = resizing_ != 0;
  resizing_ = 0;
  return was;
}

// The caret is hidden while the view is locked or while the text is being resized.
bool NSKelvoTextEditor::shouldDrawInsertionPoint() const {
  return !(host_ && host_->viewLocked()) && !resizing_;
}

// A resize queued by a scroll or zoom is done before the text is drawn.
void NSKelvoTextEditor::paintEvent(QPaintEvent* event) {
  if (needsSelfResize_) selfResize();
  setCursorWidth(shouldDrawInsertionPoint() ? 1 : 0);
  QTextEdit::paintEvent(event);
}

// ================================================================ stepper

void NSKelvoTextEditor::stepperDoIncrement(int d) {
  // Only the direction of the change matters to stepperAction. The value itself is just compared
  // with the previous one.
  stepperValue_ += d;
  stepperAction(stepperValue_);
}

void NSKelvoTextEditor::stepperAction(int v) {
  const auto [start, length] = firstSelectedRange();
  const std::string text = qstring_to_mac_roman(toPlainText());
  // Direction 0 steps up, when the value rose since the last step, and 1 steps down.
  const int direction = v > previousStepperValue_ ? 0 : 1;
  int new_start = 0, new_end = 0;
  // Positions are masked to 16 bits before they are handed to the stepping routine.
  const std::string stepped =
      step_number_in_text(text, start & 0xFFFF, (start + length) & 0xFFFF, direction, nullptr, &new_start, &new_end);
  previousStepperValue_ = v;
  const QString whole = mac_roman_to_qstring(stepped);
  const int n = stringLength();
  // The whole text is replaced; the check sees it as typed.
  const int8_t saved_kind = nombre_;
  // The whole text is replaced, and the new value goes through the number check like typed text.
  if (!shouldChangeTextInRanges({{0, n}}, {&whole})) return;
  nombre_ = saved_kind;
  applying_ = true;
  QTextCursor c(document());
  c.setPosition(0);
  c.setPosition(n, QTextCursor::KeepAnchor);
  c.insertText(whole);
  applying_ = false;
  didChangeText();
  // Selects the stepped number when the stepping routine reports where it lies.
  if (new_end != 0 && new_end <= stringLength()) selectPlain(new_start, new_end);
}

// ================================================================ scripts

namespace {

// Every font panel shown takes the two script buttons, at its bottom.
class FontPanelWatcher : public QObject {
 public:
  // Returns false, so every event still reaches its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* panel = qobject_cast<QFontDialog*>(watched)) NSKelvoTextEditor::attachFontPanelAccessories(panel);
    return false;
  }
};

}  // namespace

// The accessory is moved into a panel only once. Later showings of the same panel just update its
// visibility and labels.
void NSKelvoTextEditor::attachFontPanelAccessories(QDialog* panel) {
  if (!panel || !panel->layout()) return;
  QWidget* accessory = initFontPanelaccessories();
  if (accessory->parentWidget() != panel) {
    accessory->setParent(panel);
    panel->layout()->addWidget(accessory);
  }
  accessory->setHidden(g_accessory_hidden);
  relabelFontPanelAccessories();
}

void NSKelvoTextEditor::relabelFontPanelAccessories() {
  if (g_subscript) g_subscript->setText(mac_roman_to_qstring(kernel_string(785)));
  if (g_superscript) g_superscript->setText(mac_roman_to_qstring(kernel_string(784)));
}

// The application-wide filter is installed once, on the first call made while an application
// exists.
QWidget* NSKelvoTextEditor::initFontPanelaccessories() {
  static FontPanelWatcher* watcher = nullptr;
  if (!watcher && QCoreApplication::instance()) {
    watcher = new FontPanelWatcher();
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
  }
  // A new accessory is created only when none exists, or after the panel holding the last one was
  // destroyed.
  if (g_accessory) return g_accessory;
  g_accessory = new QWidget();
  g_accessory->setFixedSize(300, 30);
  g_subscript = new QCheckBox(mac_roman_to_qstring(kernel_string(785)), g_accessory);
  g_subscript->setGeometry(0, 0, 150, 30);
  g_superscript = new QCheckBox(mac_roman_to_qstring(kernel_string(784)), g_accessory);
  g_superscript->setGeometry(150, 0, 150, 30);
  // A checked box passes 1 and an unchecked box passes 0.
  QObject::connect(g_subscript, &QCheckBox::clicked, [](bool on) { subScriptAction(on ? 1 : 0); });
  QObject::connect(g_superscript, &QCheckBox::clicked, [](bool on) { overScriptAction(on ? 1 : 0); });
  return g_accessory;
}

void NSKelvoTextEditor::setFontPanelAccessories(bool hidden) {
  g_accessory_hidden = hidden;
  if (g_accessory) g_accessory->setHidden(hidden);
}

QCheckBox* NSKelvoTextEditor::subscriptButton() { return g_subscript; }
QCheckBox* NSKelvoTextEditor::superscriptButton() { return g_superscript; }

namespace {

// Applies a script change to the active editor. The call is ignored when the current figure edits
// no text.
void script_action(int state, bool superscript) {
  if (g_script_action_running) return;
  kelvo_win_info* fig = KPGeoDocument::currentInfo();
  if (!fig || !fig->cur_text || !g_active_editor) return;
  g_script_action_running = true;
  // Superscript on gives +1, subscript on gives -1, and either box turned off gives 0.
  const float level = static_cast<float>(superscript ? state : -state);
  if (g_active_editor->changeSubscripting(level)) {
    // The two scripts exclude each other, so a successful change unchecks the other box.
    QCheckBox* other = superscript ? g_subscript : g_superscript;
    if (other) other->setChecked(false);
  }
  g_script_action_running = false;
}

}  // namespace

void NSKelvoTextEditor::subScriptAction(int state) { script_action(state, false); }
void NSKelvoTextEditor::overScriptAction(int state) { script_action(state, true); }

bool NSKelvoTextEditor::changeSubscripting(float level) {
  const auto [start, length] = firstSelectedRange();
  if (!shouldChangeTextInRanges({{start, length}}, {nullptr})) return false;
  const int n = stringLength();
  QTextCharFormat f;
  f.setVerticalAlignment(level > 0   ? QTextCharFormat::AlignSuperScript
                         : level < 0 ? QTextCharFormat::AlignSubScript
                                     : QTextCharFormat::AlignNormal);
  // With no selection, only the alignment of the typing format changes. The font size is left
  // alone.
  if (length == 0) {
    // An empty selection changes the typing attributes only.
    QTextCharFormat typing = currentCharFormat();
    typing.setVerticalAlignment(f.verticalAlignment());
    setCurrentCharFormat(typing);
    return true;
  }
  // A selection starting at 0 never shrinks. The selection's size is compared with the character
  // before it.
  if (start > 0 && start < n) {
    QTextCursor before(document());
    before.setPosition(start);
    QTextCursor at(document());
    at.setPosition(start + 1);
    const QFont prev = before.charFormat().font();
    const QFont here = at.charFormat().font();
    // The size shrinks only when the first selected character is as large as the one before it.
    // For example, a run of 12 pt text scripted beside 12 pt text becomes 9 pt.
    if (prev.pointSizeF() == here.pointSizeF() && level != 0) f.setFontPointSize(here.pointSizeF() * 0.75);
  }
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  c.mergeCharFormat(f);
  didChangeText();
  // The selection is reset after the change so the script checkboxes show the new format.
  setSelectedRange(start, length);
  viewport()->update();
  return true;
}
