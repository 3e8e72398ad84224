// A chooser and a main window over a small folder tree made on disk:
//
//   Desktop/  Music/  Projects/{src/, .git/, notes.txt}  .cache/  readme.txt
//   alice/    Documents/                      (the home folder)
//   volume/   backups/                        (a mounted volume named "Data")
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidgetItem>

#include "Example2.h"
#include "FolderTree.h"
#include "folder.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The next control that Tab moves to, past the inner parts of composite ones.
inline QWidget* NextTabStop(QWidget* widget) {
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && (!(next->focusPolicy() & Qt::TabFocus) || next->focusProxy())) {
        next = next->nextInFocusChain();
    }
    return next;
}

// The text a tool tip shows: Qt reads one that looks like markup as rich text.
inline QString ShownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

inline QStringList ChildNames(const QTreeWidgetItem* node) {
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i) names << node->child(i)->text(0);
    return names;
}

class ChooserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.isValid());
        for (const char* folder : {"Desktop/Music", "Desktop/Projects/src", "Desktop/Projects/.git",
                                   "Desktop/.cache", "alice/Documents", "volume/backups"}) {
            ASSERT_TRUE(QDir(scratch_.path()).mkpath(QLatin1String(folder)));
        }
        for (const char* file : {"Desktop/readme.txt", "Desktop/Projects/notes.txt"}) {
            QFile touched(Path(file));
            ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
        }
        Form1 = new TForm1();
        Form3 = new TForm3(Roots());
        Form3->setAttribute(Qt::WA_QuitOnClose, false);
    }

    void TearDown() override {
        delete Form3;
        Form3 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }

    FolderRoots Roots() const {
        return FolderRoots{Path("Desktop"), Path("alice"), {FolderVolume{Path("volume"), "Data"}}};
    }

    QString Path(const char* relative) const {
        return QDir::toNativeSeparators(scratch_.filePath(QLatin1String(relative)));
    }

    FolderTree* Tree() const { return Form3->ShellTreeView1; }

    // The node reached by display names from the desktop, expanding the nodes
    // on the way but not the node itself.
    QTreeWidgetItem* Node(const QStringList& names) const {
        QTreeWidgetItem* node = Tree()->topLevelItem(0);
        for (const QString& name : names) {
            if (node == nullptr) return nullptr;
            Tree()->expandItem(node);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->child(i)->text(0) == name) next = node->child(i);
            }
            node = next;
        }
        return node;
    }

    // A node's children as the user sees them on expanding it.
    QStringList OpenedChildren(QTreeWidgetItem* node) const {
        Tree()->expandItem(node);
        return ChildNames(node);
    }

    void ShowChooser() const {
        Form3->show();
        Form3->raise();
        Form3->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    }

    // A click as the user makes it: through the window, so a right click
    // also brings up the context menu.
    void ClickNode(QTreeWidgetItem* node, Qt::MouseButton button) const {
        Tree()->scrollToItem(node);
        const QPoint inViewport = Tree()->visualItemRect(node).center();
        const QPoint inWindow = Tree()->viewport()->mapTo(Form3, inViewport);
        QTest::mouseClick(Form3->windowHandle(), button, Qt::NoModifier, inWindow);
    }

    void TypeIntoEdit(const QString& text) const {
        Form3->Edit1->selectAll();
        QTest::keyClick(Form3->Edit1, Qt::Key_Delete);
        QTest::keyClicks(Form3->Edit1, text);
    }

private:
    QTemporaryDir scratch_;
};
