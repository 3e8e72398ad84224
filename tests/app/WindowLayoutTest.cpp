// The main window as designed: each control's kind, parent, place, size,
// caption and initial state, and the window's own properties.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "CaseName.h"
#include "Example2.h"
#include "Gauge.h"

namespace {

// One row of the layout table. left and top count from the parent widget, not from the window,
// because QWidget::pos() does. Rows sized by their text carry -1 in both width and height, but the
// test looks at width alone to decide.
struct ControlCase {
    const char* name;
    const char* parent;
    int left, top;
    int width, height;    // -1: sized by its text
    const char* caption;  // nullptr: not checked
};

// Qt widgets share no caption getter, so each supported class is tried in turn and asked through
// its own. A widget of another class yields a null QString, which Qt treats as equal to an empty
// one; give such rows a nullptr caption.
QString CaptionOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    return {};
}

class MainWindowControls : public ::testing::TestWithParam<ControlCase> {
protected:
    // One window serves every row, which works because the test only reads it. Constructing
    // widgets requires a running QApplication, so that must exist before the suite is set up.
    static void SetUpTestSuite() { window = new TForm1(); }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    static TForm1* window;
};
TForm1* MainWindowControls::window = nullptr;

// findChild searches the whole tree below the window, so a control is found under whatever parent
// it has. The parent's object name is compared separately, which catches a control moved into
// another group with its coordinates unchanged.
TEST_P(MainWindowControls, StandWhereDesigned) {
    const ControlCase& c = GetParam();
    auto* widget = window->findChild<QWidget*>(QLatin1String(c.name));
    // Fatal on purpose: the checks further down dereference the widget and its parent.
    ASSERT_NE(widget, nullptr) << c.name;
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.parent)) << c.name;
    EXPECT_EQ(widget->pos(), QPoint(c.left, c.top)) << c.name;
    // A text-sized control changes its extent with the installed font, so only its place and
    // caption are compared. Label1 must measure 64 by 13; lblArchive, with -1, is not measured.
    if (c.width >= 0) {
        EXPECT_EQ(widget->size(), QSize(c.width, c.height)) << c.name;
    }
    if (c.caption != nullptr) {
        EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(c.caption)) << c.name;
    }
}

