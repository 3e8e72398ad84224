// A file dropped on the main window from a file manager: an archive is taken
// as if chosen in the open dialog, anything else is ignored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <ostream>

#include "Example2.h"

namespace {

struct DropCase {
    const char* name;
    QList<QUrl> urls;
    bool taken;
};

// Shows a failing case by its name; without this GoogleTest would print the raw bytes of the
// struct.
void PrintTo(const DropCase& item, std::ostream* out) { *out << item.name; }

// Taking a drop needs exactly one URL that is a local file and ends in .ace in any case. Two
// archives are refused as a whole instead of the first being picked.
const DropCase kDrops[] = {
    {"Archive", {QUrl::fromLocalFile("/data/old/backup.ace")}, true},
    {"ExtensionInAnyCase", {QUrl::fromLocalFile("/data/old/BACKUP.AcE")}, true},
    {"Zip", {QUrl::fromLocalFile("/data/old/backup.zip")}, false},
    {"AceOnlyInTheFolder", {QUrl::fromLocalFile("/data/old.ace/backup")}, false},
    {"TwoArchives",
     {QUrl::fromLocalFile("/data/a.ace"), QUrl::fromLocalFile("/data/b.ace")},
     false},
    {"NotALocalFile", {QUrl("https://example.invalid/backup.ace")}, false},
};

class DropOnWindow : public ::testing::TestWithParam<DropCase> {
protected:
    void SetUp() override {
        window = std::make_unique<TForm1>();
        window->show();
        // The events only point to the MIME data, so it is a member and outlives both of them.
        mime.setUrls(GetParam().urls);
    }

    // Sends what a file manager's drag sends: enter, then drop. Returns
    // whether the window accepted the drag.
    bool Drop() {
        const QPoint centre = window->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        // A drop follows only an accepted enter, as in a real drag, so refused data never reaches
        // the drop handler.
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &drop);
        }
        return enter.isAccepted();
    }

    std::unique_ptr<TForm1> window;
    QMimeData mime;
};

TEST_P(DropOnWindow, TakesAnArchiveLikeTheOpenDialog) {
    ASSERT_TRUE(window->acceptDrops());
    EXPECT_EQ(Drop(), GetParam().taken);
    if (GetParam().taken) {
        EXPECT_EQ(window->lblArchive->text(), GetParam().urls.first().toLocalFile());
        EXPECT_TRUE(window->btnExtract->isEnabled());
    } else {
        // A refusal must also leave no trace in the window, not just reject the drag.
        EXPECT_EQ(window->lblArchive->text(), QString());
        EXPECT_FALSE(window->btnExtract->isEnabled());
    }
}

// The names go to GoogleTest unsanitized, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Drops, DropOnWindow, ::testing::ValuesIn(kDrops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
