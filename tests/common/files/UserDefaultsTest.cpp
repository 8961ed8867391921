/*
 * Checks that window frames are kept as rectangle strings inside a preference dictionary shared
 * with other settings. The conversion between text and rectangle is tested by itself; then a frame
 * goes through a real file, which is damaged at the end to see that it is neither read nor written
 * over.
 */
#include "UserDefaults.h"

#include "HostPaths.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(UserDefaults, FramesAreRectangleStrings) {
    struct Case {
        QString text;
        std::optional<QRect> frame;
    };
    // Outer blanks are ignored and fractions are rounded, 10.4 to 10 and 20.6 to 21. A missing
    // number, missing braces, a word or a number too large in either direction gives no frame at
    // all, even when the other three numbers are good.
    const QList<Case> cases = {
        {"{{40, 50}, {480, 160}}", QRect(40, 50, 480, 160)},
        {"{{-12, 0}, {800, 600}}", QRect(-12, 0, 800, 600)},
        {" {{10.4, 20.6}, {300.0, 200}} ", QRect(10, 21, 300, 200)},
        {"{{1, 2}, {3}}", std::nullopt},
        {"40 50 480 160", std::nullopt},
        {"", std::nullopt},
        {"{{0, 0}, {800, 99999999999999999999}}", std::nullopt},
        {"{{10.5, 20}, {123456.7, 600}}", std::nullopt},
        {"{{-250000, 10}, {800, 600}}", std::nullopt},
        {"{{abc, 10}, {800, 600}}", std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(UserDefaults::rectFromString(test.text), test.frame) << test.text.toStdString();
    EXPECT_EQ(UserDefaults::stringFromRect(QRect(40, 50, 480, 160)), "{{40, 50}, {480, 160}}");
}

// The file is the application preference file the other programs read: a frame stored there
// keeps every setting of theirs, and a damaged file is left as it is.
TEST(UserDefaults, AFrameIsStoredBesideTheOtherSettingsOfTheFile) {
    TempRoot root;
    const QString path = UserDefaults::path();
    EXPECT_EQ(path, HostPaths::homeFolder() + "/.config/norvane/ApplicationPreferences.plist");
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"alice", QVariantMap{{"AutomaticSync", true}}}}));
    const UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setFrame(QRect(1, 2, 300, 400), UserDefaults::kMainWindowPosition));
    // The whole dictionary is compared, so a setFrame() that wrote the frame alone and lost
    // alice's settings would fail here.
    EXPECT_EQ(PropertyList::readDictionary(path),
              (QVariantMap{{"alice", QVariantMap{{"AutomaticSync", true}}},
                           {"MainWindowPosition", "{{1, 2}, {300, 400}}"}}));
    EXPECT_EQ(defaults.frameForKey(UserDefaults::kMainWindowPosition), QRect(1, 2, 300, 400));
    // A document cut off in the middle cannot be parsed, so there are no settings to add the frame
    // to. Writing a fresh dictionary would destroy what is left of the old one.
    writeBytes(path, "<plist><dict><key>alice");
    EXPECT_FALSE(defaults.setFrame(QRect(5, 5, 5, 5), UserDefaults::kMainWindowPosition));
    EXPECT_EQ(bytesOf(path), "<plist><dict><key>alice");
    EXPECT_FALSE(defaults.frameForKey(UserDefaults::kMainWindowPosition).has_value());
}

} // namespace
