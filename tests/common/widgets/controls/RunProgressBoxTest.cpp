#include "RunProgressBox.h"

#include "PathLabel.h"
#include "ProgressWindowState.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kFileName = QStringLiteral("report 2026.pdf");

// A path some folders deep, far wider than a progress window.
QString deepPath() {
    QString path = QStringLiteral("/home/alice");
    for (int level = 0; level < 12; ++level)
        path += QStringLiteral("/Projects of the year %1").arg(level);
    return path + "/" + kFileName;
}

ProgressWindowState showing(const QString& path) {
    ProgressWindowState state;
    state.page = ProgressWindowState::Page::Progress;
    state.engineOne = {path, path, QStringLiteral("1.5 MB"), QStringLiteral("[Full Backup]")};
    return state;
}

// The current file's line keeps the file's name in view: a path too long for the window loses the
// middle of its folders, never its end, the line never takes more room than it has, and its tip
// holds the whole path. A path that fits is shown whole, and the cut follows the window's width.
TEST(RunProgressBoxTest, TheCurrentFileLineCutsALongPathInItsMiddleSoTheNameStaysInView) {
    widgetTestApp();
    RunProgressBox box;
    box.resize(420, 260);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, TestTime::scaled(5000)));
    PathLabel& line = *box.mEngineOneFileNameText;
    const auto fits = [&] {
        return line.fontMetrics().horizontalAdvance(line.text()) <= line.contentsRect().width();
    };

    const QString path = deepPath();
    box.render(showing(path));
    EXPECT_TRUE(line.text().endsWith("/" + kFileName)) << line.text().toStdString();
    EXPECT_TRUE(line.text().startsWith("/h")) << line.text().toStdString();
    EXPECT_TRUE(line.text().contains(QChar(0x2026))) << line.text().toStdString();
    EXPECT_TRUE(fits()) << line.text().toStdString();
    EXPECT_EQ(line.toolTip(), path);
    EXPECT_EQ(line.path(), path);
    EXPECT_LE(box.width(), 420) << "a long path does not widen the window";

    const QString shortPath = "/home/alice/a.pdf";
    box.render(showing(shortPath));
    EXPECT_EQ(line.text(), shortPath);

    box.render(showing(path));
    const qsizetype narrowShown = line.text().size();
    box.resize(1400, 260);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.text().size() > narrowShown; }, TestTime::scaled(5000)))
        << "a wider window shows more of the path";
    EXPECT_TRUE(line.text().endsWith("/" + kFileName));
    EXPECT_TRUE(fits());
}

// The file's size and its transfer mode are never cut, however long the path beside them: the
// path gives way. A size once showed as "639 byt".
TEST(RunProgressBoxTest, TheSizeAndModeOfTheCurrentFileAreShownWhole) {
    widgetTestApp();
    RunProgressBox box;
    box.resize(420, 260);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, TestTime::scaled(5000)));
    for (const QString& size : {QStringLiteral("639 bytes"), QStringLiteral("1023.99 KB")}) {
        ProgressWindowState state = showing(deepPath());
        state.engineOne.size = size;
        state.engineOne.mode = QStringLiteral("[Incremental Backup]");
        box.render(state);
        for (QLabel* label : {box.mEngineOneFileSizeText, box.mTransferModeTextForEngine1}) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return label->fontMetrics().horizontalAdvance(label->text()) <=
                           label->contentsRect().width();
                },
                TestTime::scaled(5000)))
                << label->text().toStdString() << " in " << label->contentsRect().width() << " px";
        }
        EXPECT_LE(box.width(), 420) << "the window keeps its width";
    }
}

} // namespace
