/*
 * Queues the answer to the file dialog on a zero timer before clicking Browse, so that it runs
 * from the event loop while the dialog is open.
 */
#include "ChooseInDialog.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "Example2.h"

void ChooseInDialog(const QString& path) {
    QTimer::singleShot(0, [path] {
        QFileDialog* dialog = Form1->OpenDialog1;
        ASSERT_TRUE(dialog->isVisible());
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Go to the file, then type its full path.
        dialog->selectFile(path);
        // Qt's own dialog names its text field this; a native one would have no such child.
        auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(typed, nullptr);
        typed->setText(path);
        EXPECT_EQ(dialog->selectedFiles(), QStringList{path});
        // QFileDialog keeps its accept() protected; QDialog's is public.
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) {
            // Left open, it would keep the test waiting.
            dialog->reject();
            ADD_FAILURE() << "the dialog did not take " << path.toStdString();
        }
    });
    Form1->btnBrowse->click();
}
