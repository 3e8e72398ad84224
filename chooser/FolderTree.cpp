#include "FolderTree.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include "ShownText.h"

namespace {

// These roles hold the whole state of a node in column 0: the path as Qt writes it, the Kind as an
// int, and whether LoadChildren has run.
constexpr int kPathRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kLoadedRole = Qt::UserRole + 2;

// Hidden folders (a leading dot) are left out by not asking for them.
constexpr QDir::Filters kVisibleFolders = QDir::Dirs | QDir::NoDotAndDotDot;

// Stops at the first match, so a large folder is not listed in full just to decide on an expander.
bool HasSubfolders(const QString& path) { return QDirIterator(path, kVisibleFolders).hasNext(); }

// The root "/" has no file name, so its path is shown instead.
QString NameOfFolder(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

// A node counts as its own ancestor; Reload excludes that case itself.
bool IsAncestorOf(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* node) {
    for (; node != nullptr; node = node->parent()) {
        if (node == ancestor) return true;
    }
    return false;
}

}  // namespace

FolderTree::FolderTree(const FolderRoots& roots, QWidget* parent)
    : QTreeWidget(parent), roots_(roots) {
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Deep folders widen the column and bring up a horizontal scroll bar.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The flag keeps a second expansion from adding the same children again.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!node->data(0, kLoadedRole).toBool()) LoadChildren(node);
    });
    CreateContextMenu();
}

void FolderTree::Fill() {
    clear();
    QTreeWidgetItem* desktop =
        AddNode(nullptr, Kind::Desktop, NameOfFolder(roots_.desktop), roots_.desktop);
    // Expanding emits itemExpanded, which loads the first level, so the connection in the
    // constructor has to exist by now.
    expandItem(desktop);
    setCurrentItem(desktop);
}

QTreeWidgetItem* FolderTree::SelectedNode() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QString FolderTree::SelectedPath() const {
    const QTreeWidgetItem* node = SelectedNode();
    return node == nullptr ? QString() : PathOf(node);
}

// For display and copying. Code that opens or reads a folder takes kPathRole instead, since a
// virtual node yields its caption here and separators are turned into native ones.
QString FolderTree::PathOf(const QTreeWidgetItem* node) {
    if (IsVirtual(node)) return node->text(0);
    return QDir::toNativeSeparators(node->data(0, kPathRole).toString());
}

bool FolderTree::IsVirtual(const QTreeWidgetItem* node) {
    return static_cast<Kind>(node->data(0, kKindRole).toInt()) == Kind::Computer;
}

// Discards the whole branch, including what was expanded deeper down. Pointers to nodes below this
// one are invalid afterwards; the node itself stays.
void FolderTree::Reload(QTreeWidgetItem* node) {
    // Keep a selection inside the discarded branch on the node itself.
    if (QTreeWidgetItem* selected = SelectedNode();
        selected != nullptr && selected != node && IsAncestorOf(node, selected)) {
        // Has to happen before the children are deleted, while the selected item still exists.
        setCurrentItem(node);
    }
    qDeleteAll(node->takeChildren());
    node->setData(0, kLoadedRole, false);
    // The children are unknown again, so the expander is shown to let a collapsed node be opened
    // and read.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // A node that is already open emits no itemExpanded, so its children are loaded directly.
    if (node->isExpanded()) LoadChildren(node);
}

QTreeWidgetItem* FolderTree::AddNode(QTreeWidgetItem* parent, Kind kind, const QString& name,
                                     const QString& path) {
    // Names on disk may hold line breaks (an archive's, extracted): one row each.
    auto* node = new QTreeWidgetItem(QStringList{OneLine(name)});
    node->setData(0, kPathRole, path);
    node->setData(0, kKindRole, static_cast<int>(kind));
    node->setData(0, kLoadedRole, false);
    node->setIcon(0, IconFor(kind, path));
    if (kind != Kind::Computer) node->setToolTip(0, PlainToolTip(QDir::toNativeSeparators(path)));
    // Volumes may be slow network shares: they are only read when opened.
    const bool mayHaveChildren = kind == Kind::Desktop || kind == Kind::Volume ||
                                 (kind == Kind::Computer && !roots_.volumes.isEmpty()) ||
                                 (kind == Kind::Folder && HasSubfolders(path));
    node->setChildIndicatorPolicy(mayHaveChildren ? QTreeWidgetItem::ShowIndicator
                                                  : QTreeWidgetItem::DontShowIndicator);
    if (parent == nullptr) {
        addTopLevelItem(node);
    } else {
        parent->addChild(node);
    }
    return node;
}

