#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "MultipleMacState.h"
#include "SchedulesArchive.h"
#include "StateTextFile.h"
#include "TempRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Controller = NorvaneSchedulerController;

const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 0), Qt::UTC);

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

QString stateFile() {
    return Controller::pathForApplicationFile(Controller::kSchedulerState);
}

class ApplicationScheduler : public ::testing::Test {
protected:
    ApplicationScheduler() {
        Clock::setFixedNow(kNow);
        QDir().mkpath(QFileInfo(stateFile()).path());
        mController.setShownUser("alice-storage");
    }
    ~ApplicationScheduler() override { Clock::setFixedNow(QDateTime()); }

    QStringList texts(const QSignalSpy& spy, int argument) const {
        QStringList all;
        for (const QList<QVariant>& call : spy)
            all.append(call.at(argument).toString());
        return all;
    }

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
    struct Case {
        const char* name;
        std::optional<QString> folder;
        std::optional<QString> state;
        QString destination;
        QString stateAfter;
    };
    const Case cases[] = {
        {"no multiple-computer file, no state file", std::nullopt, std::nullopt, "MyNorvane", "2"},
        {"on with a folder, idle state", QString("DESK_MAC"), QString("0"), "DESK_MAC", "2"},
        {"on without a folder, a run under way", QString(), QString("1"), "MyNorvane", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(MultipleMacState::path());
        QFile::remove(stateFile());
        if (c.folder) {
            ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setEnabled("alice", *c.folder));
        }
        if (c.state) {
            ASSERT_TRUE(StateTextFile::write(stateFile(), *c.state));
        }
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
    mController.stopRunningSchedule(mController.configuredSchedules().at(0));
    EXPECT_EQ(texts(mAlerts, 1), QStringList{"Select the respective scheduled job that is currently in "
                                             "progress to stop the backup operation of the same."});
    mController.deleteSchedule(mController.configuredSchedules());
    EXPECT_EQ(texts(mQuestions, 1), QStringList{"Are you sure you wish to delete the scheduled job?"});
}
