// The built application's login window on a display of the test's own, against an account
// service that holds every answer: the window shows that it checks, and its Cancel, clicked while
// the answer is still out, ends the program at once with nothing of the login written; the key
// window of a new Orka account, closed while the platform holds its answer, keeps no key.

#include "ApplicationOnXFixture.h"
#include "ClearKeyFile.h"
#include "DaemonWorld.h"
#include "LoginWindowSteps.h"
#include "PropertyList.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "TunnelPort.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

QString shotsFolder() {
    return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/slow-service-login-on-x/" +
           QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
}

class SlowServiceLoginOnX : public ApplicationOnXFixture {
protected:
    explicit SlowServiceLoginOnX(const RememberedAccount& account = {.user = "alice", .connectAtOnce = false})
        : ApplicationOnXFixture(account, shotsFolder(), {{"SSLPort", freeTunnelPort()}}) {}
};

TEST_F(SlowServiceLoginOnX, ALoginCancelledWhileTheServiceHoldsItsAnswerEndsAtOnceAndWritesNothing) {
    setReplyDelaySeconds(world.storage(), 600);
    const QString details = loginDetailsPath("alice");
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = pressLogin(shots, 60);
    ASSERT_FALSE(window.isEmpty());
    // Drawn by the window's thread after the press, while the service holds the answer.
    ASSERT_TRUE(waitFor([&] { return QImage(shots + "/login-window checking.png").width() > 100; }, 60));
    ASSERT_TRUE(clickShotPlace(window, shots + "/login-window checking.txt", "mCancelButton", 60));

    const std::optional<int> status = application.waitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_FALSE(QFileInfo::exists(details)) << details.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shots + "/main-window.png"));
}

// A login whose every answer the service spoils: the login window names the failure to the user in
// its alert, keeps answering, and nothing of the login is written.
class SpoiledReplyLoginOnX : public SlowServiceLoginOnX, public testing::WithParamInterface<const char*> {};

TEST_P(SpoiledReplyLoginOnX, TheLoginWindowNamesTheFailureAndNothingIsStored) {
    setReplyFault(world.storage(), QString::fromLatin1(GetParam()));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_FALSE(pressLogin(shots, 60).isEmpty());

    // Every attempt fails alike; the alert comes once the last has.
    ASSERT_TRUE(waitFor(
        [&] { return placeOf(shots + "/login-alert.txt", "text:Invalid username or password.").has_value(); },
        120));
    EXPECT_TRUE(application.isRunning());
    EXPECT_FALSE(loginWindow(0).isEmpty()) << "the login window stays";
    const QString details = loginDetailsPath("alice");
    EXPECT_FALSE(QFileInfo::exists(details)) << details.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shots + "/main-window.png"));
}

// A reply cut off half way by a closed connection, and a reply of 50 MB.
INSTANTIATE_TEST_SUITE_P(Faults, SpoiledReplyLoginOnX, testing::Values("cut", "huge"));

// A new Orka account, whose private key the user sets in the key window at its first login.
class SlowOrkaLoginOnX : public SlowServiceLoginOnX {
protected:
    SlowOrkaLoginOnX()
        : SlowServiceLoginOnX({.kind = RememberedAccount::Kind::Orka,
                               .user = "bob",
                               .extra = {{"encryptionConfigured", false}},
                               .connectAtOnce = false}) {}

    // The key the stand-in platform took for the account: set once the configuration reached it,
    // even while its answer is held.
    QString platformKey() const {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist")
            .value("bob")
            .toMap()
            .value("privateKey")
            .toString();
    }
};

// The key window closed while the platform holds its answer to the account's configuration: the
// login ends there, back at the login window, and neither the key nor the login is kept.
TEST_F(SlowOrkaLoginOnX, AKeyWindowClosedWhileThePlatformConfiguresTheAccountKeepsNoKeyAndNoLogin) {
    const QString key = QStringLiteral("bobs-private-key");
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_FALSE(pressLogin(shots, 60).isEmpty());
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^Encryption$").isEmpty(); }, 60));
    setReplyDelaySeconds(world.storage(), 600);
    ASSERT_TRUE(choosePrivateKey(shots, key, 60));
    ASSERT_TRUE(waitFor([&] { return platformKey() == key; }, 60))
        << "the configuration reached the platform";

    xdotool({"key", "--clearmodifiers", "Escape"});
    ASSERT_TRUE(waitFor([] { return visibleWindow("^Encryption$").isEmpty(); }, 60));
    EXPECT_FALSE(loginWindow(0).isEmpty()) << "the login window stays";
    EXPECT_TRUE(application.isRunning());
    const QString details = loginDetailsPath("bob");
    EXPECT_FALSE(QFileInfo::exists(details)) << details.toStdString();
    const QString storedKey = ClearKeyFile::storedKeyPath("bob");
    EXPECT_FALSE(QFileInfo::exists(storedKey)) << storedKey.toStdString();
    EXPECT_TRUE(QFileInfo(storedKey).dir().entryList({"*.app_k.txt"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(shots + "/main-window.png"));
}

} // namespace
