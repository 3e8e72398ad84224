// The commands of the main window: choose the archive, show the folder
// chooser, extract, cancel, count seconds, and closing during an extraction.
#include "Commands.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "Example2.h"
#include "Gauge.h"
#include "MessageBoxes.h"
#include "SharedState.h"
#include "ShownText.h"
#include "UnAceV2.h"
#include "folder.h"

namespace {

// Events are handled inside the library's progress notices, so the commands
// can run while an extraction is under way.
bool extracting = false;
// The window was asked to close while extracting; it closes afterwards.
bool closeWhenDone = false;

std::string ToText(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

std::string FileExtension(const std::string& name) {
    // UTF-8 trail bytes are never one of these characters, so a byte scan
    // cannot split a character.
    const size_t at = name.find_last_of(".\\/:");
    if (at == std::string::npos || name[at] != '.') return std::string();
    return name.substr(at);
}

bool HasAceExtension(const std::string& name) {
    std::string extension = FileExtension(name);
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extension == ".ACE";
}

bool ExtractionRunning() { return extracting; }

void TForm1::btnBrowseClick(QObject*) {
    if (OpenDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    TakeArchive(chosen.first());
}

void TForm1::TakeArchive(const QString& path) {
    if (!HasAceExtension(ToText(path))) return;
    lblArchive->setText(path);
    btnExtract->setEnabled(true);
}

namespace {

// The one local file a drag carries, or nothing.
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return std::nullopt;
    return url.toLocalFile();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const std::optional<QString> file = DroppedFile(event->mimeData());
    if (file && HasAceExtension(ToText(*file))) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = DroppedFile(event->mimeData());
    if (!file || !HasAceExtension(ToText(*file))) return;
    TakeArchive(*file);
    event->acceptProposedAction();
}

void TForm1::Button1Click(QObject*) {
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}

void TForm1::btnExtractClick(QObject*) {
    // The library is not asked to run two extractions at once.
    if (extracting) return;

    CancelRequested = 0;
    Gauge2->SetMaxValue(0);
    Gauge2->SetProgress(0);
    ElapsedTicks = 0;
    if (!StartTimer->isActive()) StartTimer->start();
    const std::string destination = ToText(EditPath->text());
    const std::string archive = ToText(lblArchive->text());

    extracting = true;
    const int32_t result = ExtractArchive(archive.c_str(), destination, std::string(), 0);
    extracting = false;

    if (closeWhenDone) {
        closeWhenDone = false;
        close();
        return;
    }
    // A file name too is shown on one line and elided to fit the screen.
    const std::string path = ToText(ShownName(lblArchive->text()));
    if (result == kExtractTextTooLong) {
        // Nothing reached the library: a shortened path would put the files
        // somewhere the user did not name.
        ShowErrorBox("The destination folder is too long: at most " +
                     std::to_string(kMaxRecordText) +
                     " characters can be used.\r\nNothing was extracted.");
    }
    if (result == 0) {
        ShowPlainBox("Done extracting \r\n" + path);
    } else {
        ShowPlainBox("Aborting extracting of " + path);
    }
}

void TForm1::btnCancelClick(QObject*) { CancelRequested = 1; }

void TForm1::StartTimerTimer(QObject*) { ++ElapsedTicks; }

void TForm1::closeEvent(QCloseEvent* event) {
    if (!extracting) {
        event->accept();
        return;
    }
    // The window must outlive the library's call: stop it, close afterwards.
    CancelRequested = 1;
    closeWhenDone = true;
    event->ignore();
}
