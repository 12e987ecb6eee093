#include "platform/kp_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cstring>

#include "kernel/text/kernel_strings.h"
#include "platform/kelvo_wrap_machine.h"
#include "platform/kp_message_box_qt.h"
#include "platform/kp_qt_bridge.h"
#include "platform/kp_run_loop.h"
#include "platform/mac_roman.h"

namespace {

KPMessageBoxResponder& responder() {
  static KPMessageBoxResponder r;
  return r;
}

// A button title from the language table, or the built-in one while the
// table has none.
std::string button_title(int row, const char* fallback) {
  const char* text = kernel_strings[row];
  return text && *text ? mac_roman_to_utf8(text) : std::string(fallback);
}

QPointer<QWidget>& message_box_owner() {
  static QPointer<QWidget> owner;
  return owner;
}

int run_alert(const KPMessageBoxRequest& request) {
  // A box with no window of its own to stand before may go behind the one
  // the user looks at: it belongs to the window it is about, or to the
  // panel or window in front.
  // A window that is closing (the work session's, closed by the command
  // that says so) is no owner: deleted while the box runs, it would take
  // the box with it.
  QWidget* owner = message_box_owner();
  if (owner && !owner->isVisible()) owner = nullptr;
  if (!owner) owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  if (owner) owner = owner->window();
  if (owner && !owner->isVisible()) owner = nullptr;
  // Between a file panel's closing and the window manager's giving the
  // activation back no window is active: the box is about the figure
  // window in use (the one being exported), not whichever comes first.
  if (!owner)
    if (auto* figure = qobject_cast<QWidget*>(kp_qobject(kp_current_figure_window())))
      if (figure->window()->isVisible()) owner = figure->window();
  // Else the window shown last that is still there.
  if (!owner)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() == Qt::Window && !w->isMinimized()) owner = w;
  QMessageBox box(owner);
  box.setWindowModality(Qt::ApplicationModal);
  box.setIcon(QMessageBox::Warning);
  // Titled with the program's name as the language writes it (row 0).
  if (const char* title = kernel_strings[0]; title && *title)
    box.setWindowTitle(QString::fromStdString(mac_roman_to_utf8(title)));
  kp_set_message_box_text(box, QString::fromStdString(request.message));
  std::vector<QPushButton*> buttons;
  for (const std::string& title : request.buttons)
    buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
  if (!buttons.empty()) {
    box.setDefaultButton(buttons[std::min(request.default_button, buttons.size() - 1)]);
    box.setEscapeButton(buttons.back());
  }
  {
    KPRunLoopModeScope scope(KPRunLoopMode::ModalPanel);
    box.exec();
  }
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return -1;
}

// The height the text takes at `width`, broken between words, and inside
// a word where one word is wider than the line (as the box does at its
// widest).
int text_height(const QFontMetrics& metrics, int width, const QString& text) {
  const QRect frame(0, 0, width, INT_MAX / 4);
  return std::max(metrics.boundingRect(frame, Qt::TextWordWrap, text).height(),
                  metrics.boundingRect(frame, Qt::TextWrapAnywhere, text).height());
}

// The text with places to break its lines in every run longer than 32
// characters without a blank (a path): after each of its marks, and every
// 32 characters between them. Else the box would take the screen's whole
// width, or more, for such a run (the line breaker keeps a run of letters
// whole around a slash even with a break offered inside it).
QString breakable(const QString& text) {
  constexpr qsizetype kLongestRun = 32;
  constexpr QChar kBreak(0x200B);
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (qsizetype i = 0; i < text.size();) {
    qsizetype end = i;
    while (end < text.size() && !text[end].isSpace()) ++end;
    if (end - i <= kLongestRun) {
      out += QStringView(text).mid(i, end - i);
    } else {
      qsizetype run = 0;
      for (qsizetype k = i; k < end; ++k) {
        const QChar c = text[k];
        out += c;
        ++run;
        if (c.isHighSurrogate()) continue;
        if (run >= kLongestRun || !c.isLetterOrNumber()) {
          out += kBreak;
          run = 0;
        }
      }
    }
    for (i = end; i < text.size() && text[i].isSpace(); ++i) out += text[i];
  }
  return out;
}

uint32_t& stored_modifiers() {
  static uint32_t flags = 0;
  return flags;
}

}  // namespace

