#include "folder.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <limits>

#include "Example2.h"
#include "FlatStyle.h"
#include "FolderTree.h"
#include "ShownText.h"

TForm3* Form3 = nullptr;

namespace {

// The window as designed: outer size 212 x 278, of which a classic frame
// takes 8 x 34.
constexpr int kDesignedLeft = 290;
constexpr int kDesignedTop = 106;
// The designed outer size less the frame: 212 - 8 = 204 wide and 278 - 34 = 244 high.
constexpr int kClientWidth = 204;
constexpr int kClientHeight = 244;

// Both buttons share one row: top 218 plus height 25 ends at 243, just inside the client height of
// 244.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 218, 75, 25);
    // Enter presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    return button;
}

// Form1 may be null, for instance when the chooser is created without a main window; then nothing
// happens.
void BringMainWindowToFront() {
    if (Form1 == nullptr) return;
    Form1->show();
    Form1->raise();
    Form1->activateWindow();
}

}  // namespace

TForm3::TForm3(QWidget* parent) : TForm3(FolderRoots::FromSystem(), parent) {}

TForm3::TForm3(const FolderRoots& roots, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Choose a folder to extract"));
    setWindowIcon(QIcon(QStringLiteral(":/chooser/icons/folder-box.svg")));
    setFont(ProgramFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);
    move(kDesignedLeft, kDesignedTop);
    // The order matters: the controls must exist before they are connected, and the handlers must
    // be connected before Fill, whose first selection puts the desktop's path into Edit1.
    CreateControls(roots);
    ApplyFlatStyle(this);
    ConnectHandlers();
    ShellTreeView1->Fill();
}

TForm3::~TForm3() = default;

void TForm3::CreateControls(const FolderRoots& roots) {
    ShellTreeView1 = new FolderTree(roots, this);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setGeometry(2, 2, 195, 187);

    Button1 = MakeButton(this, "Button1", QStringLiteral("OK"), 2);
    Button1->setDefault(true);
    Button2 = MakeButton(this, "Button2", QStringLiteral("Cancel"), 124);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(4, 194, 193, 21);
    // QLineEdit's default limit of 32767 characters would cut off longer text.
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    // Moves without a pressed button must reach the hint handler.
    Edit1->setMouseTracking(true);
    Edit1->installEventFilter(this);

    setTabOrder(ShellTreeView1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
}

void TForm3::ConnectHandlers() {
    connect(ShellTreeView1, &QTreeWidget::itemSelectionChanged, this,
            [this] { ShellTreeView1Change(ShellTreeView1, ShellTreeView1->SelectedNode()); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
}

// Replaces whatever was typed before, so an edit lasts only until the selection changes.
void TForm3::ShellTreeView1Change(QObject*, QTreeWidgetItem*) {
    Edit1->setText(ShellTreeView1->SelectedPath());
}

void TForm3::Button1Click(QObject*) {
    // Without a selected node OK does nothing and the window stays open, even if Edit1 holds text.
    if (ShellTreeView1->SelectedPath().isEmpty()) return;
    // What the user typed goes through as it is, even when empty.
    if (Form1 != nullptr) Form1->EditPath->setText(Edit1->text());
    hide();
    BringMainWindowToFront();
}

void TForm3::Button2Click(QObject*) {
    hide();
    BringMainWindowToFront();
}

void TForm3::Edit1MouseMove(QObject*, Qt::KeyboardModifiers, Qt::MouseButtons, int, int) {
    Edit1->setToolTip(PlainToolTip(Edit1->text()));
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // Reached only when the focused control leaves the key alone: a focused
    // button takes Enter itself.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // click() emits the same signal as the mouse, so keys and buttons share one path
                // through the handlers.
                Button1->click();
                return;
            case Qt::Key_Escape:
                Button2->click();
                return;
            default:
                break;
        }
    }
    QWidget::keyPressEvent(event);
}

// Only watches: the event is passed on to the base filter, which returns false, so Edit1 still
// handles its own mouse moves.
bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QPoint at = move->position().toPoint();
        Edit1MouseMove(Edit1, move->modifiers(), move->buttons(), at.x(), at.y());
    }
    return QWidget::eventFilter(watched, event);
}
