#include "OperationState.h"

#include <QLabel>

#include "CallbackText.h"
#include "Captions.h"
#include "Example2.h"
#include "ShownText.h"

int32_t HandleOperationState(AceCallbackRecord* record) {
    if (record->Operation == ACE_OPERATION_EXTRACT && Form1 != nullptr) {
        // One line, its middle elided when it is wider than the label, so the
        // end of a long path (the file's own name) stays in view.
        QLabel* label = Form1->lblCurrentFile;
        const std::string name = FileNameOf(record);
        const QString shown =
            FittedName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       label->font(), label->width());
        SetCaption(label, shown.toUtf8().toStdString());
    }
    return ACE_CALLBACK_RETURN_OK;
}