// Offsets are relative: btnBrowse at 6, 16 inside GroupBox1 at 2, 0 stands at 8, 16 in the window.
// Control names become test name suffixes, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowControls,
    ::testing::Values(ControlCase{"Gauge2", "Form1", 2, 132, 373, 15, nullptr},
                      ControlCase{"GroupBox1", "Form1", 2, 0, 373, 131, "Archieve:"},
                      ControlCase{"lblArchive", "GroupBox1", 8, 76, -1, -1, ""},
                      ControlCase{"Label1", "GroupBox1", 8, 88, 64, 13, "Extract Path:"},
                      ControlCase{"EditPath", "GroupBox1", 7, 104, 286, 21, ""},
                      ControlCase{"Button1", "GroupBox1", 298, 104, 69, 21, "Browse..."},
                      ControlCase{"GroupBox2", "GroupBox1", 198, 10, 169, 87, "Info"},
                      ControlCase{"btnBrowse", "GroupBox1", 6, 16, 61, 57, ""},
                      ControlCase{"btnExtract", "GroupBox1", 70, 16, 61, 57, ""},
                      ControlCase{"BitBtn2", "GroupBox1", 134, 16, 61, 57, ""},
                      ControlCase{"lblETime", "GroupBox2", 5, 14, -1, -1, "Elapsed time"},
                      ControlCase{"Label2", "GroupBox2", 102, 16, 4, 13, ":"},
                      ControlCase{"lblElapTime", "GroupBox2", 108, 16, -1, -1, "----------"},
                      ControlCase{"lblTLeft", "GroupBox2", 6, 30, -1, -1, "Estimated time left"},
                      ControlCase{"Label4", "GroupBox2", 102, 30, 4, 13, ":"},
                      ControlCase{"lblEstiTime", "GroupBox2", 108, 30, -1, -1, "----------"},
                      ControlCase{"lblCurrentFile", "GroupBox2", 6, 44, -1, -1, ""},
                      ControlCase{"lblBytes", "GroupBox2", 8, 58, -1, -1, "total KB"},
                      ControlCase{"lblTotalMB", "GroupBox2", 8, 72, -1, -1, "total MB"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

struct PictureButtonCase {
    const char* name;
    const char* hint;
    bool enabled;
};

// gtest finds this by argument-dependent lookup; without it a failure would print the raw bytes of
// the struct.
void PrintTo(const PictureButtonCase& c, std::ostream* os) { *os << c.name; }

class PictureButtons : public ::testing::TestWithParam<PictureButtonCase> {};

TEST_P(PictureButtons, ShowAPictureAndTheirHint) {
    TForm1 window;
    auto* button = window.findChild<QPushButton*>(QLatin1String(GetParam().name));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    // A non-null icon can still fail to produce pixels, so it is rendered at the size the button
    // uses.
    EXPECT_FALSE(button->icon().pixmap(32, 32).toImage().isNull());
    EXPECT_EQ(button->toolTip(), QLatin1String(GetParam().hint));
    EXPECT_EQ(button->accessibleName(), QLatin1String(GetParam().hint));
    EXPECT_EQ(button->isEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PictureButtons,
                         ::testing::Values(PictureButtonCase{"btnBrowse", "Open", true},
                                           PictureButtonCase{"btnExtract", "Extract!", false},
                                           PictureButtonCase{"BitBtn2", "Cancel", true}),
                         test_names::Printed());

TEST(MainWindow, HasItsDesignedPropertiesAndComponents) {
    TForm1 window;
    EXPECT_EQ(window.windowTitle(), "Torvexa v1.0");
    // The window is not shown here, so no window manager has had a chance to move it.
    EXPECT_EQ(window.pos(), QPoint(261, 205));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());
    // pixelSize() is -1 for a font set in points, so this also demands a size given in pixels.
    EXPECT_EQ(window.font().pixelSize(), 11);

    ASSERT_NE(window.OpenDialog1, nullptr);
    EXPECT_EQ(window.OpenDialog1->windowTitle(), "Open ACE archive");
    EXPECT_EQ(window.OpenDialog1->nameFilters(), QStringList{"ACE Archives (*.ace)"});
    EXPECT_EQ(window.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(window.OpenDialog1->directory().path().isEmpty() ||
                window.OpenDialog1->directory().exists());

    ASSERT_NE(window.StartTimer, nullptr);
    EXPECT_FALSE(window.StartTimer->isActive());
    EXPECT_EQ(window.StartTimer->interval(), 1000);
}

// The next widget that Tab reaches, skipping those that take no focus.
QWidget* NextTabStop(QWidget* widget) {
    // The focus chain is a ring. Coming back to the start means no other stop exists, and the
    // widget itself is returned.
    for (QWidget* next = widget->nextInFocusChain(); next != widget;
         next = next->nextInFocusChain()) {
        // TabFocus is one bit that StrongFocus and WheelFocus contain too, hence the mask instead
        // of an equality test.
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled()) return next;
    }
    return widget;
}

TEST(MainWindow, TabOrderRunsThroughTheGroupAsDesigned) {
    TForm1 window;
    // The button starts disabled and NextTabStop skips disabled widgets, so without this the step
    // from btnBrowse could not end here.
    window.btnExtract->setEnabled(true);
    EXPECT_EQ(NextTabStop(window.EditPath), window.Button1);
    EXPECT_EQ(NextTabStop(window.Button1), window.btnBrowse);
    EXPECT_EQ(NextTabStop(window.btnBrowse), window.btnExtract);
    EXPECT_EQ(NextTabStop(window.btnExtract), window.BitBtn2);
}

}  // namespace
