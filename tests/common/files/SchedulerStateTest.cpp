/*
 * Checks the small text file through which programs pass a scheduler code to each other. Writing a
 * code stores a single digit, and reading gives the code back, or no value when the text is
 * missing, damaged or not a known code. A reader must therefore handle "no code" apart from Idle,
 * which is stored as "0".
 */
#include "SchedulerState.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Code = SchedulerState::Code;

} // namespace

TEST(SchedulerState, EachCodeIsStoredAsItsDigitAndReadBack) {
    TempRoot root;
    const SchedulerState state(root.path("Scheduler/SchedulerState.txt"));
    const struct {
        Code code;
        QByteArray stored;
    } cases[] = {{Code::Idle, "0"},
                 {Code::ScheduledRunStarted, "1"},
                 {Code::ImmediateBackupQueued, "2"},
                 {Code::StopRequested, "3"},
                 {Code::CutoffReached, "5"}};
    for (const auto& test : cases) {
        ASSERT_TRUE(state.write(test.code));
        EXPECT_EQ(bytesOf(root.path("Scheduler/SchedulerState.txt")), test.stored);
        EXPECT_EQ(state.read(), test.code) << test.stored.constData();
    }
}

TEST(SchedulerState, TextOtherProgramsWriteReadsAsItsCodeOrAsNone) {
    TempRoot root;
    const QString path = root.path("SchedulerState.txt");
    // White space around the digit is ignored, so " 5\n" is CutoffReached. The rest of the text
    // must be one known digit: "33" is not taken for 3, and 4 stands for no code.
    const struct {
        QByteArray text;
        std::optional<Code> code;
    } cases[] = {
        {"3", Code::StopRequested}, {" 5\n", Code::CutoffReached}, {"2\n", Code::ImmediateBackupQueued},
        {"", std::nullopt},         {"4", std::nullopt},           {"33", std::nullopt},
        {"-1", std::nullopt},       {"stop", std::nullopt}};
    // Has to come before the loop, whose first round creates the file.
    EXPECT_EQ(SchedulerState(path).read(), std::nullopt) << "missing";
    for (const auto& test : cases) {
        writeBytes(path, test.text);
        EXPECT_EQ(SchedulerState(path).read(), test.code) << test.text.constData();
    }
}

TEST(SchedulerState, ADamagedFileAsksNothingAndNeverHoldsTheReader) {
    for (const FileDamage& damage : textFileDamages()) {
        TempRoot root;
        const QString path = root.path("SchedulerState.txt");
        damage.apply(path);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(SchedulerState(path).read(), std::nullopt) << damage.name;
        // The limit is in milliseconds and is checked once read() has returned, so it catches a
        // reader that was held up for a while.
        EXPECT_LT(timer.elapsed(), 5000) << damage.name;
    }
}

TEST(SchedulerState, AWriteLeavesALinkAndTheFileBehindIt) {
    TempRoot root;
    const QString target = root.path("notes.txt");
    writeBytes(target, "the user's notes");
    const QString path = root.path("SchedulerState.txt");
    ASSERT_TRUE(QFile::link(target, path));

    // Even a one-digit write through the link would destroy the user's notes, so write() must fail
    // and leave both the link and its target.
    EXPECT_FALSE(SchedulerState(path).write(Code::Idle));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), "the user's notes");
}

TEST(SchedulerState, LiesAtTheConfiguredPath) {
    TempRoot root;
    // The configured path follows the TempRoot, which therefore has to exist before path() is
    // asked.
    EXPECT_TRUE(SchedulerState::path().startsWith(root.path()));
    EXPECT_TRUE(SchedulerState::path().endsWith("SchedulerState.txt"));
}
