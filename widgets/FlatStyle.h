// The program's flat look: push buttons, edits and group boxes drawn flat in
// the system colours, with a border in a lightened highlight colour while the
// mouse is over a control, while it is pressed or while it has the focus.
// Labels, gauges and trees keep the toolkit's look.
#pragma once

class QFont;
class QWidget;

// Applies the flat look to a window and everything in it.
void ApplyFlatStyle(QWidget* window);

// Tahoma 8 pt (11 pixels at 96 dpi) where installed, else a close sans serif.
QFont ProgramFont();
