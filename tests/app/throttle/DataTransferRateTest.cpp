#include "DataTransferRateController.h"

#include "PropertyList.h"
#include "ShellWorld.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The bandwidth test against the transfer tool's stand-in, whose account sets the rate.
class DataTransferRateTest : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
    }

    OrkaQuotaCheck::Account account(const QString& user, qint64 rate, const QString& key = QString()) {
        QVariantMap values = world.orkaAccount("pw");
        values.insert("linkRateKBps", rate);
        if (!key.isEmpty()) {
            values.insert("privateKey", key);
            const QString stored = TSLocalizedString("ApplicationRootFolderPath") + "/" + user;
            QDir().mkpath(stored);
            tessaryExtension::saveToFile(tessaryExtension::encryptedString(key),
                                         stored + "/K7M3Q9T2W5X1Z4B8");
        }
        world.putAccount(user, values);
        return {world.tool("ExecuterPathOrka"), user, "pw", "127.0.0.1", "", "", !key.isEmpty()};
    }
    // Polls isTestRunning, so a finished test and one cut short by closing the window are awaited
    // alike. False means the time ran out.
    bool ended() {
        return QTest::qWaitFor([this] { return !rate.isTestRunning(); }, TestTime::scaled(60000));
    }
    // The process numbers of the tool's runs, from the names of their records.
    QList<qint64> toolPids() const {
        QList<qint64> pids;
        // The number stands between the first hyphen and the next dot: "run-123.plist" would give
        // 123.
        for (const QString& name : QDir(world.storage() + "/tool-runs").entryList({"*.plist"}))
            pids << name.section('-', 1).section('.', 0, 0).toLongLong();
        return pids;
    }

    StandinWorld world;
    DataTransferRateController rate;
};

TEST_F(DataTransferRateTest, EachDirectionShowsTheSpeedAndTheTimePerGigabyte) {
    QSignalSpy alerts(&rate, &DataTransferRateController::alertRequested);
    EXPECT_TRUE(rate.canStartTest(true));
    EXPECT_FALSE(rate.canStartTest(false));
    rate.getDownloadTransferRate(account("bob", 0));
    EXPECT_TRUE(rate.state().processing);
    EXPECT_EQ(rate.state().title, "Download bandwidth Test");
    EXPECT_FALSE(rate.canStartTest(true)) << "no second test while one runs";
    ASSERT_TRUE(ended());
    EXPECT_EQ(alerts.size(), 0);
    EXPECT_EQ(rate.state().title, "Download Speed");
    EXPECT_EQ(rate.state().speed, "8.00 Kb/sec");
    // The registered rate is 0, yet the texts are those of 1 KB a second: 8 Kb/sec, and 1,048,576
    // seconds for 1GB, which is 291 hours, 16 minutes and 16 seconds. Beside hours, the seconds
    // are left out.
    EXPECT_EQ(rate.state().timeText, "It will take 291 hours 16 mins to download 1GB of data");
    EXPECT_EQ(world.toolRuns().last(),
              (QStringList{"--xml-output", "--trf-downrate", "bob@127.0.0.1::tessary/"}));

    rate.getUploadTransferRate(account("alice", 1024, "k3y-\xC3\xA9"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(alerts.size(), 0);
    EXPECT_EQ(rate.state().title, "Upload Speed");
    // 1,048,576 KB at 1024 KB a second takes 1024 seconds, which is 17 minutes and 4 seconds.
    EXPECT_EQ(rate.state().timeText, "It will take 17 mins 4 sec to upload 1GB of data");
    const QStringList run = world.toolRuns().last();
    ASSERT_EQ(run.size(), 4);
    EXPECT_TRUE(run.at(1).startsWith("--pvt-key="));
    // mid(10) skips the ten characters of "--pvt-key=" and leaves the path of the key file.
    EXPECT_FALSE(QFileInfo::exists(run.at(1).mid(10))) << "the key file goes with the test";
}

TEST_F(DataTransferRateTest, ClosingTheWindowDuringATestStopsTheToolAndShowsNoAlert) {
    QSignalSpy alerts(&rate, &DataTransferRateController::alertRequested);
    rate.getDownloadTransferRate(account("bob", 512));
    // The window may close only once the tool has left a record; before that there would be no
    // process whose end could be checked.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !toolPids().isEmpty(); }, TestTime::scaled(30000)));
    rate.closeWindow();
    EXPECT_FALSE(rate.state().visible);
    ASSERT_TRUE(ended());
    EXPECT_EQ(alerts.size(), 0);
    EXPECT_FALSE(StandinWorld::processRuns(toolPids().first()));
    EXPECT_TRUE(rate.state().speed.isEmpty());
}

} // namespace
