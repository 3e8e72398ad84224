// The chooser as the user meets it: its layout, how the tree's selection and
// typed text reach the main window's EditPath, and its keys and close box.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "ChooserFixture.h"

namespace {

using ChooserWindow = ChooserFixture;

// The window is checked before anything has shown it, so these values come from its construction
// and not from a later layout or show.
TEST_F(ChooserWindow, HasItsDesignedProperties) {
    EXPECT_EQ(Form3->windowTitle(), "Choose a folder to extract");
    EXPECT_EQ(Form3->pos(), QPoint(290, 106));
    EXPECT_EQ(Form3->size(), QSize(204, 244));
    const Qt::WindowFlags flags = Form3->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // An icon that was never set yields a null pixmap and so a null image. The check asks only
    // that some picture exists, not which one.
    EXPECT_FALSE(Form3->windowIcon().pixmap(32, 32).toImage().isNull());
    EXPECT_EQ(Form3->font().pixelSize(), 11);
    EXPECT_EQ(Form3->backgroundRole(), QPalette::Button);
    EXPECT_FALSE(Form3->isVisible()) << "created hidden";
    EXPECT_FALSE(Form3->isModal());
}

struct ControlCase {
    const char* name;
    QRect geometry;
    const char* caption;  // nullptr: not a button
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ControlCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ChooserControls : public ChooserFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ChooserControls, StandWhereDesigned) {
    const ControlCase& c = GetParam();
    // Finds the control by its Qt object name, so the names in the table must match those set on
    // the widgets. The search also goes down into nested widgets.
    auto* widget = Form3->findChild<QWidget*>(QLatin1String(c.name));
    ASSERT_NE(widget, nullptr);
    // A geometry is relative to the parent widget. Only with Form3 as the direct parent do the
    // table's rectangles mean positions in the window.
    EXPECT_EQ(widget->parentWidget(), Form3);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_EQ(widget->font().pixelSize(), 11);
    if (c.caption != nullptr) {
        // The cast gives null for anything but a QPushButton, so a caption in the table also
        // demands that the control is one.
        EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), QLatin1String(c.caption));
    }
}

