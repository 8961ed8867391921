/*
 * Runs the scheduler controller against files under a temporary root: a case writes schedules,
 * scheduler state or preferences, calls the controller, then reads back the files or the signals
 * caught by spies. The fixture holds the clock at one moment and shows one account, and the stored
 * jobs are built from that same moment and account. Schedules written to the archive reach the
 * controller only through ReloadSchedules(), so a case calls it between writing and acting. The
 * trace test uses no fixture and builds a controller of each variant in a root of its own.
 */
#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "ErrorReport.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "MultipleMacState.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Controller = NorvaneSchedulerController;

// Given in UTC, so times derived from it depend neither on the machine's zone nor on when the
// tests run.
const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 0), Qt::UTC);

// The storage name is derived from the account: "alice" gives "alice-storage", the name the
// fixture shows. "OLD_MAC" is none of the destinations the run-now cases expect, so a copy that
// merely kept the job's own destination would fail there.
NorvaneScheduleItem job(const QString& user, int frequency, int status = 0) {
    NorvaneScheduleItem item;
    item.setUsername(user + "-storage");
    item.setNorvaneUserName(user);
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setDestination("OLD_MAC");
    item.setScheduleTime(kNow.addSecs(3600));
    return item;
}

// Looked up at each call instead of being kept in a constant, because each test has its own
// TempRoot.
QString stateFile() {
    return Controller::pathForApplicationFile(Controller::kSchedulerState);
}

class ApplicationScheduler : public ::testing::Test {
protected:
    // The body runs after the members are built, so the root is already there when the state
    // file's folder is made.
    ApplicationScheduler() {
        Clock::setFixedNow(kNow);
        QDir().mkpath(QFileInfo(stateFile()).path());
        mController.setShownUser("alice-storage");
    }
    // An invalid time replaces kNow, so the fixed moment does not outlast the test.
    ~ApplicationScheduler() override { Clock::setFixedNow(QDateTime()); }

    // Takes the same argument position from each recorded call, in the order of emission; the
    // position must exist in the spied signal.
    QStringList texts(const QSignalSpy& spy, int argument) const {
        QStringList all;
        for (const QList<QVariant>& call : spy)
            all.append(call.at(argument).toString());
        return all;
    }

    // The order of the members matters: the root is built before the controller and destroyed
    // after it, and the spies, which point at the controller, come last.
    TempRoot mRoot;
    Controller mController{Controller::Variant::Application};
    QSignalSpy mAlerts{&mController, &Controller::alertRequested};
    QSignalSpy mQuestions{&mController, &Controller::questionAsked};
};

} // namespace

// The application's run-now copy backs up where the account's multiple-computer entry says, even
// before there is a state file, and it queues the run for the daemon when the daemon has made no
// scheduler state file yet.
TEST_F(ApplicationScheduler, RunNowTakesTheMultipleComputerDestinationAndMakesTheStateFile) {
    // No value in folder or state means that the file is not written at all. A folder that holds a
    // null string is different: the account's entry is switched on but names no folder.
    struct Case {
        const char* name;
        std::optional<QString> folder;
        std::optional<QString> state;
        QString destination;
        QString stateAfter;
    };
    // A missing state and an idle "0" both end as "2", the queued run, while the "1" of a run
    // under way must stay as it is.
    const Case cases[] = {
        {"no multiple-computer file, no state file", std::nullopt, std::nullopt, "MyNorvane", "2"},
        {"on with a folder, idle state", QString("DESK_MAC"), QString("0"), "DESK_MAC", "2"},
        {"on without a folder, a run under way", QString(), QString("1"), "MyNorvane", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's root, so files left by the case before would decide this
        // one.
        QFile::remove(MultipleMacState::path());
        QFile::remove(stateFile());
        if (c.folder) {
            ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setEnabled("alice", *c.folder));
        }
        if (c.state) {
            ASSERT_TRUE(StateTextFile::write(stateFile(), *c.state));
        }
        // One job is stored, so the run-now copy shows up as a second item with frequency 0, and
        // the original stays in front of it.
        ASSERT_TRUE(SchedulesArchive::write({job("alice", 2)}));
        mController.ReloadSchedules();
        mController.ImmidiatelyRunSchedule(mController.configuredSchedules().at(0));
        const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[1].frequency(), 0);
        EXPECT_EQ(stored[1].destination(), c.destination);
        EXPECT_EQ(StateTextFile::load(stateFile()).text, c.stateAfter);
    }
}

