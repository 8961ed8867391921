#include "ApplicationOnXFixture.h"
#include "ClearKeyFile.h"
#include "EventWait.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "XDesktopSession.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/wait.h>

namespace {

// The built program on an X display of the test's own, against the stand-in services: a
// remembered login of an Orka account on the default key goes straight to the main window.
TEST(OrkaApplicationProgram, ARememberedDefaultKeyAccountLogsInToTheMainWindow) {
    if (!XDesktopSession::isAvailable())
        GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    StandinWorld world;
    ASSERT_TRUE(world.started());
    ASSERT_TRUE(ApplicationDesktop::remember(world, {.kind = RememberedAccount::Kind::Orka,
                                                     .user = "bob",
                                                     .extra = {{"quotaBytes", qint64(10737418240)}}}));
    writeText(world.stored("bob", "/Users/bob/report.txt"), QByteArray(2048, 'r'));
    ApplicationDesktop desktop(world, QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/orka-program");
    ASSERT_TRUE(desktop.started());
    const QString shots = desktop.shotsFolder();

    TestChild program(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(program.started());
    const QString mainShot = shots + "/main-window.png";
    EXPECT_TRUE(EventWait::until([&] { return QImage(mainShot).width() > 100; }, 60000))
        << tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
               .right(2000)
               .toStdString();
    EXPECT_EQ(PropertyList::readDictionary(
                  QDir::cleanPath(PathTemplate::fill(TSLocalizedString("DefaultKeyPath"), {"bob"})))
                  .value("bob"),
              "DEFAULT");
    EXPECT_FALSE(QFileInfo::exists(shots + "/login-window.png")) << "the login went ahead at once";
    EXPECT_TRUE(world.toolRuns().value(0).contains("--calc-quota"));

    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_TRUE(program.waitForEnd().has_value());
    expectLiveWindowThread(desktop);
}

const QString kKey = QStringLiteral("carl-private-key");

// The private key an earlier login stored for the user.
void storeKey(const QString& user) {
    const QString stored = ClearKeyFile::storedKeyPath(user);
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(stored).path()));
    ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString(kKey), stored));
}

// The application's own clear keys of a user, in its session files.
QStringList applicationClearKeys(const QString& user) {
    const QDir folder = QFileInfo(ClearKeyFile::storedKeyPath(user)).dir();
    return folder.entryList({"*.app_k.txt"}, QDir::Files | QDir::Hidden);
}

// The processes a program started, from every one of its threads.
QList<pid_t> childrenOf(pid_t pid) {
    QList<pid_t> children;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + "/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : list.readAll().split(' '))
            if (child.trimmed().toInt() > 0)
                children << pid_t(child.trimmed().toInt());
    }
    return children;
}

// The built program against the stand-in services, on a desktop of the test's own, for an Orka
// account it logs in to as a user left it.
class OrkaProgram : public testing::Test {
protected:
    void SetUp() override {
        if (!XDesktopSession::isAvailable())
            GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
        ASSERT_TRUE(world.started());
    }
    void prepare(const QString& user, const QVariantMap& extra, bool connectAtOnce) {
        // The account as a user left it: the remembered login, which goes ahead at once when asked to.
        ASSERT_TRUE(ApplicationDesktop::remember(world, {.kind = RememberedAccount::Kind::Orka,
                                                         .user = user,
                                                         .extra = extra,
                                                         .connectAtOnce = connectAtOnce}));
        if (!desktop)
            desktop = std::make_unique<ApplicationDesktop>(world);
        ASSERT_TRUE(desktop->started());
    }

    int argc = 1;
    char name[9] = "test_app";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    StandinWorld world;
    std::unique_ptr<ApplicationDesktop> desktop;
};

