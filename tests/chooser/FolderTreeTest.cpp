// The folder tree inside the chooser: what it lists, when it reads the disk,
// unreadable folders, and its context menu.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

#include "ChooserFixture.h"
#include "MessageBoxes.h"

namespace {

using FolderTreeInChooser = ChooserFixture;

TEST_F(FolderTreeInChooser, DesktopHoldsHomeComputerAndItsVisibleSubfolders) {
    QTreeWidgetItem* desktop = Tree()->topLevelItem(0);
    EXPECT_EQ(desktop->text(0), "Desktop");
    // The whole list is compared, so the order counts as well as the names: the home folder and
    // Computer stand among the real subfolders of Desktop.
    EXPECT_EQ(ChildNames(desktop), (QStringList{"alice", "Computer", "Music", "Projects"}));
}

// Names on disk may come from an archive: each shows on one row, and its
// tool tip shows the path as it is, never as markup.
TEST_F(FolderTreeInChooser, NamesShowAsTheyAreOnOneRow) {
    const QString marked = QStringLiteral("<b>Type your PIN");
    const QString broken = QStringLiteral("two\nlines");
    ASSERT_TRUE(QDir(Path("Desktop/Music")).mkdir(marked));
    ASSERT_TRUE(QDir(Path("Desktop/Music")).mkdir(broken));
    EXPECT_EQ(OpenedChildren(Node({"Music"})),
              (QStringList{marked, QStringLiteral("two\uFFFDlines")}));
    QTreeWidgetItem* node = Node({"Music", marked});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ShownToolTip(node->toolTip(0)), Path("Desktop/Music/<b>Type your PIN"));
    EXPECT_EQ(FolderTree::PathOf(Node({"Music", "two\uFFFDlines"})),
              Path("Desktop/Music/two\nlines"));
}

TEST_F(FolderTreeInChooser, HiddenFoldersAndFilesNeverAppear) {
    EXPECT_EQ(OpenedChildren(Node({"Projects"})), QStringList{"src"});
    EXPECT_EQ(OpenedChildren(Node({"alice"})), QStringList{"Documents"});
}

// Computer has no path of its own and answers with its display name, while the volume below it is
// an ordinary folder. Its label Data and its folder, volume, differ on purpose, which shows that
// the name is not taken from the path.
TEST_F(FolderTreeInChooser, ComputerIsVirtualAndHoldsTheVolumes) {
    QTreeWidgetItem* computer = Node({"Computer"});
    ASSERT_NE(computer, nullptr);
    EXPECT_TRUE(FolderTree::IsVirtual(computer));
    EXPECT_EQ(FolderTree::PathOf(computer), "Computer");
    EXPECT_EQ(OpenedChildren(computer), QStringList{"Data"});
    QTreeWidgetItem* data = Node({"Computer", "Data"});
    EXPECT_FALSE(FolderTree::IsVirtual(data));
    EXPECT_EQ(FolderTree::PathOf(data), Path("volume"));
    EXPECT_EQ(OpenedChildren(data), QStringList{"backups"});
}

TEST_F(FolderTreeInChooser, FoldersAreReadOnlyWhenExpanded) {
    QTreeWidgetItem* projects = Node({"Projects"});
    ASSERT_EQ(OpenedChildren(projects), QStringList{"src"});
    Tree()->collapseItem(projects);
    QTreeWidgetItem* music = Node({"Music"});
    // Both folders change on disk after Projects was read and before Music is opened, so the two
    // results below differ only by when each node was read.
    ASSERT_TRUE(QDir(Path("Desktop/Music")).mkdir("Later"));
    ASSERT_TRUE(QDir(Path("Desktop/Projects")).mkdir("added"));

    // Projects was read when first expanded and is not watched; Music was
    // never opened, so opening it now reads the folder as it is.
    Tree()->expandItem(projects);
    EXPECT_EQ(ChildNames(projects), QStringList{"src"});
    EXPECT_EQ(OpenedChildren(music), QStringList{"Later"});

    // Reload drops the remembered children and reads the folder again, which is how a folder made
    // later comes to appear.
    Tree()->Reload(projects);
    EXPECT_EQ(ChildNames(projects), (QStringList{"added", "src"}));
}