TEST_F(ApplicationScheduler, StopAndDeleteAskInTheApplicationsWords) {
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2)}));
    mController.ReloadSchedules();
    // The job was stored with status 0, so there is nothing to stop and the controller answers
    // with an alert.
    mController.stopRunningSchedule(mController.configuredSchedules().at(0));
    EXPECT_EQ(texts(mAlerts, 1), QStringList{"Select the respective scheduled job that is currently in "
                                             "progress to stop the backup operation of the same."});
    mController.deleteSchedule(mController.configuredSchedules());
    EXPECT_EQ(texts(mQuestions, 1), QStringList{"Are you sure you wish to delete the scheduled job?"});
}

// The application's form names the logged-in account from its own login details, says which
// architecture the account is on in the trace, and the report's account line and interactive
// trace carry the account's label and exclusion lists.
TEST_F(ApplicationScheduler, TheErrorReportIsTheLoggedInAccounts) {
    NorvaneScheduleItem session;
    session.setNorvaneUserName("alice");
    session.setUsername("alice-storage");
    // The lambda carries its own copy of the item, so the controller's session does not depend on
    // the local variable.
    mController.setSessionItem([session] { return std::optional<NorvaneScheduleItem>(session); });
    const QString details = HostPaths::homeFolder() + "/.config/norvane/LoginDetails-alice.plist";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    // Besides the fixed keys, one key is the storage name itself, with a server as its value.
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"NorvaneUsername", "alice"},
                                                         {"Username", "alice-storage"},
                                                         {"serverName", "s1.example.net"},
                                                         {"alice-storage", "orka2.example.net"}}));
    // The nesting is account, then the list's title, then the excluded path or pattern as a key
    // with the value true.
    ASSERT_TRUE(PropertyList::write(
        Controller::pathForApplicationFile(Controller::kApplicationPreferenceFile),
        QVariantMap{
            {"alice", QVariantMap{{"User specified Exclusion", QVariantMap{{"/home/alice/Videos", true}}},
                                  {"Partial File Exclusion", QVariantMap{{"*.tmp", true}}}}}}));
    QSignalSpy forms(&mController, &Controller::errorReportRequested);

    mController.showErrorReport();
    ASSERT_EQ(forms.count(), 1);
    EXPECT_EQ(forms.at(0).at(0).toString(), "Norvane Username:");
    EXPECT_EQ(forms.at(0).at(1).toString(), "alice");
    EXPECT_TRUE(mAlerts.isEmpty());

    const ErrorReport::Context context = mController.reportContext("alice");
    ErrorReport::Form form;
    form.userName = "alice";
    const QString text = ErrorReport::reportText(form, context);
    EXPECT_TRUE(text.contains("\nNorvane Username: alice \n"));
    // Stops the test before the third log is taken from a list that is too short.
    ASSERT_GE(context.logs.size(), 3);
    const QString trace = context.logs.at(2);
    EXPECT_TRUE(trace.contains("New Architecture"));
    // indexOf() gives -1 for a missing text. Once the first heading is known to be at 0 or later,
    // each following "greater than" check proves both that its text is present and that it comes
    // after the one before: heading, folder, heading, pattern.
    const qsizetype users = trace.indexOf("User selection exclusion list:");
    const qsizetype partial = trace.indexOf("Partial exclusion list:");
    ASSERT_GE(users, 0);
    EXPECT_GT(trace.indexOf("/home/alice/Videos"), users);
    EXPECT_GT(partial, trace.indexOf("/home/alice/Videos"));
    EXPECT_GT(trace.indexOf("*.tmp"), partial);
}

// Each program's scheduler writes its trace lines into that program's own trace file.
TEST(SchedulerTrace, EachVariantTracesIntoItsProgramsFile) {
    struct Case {
        Controller::Variant variant;
        const char* own;
        const char* other;
    };
    const Case cases[] = {
        {Controller::Variant::Application, "InteractiveTraceFilePath", "MonitorTraceFilePath"},
        {Controller::Variant::Monitor, "MonitorTraceFilePath", "InteractiveTraceFilePath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        // A new root for each case, so the first variant's lines cannot be found in the second
        // variant's check.
        TempRoot root;
        Controller controller(c.variant);
        NorvaneScheduleItem session = job("alice", 2);
        controller.setSessionItem([session] { return std::optional<NorvaneScheduleItem>(session); });
        controller.newSchedule();
        ASSERT_TRUE(controller.isEditingSchedule());
        EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString(c.own))
                        .contains("Start of newSchedule In SchedulerController"));
        // The start line in the other program's file would mean that the variant does not decide
        // where the trace goes.
        EXPECT_FALSE(tessaryExtension::loadStringFromFile(TSLocalizedString(c.other))
                         .contains("Start of newSchedule In SchedulerController"));
    }
}
