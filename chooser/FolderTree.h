// A tree of folders only, rooted at the desktop: the desktop's subfolders, the
// home folder and a virtual "Computer" node holding the mounted volumes.
// Folders are read when first expanded and never watched for changes.
#pragma once

#include <QFileIconProvider>
#include <QPersistentModelIndex>
#include <QTreeWidget>

#include "FolderRoots.h"

class QAction;
class QMenu;

class FolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTree(const FolderRoots& roots, QWidget* parent = nullptr);

    // Adds the desktop as the only top node, expands it one level and
    // selects it (which reports a selection change).
    void Fill();

    // The selected node, or null.
    QTreeWidgetItem* SelectedNode() const;
    // Empty when nothing is selected; the full path of a real folder; the
    // display name of a virtual one.
    QString SelectedPath() const;
    static QString PathOf(const QTreeWidgetItem* node);
    static bool IsVirtual(const QTreeWidgetItem* node);

    // Reads a node's subfolders again, picking up changes made on disk.
    void Reload(QTreeWidgetItem* node);

    // The right-click menu; it opens without blocking.
    QMenu* ContextMenu() const { return menu_; }
    QAction* OpenAction() const { return openAction_; }
    QAction* CopyPathAction() const { return copyAction_; }
    QAction* ReloadAction() const { return reloadAction_; }

protected:
    // A right click selects the folder under the mouse.
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Kind { Desktop, Folder, Volume, Computer };

    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, Kind kind, const QString& name,
                             const QString& path);
    void LoadChildren(QTreeWidgetItem* node);
    void AddSubfolders(QTreeWidgetItem* node);
    QIcon IconFor(Kind kind, const QString& path) const;
    QTreeWidgetItem* MenuTarget() const;
    void CreateContextMenu();

    FolderRoots roots_;
    QFileIconProvider iconProvider_;
    QMenu* menu_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* reloadAction_ = nullptr;
    QPersistentModelIndex menuTarget_;
};
