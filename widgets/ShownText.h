// Texts that come from outside the program (member names and comments from
// an archive, file names from the disk), made safe to show in a widget: on
// one line, no wider than a share of the screen, never read as markup.
#pragma once

#include <QString>
#include <string>

class QFont;

// text with every control character (line breaks, tabs, escapes) and every
// mark that reorders text (bidirectional overrides and isolates) replaced by
// U+FFFD, so that it stays on one line and reads in its stored order.
QString OneLine(const QString& text);

// The widest a name is shown in a dialog or message box: half the screen's
// width, at most 800 pixels, so that the box around it stays on the screen.
int NameWidthLimit();

// text on one line, elided in the middle to width pixels in font.
QString FittedName(const QString& text, const QFont& font, int width);

// name on one line, elided in the middle to NameWidthLimit() in the
// application's font (the font of the dialogs and message boxes).
QString ShownName(const QString& name);
// The same for UTF-8 texts, as the library's callbacks hand them over.
std::string ShownName(const std::string& name);

// A tool tip that shows text as it is. Qt reads a tool tip that looks like
// markup as rich text, so the text goes in escaped, in a paragraph that keeps
// its spaces and line breaks.
QString PlainToolTip(const QString& text);
