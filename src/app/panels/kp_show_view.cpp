/*
 * Runs the page placement sheet, used to choose what a figure window shows (show mode) or where
 * the page is printed (print mode). KPShowView holds the kernel's thumbnail of the drawing page
 * and a rectangle for the page or window that the user drags; thumbnailPoint and figurePoint
 * convert between thumbnail and figure coordinates, and originFromRect turns the rectangle into
 * the printing origin. NSShowPageController builds the modal sheet around the view and calls
 * setDocument before createInterface, because the controls are placed from the height setDocument
 * fixes. On OK the origin goes to the figure window, or to the printed page with the rectangle
 * saved in the document.
 */
#include "app/panels/kp_show_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/document/kp_document.h"
#include "app/shell/figure_window.h"
#include "app/view/kp_figure_view.h"
#include "kernel/model/units.h"
#include "kernel/render/page_image.h"
#include "kernel/text/kernel_strings.h"
#include "kernel/window/figure_scroll.h"
#include "platform/kp_qt_bridge.h"

namespace {

// Flags shared by every sheet for the life of the process, read through addfiguretitle and
// adddatetime.
bool g_figure_title = false;
bool g_date_time = false;

// When set, doDisplaySheet calls it instead of running modally, and its return value (1 for OK)
// decides the result.
std::function<int(NSShowPageController*)>& sheet_responder() {
  static std::function<int(NSShowPageController*)> responder;
  return responder;
}

// No fallback: an empty kernel string gives an empty label.
QString lang(int row) { return kp_qstring(kernel_string(row)); }

// Width kept to the left of the thumbnail for the controls, whose container is 225 wide.
constexpr int kControlsWidth = 230;

}  // namespace

bool KPShowView::addfiguretitle() { return g_figure_title; }
bool KPShowView::adddatetime() { return g_date_time; }
// Any nonzero value turns the flag on.
void KPShowView::addfiletitleAction(int value) { g_figure_title = value != 0; }
void KPShowView::adddatetimeAction(int value) { g_date_time = value != 0; }

KPShowView::KPShowView(QWidget* parent) : QWidget(parent) { setMouseTracking(false); }

void KPShowView::setDocument(KPDocument* document, bool show_mode) {
  document_ = document;
  figureView_ = document ? document->figureView() : nullptr;
  isInShowViewMode_ = show_mode;
  // Show mode always uses scale 1; print mode uses the document's print scaling.
  printScaleValue_ = document && !show_mode ? document->printScalingFactor() : 1.0;
  // NaN fails the > 0 test, so NaN, zero, negative and infinite scales all fall back to 1.
  if (!(printScaleValue_ > 0) || !std::isfinite(printScaleValue_)) printScaleValue_ = 1.0;
  int32_t image_width = 0;
  int32_t image_height = 0;
  double scale = 0;
  const page_image image = make_figure_page_image(printScaleValue_, &image_width, &image_height, &scale);
  // The pitch counts 4-byte pixels, hence the times 4 for bytes per line; copy() gives the QImage
  // its own pixels instead of the kernel's buffer.
  figureShow_ = image.pixels ? QImage(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                                      static_cast<qsizetype>(image.pitch) * 4, QImage::Format_RGB32)
                                   .copy()
                             : QImage();
  largeur_ = image_width;
  hauteur_ = image_height;
  rapport_ = scale;
  firstDrawRect_ = true;
  // Without a printer the orientation keeps its previous value.
  if (QPrinter* printer = document ? document->printInfo() : nullptr)
    orientation_ = printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
  // A 400 by 250 thumbnail gives a 630 by 320 view, with the thumbnail in the bottom right corner
  // at (230, 70).
  setFixedSize(kControlsWidth + std::max(largeur_, 300), std::max(hauteur_, 300) + 20);
  fugureRect_ = QRectF(width() - largeur_, height() - hauteur_, largeur_, hauteur_);
}

