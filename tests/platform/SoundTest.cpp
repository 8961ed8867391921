// The programs' sounds are the sound theme's events, played through libcanberra without holding
// up the caller, and a machine that cannot play them says so in the trace.
#include "Sound.h"
#include "EventWait.h"
#include "SoundOutput.h"
#include "TraceCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SoundTest, EachSoundTheProgramsPlayIsAnEventOfTheSoundTheme) {
    const struct {
        const char* name;
        // An empty event means the name has no counterpart in the theme, which holds for an
        // unknown name and for an empty one alike.
        const char* event;
    } cases[] = {
        {"Disconnect.aif", "service-logout"},
        {"Morse", "message"},
        {"Basso", ""},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Sound::themeEventFor(test.name), test.event) << test.name;
}

TEST(SoundTest, ThePlayedSoundReachesTheSoundOutput) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SoundOutput output(folder.path());
    TraceCapture trace;
    Sound::play("Morse");
    // Playing goes on after play has returned, so the test waits for the sound to arrive; the
    // trace lines are printed to tell why it did not.
    EXPECT_TRUE(output.waitForSound()) << trace.lines().join('\n').toStdString();
    EXPECT_TRUE(trace.lines().isEmpty()) << trace.lines().join('\n').toStdString();
}

TEST(SoundTest, WithoutASoundOutputTheSoundIsOneTraceLine) {
    // libcanberra takes its backend from this variable. No backend has this name, so playing fails
    // even on a machine with working audio.
    qputenv("CANBERRA_DRIVER", "no-such-output");
    TraceCapture trace;
    Sound::play("Disconnect.aif");
    ASSERT_TRUE(EventWait::until([&] { return !trace.lines().isEmpty(); }));
    EXPECT_EQ(trace.lines().size(), 1);
    EXPECT_TRUE(trace.contains("Sound \"Disconnect.aif\" (service-logout) not played"))
        << trace.lines().join('\n').toStdString();
    qunsetenv("CANBERRA_DRIVER");
}

TEST(SoundTest, ANameWithoutAThemeEventPlaysNothingAndIsTraced) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SoundOutput output(folder.path());
    TraceCapture trace;
    Sound::play("Basso");
    // Unlike a failed playback, a missing event is traced before play returns, so this line is
    // checked without a wait.
    EXPECT_TRUE(trace.contains("Sound \"Basso\" has no event of the sound theme"));
    EXPECT_EQ(output.playedBytes(), 0);
}

} // namespace
