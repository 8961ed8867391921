/*
 * Checks how the size of an engine's next list is charged against the account's remaining quota.
 * The fixture writes that size to a file and the tests set the quota and account fields on the
 * controller. They then call checkforBackupQuotaLimitForEngine directly and read back the
 * remaining megabytes and the limit flag.
 */
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "StandinWorld.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Controller = NorvaneDaemonController;

// The per-engine limit: an engine's next list against what is left of the account's quota.
class EngineQuotaLimit : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller = std::make_unique<Controller>();
        controller->createEngines();
        controller->gNorvaneUserName = controller->guserName = "ann";
    }
    void TearDown() override {
        controller.reset();
        qunsetenv("NORVANE_CONSOLE_USER");
    }
    // Stores the size as a whole number of bytes in decimal text, at 1048576 bytes to the
    // megabyte, so 4 is written as 4194304.
    void listOfMegabytes(double megabytes) const {
        writeText(controller->pathForApplicationFile(Controller::kScheduleBackupRequestSizeA),
                  QByteArray::number(qint64(megabytes * 1048576)));
    }

    TempRoot root;
    std::unique_ptr<Controller> controller;
};

TEST_F(EngineQuotaLimit, AListThatFitsLowersWhatIsLeftAndOneThatFillsItSetsTheLimit) {
    struct Case {
        double available;
        double list;
        double left;
        bool limit;
    };
    // The limit is set when nothing is left (10 - 10) and also when only a fraction remains (10.4
    // - 10 = 0.4), while 6 left over keeps it clear.
    for (const Case& c : {Case{10, 4, 6, false}, Case{10, 10, 0, true}, Case{10.4, 10, 0.4, true}}) {
        controller->mTotalAvailableQuota = c.available;
        controller->bNoBackup2GBLimit = false;
        listOfMegabytes(c.list);
        controller->checkforBackupQuotaLimitForEngine(controller->engineOne());
        // In binary floating point 10.4 - 10 is not exactly 0.4, so the remainder is compared with
        // a tolerance.
        EXPECT_NEAR(controller->mTotalAvailableQuota, c.left, 1e-9) << c.available << " " << c.list;
        EXPECT_EQ(controller->bNoBackup2GBLimit, c.limit) << c.available << " " << c.list;
    }
}

TEST_F(EngineQuotaLimit, ALargerListIsCutAndBusinessOrOrkaAccountsAreNeverLimited) {
    controller->mTotalAvailableQuota = 3;
    listOfMegabytes(8);
    controller->checkforBackupQuotaLimitForEngine(controller->engineOne());
    EXPECT_TRUE(controller->bNoBackup2GBLimit);

    // The 8 MB size file is still in place and the quota is put back to 3, so only the account
    // kind differs from the limited case above.
    for (bool business : {true, false}) {
        controller->mIsBusinessUser = business;
        controller->mIsOrkaUser = !business;
        controller->bNoBackup2GBLimit = false;
        controller->mTotalAvailableQuota = 3;
        controller->checkforBackupQuotaLimitForEngine(controller->engineOne());
        EXPECT_FALSE(controller->bNoBackup2GBLimit);
        EXPECT_EQ(controller->mTotalAvailableQuota, 3);
    }
}

} // namespace
