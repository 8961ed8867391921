/*
 * Checks what the controller derives from the session: the storage account, the transfer
 * destination, the tool to run and the SSL choice. The tests set session fields or call setters on
 * the fixture's controller, then read the derived value back. The last test needs no fixture,
 * because it calls static functions that work on figures alone.
 */
#include "ShellWorld.h"

#include "HostPaths.h"

#include <QDir>
#include <QFile>

namespace {

using SessionState = ShellWorld;
using SessionStateBrandB = ShellWorldBrandB;

TEST_F(SessionStateBrandB, TheStorageAccountIsTheAccountWhateverIsGiven) {
    controller().session().gNorvaneUserName = "alice";
    controller().session().gNorvanePassword = "secret";
    // The setters are given foreign values on purpose: for this brand the readers must still
    // return the account's own name and password.
    controller().setCurrentTessaryUserName("someone-else");
    controller().setCurrentTessaryUserPassword("other");
    EXPECT_EQ(controller().session().guserName, "alice");
    EXPECT_EQ(controller().currentTessaryUserName(), "alice");
    EXPECT_EQ(controller().currentTessaryUserPassword(), "secret");
}

TEST_F(SessionState, TheDestinationFollowsTheAccountKindAndTheTunnel) {
    struct Case {
        const char* name;
        bool orka;
        bool ssl;
        QString expected;
    };
    // Only a classic account over SSL goes through localhost. An Orka account keeps the server's
    // address even with SSL on.
    const QList<Case> cases = {
        {"classic over SSL", false, true, "alice-storage@localhost::tessary"},
        {"classic without SSL", false, false, "alice-storage@storage.example::tessary"},
        {"Orka over SSL", true, true, "alice-storage@storage.example::tessary"},
    };
    for (const Case& test : cases) {
        fillSession("alice", test.orka);
        controller().setSSLFlag(test.ssl);
        EXPECT_EQ(controller().currentTessaryUserAtServer(), test.expected) << test.name;
        // The scheduler's destination names the server in all three cases, also where the
        // interactive one points at the local tunnel.
        EXPECT_EQ(controller().currentTessaryUserAtServerForScheduler(),
                  "alice-storage@storage.example::tessary")
            << test.name;
    }
}

TEST_F(SessionState, TheToolFollowsTheAccountKind) {
    fillSession("alice", true);
    EXPECT_EQ(controller().session().mTessaryExecutorPath,
              HostPaths::programsFolder() + "/norvane-orka-transfer-tool");
    // Changing the account kind must replace the tool path at once, without the session being
    // filled again.
    controller().setOrkaUserStatus(false, false);
    EXPECT_EQ(controller().session().mTessaryExecutorPath,
              HostPaths::programsFolder() + "/norvane-transfer-tool");
}

// The rule for one old system release stays, and no Linux release trips it.
TEST_F(SessionState, TheSSLChoiceIsForcedOffOnlyForTheOldReleasesVersionText) {
    for (const auto& [version, expected] :
         QList<std::pair<QString, QString>>{{"10.8", "NO"}, {"12", "YES"}}) {
        QDir().mkpath(root.path("etc"));
        QFile release(root.path("etc/os-release"));
        // Truncating removes the previous round's text, so the file holds one version only.
        ASSERT_TRUE(release.open(QIODevice::WriteOnly | QIODevice::Truncate));
        release.write(QString("NAME=Test\nVERSION_ID=\"%1\"\n").arg(version).toUtf8());
        // Closing flushes the text to disk before the controller reads the release file.
        release.close();
        // SSL is asked for in both rounds, so a "NO" can only come from the version text "10.8".
        controller().setSSLFlag(true);
        EXPECT_EQ(controller().currentUseSSLState(), expected) << version.toStdString();
    }
}

TEST(SessionFigures, TheRunsResultAndTheTimeEstimate) {
    struct StatusCase {
        int failures;
        int successes;
        int inSync;
        int leftOut;
        int expected;
    };
    // The share of failures decides between 1 and 2: 1 of 20 files is 5 percent and gives 1, while
    // 1 of 19 is about 5.3 percent and gives 2. Files in sync count towards the total, as 1
    // failure beside 19 in sync gives 1 again. Files left out give 1 even without a failure.
    for (const StatusCase& test : QList<StatusCase>{{0, 10, 0, 0, 0},
                                                    {1, 19, 0, 0, 1},
                                                    {1, 18, 0, 0, 2},
                                                    {5, 0, 0, 0, 2},
                                                    {0, 0, 40, 3, 1},
                                                    {1, 0, 19, 0, 1}})
        EXPECT_EQ(NorvaneforMacController::FindOperationStatus({.failed = test.failures,
                                                                .sent = test.successes,
                                                                .inSync = test.inSync,
                                                                .leftOut = test.leftOut}),
                  test.expected)
            << test.failures << "/" << test.successes << "/" << test.inSync << "/" << test.leftOut;
    struct TimeCase {
        double size;
        double hours;
        bool expected;
    };
    constexpr double gigabyte = 1073741824.0;
    // The longest accepted time depends on the size. Two hours are accepted from exactly
    // 1073741824 bytes and refused one byte below; a double holds both sizes exactly, so the edge
    // is sharp.
    for (const TimeCase& test : QList<TimeCase>{{0, 0.5, true},
                                                {0, 1.2, false},
                                                {gigabyte, 2.0, true},
                                                {gigabyte - 1, 2.0, false},
                                                {11 * gigabyte, 12.4, true},
                                                {100 * gigabyte, 13.0, false}})
        EXPECT_EQ(NorvaneforMacController::checkEstimatedTimeRange(test.size, test.hours), test.expected)
            << test.size << " bytes in " << test.hours << " h";
}

} // namespace
