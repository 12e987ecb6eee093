// The text of a message box, fitted to the screen the box shows on. Qt-side
// only: no kernel file includes this header.
#pragma once

class QMessageBox;
class QString;

// Gives the box its text as plain text (a file's name is never read as
// markup), its long runs without a blank (a path) breakable across lines
// (zero-width spaces after their marks and every 32 characters). A text
// too long for the box to stay within the screen with its
// buttons, laid out at the narrowest width the box may take, is cut with
// an ellipsis where it would overflow, and the whole of it goes to the
// box's details, which scroll.
void kp_set_message_box_text(QMessageBox& box, const QString& text);