// The last argument turns each case's name into the end of the test name, as in
// StandWhereDesigned/Button1. Such names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooserControls,
    ::testing::Values(ControlCase{"ShellTreeView1", QRect(2, 2, 195, 187), nullptr},
                      ControlCase{"Button1", QRect(2, 218, 75, 25), "OK"},
                      ControlCase{"Button2", QRect(124, 218, 75, 25), "Cancel"},
                      ControlCase{"Edit1", QRect(4, 194, 193, 21), nullptr}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// Each control is asked for its successor, and the last check leads from Edit1 back to the tree,
// which proves a closed ring with no further stop in it.
TEST_F(ChooserWindow, TabOrderRunsTreeOkCancelEdit) {
    EXPECT_EQ(NextTabStop(Tree()), Form3->Button1);
    EXPECT_EQ(NextTabStop(Form3->Button1), Form3->Button2);
    EXPECT_EQ(NextTabStop(Form3->Button2), Form3->Edit1);
    EXPECT_EQ(NextTabStop(Form3->Edit1), Tree());
    EXPECT_TRUE(Form3->Button1->isDefault());
    EXPECT_FALSE(Form3->Button2->isDefault());
}

TEST_F(ChooserWindow, FirstShowSelectsTheDesktopAndOkPassesItsPath) {
    // A known old value shows that OK really overwrites the field and that it was not filled
    // already.
    Form1->EditPath->setText("before");
    ShowChooser();
    QTreeWidgetItem* desktop = Tree()->topLevelItem(0);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Tree()->SelectedNode(), desktop);
    EXPECT_TRUE(desktop->isExpanded());
    EXPECT_EQ(Form3->Edit1->text(), Path("Desktop"));

    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    EXPECT_EQ(Form1->EditPath->text(), Path("Desktop"));
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(ChooserWindow, TypedPathReplacesTheSelectedOneOnOk) {
    ShowChooser();
    ClickNode(Node({"Projects"}), Qt::LeftButton);
    EXPECT_EQ(Form3->Edit1->text(), Path("Desktop/Projects"));
    // The text ends in one blank, which must reach EditPath unchanged. The click before it put the
    // Projects path in Edit1, so the result also shows that the typed text wins over the
    // selection.
    TypeIntoEdit("D:\\target ");
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    EXPECT_EQ(Form1->EditPath->text(), "D:\\target ") << "passed on untrimmed";
}

// Music stays selected while Edit1 is emptied, so OK still acts, but it passes the empty text and
// does not fall back to the path of the selected node.
TEST_F(ChooserWindow, ClearedEditClearsEditPath) {
    Form1->EditPath->setText("old destination");
    ShowChooser();
    ClickNode(Node({"Music"}), Qt::LeftButton);
    Form3->Edit1->clear();
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    EXPECT_EQ(Form1->EditPath->text(), "");
    EXPECT_FALSE(Form3->isVisible());
}

// Computer stands for no folder on disk, so its display name travels through Edit1 to EditPath in
// place of a path.
TEST_F(ChooserWindow, VirtualComputerPassesItsDisplayName) {
    ShowChooser();
    ClickNode(Node({"Computer"}), Qt::LeftButton);
    EXPECT_EQ(Form3->Edit1->text(), "Computer");
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    EXPECT_EQ(Form1->EditPath->text(), "Computer");
}

// OK needs a selected node even when Edit1 holds text: with the selection gone, the typed path is
// not passed on and the window stays open. Compare ClearedEditClearsEditPath, where a node is
// selected and the text is empty.
TEST_F(ChooserWindow, OkWithoutSelectionDoesNothing) {
    Form1->EditPath->setText("kept");
    ShowChooser();
    Tree()->clearSelection();
    EXPECT_EQ(Form3->Edit1->text(), "") << "no selection gives an empty path";
    TypeIntoEdit("/typed");
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    EXPECT_EQ(Form1->EditPath->text(), "kept");
    EXPECT_TRUE(Form3->isVisible());
}

struct DismissCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table may capture nothing. They read Form3
    // when the test calls them, not when the table is built.
    void (*dismiss)();
};

void PrintTo(const DismissCase& c, std::ostream* out) { *out << c.name; }

class ChooserDismissal : public ChooserFixture,
                         public ::testing::WithParamInterface<DismissCase> {};

// The click and the typing leave a path in Edit1 that differs from EditPath, so a way of dismissal
// that passed the text on would change "kept" and fail here.
TEST_P(ChooserDismissal, HidesAndLeavesEditPathAlone) {
    Form1->EditPath->setText("kept");
    ShowChooser();
    ClickNode(Node({"Projects"}), Qt::LeftButton);
    TypeIntoEdit("/somewhere/else");
    GetParam().dismiss();
    EXPECT_EQ(Form1->EditPath->text(), "kept");
    EXPECT_FALSE(Form3->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChooserDismissal,
    ::testing::Values(
        DismissCase{"Cancel", [] { QTest::mouseClick(Form3->Button2, Qt::LeftButton); }},
        DismissCase{"EscapeInEdit", [] { QTest::keyClick(Form3->Edit1, Qt::Key_Escape); }},
        DismissCase{"EscapeInTree", [] { QTest::keyClick(Form3->ShellTreeView1, Qt::Key_Escape); }},
        DismissCase{"CloseBox", [] { Form3->close(); }},
        DismissCase{"EnterOnFocusedCancel",
                    [] { QTest::keyClick(Form3->Button2, Qt::Key_Return); }}),
    [](const ::testing::TestParamInfo<DismissCase>& info) { return std::string(info.param.name); });

TEST_F(ChooserWindow, CancelBringsTheMainWindowBack) {
    ShowChooser();
    QTest::mouseClick(Form3->Button2, Qt::LeftButton);
    EXPECT_TRUE(Form1->isVisible());
}

struct EnterCase {
    const char* name;
    // Returns the widget on demand instead of storing a pointer, because the table is evaluated
    // apart from the run of any test and its window.
    QWidget* (*target)();
    Qt::Key key;
};

void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.name; }