void KPShowView::createInterface(bool show_mode) {
  isInShowViewMode_ = show_mode;
  // The controls are made once, placed from the height at the first call; later calls only change
  // visibility and the label text.
  if (!interfaceCreated_) {
    auto* container = new QWidget(this);
    container->setGeometry(0, 0, 225, height());
    // The frames count from the bottom of the view.
    const int h = height();
    filetitle_ = new QCheckBox(lang(688), container);
    filetitle_->setGeometry(0, h - 30, 225, 30);
    filetitle_->setChecked(g_figure_title);
    // The flag changes as soon as the box is toggled, before OK or Cancel.
    connect(filetitle_, &QCheckBox::toggled, this, [](bool on) { addfiletitleAction(on ? 1 : 0); });
    datetime_ = new QCheckBox(lang(689), container);
    datetime_->setGeometry(0, h - 60, 225, 30);
    datetime_->setChecked(g_date_time);
    connect(datetime_, &QCheckBox::toggled, this, [](bool on) { adddatetimeAction(on ? 1 : 0); });
    changeOriantation_ = new QCheckBox(lang(563), container);
    changeOriantation_->setGeometry(0, h - 95, 150, 30);
    changeOriantation_->setChecked(orientation_ == 1);
    connect(changeOriantation_, &QCheckBox::toggled, this, [this](bool on) { changeOriantationAction(on ? 1 : 0); });
    showPageStr_ = new QLabel(container);
    showPageStr_->setGeometry(0, 5, 200, 220);
    showPageStr_->setWordWrap(true);
    showPageStr_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    interfaceCreated_ = true;
  }
  // Show mode hides the three boxes; the label text depends on the mode.
  for (QCheckBox* box : {filetitle_, datetime_, changeOriantation_}) box->setVisible(!show_mode);
  showPageStr_->setText(lang(559) + ' ' + lang(show_mode ? 562 : 561) + ' ' + lang(560));
  placePageRect();
}

void KPShowView::changeOriantationAction(int value) {
  orientation_ = value ? 1 : 0;
  // The page size changes with orientation, so the rectangle is centred again.
  if (document_) document_->setPageOrientation(orientation_ == 1);
  forceFirstDrawRect_ = true;
  placePageRect();
  update();
}

void KPShowView::readPageGeometry() {
  margins_ = QMarginsF();
  printSize_ = QSizeF();
  // In show mode the page is the figure window's own bounds, with no margins.
  if (isInShowViewMode_) {
    if (!figureView_) return;
    tagRECT b{};
    figureView_->intBounds(&b);
    printSize_ = QSizeF(b.right - b.left, b.bottom - b.top);
    return;
  }
  QPrinter* printer = document_ ? document_->printInfo() : nullptr;
  if (!printer) return;
  // The paper in figure pixels at the scale the page is printed at.
  const double k = figure_pixels_per_point() / printScaleValue_;
  const QPageLayout layout = printer->pageLayout();
  const QRectF full = layout.fullRect(QPageLayout::Point);
  printSize_ = QSizeF(std::floor(full.width() * k), std::floor(full.height() * k));
  margins_ = layout.margins(QPageLayout::Point) * k;
}

void KPShowView::placePageRect() {
  // Page geometry is read again on every call, so orientation and scale changes are picked up.
  readPageGeometry();
  if (!figureView_ || rapport_ <= 0) return;
  tagRECT b{};
  figureView_->intBounds(&b);
  const int32_t w = static_cast<int32_t>(printSize_.width());
  const int32_t h = static_cast<int32_t>(printSize_.height());
  // Centring happens when forced, or on the first draw in show mode, without a document, or when
  // the document has no saved print rectangle.
  const bool centre = forceFirstDrawRect_ ||
                      (firstDrawRect_ && (isInShowViewMode_ || !document_ || document_->printRect().isNull()));
  if (centre) {
    // The page centred on the part of the figure the window shows.
    const int32_t page_x = b.left + (b.right - b.left) / 2 - w / 2;
    const int32_t page_y = b.top + (b.bottom - b.top) / 2 - h / 2;
    const double r = rapport_ * printScaleValue_;
    printRect_ = QRectF(thumbnailPoint(page_x, page_y), QSizeF(w * r, h * r));
    firstDrawRect_ = forceFirstDrawRect_ = false;
  } else if (firstDrawRect_) {
    // The saved rectangle gives the position only; its size is recomputed from the current page.
    printRect_ = document_->printRect();
    printRect_.setSize(QSizeF(w * rapport_ * printScaleValue_, h * rapport_ * printScaleValue_));
    firstDrawRect_ = false;
  }
  originFromRect();
}

