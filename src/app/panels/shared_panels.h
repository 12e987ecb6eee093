// The shared colour and font panels of the Format menu, and its text-size
// items. The colour panel colours texts as the palette's text colour well
// does; the font panel gives the text being edited, else the selected texts,
// else the texts about to be made, the chosen face and size.
#pragma once

#include <QList>

class QAction;
class QColorDialog;
class QFontDialog;
class QListView;
class QWidget;

// The panels, made on first use; they stay above the figure windows and
// never take the activation away for long.
QColorDialog* shared_color_panel();
QFontDialog* shared_font_panel();
bool shared_color_panel_visible();
bool shared_font_panel_visible();
// The font panel's list of the styles of the family it shows; it offers
// only the styles a figure text draws as the panel shows them (the plain,
// bold and slanted faces, not a condensed or light one). Null when the
// panel holds no such list.
QListView* font_panel_style_list(const QFontDialog* panel);

// Escape closes the colour chooser while it is shown, wherever the keyboard
// is: a chooser shows without taking the activation (a text being typed
// keeps it), so the key usually goes to a figure window. Made once per
// chooser; it lives as long as the chooser.
void close_chooser_on_escape(QWidget* chooser);
// A click on the colour a colour chooser shows already chooses it again,
// as a click on any other colour does. Made once per chooser.
void choose_shown_colour_on_click(QColorDialog* chooser);
// The chooser's grids of colours, in the order it holds them: its basic
// colours, then its custom ones.
QList<QWidget*> colour_grids(const QColorDialog* chooser);

// Shows the panel (or brings it to the front) and titles the menu item with
// what the next choice does: rows 959 / 958 for colours, 942 / 941 for fonts.
void toggleColorPanel(QAction* item);
void toggleFontPanel(QAction* item);
// The item's title as the panel's visibility asks.
void title_color_panel_item(QAction* item);
void title_font_panel_item(QAction* item);

// The text of the current figure, or the texts about to be made, one step
// larger (1.25 times) or smaller (0.8 times).
void biggerFont();
void smallerFont();
