/*
 * Builds the main window in code and connects its controls to the handlers of TForm1. The
 * constructor creates the controls, styles them and then connects them; FormCreate is a separate
 * step, called after construction, that loads and initialises the ACE library. Its false result
 * tells the caller to end the program. Coordinates are fixed pixels relative to each control's
 * parent, so moving a group box moves what is inside it.
 */
#include "Example2.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "FlatStyle.h"
#include "Gauge.h"
#include "MessageBoxes.h"
#include "SharedState.h"
#include "UnAceV2.h"

// TorvexaMain sets this and clears it again once the window is deleted.
TForm1* Form1 = nullptr;

namespace {

// The window as designed: outer size 385 x 183, of which a classic frame
// takes 8 x 34.
constexpr int kDesignedLeft = 261;
constexpr int kDesignedTop = 205;
// The designed width without the frame: 385 - 8 = 377.
constexpr int kClientWidth = 377;
// The designed height without the frame: 183 - 34 = 149.
constexpr int kClientHeight = 149;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    // Without this, QLabel guesses the format, and an archive path that looks like markup would be
    // rendered instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left, top, width, 13);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakePictureButton(QWidget* parent, const char* name, const char* picture,
                               const QString& hint, int left) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // The three buttons share top and size. Their left edges 6, 70 and 134 are 64 apart, which
    // leaves 3 pixels between buttons 61 wide.
    button->setGeometry(left, 16, 61, 57);
    button->setIcon(QIcon(QString::fromLatin1(picture)));
    button->setIconSize(QSize(32, 32));
    button->setToolTip(hint);
    // The button has no caption, so a screen reader takes its name from the hint.
    button->setAccessibleName(hint);
    return button;
}

}  // namespace

// The flags are listed one by one so that the title bar has minimise and close buttons but no
// maximise button.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Torvexa v1.0"));
    setWindowIcon(QIcon(QStringLiteral(":/app/icons/torvexa.svg")));
    setFont(ProgramFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // resize takes the size without the frame, hence the client constants; move positions the
    // window with its frame.
    resize(kClientWidth, kClientHeight);
    move(kDesignedLeft, kDesignedTop);
    CreateControls();
    ApplyFlatStyle(this);
    // Has to follow CreateControls: the pointers are null before it, and a connection needs an
    // existing sender.
    ConnectHandlers();
    setAcceptDrops(true);
}

// The controls, the dialog and the timer are children of the window or of its group boxes, so Qt
// deletes them with it.
TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    Gauge2 = new TGauge(this);
    Gauge2->setObjectName(QStringLiteral("Gauge2"));
    // Starts just below GroupBox1, which ends at 131, and ends at 132 + 15 = 147, 2 pixels above
    // the bottom edge.
    Gauge2->setGeometry(2, 132, 373, 15);

    GroupBox1 = new QGroupBox(QStringLiteral("Archieve:"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(2, 0, 373, 131);

    lblArchive = MakeLabel(GroupBox1, "lblArchive", QString(), 8, 76, 186);
    Label1 = MakeLabel(GroupBox1, "Label1", QStringLiteral("Extract Path:"), 8, 88, 64);

    EditPath = new QLineEdit(GroupBox1);
    EditPath->setObjectName(QStringLiteral("EditPath"));
    EditPath->setGeometry(7, 104, 286, 21);

    Button1 = new QPushButton(QStringLiteral("Browse..."), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(298, 104, 69, 21);

    GroupBox2 = new QGroupBox(QStringLiteral("Info"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(198, 10, 169, 87);

    btnBrowse = MakePictureButton(GroupBox1, "btnBrowse", ":/app/icons/open.svg",
                                  QStringLiteral("Open"), 6);
    btnExtract = MakePictureButton(GroupBox1, "btnExtract", ":/app/icons/extract.svg",
                                   QStringLiteral("Extract!"), 70);
    // Stays disabled until TakeArchive accepts a file.
    btnExtract->setEnabled(false);
    BitBtn2 = MakePictureButton(GroupBox1, "BitBtn2", ":/app/icons/cancel.svg",
                                QStringLiteral("Cancel"), 134);

    // Labels that grow with their text get the width up to the group's edge.
    lblETime = MakeLabel(GroupBox2, "lblETime", QStringLiteral("Elapsed time"), 5, 14, 96);
    Label2 = MakeLabel(GroupBox2, "Label2", QStringLiteral(":"), 102, 16, 4);
    // 108 + 58 = 166, the same right edge as the wider labels below (6 + 160 and 8 + 158), 3
    // pixels inside the group's 169.
    lblElapTime = MakeLabel(GroupBox2, "lblElapTime", QStringLiteral("----------"), 108, 16, 58);
    lblTLeft = MakeLabel(GroupBox2, "lblTLeft", QStringLiteral("Estimated time left"), 6, 30, 95);
    Label4 = MakeLabel(GroupBox2, "Label4", QStringLiteral(":"), 102, 30, 4);
    lblEstiTime = MakeLabel(GroupBox2, "lblEstiTime", QStringLiteral("----------"), 108, 30, 58);
    lblCurrentFile = MakeLabel(GroupBox2, "lblCurrentFile", QString(), 6, 44, 160);
    lblBytes = MakeLabel(GroupBox2, "lblBytes", QStringLiteral("total KB"), 8, 58, 158);
    lblTotalMB = MakeLabel(GroupBox2, "lblTotalMB", QStringLiteral("total MB"), 8, 72, 158);

    // Tab order within GroupBox1: EditPath, Button1, GroupBox2, the three
    // picture buttons. The group boxes themselves take no focus.
    setTabOrder(EditPath, Button1);
    // Each call places its second widget right after its first, so the calls must follow the chain
    // from front to back.
    setTabOrder(Button1, btnBrowse);
    setTabOrder(btnBrowse, btnExtract);
    setTabOrder(btnExtract, BitBtn2);

    OpenDialog1 = new QFileDialog(this, QStringLiteral("Open ACE archive"), QString(),
                                  QStringLiteral("ACE Archives (*.ace)"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that does not exist; TakeArchive then checks the
    // extension.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog, true);

    StartTimer = new QTimer(this);
    StartTimer->setObjectName(QStringLiteral("StartTimer"));
    // One tick a second. The timer is not started here but by btnExtractClick.
    StartTimer->setInterval(1000);
}

void TForm1::ConnectHandlers() {
    // The lambdas drop the signal's checked argument and pass the sender instead. Naming this as
    // context ends the connections with the window.
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(btnBrowse); });
    connect(btnExtract, &QPushButton::clicked, this, [this] { btnExtractClick(btnExtract); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { btnCancelClick(BitBtn2); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(StartTimer); });
}

bool TForm1::FormCreate(QObject*) {
    CancelRequested = 0;
    if (!LoadAceLibrary(std::string())) {
        ShowErrorBox("Unable to load unace2.dll!\r\nTorvexa will not run without this file!");
        // Returns before InitAceLibrary, which would call through a null pointer here.
        return false;
    }
    const int32_t result = InitAceLibrary();
    if (result != 0) {
        // A failed initialisation is reported but does not end the program: the function still
        // returns true.
        ShowErrorBox("Unable to initialize unace2.dll. Error code: " + std::to_string(result));
    }
    return true;
}
