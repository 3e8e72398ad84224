// The folder chooser: picks the destination folder from a tree of folders, or
// takes a typed one, and hands it to the main window's EditPath.
#pragma once

#include <QWidget>

#include "FolderRoots.h"

class FolderTree;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    // The tree starts at the user's own desktop.
    explicit TForm3(QWidget* parent = nullptr);
    // The tree starts at the given roots instead (used by tests).
    explicit TForm3(const FolderRoots& roots, QWidget* parent = nullptr);
    ~TForm3() override;

    // Controls in their designed order; the flat look is applied to the
    // whole window rather than held as a component.
    FolderTree* ShellTreeView1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* Edit1 = nullptr;

    // Event handlers; each takes the sender of the event.
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ShellTreeView1Change(QObject* Sender, QTreeWidgetItem* Node);
    void Edit1MouseMove(QObject* Sender, Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons,
                        int X, int Y);

protected:
    // Enter presses OK and Escape presses Cancel, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls(const FolderRoots& roots);
    void ConnectHandlers();
};

extern TForm3* Form3;