void FolderTree::LoadChildren(QTreeWidgetItem* node) {
    // Set even if nothing is found, so an empty or unreadable folder is not read again until
    // Reload clears the flag.
    node->setData(0, kLoadedRole, true);
    switch (static_cast<Kind>(node->data(0, kKindRole).toInt())) {
        case Kind::Desktop:
            // ResolveDesktop may have fallen back on the home folder; home would then appear as a
            // child of itself.
            if (QDir::cleanPath(roots_.home) != QDir::cleanPath(roots_.desktop)) {
                AddNode(node, Kind::Folder, NameOfFolder(roots_.home), roots_.home);
            }
            // An empty path marks that there is no folder behind this node; IsVirtual goes by the
            // kind, not by the path.
            AddNode(node, Kind::Computer, QStringLiteral("Computer"), QString());
            AddSubfolders(node);
            break;
        case Kind::Computer:
            for (const FolderVolume& volume : roots_.volumes) {
                AddNode(node, Kind::Volume, volume.name, volume.path);
            }
            break;
        case Kind::Folder:
        case Kind::Volume:
            AddSubfolders(node);
            break;
    }
    // From here the real child count decides, so the expander disappears if the folder turned out
    // to be empty.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderTree::AddSubfolders(QTreeWidgetItem* node) {
    // A folder that cannot be read simply lists nothing.
    const QDir folder(node->data(0, kPathRole).toString());
    const QFileInfoList subfolders =
        folder.entryInfoList(kVisibleFolders, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& subfolder : subfolders) {
        AddNode(node, Kind::Folder, subfolder.fileName(), subfolder.absoluteFilePath());
    }
}

QIcon FolderTree::IconFor(Kind kind, const QString& path) const {
    switch (kind) {
        case Kind::Desktop:
            return iconProvider_.icon(QAbstractFileIconProvider::Desktop);
        case Kind::Computer:
            return iconProvider_.icon(QAbstractFileIconProvider::Computer);
        case Kind::Volume:
            return iconProvider_.icon(QAbstractFileIconProvider::Drive);
        case Kind::Folder:
            break;
    }
    // Plain folders arrive here from the switch. The home folder gets the theme's own icon, with
    // the folder icon as the fallback if the theme has none.
    const QIcon folder = iconProvider_.icon(QAbstractFileIconProvider::Folder);
    if (QDir::cleanPath(path) == QDir::cleanPath(roots_.home)) {
        return QIcon::fromTheme(QStringLiteral("user-home"), folder);
    }
    return folder;
}

// A right press does not reach the base class, so it selects and nothing more. On empty space the
// selection stays as it was.
void FolderTree::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) setCurrentItem(node);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// A menu opened by mouse belongs to the node under the pointer, one opened by keyboard to the
// selected node, and it then appears at the middle of that node's row. Without a node no menu
// opens.
void FolderTree::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* node =
        event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : SelectedNode();
    if (node == nullptr) return;
    // popup returns at once, so the target must outlast this call. A persistent index becomes
    // invalid when its node is removed, where a plain pointer would dangle.
    menuTarget_ = indexFromItem(node);
    // "Computer" has no folder to open. Copying stays enabled and yields its caption.
    openAction_->setEnabled(!IsVirtual(node));
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualItemRect(node).center());
    menu_->popup(at);
    event->accept();
}

// Gives null once the node has been removed, so each menu action tests the result before using it.
QTreeWidgetItem* FolderTree::MenuTarget() const {
    return menuTarget_.isValid() ? itemFromIndex(menuTarget_) : nullptr;
}

void FolderTree::CreateContextMenu() {
    menu_ = new QMenu(this);
    openAction_ = menu_->addAction(tr("&Open"), this, [this] {
        if (QTreeWidgetItem* node = MenuTarget()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(node->data(0, kPathRole).toString()));
        }
    });
    copyAction_ = menu_->addAction(tr("&Copy path"), this, [this] {
        if (QTreeWidgetItem* node = MenuTarget()) {
            QGuiApplication::clipboard()->setText(PathOf(node));
        }
    });
    menu_->addSeparator();
    reloadAction_ = menu_->addAction(tr("&Refresh"), this, [this] {
        if (QTreeWidgetItem* node = MenuTarget()) Reload(node);
    });
}
