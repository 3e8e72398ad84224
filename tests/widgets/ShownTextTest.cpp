// Outside texts made safe to show: one line, elided to fit, tool tips that
// are never read as markup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTextDocument>

#include "ShownText.h"

namespace {

struct LineCase {
    const char* label;
    QString text;
    QString shown;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class OneLineText : public ::testing::TestWithParam<LineCase> {};

TEST_P(OneLineText, KeepsBreaksAndReorderingMarksOut) {
    EXPECT_EQ(OneLine(GetParam().text), GetParam().shown);
}

const QString kMark = QString(QChar(0xFFFD));

INSTANTIATE_TEST_SUITE_P(
    Texts, OneLineText,
    ::testing::Values(LineCase{"Plain", "docs/readme.txt", "docs/readme.txt"},
                      LineCase{"Markup", "<h1>PIN</h1>", "<h1>PIN</h1>"},
                      LineCase{"Accents", QString::fromUtf8("d/\xC3\xBC\xE2\x82\xAC.txt"),
                               QString::fromUtf8("d/\xC3\xBC\xE2\x82\xAC.txt")},
                      LineCase{"OutsideTheBasicPlane", QString::fromUtf8("\xF0\x9F\x98\x80.txt"),
                               QString::fromUtf8("\xF0\x9F\x98\x80.txt")},
                      LineCase{"LineFeeds", "a\nb\n", "a" + kMark + "b" + kMark},
                      LineCase{"WindowsBreakIsOne", "a\r\nb", "a" + kMark + "b"},
                      LineCase{"LoneReturns", "a\r\rb", "a" + kMark + kMark + "b"},
                      LineCase{"TabEscapeAndDelete", "a\tb\x1b[2Jc\x7f",
                               "a" + kMark + "b" + kMark + "[2Jc" + kMark},
                      LineCase{"C1Control", QString::fromUtf8("a\xC2\x85") + "b",
                               "a" + kMark + "b"},
                      LineCase{"LineAndParagraphSeparators",
                               QString::fromUtf8("a\xE2\x80\xA8"
                                                 "b\xE2\x80\xA9"),
                               "a" + kMark + "b" + kMark},
                      // "txt.exe" that would read as "exe.txt".
                      LineCase{"RightToLeftOverride", QString::fromUtf8("photo\xE2\x80\xAEtxt.exe"),
                               "photo" + kMark + "txt.exe"},
                      LineCase{"Isolate",
                               QString::fromUtf8("a\xE2\x81\xA6"
                                                 "b\xE2\x81\xA9"),
                               "a" + kMark + "b" + kMark}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ShownName, FitsHalfTheScreenAndKeepsBothEnds) {
    const int limit = NameWidthLimit();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(limit, screen.width() / 2);
    EXPECT_GT(limit, 100);

    const QFontMetrics metrics(QApplication::font());
    const QString name = "start-" + QString(10000, 'x') + "-end.txt";
    const QString shown = ShownName(name);
    EXPECT_LE(metrics.horizontalAdvance(shown), limit);
    EXPECT_TRUE(shown.startsWith("start-")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("-end.txt")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the elided middle is marked";

    for (const QString& fits : {QString("docs/readme.txt"), QString("<b>x</b>"), QString()}) {
        EXPECT_EQ(ShownName(fits), fits);
    }
    EXPECT_EQ(ShownName(std::string("a\nb")),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(PlainToolTip, ShowsTheTextAsItIs) {
    for (const QString& text :
         {QString("/home/me/<b>bold</b> & <img src=\"/dev/zero\">"), QString("/tmp/two\nlines"),
          QString("/tmp/  spaced  "), QString("/tmp/plain")}) {
        const QString tip = PlainToolTip(text);
        ASSERT_TRUE(Qt::mightBeRichText(tip)) << "Qt reads it as markup, escaped";
        EXPECT_FALSE(tip.contains("<b>"));
        EXPECT_FALSE(tip.contains("<img"));
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text);
    }
    EXPECT_EQ(PlainToolTip(QString()), QString()) << "no tip at all";
}

}  // namespace
