// What the site sets reaches the account's storage: the installed agent stores the backup set
// and an immediate job, and the running daemon backs that set up to the stand-in account.

#include "WebManagementAgentFixture.h"

#include "DaemonWorld.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

class WebManagementBackup : public WebManagementEndToEnd {
protected:
    // The account's storage password is the daemon world's; the login details carry what the
    // agent copies into the job it makes.
    void signInForStorage() {
        world.putAccount("alice", world.classicAccount("alice-secret"));
        const QString password = tessaryExtension::encryptedString("alice-secret");
        PropertyList::write(HostPaths::homeFolder() + "/.config/norvane/LastLoginDetails.plist",
                            QVariantMap{{"NorvaneUsername", "alice"},
                                        {"NorvanePassword", password},
                                        {"alice", "www5.norvane.test"},
                                        {"Username", "alice"},
                                        {"UserAtServer", "alice@127.0.0.1::tessary"},
                                        {"serverName", "127.0.0.1"},
                                        {"Password", password},
                                        {"SSL", "NO"}});
    }
    // Whether the account holds a copy of the local file with its bytes, wherever the computer's
    // folder puts it.
    bool storedIdentically(const QString& local) const {
        QDirIterator walk(world.storage() + "/data/alice", QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            if (path.endsWith(local))
                return fileContents(path) == fileContents(local);
        }
        return false;
    }
};

TEST_F(WebManagementBackup, AnImmediateJobOnTheSitesSetIsBackedUpByTheDaemon) {
    signInForStorage();
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    const QString small = world.makeFile("media/HD2/set/small.txt", "from the site");
    const QString big = world.path("media/HD2/set/inner/big.bin");
    ASSERT_TRUE(writeRandomFile(big, 3 * 1024 * 1024));
    DaemonRun daemon(world);
    ASSERT_TRUE(queue().queue(
        "<REQUEST request_id=\"set\"><COMMAND>SET_BACKUPSET</COMMAND><PARAM>HD2/set</PARAM></REQUEST>"));
    ASSERT_TRUE(queue().queue("<REQUEST request_id=\"job\"><COMMAND>SET_SCHEDULEJOB</COMMAND><SCHEDULE>"
                              "<STATUS>1</STATUS><SCHSELDAY>Immediate</SCHSELDAY></SCHEDULE></REQUEST>"));
    start();

    ASSERT_TRUE(EventWait::until([&] { return acceptedPosts().size() == 2; }, 90000))
        << trace().toStdString();
    for (const QVariant& post : acceptedPosts())
        EXPECT_TRUE(post.toMap().value("xmldata").toString().contains(">SUCCESS</"))
            << post.toMap().value("xmldata").toString().toStdString();
    ASSERT_TRUE(EventWait::until([&] { return storedIdentically(small) && storedIdentically(big); }, 180000))
        << scheduleSessionText().toStdString();
    EXPECT_EQ(agent->state(), QProcess::Running);
}

} // namespace
