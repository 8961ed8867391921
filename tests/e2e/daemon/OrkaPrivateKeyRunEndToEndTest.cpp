// A scheduled backup of an Orka account on a private key, stored the way the application's login
// stores it: the daemon hands the key to the transfer tool and every file arrives.
#include "Clock.h"
#include "DaemonWorld.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("alice");
// Holds characters of two and four UTF-8 bytes, the second a surrogate pair in a QString, so the
// key goes through storage as more than plain ASCII.
const QString kKey = QString::fromUtf8("pr\xC3\xAFvate key \xF0\x9F\x94\x91");
constexpr int kDaily = 2;

// The looked-up path is a template: each "%@" in it becomes the user name, and cleanPath then
// folds doubled slashes and dot segments.
QString accountFile(const char* key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", kUser));
}

TEST(OrkaPrivateKeyRun, TheKeyTheLoginStoredReachesTheToolAndEveryFileArrives) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap account = world.orkaAccount(kUser + "-secret");
    account.insert("privateKey", kKey);
    world.putAccount(kUser, account);
    PropertyList::write(accountFile("OrkaUserDetails"), QVariantMap{{"UserName", kUser}});
    // Keyed by user name; the proxy tests write DEFAULT here for an account that has no private
    // key.
    PropertyList::write(accountFile("DefaultKeyPath"), QVariantMap{{kUser, "PRIVATE"}});
    QVariantMap fileList;
    fileList.insert("Account Type", true);
    PropertyList::write(accountFile("LDBDetailsFilePath"), fileList);
    // Where and how the login keeps the key: scrambled, under the table's EncKeyPath.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(accountFile("EncKeyPath")).path()));
    ASSERT_TRUE(
        tessaryExtension::saveToFile(tessaryExtension::encryptedString(kKey), accountFile("EncKeyPath")));

    const QString top = world.path("home/alice/Documents");
    const QStringList files = {top + "/one.txt", top + "/inner/two.bin", top + "/inner/naïve three.txt"};
    // The repeated text is 9 bytes long, so the files hold 900, 1800 and 2700 bytes, and a copy
    // stored under the wrong name fails the comparison below.
    for (int i = 0; i < files.size(); ++i)
        writeText(files.at(i), QByteArray("contents ").repeated(100 * (i + 1)));
    const QString setFile = world.path("alice-backupset.plist");
    PropertyList::write(setFile, QVariantList{top});
    // Due thirty seconds ago, so the job is already waiting when the daemon starts; account, key
    // and backup set have to be in place before that.
    ASSERT_TRUE(
        SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), kDaily, setFile)}));
    DaemonRun daemon(world);

    // Fatal on purpose: the stored files and the tool's runs are complete enough to judge only
    // after the session log reports the end.
    ASSERT_TRUE(waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 120))
        << scheduleSessionText().toStdString();
    for (const QString& file : files)
        EXPECT_EQ(fileContents(world.stored(kUser, file)), fileContents(file)) << file.toStdString();
    // One run carrying the option is enough, and the match is on the option's prefix, not on the
    // key after it.
    bool keyGiven = false;
    for (const QStringList& run : world.toolRuns())
        keyGiven = keyGiven || std::any_of(run.cbegin(), run.cend(), [](const QString& argument) {
                       return argument.startsWith("--pvt-key=");
                   });
    EXPECT_TRUE(keyGiven);
    EXPECT_FALSE(scheduleSessionText().contains("encryption verification failed"));
}

} // namespace
