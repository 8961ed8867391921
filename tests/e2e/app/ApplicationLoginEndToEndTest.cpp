// The built application logs in to the account service's stand-in from the remembered login, on
// an X display and a session bus of the test's own, records the login for the other programs and
// takes the path of the account's age, as the account's main server tells it.

#include "ApplicationOnXFixture.h"
#include "BackupNowRun.h"
#include "ComputerName.h"
#include "DaemonWorld.h"
#include "FolderNameRule.h"
#include "HostPaths.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace {

const QString kSecret = QStringLiteral("n&v#+secret");

// A file of the user's home folder, and of the account where the path names one.
QString homePath(const char* key, const QString& account = QString()) {
    return QDir::cleanPath(PathTemplate::fill(TSLocalizedString(key), {HostPaths::homeFolder(), account}));
}

QByteArray fileOfProcess(qint64 pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The account's age as its main server tells it when asked for the user status: an account made
// on or after 24 June 2010 is of the newer kind, whose backups go into a folder of each computer
// from the first; an older one backs up to the account's top until the user chooses otherwise.
struct AccountAgeCase {
    const char* name;
    const char* created;
    const char* newUser;
    bool computerFolder;
};

void PrintTo(const AccountAgeCase& age, std::ostream* out) {
    *out << age.name << " account, made " << age.created;
}

class ApplicationLogin : public testing::TestWithParam<AccountAgeCase> {};

TEST_P(ApplicationLogin, ARememberedLoginOpensTheMainWindowAndRecordsTheLogin) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
        QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
    const AccountAgeCase& age = GetParam();
    StandinWorld world;
    ASSERT_TRUE(world.started());
    ApplicationDesktop desktop(world);
    ASSERT_TRUE(desktop.started());
    const QString shots = desktop.shotsFolder();

    // The account names no main server of its own: the service's web host is, as in the field.
    ASSERT_TRUE(ApplicationDesktop::remember(
        world, {.user = "alice",
                .password = kSecret,
                .extra = {{"quotaBytes", 104857600}, {"quotaUsedBytes", 10485760}},
                .created = age.created}));
    const QString last = ApplicationDesktop::lastLoginFile();

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString details = homePath("LoginDetailsFilePath", "alice");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(details); }, 60)) << details.toStdString();
    ASSERT_TRUE(waitFor([&] { return QImage(shots + "/main-window.png").width() > 100; }, 60));
    EXPECT_TRUE(QImage(shots + "/main-window.png").width() > 100);

    for (const QString& path : {details, last}) {
        const QVariantMap stored = PropertyList::readDictionary(path);
        EXPECT_EQ(stored.value("NorvaneUsername"), "alice") << path.toStdString();
        EXPECT_EQ(stored.value("Username"), "alice_c");
        EXPECT_EQ(stored.value("isEmailID"), "NO");
        EXPECT_EQ(tessaryExtension::decryptedString(stored.value("Password").toString()), "store-pw");
        EXPECT_EQ(stored.value("RememberDetails").toInt(), 1);
        EXPECT_NE(stored.value("RememberDetails").typeId(), QMetaType::QString);
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ExeGroup | QFile::ExeOther), 0);
    }
    EXPECT_EQ(PropertyList::readDictionary(details).value("New User"), age.newUser)
        << "the user status is kept with the login details";
    const QString quota = QDir::cleanPath(TSLocalizedString("UserDetailsPath").replace("%@", "alice"));
    ASSERT_TRUE(waitFor([&] { return QuotaFile(quota).read().used > 0; }, 60));
    EXPECT_DOUBLE_EQ(QuotaFile(quota).read().total, 100.0);
    EXPECT_DOUBLE_EQ(QuotaFile(quota).read().used, 10.0);

    for (const char* file : {"environ", "cmdline"}) {
        const QByteArray text = fileOfProcess(application.pid(), file);
        EXPECT_FALSE(text.contains(kSecret.toUtf8())) << file;
        EXPECT_FALSE(text.contains("store-pw")) << file;
    }
    const QString trace = tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    EXPECT_FALSE(trace.contains(kSecret));
    EXPECT_FALSE(trace.contains("store-pw"));
    EXPECT_FALSE(trace.contains("get_user_status")) << "the user-status request failed";
    EXPECT_FALSE(trace.contains("The user status answer could not be read"));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
    expectLiveWindowThread(desktop);
    desktop.leave();

    // The monitor's "Backup Now" runs with the login the application recorded. An account of the
    // newer kind uses one folder per computer, so its first listing gave this computer's folder to
    // the backups.
    const QString folder =
        age.computerFolder
            ? FolderNameRule::folderName(ComputerName::name(), FolderNameRule::Brand::Norvane, false)
            : QString();
    const QString run = backupNowReaches(world, folder);
    EXPECT_TRUE(run.isEmpty()) << run.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AccountAge, ApplicationLogin,
                         testing::Values(AccountAgeCase{"New", "2011-03-14 09:30:00", "YES", true},
                                         AccountAgeCase{"Old", "2009-05-01 08:00:00", "NO", false}),
                         [](const testing::TestParamInfo<AccountAgeCase>& info) { return info.param.name; });

} // namespace