void kp_set_message_box_text(QMessageBox& box, const QString& text) {
  box.setTextFormat(Qt::PlainText);
  const QWidget* owner = box.parentWidget();
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    box.setText(text);
    return;
  }
  const QString shown = breakable(text);
  const QRect area = screen->availableGeometry();
  const QFontMetrics metrics(box.font());
  // A box whose text is long takes half the screen's width, or 500 pixels,
  // before it grows wider: its text column is that less the icon's. Half
  // the screen's height is left to the title, the buttons, the details
  // when shown, and the margins.
  const int width = std::max(10 * metrics.averageCharWidth(), std::min(area.width() / 2, 500) - 100);
  const int room = std::max(3 * metrics.lineSpacing(), area.height() / 2);
  if (text_height(metrics, width, shown) <= room) {
    box.setText(shown);
    return;
  }
  const QString ellipsis(QChar(0x2026));
  qsizetype fits = 0;
  for (qsizetype low = 0, high = shown.size() - 1; low <= high;) {
    const qsizetype mid = low + (high - low) / 2;
    if (text_height(metrics, width, shown.left(mid) + ellipsis) <= room) {
      fits = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // A character in two halves is not cut between them.
  if (fits > 0 && shown[fits - 1].isHighSurrogate()) --fits;
  box.setText(shown.left(fits) + ellipsis);
  box.setDetailedText(text);
}

int KPDialog::messageBox(const char* text, const char* insertion, UINT mode) {
  const std::string message = text ? mac_roman_to_utf8(text) : std::string("???");
  const char* caption = kernel_strings[0];
  std::string param;
  if (insertion && !(caption && std::strcmp(insertion, caption) == 0)) param = mac_roman_to_utf8(insertion);
  return messageBoxRT(message, &param, mode);
}

int KPDialog::messageBoxRT(const std::string& text, const std::string* insertion, UINT mode) {
  const bool yes_no_cancel = (mode & 3) == 3;
  KPMessageBoxRequest request;
  request.message = insertion ? text + " " + *insertion : text;
  std::vector<int> answers;
  request.buttons.push_back(button_title(342, "OK"));
  answers.push_back(IDOK);
  if (mode & MB_TASKMODAL) {
    if (yes_no_cancel || (mode & MB_YESNO)) {
      request.buttons.push_back(button_title(343, "NO"));
      answers.push_back(IDNO);
    }
    if (yes_no_cancel || (mode & MB_OKCANCEL)) {
      request.buttons.push_back(button_title(344, "Cancel"));
      answers.push_back(IDCANCEL);
    }
  }
  if ((mode & MB_DEFBUTTON2) && request.buttons.size() > 1) request.default_button = 1;
  const int pressed = responder() ? responder()(request) : run_alert(request);
  // Closing the box without a button is taken as its cancel.
  if (pressed < 0 || pressed >= static_cast<int>(answers.size())) return IDCANCEL;
  return answers[static_cast<size_t>(pressed)];
}

HWND KPDialog::createDialog(const char*, const char*, HWND, void*) { return nullptr; }

void KPDialog::setMessageBoxResponder(KPMessageBoxResponder r) { responder() = std::move(r); }

HWND KPDialog::setMessageBoxOwner(HWND window) {
  QWidget* previous = message_box_owner();
  message_box_owner() = qobject_cast<QWidget*>(static_cast<QObject*>(window));
  return static_cast<QObject*>(previous);
}

void KPEventsWrapper::setModifiers(uint32_t native_modifiers) { stored_modifiers() = native_modifiers; }

uint16_t KPEventsWrapper::modifierKeyStatus() {
  const uint32_t flags = stored_modifiers();
  uint16_t word = 0;
  if (flags & Qt::ControlModifier) word = 4;
  if (flags & Qt::ShiftModifier) word += 3;
  if (flags & Qt::AltModifier) word |= 8;
  return word;
}

bool KPEventsWrapper::modifierKeyDown(uint16_t mask) {
  const uint32_t flags = stored_modifiers();
  return ((mask & 4) && (flags & Qt::ControlModifier)) || ((mask & 3) && (flags & Qt::ShiftModifier)) ||
         ((mask & 8) && (flags & Qt::AltModifier));
}