// The thumbnail shows the drawing page at rapport_, the figure on it at
// rapport_ times the print scale (about the figure's origin).
QPointF KPShowView::thumbnailPoint(double x, double y) const {
  // With rapport_ 0.25, scale 1, drawing_page.left 0 and the thumbnail at x 230, figure x 400 maps
  // to 230 + 100 = 330.
  return {fugureRect_.x() + (x * printScaleValue_ - drawing_page.left) * rapport_,
          fugureRect_.y() + (y * printScaleValue_ - drawing_page.top) * rapport_};
}

QPointF KPShowView::figurePoint(QPointF thumbnail) const {
  // The inverse of thumbnailPoint: thumbnail x 330 gives (0 + 100 / 0.25) / 1 = 400.
  return {(drawing_page.left + (thumbnail.x() - fugureRect_.x()) / rapport_) / printScaleValue_,
          (drawing_page.top + (thumbnail.y() - fugureRect_.y()) / rapport_) / printScaleValue_};
}

// The figure point of the printable area's corner follows the rectangle.
void KPShowView::originFromRect() {
  if (rapport_ <= 0) return;
  const QPointF page = figurePoint(printRect_.topLeft());
  // The margins are added so the origin is the printable area's corner, truncated toward zero:
  // 400.7 with a 36-pixel margin gives 436.
  printingOrigin_ = QPointF(std::trunc(page.x() + margins_.left()), std::trunc(page.y() + margins_.top()));
}

QRectF KPShowView::clampedRect(QPointF top_left) const {
  QRectF r(top_left, printRect_.size());
  // Not past the thumbnail's left and bottom edges; one pixel inside its
  // right and top edges.
  if (r.x() < fugureRect_.x()) r.moveLeft(fugureRect_.x());
  if (r.bottom() > fugureRect_.bottom()) r.moveBottom(fugureRect_.bottom());
  if (r.x() + r.width() >= fugureRect_.x() + fugureRect_.width())
    r.moveLeft(fugureRect_.x() + fugureRect_.width() - 1 - r.width());
  if (r.y() <= fugureRect_.y()) r.moveTop(fugureRect_.y() + 1);
  return r;
}

void KPShowView::sendViewOrigin() {
  // The window's origin takes the truncated integer parts of the printing origin.
  if (figureView_)
    set_figure_window_origin(kp_hwnd(figureView_.data()), static_cast<int32_t>(printingOrigin_.x()),
                             static_cast<int32_t>(printingOrigin_.y()));
}

void KPShowView::sendPrintingOrigin() {
  // The printed page origin keeps the fractional values.
  if (figureView_) figureView_->setPrintedPageOrigin(printingOrigin_.x(), printingOrigin_.y());
}

void KPShowView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!figureShow_.isNull()) painter.drawImage(fugureRect_.topLeft(), figureShow_);
  if (printRect_.isEmpty()) return;
  // Margins are in figure pixels, so they are drawn at the thumbnail scale times the print scale.
  const double r = rapport_ * printScaleValue_;
  painter.save();
  // Multiply mode darkens the thumbnail under the margins rather than covering it; margins under
  // one pixel are skipped.
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  const QColor grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
  const QRectF p = printRect_;
  if (margins_.left() * r >= 1) painter.fillRect(QRectF(p.left(), p.top(), margins_.left() * r, p.height()), grey);
  if (margins_.bottom() * r >= 1)
    painter.fillRect(QRectF(p.left(), p.bottom() - margins_.bottom() * r, p.width(), margins_.bottom() * r), grey);
  if (margins_.top() * r >= 1) painter.fillRect(QRectF(p.left(), p.top(), p.width(), margins_.top() * r), grey);
  if (margins_.right() * r >= 1)
    painter.fillRect(QRectF(p.right() - margins_.right() * r, p.top(), margins_.right() * r, p.height()), grey);
  painter.restore();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  // The black frame outlines the printable area, the page less its margins.
  painter.drawRect(p.adjusted(margins_.left() * r, margins_.top() * r, -margins_.right() * r, -margins_.bottom() * r));
}