// Killed while the tool checks the account with the stored key, the program leaves that key in
// clear; its next start removes it before it shows a window, while the key file of a backup the
// daemon runs stays.
TEST_F(OrkaProgram, AKillDuringTheKeyCheckLeavesAClearKeyThatTheNextStartRemovesFirst) {
    prepare("carl", {{"privateKey", kKey}, {"answerDelayMs", 60000}}, true);
    storeKey("carl");

    std::optional<TestChild> killed(std::in_place, NORVANE_APP_PROGRAM, QStringList());
    ASSERT_TRUE(killed->started());
    const QString tool = QFileInfo(world.tool("ExecuterPathOrka")).canonicalFilePath();
    QList<pid_t> tools;
    ASSERT_TRUE(EventWait::until(
        [&] {
            tools.clear();
            for (const pid_t child : childrenOf(killed->pid()))
                if (QFileInfo(QString("/proc/%1/exe").arg(child)).canonicalFilePath() == tool)
                    tools << child;
            return !tools.isEmpty() && !applicationClearKeys("carl").isEmpty();
        },
        60000));
    ASSERT_EQ(::kill(killed->pid(), SIGKILL), 0);
    EXPECT_TRUE(endedBy(killed->waitForEnd(), SIGKILL));
    killed.reset();
    for (const pid_t child : tools)
        ::kill(child, SIGKILL);
    const QStringList left = applicationClearKeys("carl");
    ASSERT_EQ(left.size(), 1) << "the kill left the key the tool was given";

    const ClearKeyFile daemonKey = ClearKeyFile::forStoredKey("carl", ClearKeyFile::Owner::Daemon);
    ASSERT_FALSE(daemonKey.isNull());
    prepare("carl", {{"privateKey", kKey}}, false);
    TestChild next(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(EventWait::until(
        [&] { return QImage(desktop->shotsFolder() + "/login-window.png").width() > 100; }, 60000));
    EXPECT_TRUE(applicationClearKeys("carl").isEmpty())
        << applicationClearKeys("carl").join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(daemonKey.path()));
    ASSERT_EQ(::kill(next.pid(), SIGTERM), 0);
    EXPECT_TRUE(next.waitForEnd().has_value());
}

// A server of a newer protocol: the program tells the user to update and, once he has read it,
// ends with a failure status that its parent sees.
TEST_F(OrkaProgram, AProtocolMismatchShowsItsAlertAndTheProgramEndsWithAFailure) {
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/bootstrap installs it)";
    prepare("dana", {{"protocolMismatch", true}}, true);
    const auto xdo = [&](const QStringList& arguments) {
        QProcess process;
        process.start(xdotool, arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };

    TestChild program(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(program.started());
    QString alert;
    ASSERT_TRUE(EventWait::until(
        [&] {
            return !(alert = xdo({"search", "--onlyvisible", "--name", "^Norvane for Linux$"})).isEmpty();
        },
        60000));
    EXPECT_TRUE(program.isRunning()) << "the alert waits for the user";
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
                    .contains("You are currently using an older version of the application."));
    xdo({"windowfocus", "--sync", alert.section('\n', 0, 0)});
    xdo({"key", "--window", alert.section('\n', 0, 0), "Return"});
    ASSERT_TRUE(EventWait::until([&] { return !program.isRunning(); }, 60000));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
}

// The key choice of an account whose key is not chosen yet, as the running program shows it on
// its display: the default key's text grey, the private key's texts black. The shot stays under
// the build folder for a person to look at.
TEST_F(OrkaProgram, TheKeyChoiceOfANewAccountShowsOnTheDisplay) {
    prepare("fern", {{"encryptionConfigured", false}}, true);

    TestChild program(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(program.started());
    const QString shot = desktop->shotsFolder() + "/key-choice-window.png";
    ASSERT_TRUE(EventWait::until([&] { return QImage(shot).width() > 100; }, 60000));
    const QImage image(shot);
    const QString kept = QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/orka-key-choice";
    ASSERT_TRUE(QDir().mkpath(kept));
    EXPECT_TRUE(image.save(kept + "/key-choice-window.png"));
    const auto rows = [&image](int from, int to, const QColor& colour) {
        int found = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.width(); ++x)
                found += image.pixelColor(x, y) == colour ? 1 : 0;
        return found;
    };
    const int half = image.height() / 2;
    EXPECT_GT(rows(0, half / 2, QColor(Qt::gray)), 0) << "the default key's text, at the top, is grey";
    EXPECT_GT(rows(half / 2, image.height(), QColor(Qt::black)), 0) << "the private key's texts are black";
    EXPECT_TRUE(world.toolRuns().isEmpty()) << "nothing is checked before a key is chosen";
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_TRUE(program.waitForEnd().has_value());
}

} // namespace
