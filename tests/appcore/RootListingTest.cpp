#include "DistributedNotificationCenter.h"
#include "MultipleMacState.h"
#include "NorvaneforMacController.h"
#include "RootListingJob.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The application's core against the account service's stand-in, as after a classic login.
class RootListingWorld : public testing::Test {
protected:
    // The machine's name and the stored folder belong together: "Office Mac (2)" leads to
    // OFFICEMAC_MAC, the folder the controller must recognise as this computer's. Changing one
    // without the other leaves nothing to recognise.
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("p&#+w"));
        writeText(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac (2)\"\n");
        writeText(world.stored("alice", "OFFICEMAC_MAC/report.txt"), "kept\n");
        writeText(world.stored("alice", "Documents/a.txt"), "a\n");
    }
    RootListingJob::Account account(const QString& password = "p&#+w") const {
        return {QString("127.0.0.1:%1").arg(world.httpsPort()), "alice", password, false};
    }

    StandinWorld world;
};

TEST_F(RootListingWorld, TheTopFolderIsListedOffTheWindowsThreadAndARefusalIsNoListing) {
    for (const auto& [password, listed] :
         QList<std::pair<QString, bool>>{{"p&#+w", true}, {"wrong", false}}) {
        RootListingJob job(account(password));
        QSignalSpy finished(&job, &RootListingJob::finished);
        job.start();
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.first().at(0).toBool(), listed) << password.toStdString();
        QStringList names;
        // Runs for the refused password as well, where the list has to be empty.
        for (const QVariant& record : finished.first().at(1).toList())
            names << record.toMap().value("filePath").toString();
        // Sorting keeps the comparison independent of the order in which the records arrive.
        names.sort();
        const QStringList expected = listed ? QStringList{"Documents", "OFFICEMAC_MAC"} : QStringList();
        EXPECT_EQ(names, expected) << password.toStdString();
    }
}

TEST_F(RootListingWorld, AnUndecidedAccountHoldingThisComputersFolderIsSwitchedOnAndADecidedOneIsNot) {
    RootListingJob job(account());
    QSignalSpy finished(&job, &RootListingJob::finished);
    job.start();
    ASSERT_TRUE(finished.wait(60000));
    // No connection of this name was opened, so the center has no bus and the test needs no
    // daemon.
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller = NorvaneforMacController::init(center, &owner);
    AccountSession& session = controller->session();
    session.gNorvaneUserName = "alice";
    session.guserName = "alice";
    session.gPasswordString = "p&#+w";
    session.gQuotaServerName = account().server;
    const MultipleMacState state(MultipleMacState::path());
    // Another user's decision is stored first, to show that switching alice on leaves it as it is.
    ASSERT_TRUE(state.setDisabled("bob"));

    controller->checkForMultiplePCFlag(finished.first().at(1).toList());
    EXPECT_EQ(state.entryFor("alice").choice, MultipleMacState::Choice::On);
    EXPECT_EQ(state.entryFor("alice").folderName, "OFFICEMAC_MAC");
    EXPECT_EQ(state.entryFor("bob").choice, MultipleMacState::Choice::Off);

    // From here on alice has an entry of her own. The same records are passed again, so the stored
    // choice alone makes the difference.
    ASSERT_TRUE(state.setDisabled("alice"));
    controller->checkForMultiplePCFlag(finished.first().at(1).toList());
    EXPECT_EQ(state.entryFor("alice").choice, MultipleMacState::Choice::Off) << "the user's own choice stays";
}

} // namespace
