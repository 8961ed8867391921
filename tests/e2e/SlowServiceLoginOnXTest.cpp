// The built application's login window on a display of the test's own, against an account
// service that holds every answer: the window shows that it checks, and its Cancel, clicked while
// the answer is still out, ends the program at once with nothing of the login written.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "PathTemplate.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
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
    SlowServiceLoginOnX()
        : ApplicationOnXFixture({.user = "alice", .connectAtOnce = false}, shotsFolder(),
                                {{"SSLPort", freeTunnelPort()}}) {}

    // The login window's named place, clicked as the listing of the shot given places it.
    void click(const QString& window, const QString& shot, const QString& place) {
        std::optional<QPoint> point;
        ASSERT_TRUE(
            waitFor([&] { return (point = placeOf(shots + "/" + shot + ".txt", place)).has_value(); }, 60))
            << place.toStdString();
        clickAt(window, *point);
    }
};

TEST_F(SlowServiceLoginOnX, ALoginCancelledWhileTheServiceHoldsItsAnswerEndsAtOnceAndWritesNothing) {
    setReplyDelaySeconds(world.storage(), 600);
    const QString details = QDir::cleanPath(
        PathTemplate::fill(TSLocalizedString("LoginDetailsFilePath"), {HostPaths::homeFolder(), "alice"}));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(
        waitFor([&] { return !(window = visibleWindow("Norvane v" NORVANE_VERSION)).isEmpty(); }, 60));

    click(window, "login-window", "mLoginButton");
    // Drawn by the window's thread after the press, while the service holds the answer.
    ASSERT_TRUE(waitFor([&] { return QImage(shots + "/login-window checking.png").width() > 100; }, 60));
    click(window, "login-window checking", "mCancelButton");

    const std::optional<int> status = application.waitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_FALSE(QFileInfo::exists(details)) << details.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shots + "/main-window.png"));
}

} // namespace