// The mark has to be right before the node is expanded, so the tree must find out whether
// subfolders exist without listing them as children.
TEST_F(FolderTreeInChooser, ExpandMarkShowsOnlyWhereSubfoldersAre) {
    EXPECT_EQ(Node({"Music"})->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    EXPECT_EQ(Node({"Projects"})->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

// Reload removes the src node while it is selected. The selection has to move to the reloaded
// folder, and Edit1 has to follow, or the window would show the path of a node that is gone.
TEST_F(FolderTreeInChooser, ReloadMovesASelectionFromTheDroppedBranchToItsFolder) {
    QTreeWidgetItem* projects = Node({"Projects"});
    Tree()->setCurrentItem(Node({"Projects", "src"}));
    ASSERT_EQ(Form3->Edit1->text(), Path("Desktop/Projects/src"));
    Tree()->Reload(projects);
    EXPECT_EQ(Tree()->SelectedNode(), projects);
    EXPECT_EQ(Form3->Edit1->text(), Path("Desktop/Projects"));
}

TEST_F(FolderTreeInChooser, IsIndentedWithoutRootDecoration) {
    EXPECT_EQ(Tree()->indentation(), 19);
    EXPECT_FALSE(Tree()->rootIsDecorated());
    EXPECT_TRUE(Tree()->isHeaderHidden());
    EXPECT_FALSE(Tree()->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(Node({"Music"})->icon(0).isNull());
}

// Desktop and home are the same path here and there are no volumes. Listing home below itself
// would repeat the branch without end, so only Computer and the real subfolder may appear. The
// tree is used without the chooser around it.
TEST(FolderTreeRoots, DesktopThatIsHomeListsNoSecondHome) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Downloads"));
    FolderTree tree(FolderRoots{home.path(), home.path(), {}});
    tree.Fill();
    EXPECT_EQ(ChildNames(tree.topLevelItem(0)), (QStringList{"Computer", "Downloads"}));
    EXPECT_EQ(tree.SelectedPath(), QDir::toNativeSeparators(home.path()));
}

// Restores a folder's permissions so the scratch tree can be removed.
struct PermissionsRestorer {
    QByteArray path;
    // Runs however the test is left, including by a failed ASSERT or by GTEST_SKIP, both of which
    // return early. With mode 0 still set, the folder inside could not be deleted.
    ~PermissionsRestorer() { chmod(path.constData(), 0755); }
};

TEST_F(FolderTreeInChooser, UnreadableFolderShowsNoChildrenAndNoError) {
    ASSERT_TRUE(QDir(Path("Desktop")).mkpath("Locked/inner"));
    // chmod takes bytes in the file system's encoding, not a QString.
    const QByteArray locked = QFile::encodeName(Path("Desktop/Locked"));
    ASSERT_EQ(chmod(locked.constData(), 0), 0);
    PermissionsRestorer restore{locked};
    ShowChooser();

    std::vector<std::string> boxes;
    SetMessageBoxHook([&](BoxKind, const std::string& text) {
        boxes.push_back(text);
        return false;
    });
    // Locked was created after the fixture had set up the tree, so Desktop must be read again
    // before its node can be found.
    Tree()->Reload(Tree()->topLevelItem(0));
    QTreeWidgetItem* lockedNode = Node({"Locked"});
    ASSERT_NE(lockedNode, nullptr);
    ClickNode(lockedNode, Qt::LeftButton);
    Tree()->expandItem(lockedNode);
    SetMessageBoxHook(nullptr);

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Form3->Edit1->text(), Path("Desktop/Locked"));
    // Permissions do not stop root, so the child count proves nothing there. The skip comes after
    // the checks that hold for every user, and it returns from the test at once.
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads a folder whatever its permissions";
    }
    EXPECT_EQ(lockedNode->childCount(), 0);
}

// Receives the URLs the tree asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by its name through the meta-object system. That is why the class needs
    // Q_OBJECT, the slot section and the moc include at the end of the file.
    void Open(const QUrl& url) { opened << url; }
};