void KPShowView::mousePressEvent(QMouseEvent* event) {
  // A drag starts only inside the rectangle; the offset keeps the grabbed point under the pointer.
  if (event->button() != Qt::LeftButton || !printRect_.contains(event->position())) return;
  dragging_ = true;
  dragOffset_ = event->position() - printRect_.topLeft();
  setCursor(Qt::ClosedHandCursor);
}

void KPShowView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // Each move clamps the rectangle and recomputes the origin, so the origin always matches what is
  // drawn.
  printRect_ = clampedRect(event->position() - dragOffset_);
  originFromRect();
  update();
}

void KPShowView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // The release position is applied as a last move before the drag ends.
  mouseMoveEvent(event);
  dragging_ = false;
  unsetCursor();
}

// ------------------------------------------------------------ the sheet

NSShowPageController::NSShowPageController(QWidget* parent) : KPDialogPanel(nullptr, parent) {
  // Modal to the figure window it is shown over.
  setWindowModality(Qt::WindowModal);
  // Titled, as the message boxes are, with the program's name as the
  // language writes it.
  if (const QString title = lang(lang_row::app_title); !title.isEmpty()) setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  theShowView_ = new KPShowView(this);
  layout->addWidget(theShowView_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(lang(344), this);
  okButton_ = new QPushButton(this);
  okButton_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(okButton_);
  layout->addLayout(buttons);
  // OK answers 1 and Cancel 2; doDisplaySheet counts only 1 as acceptance.
  bindButton(okButton_, 1);
  bindButton(cancel, 2);
}

void NSShowPageController::setSheetResponder(std::function<int(NSShowPageController*)> responder) {
  sheet_responder() = std::move(responder);
}

bool NSShowPageController::doDisplaySheet(KPDocument* document) {
  theShowView_->setDocument(document, isShowViewMode_);
  theShowView_->createInterface(isShowViewMode_);
  // Resized to the fixed-size view setDocument just set.
  adjustSize();
  return (sheet_responder() ? sheet_responder()(this) : runModal()) == 1;
}

bool NSShowPageController::DoShowWindow(KPDocument* document) {
  if (!document) document = KPDocument::currentDocument();
  // Nothing is shown without a document holding a figure view; the result is then false.
  if (!document || !document->figureView()) return false;
  // The thumbnail is drawn from the current figure.
  if (KPDocument::currentDocument() != document) document->myMakeMainWindow();
  // The sheet lives on the stack, over the document's figure window.
  NSShowPageController sheet(document->figureWindow());
  sheet.isShowViewMode_ = true;
  sheet.okButton_->setText(lang(342));
  if (!sheet.doDisplaySheet(document)) return false;
  // Only OK moves the figure window's origin.
  sheet.theShowView_->sendViewOrigin();
  return true;
}

bool NSShowPageController::DoPrintWindow(KPDocument* document) {
  if (!document) document = KPDocument::currentDocument();
  if (!document || !document->figureView()) return false;
  // The thumbnail is drawn from the current figure.
  if (KPDocument::currentDocument() != document) document->myMakeMainWindow();
  NSShowPageController sheet(document->figureWindow());
  sheet.isShowViewMode_ = false;
  sheet.okButton_->setText(lang(515));
  if (!sheet.doDisplaySheet(document)) return false;
  // On OK the printed page origin and rectangle are stored, so the next print sheet's first
  // placement reuses the rectangle's position.
  sheet.theShowView_->sendPrintingOrigin();
  document->setPrintRect(sheet.theShowView_->printRect());
  // The sheet is hidden before printing starts; the result is that of printDocument.
  sheet.hide();
  return document->printDocument();
}
