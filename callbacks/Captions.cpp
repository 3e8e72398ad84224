/*
 * Converts UTF-8 text into a label's caption, then tells the observer if one is set; the
 * conditional write skips both steps when the label already shows the same bytes.
 */
#include "Captions.h"

#include <QLabel>

namespace {

CaptionWriteObserver& Observer() {
    static CaptionWriteObserver observer;
    return observer;
}

}  // namespace

void SetCaption(QLabel* label, const std::string& text) {
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (Observer()) Observer()(label, text);
}

void SetCaptionIfChanged(QLabel* label, const std::string& text) {
    if (label->text().toUtf8().toStdString() == text) return;
    SetCaption(label, text);
}

void SetCaptionWriteObserver(CaptionWriteObserver observer) { Observer() = std::move(observer); }
