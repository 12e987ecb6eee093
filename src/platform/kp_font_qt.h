// The Qt form of platform fonts. Qt-side only: no kernel file includes this
// header.
#pragma once

#include <QFont>
#include <QFontMetricsF>

#include "platform/kp_gdi_objects.h"

struct KPFont::Impl {
  QFont font;
};

// Fonts are sized in points of one device pixel each: metrics and drawing
// use a 72-dpi device.
QFontMetricsF kp_font_metrics(const QFont& font);
// Marks an image as 72 dpi so that fonts drawn on it keep that rule.
void kp_set_device_dpi(class QImage& image);
KPFont* kp_font_from_qfont(const QFont& font);

// The style bits of a figure text (kp_drawn_style_bits) that make a text
// look like `font`: bold from its weight, italic from any slant, italic or
// oblique.
uint16_t kp_font_style_bits(const QFont& font);
// The font a figure text is drawn in: the family of `family` at `size`
// points (12 when not positive), as its style bits say. The font system
// draws the italic bit with the family's italic face, or its oblique one.
QFont kp_text_font(const QFont& family, double size, uint16_t style);