class ChooserEnter : public ChooserFixture, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(ChooserEnter, ActsAsOk) {
    Form1->EditPath->setText("before");
    ShowChooser();
    ClickNode(Node({"Music"}), Qt::LeftButton);
    TypeIntoEdit("/chosen");
    QTest::keyClick(GetParam().target(), GetParam().key);
    EXPECT_EQ(Form1->EditPath->text(), "/chosen");
    EXPECT_FALSE(Form3->isVisible());
}

// The spelled-out return type is needed: a lambda that returned QLineEdit* or QPushButton* would
// not convert to a pointer to a function returning QWidget*.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChooserEnter,
    ::testing::Values(
        EnterCase{"ReturnInEdit", []() -> QWidget* { return Form3->Edit1; }, Qt::Key_Return},
        EnterCase{"KeypadEnterInEdit", []() -> QWidget* { return Form3->Edit1; }, Qt::Key_Enter},
        EnterCase{"ReturnInTree", []() -> QWidget* { return Form3->ShellTreeView1; },
                  Qt::Key_Return},
        EnterCase{"ReturnOnFocusedOk", []() -> QWidget* { return Form3->Button1; },
                  Qt::Key_Return}),
    [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

TEST_F(ChooserWindow, RightClickSelectsLikeALeftClick) {
    ShowChooser();
    ClickNode(Node({"Projects"}), Qt::RightButton);
    EXPECT_EQ(Tree()->SelectedNode(), Node({"Projects"}));
    EXPECT_EQ(Form3->Edit1->text(), Path("Desktop/Projects"));
    EXPECT_TRUE(Tree()->ContextMenu()->isVisible());
    // An open popup would take the next mouse click for itself, so it is hidden before the test
    // ends.
    Tree()->ContextMenu()->hide();
}

TEST_F(ChooserWindow, NewSelectionReplacesTypedText) {
    ShowChooser();
    TypeIntoEdit("typed by hand");
    // The alice node is the home folder, whose path lies beside Desktop and not below it, although
    // the tree shows it as a child of Desktop.
    ClickNode(Node({"alice", "Documents"}), Qt::LeftButton);
    EXPECT_EQ(Form3->Edit1->text(), Path("alice/Documents"));
}

// Changes three kinds of state before hiding, then shows the window again. Comparing the node
// pointer proves that the tree was not refilled, and the text proves that a second show does not
// select anew, since a new selection would overwrite Edit1.
TEST_F(ChooserWindow, HidingKeepsSelectionExpansionAndText) {
    ShowChooser();
    QTreeWidgetItem* projects = Node({"Projects"});
    ClickNode(projects, Qt::LeftButton);
    Tree()->expandItem(projects);
    TypeIntoEdit("/half typed");
    QTest::mouseClick(Form3->Button2, Qt::LeftButton);
    ASSERT_FALSE(Form3->isVisible());

    ShowChooser();
    EXPECT_EQ(Tree()->SelectedNode(), projects);
    EXPECT_TRUE(projects->isExpanded());
    EXPECT_EQ(Form3->Edit1->text(), "/half typed");
}

// The hint shows the whole text as it is, markup included: a folder's name
// may come from an archive.
TEST_F(ChooserWindow, MouseOverEditShowsItsWholeTextAsHint) {
    ShowChooser();
    for (const QString& text : {Path("Desktop/Projects/src") + "/a/rather/long/tail/beyond/the/box",
                                Path("Desktop") + "/<b>bold</b> & <i>tilted</i>   spaced"}) {
        TypeIntoEdit(text);
        EXPECT_NE(ShownToolTip(Form3->Edit1->toolTip()), text);
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10),
                         Form3->Edit1->mapToGlobal(QPointF(10, 10)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Form3->Edit1, &move);
        EXPECT_EQ(ShownToolTip(Form3->Edit1->toolTip()), text);
    }
}

}  // namespace