// While a test of this fixture runs, file URLs go to the recorder instead of starting a file
// manager. The chooser is shown in SetUp because the menu tests need real clicks on visible nodes.
class FolderTreeMenu : public ChooserFixture {
protected:
    void SetUp() override {
        ChooserFixture::SetUp();
        QDesktopServices::setUrlHandler("file", &recorder_, "Open");
        ShowChooser();
    }
    void TearDown() override {
        Tree()->ContextMenu()->hide();
        // The handler registration is global and points at recorder_, so it is withdrawn before
        // the fixture and its recorder are destroyed.
        QDesktopServices::unsetUrlHandler("file");
        ChooserFixture::TearDown();
    }
    void OpenMenuOn(QTreeWidgetItem* node) {
        // An open menu takes the next click for itself, as it does for the user.
        Tree()->ContextMenu()->hide();
        ClickNode(node, Qt::RightButton);
        ASSERT_TRUE(Tree()->ContextMenu()->isVisible());
    }
    UrlRecorder recorder_;
};

TEST_F(FolderTreeMenu, OpensTheFolderInTheFileManager) {
    OpenMenuOn(Node({"Projects"}));
    ASSERT_TRUE(Tree()->OpenAction()->isEnabled());
    Tree()->OpenAction()->trigger();
    EXPECT_EQ(recorder_.opened, QList<QUrl>{QUrl::fromLocalFile(Path("Desktop/Projects"))});
}

TEST_F(FolderTreeMenu, CopiesThePathOrTheVirtualName) {
    OpenMenuOn(Node({"alice", "Documents"}));
    Tree()->CopyPathAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Path("alice/Documents"));

    OpenMenuOn(Node({"Computer"}));
    // A virtual node has no folder to open, but its name can still be copied. The empty recorder
    // at the end shows that copying opens nothing.
    EXPECT_FALSE(Tree()->OpenAction()->isEnabled());
    Tree()->CopyPathAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Computer");
    EXPECT_TRUE(recorder_.opened.isEmpty());
}

TEST_F(FolderTreeMenu, MenuKeyOpensTheMenuOnTheSelection) {
    Tree()->setCurrentItem(Node({"Music"}));
    // The menu key reports a position that need not lie on any node.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1000),
                              Tree()->viewport()->mapToGlobal(QPoint(1, 1000)));
    // The event goes to the viewport, where a scroll area takes its input. The menu must act on
    // the selected Music node and ignore the reported position.
    QApplication::sendEvent(Tree()->viewport(), &menuKey);
    ASSERT_TRUE(Tree()->ContextMenu()->isVisible());
    Tree()->CopyPathAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Path("Desktop/Music"));
}

TEST_F(FolderTreeMenu, RightClickOnEmptySpaceKeepsTheSelection) {
    QTreeWidgetItem* before = Tree()->SelectedNode();
    // Three pixels above the lower edge of the viewport. The ASSERT makes sure that the few nodes
    // of the scratch tree do not reach down that far.
    const QPoint below(10, Tree()->viewport()->height() - 3);
    ASSERT_EQ(Tree()->itemAt(below), nullptr);
    // The click is sent to the window itself, so Qt finds the widget under it as it does for a
    // real one. The point is therefore mapped from the viewport to the window.
    QTest::mouseClick(Form3->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      Tree()->viewport()->mapTo(Form3, below));
    EXPECT_EQ(Tree()->SelectedNode(), before);
    EXPECT_FALSE(Tree()->ContextMenu()->isVisible());
}

}  // namespace

#include "FolderTreeTest.moc"
