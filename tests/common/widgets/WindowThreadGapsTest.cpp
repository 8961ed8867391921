#include "WindowThreadGaps.h"

#include "DisplayLateness.h"
#include "EventWait.h"
#include "TempRoot.h"
#include "XvfbDisplay.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

// A display that answers nobody for a while (its server stopped, as a starved one is) is late in
// that while and not after it; a window thread's gap in it is the program's own only for what the
// thread did other than stand blocked, and a gap at another time is the program's own whole.
TEST(WindowThreadGaps, AGapSpentBlockedWhileTheDisplayAnsweredLateIsNotTheProgramsOwn) {
    TempRoot root;
    XvfbDisplay display;
    ASSERT_TRUE(display.started());
    DisplayLateness lateness(display.display());
    const qint64 stoppedMs = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(::kill(display.pid(), SIGSTOP), 0);
    // The stretch the display answers nobody: the time itself is what is measured.
    EventWait::forMilliseconds(400);
    ASSERT_EQ(::kill(display.pid(), SIGCONT), 0);
    const qint64 resumedMs = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(EventWait::until([&] { return lateness.lateMsWithin(stoppedMs, resumedMs) >= 300; }));
    EXPECT_EQ(lateness.lateMsWithin(resumedMs + 1000, resumedMs + 60000), 0);

    const struct {
        const char* what;
        qint64 endMs;
        qint64 blockedMs;
        qint64 ownAtLeastMs;
        qint64 ownAtMostMs;
    } cases[] = {
        {"blocked while the display was late", resumedMs, 400, 0, 100},
        {"running while the display was late", resumedMs, 0, 400, 400},
        {"blocked half of it", resumedMs, 200, 200, 200},
        {"blocked after the display answered again", resumedMs + 60000, 400, 400, 400},
    };
    for (const auto& gap : cases) {
        const QString record = root.path(QString("gaps-%1").arg(gap.endMs - resumedMs) + gap.what);
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(gap.endMs) + " 400 0 " + QByteArray::number(gap.blockedMs) + "\n");
        file.close();
        const WindowThreadGaps gaps(record);
        EXPECT_EQ(gaps.longestOwnMs(), 400) << gap.what;
        EXPECT_GE(gaps.longestOwnMs(&lateness), gap.ownAtLeastMs) << gap.what;
        EXPECT_LE(gaps.longestOwnMs(&lateness), gap.ownAtMostMs) << gap.what;
    }
}
