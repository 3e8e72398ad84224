// Runs "Open" on the main window and, as a user would, picks a file in the
// real file dialog.
#pragma once

#include <QString>

// Picks path (a full path); with an empty path the dialog is cancelled.
void ChooseInDialog(const QString& path);
