/*
 * Tests the daemon's scheduled dispatch from the stored jobs to their next times, with the clock
 * held at a chosen moment. A typical test stores jobs in the archive, decides what the tool's
 * account check prints and what the account-status page answers, calls readReferenceFile() once
 * per check, and then reads the archive, the logs and the controller's flags. Other tests enter
 * later, at postScheduleSettings(), or earlier, at the start-up calls. The archive on disk is the
 * state that links one check to the next, so both its content and whether it was written at all
 * are compared. The clock and the environment are shared by the whole process and are put back
 * after each test.
 */
#include "Clock.h"
#include "DaemonTestApp.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "NorvaneProcessLib.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TempRoot.h"
#include "TestCertificates.h"
#include "TestChild.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace {

// A plain enum, because the values are handed to setFrequency() and compared with frequency() as
// ints without a cast.
enum Frequency { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4, SelectedDays = 5, NoRepeat = 6 };

// Gives local time. Expected values count on the process running in UTC, except where a test
// switches the zone itself.
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Wednesday 4 March 2026, 10:45: the clock of most tests.
const QDateTime kNow = at(2026, 3, 4, 10, 45);

// Hands the accepted sockets over as descriptors, so that a connection can be answered over TLS.
class DescriptorServer : public QTcpServer {
public:
    // Empties the list as it returns it, so that no descriptor is answered twice.
    QList<qintptr> takeAccepted() { return std::exchange(mAccepted, {}); }

protected:
    // The base class would wrap the descriptor in a plain QTcpSocket here, and then a QSslSocket
    // could no longer take it over.
    void incomingConnection(qintptr descriptor) override { mAccepted.append(descriptor); }

private:
    QList<qintptr> mAccepted;
};

// The account-status page of the service: answers every request with the reply set by the
// test and keeps the request lines. It serves from a thread of its own, since the daemon's
// request blocks the thread that asks. With certificates it speaks only TLS: a request line is
// kept only after a handshake with that certificate.
class AccountStatusPage {
public:
    // Returns only after the new thread has bound its port, so host() gives a usable address from
    // the moment the object exists.
    explicit AccountStatusPage(const TestCertificates* certificates = nullptr) : mCertificates(certificates) {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        mThread = std::thread([this, &listening] { serve(listening); });
        mPort = port.get();
    }
    // The thread looks at the flag between waits of at most 50 ms, so the join is short unless a
    // request is just being answered; each socket wait in there may take up to five seconds.
    ~AccountStatusPage() {
        mStop = true;
        mThread.join();
    }
    QString host() const { return QString("127.0.0.1:%1").arg(mPort); }

    void setReply(const QByteArray& body, const QByteArray& type = "text/plain; charset=utf-8") {
        QMutexLocker locker(&mLock);
        mReply = body;
        mType = type;
    }
    // Runs while the daemon waits for the answer, as another program acting meanwhile would.
    void setWhileAsked(const std::function<void()>& action) {
        // The action runs on the page's thread, not on the thread of the test that set it.
        QMutexLocker locker(&mLock);
        mWhileAsked = action;
    }
    // Every request line the page was sent, of any script.
    QList<QByteArray> requestLines() const {
        // Returns a copy made under the lock, since the page's thread may be adding a line at the
        // same time.
        QMutexLocker locker(&mLock);
        return mRequestLines;
    }
    // After a failed login the daemon's server lookup can reach this page too, so only lines that
    // ask for the status script are counted.
    qsizetype statusRequests() const {
        const QList<QByteArray> lines = requestLines();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
            return line.startsWith("GET /cgi-bin/get_account_status?");
        });
    }

private:
    // Creates the server and its sockets on the thread that uses them, as Qt's socket classes
    // require. The port is published only after listen(), because before that there is none.
    void serve(std::promise<quint16>& listening) {
        DescriptorServer server;
        // Port 0 lets the system pick a free one, so the two pages of a fixture, and tests running
        // side by side, do not collide.
        server.listen(QHostAddress::LocalHost, 0);
        listening.set_value(server.serverPort());
        while (!mStop) {
            if (server.waitForNewConnection(50))
                for (const qintptr descriptor : server.takeAccepted())
                    answer(descriptor);
        }
    }
    // Gives null when the handshake fails, as it does for a client that speaks plain HTTP or
    // refuses the certificate.
    std::unique_ptr<QTcpSocket> open(qintptr descriptor) const {
        if (!mCertificates) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->setSocketDescriptor(descriptor);
            return socket;
        }
        auto socket = std::make_unique<QSslSocket>();
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(mCertificates->serverCertificatePath());
        // The key type has to be named, because setPrivateKey() takes a file for an RSA key by
        // default.
        socket->setPrivateKey(mCertificates->serverKeyPath(), QSsl::Ec);
        socket->startServerEncryption();
        if (!socket->waitForEncrypted(5000))
            return nullptr;
        return socket;
    }
    // Serves one request per connection: read the header, note its first line, run the test's
    // action, then reply and close. A connection without a finished handshake leaves no trace in
    // the request lines.
    void answer(qintptr descriptor) {
        const std::unique_ptr<QTcpSocket> socket = open(descriptor);
        if (!socket)
            return;
        QByteArray request;
        // The blank line ends the header, and a GET has no body after it. Five seconds of silence
        // end the loop as well, so a stalled client cannot block the thread for good.
        while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
            request += socket->readAll();
        const QByteArray line = request.left(request.indexOf("\r\n"));
        std::function<void()> whileAsked;
        // The service's other scripts are not served here: an account lookup fails at once.
        QByteArray response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        {
            QMutexLocker locker(&mLock);
            // Noted before the reply is sent, so by the time the daemon has its answer the test
            // can already see the request.
            mRequestLines.append(line);
            if (line.startsWith("GET /cgi-bin/get_account_status?")) {
                whileAsked = mWhileAsked;
                response = "HTTP/1.1 200 OK\r\nContent-Type: " + mType +
                           "\r\nContent-Length: " + QByteArray::number(mReply.size()) +
                           "\r\nConnection: close\r\n\r\n" + mReply;
            }
        }
        // Called after the lock is released, so the action may use this page itself, and before
        // the reply is written, so the daemon is still waiting while it runs.
        if (whileAsked)
            whileAsked();
        socket->write(response);
        socket->waitForBytesWritten(5000);
        socket->disconnectFromHost();
        // A socket that has already closed must not be waited for: waitForDisconnected() only
        // prints a warning in that state.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(5000);
    }

    // Null makes this a plain HTTP page. The object is borrowed, so it has to outlive the page.
    const TestCertificates* mCertificates;
    // Guards the reply, its type, the action and the request lines, which the test's thread and
    // the page's thread share. Mutable so that const readers can lock it.
    mutable QMutex mLock;
    QByteArray mReply = "Account Active\n";
    QByteArray mType = "text/plain; charset=utf-8";
    std::function<void()> mWhileAsked;
    QList<QByteArray> mRequestLines;
    std::atomic_bool mStop{false};
    quint16 mPort = 0;
    std::thread mThread;
};

// Gives each test its own root folder, certificates, two status pages and a controller at a fixed
// time. Tests change the stored jobs and the answers from outside and reach into the controller
// only for flags that a real run would have set.
class ScheduleDispatch : public ::testing::Test {
protected:
    ScheduleDispatch() {
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        // The configuration table is read once per test process, so the pages' addresses go in
        // before anything looks a value up.
        QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
        table["AccountServiceHost"] = statusPage.host();
        table["ServiceCAFile"] = certificates.caCertificatePath();
        table["AccountServiceHttpHost"] = plainPage.host();
        PropertyList::write(root.localizableTablePath(), table);
        // Fixed before the controller exists, so that a time it takes while being built is the
        // test's time and not the real one.
        Clock::setFixedNow(kNow);
        controller = std::make_unique<NorvaneDaemonController>();
        // No account service answers here: a failed login's server lookup fails at once.
        controller->mLookupRetryWaitsMs = {0, 0, 0};
    }
    ~ScheduleDispatch() override {
        // An invalid time ends the fixed clock, which would otherwise stay in force for the next
        // test in the same process.
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    // The storage user is the account name with "ts" in front: "alice" gives "tsalice". Tests
    // compare a stored job with a newly built one, so equal arguments have to give equal jobs.
    NorvaneScheduleItem job(const QString& user, const QDateTime& time, int frequency, int status = 0) const {
        NorvaneScheduleItem item;
        item.setNorvaneUserName(user);
        item.setUsername("ts" + user);
        item.setScheduleTime(time);
        item.setFrequency(frequency);
        item.setStatus(status);
        item.setPassword(tessaryExtension::encryptedString("secret"));
        item.setProcessReferenceFile(root.path(user + "-backupset.plist"));
        return item;
    }
    // Replaces the whole archive, including jobs from an earlier call. A failed assertion ends
    // just this helper and marks the test as failed.
    static void store(const QList<NorvaneScheduleItem>& items) {
        ASSERT_TRUE(SchedulesArchive::write(items));
    }
    // Returns the first match in archive order, so the answer is clear only where the account has
    // a single job of that frequency.
    static std::optional<NorvaneScheduleItem> storedJobOf(const QString& user, int frequency) {
        for (const NorvaneScheduleItem& item : SchedulesArchive::read())
            if (item.norvaneUserName() == user && item.frequency() == frequency)
                return item;
        return std::nullopt;
    }
    // Serves to tell whether the archive was written. A write puts a new file in place of the old
    // one and so changes the inode, while an equal number before and after means that the file was
    // left alone, which comparing the content would not show.
    static ino_t archiveInode() {
        // Zeroed, so that a missing archive gives 0 and not a random number.
        struct stat info {};
        ::stat(QFile::encodeName(SchedulesArchive::path()).constData(), &info);
        return info.st_ino;
    }

    // The transfer tool's account check prints this text (the daemon keeps it in the
    // scheduled-login result file).
    void setLoginOutput(const QString& text) {
        const QString output = root.path("login-output.txt");
        tessaryExtension::saveToFile(text + "\n", output);
        const QString tool = TSLocalizedString("SchedulerExecuterPath");
        PrivateFolder::ensureParentOf(tool);
        // The script ignores its arguments and prints a file, so the text needs no quoting for the
        // shell, whatever characters it holds.
        tessaryExtension::saveToFile("#!/bin/sh\nexec cat '" + output + "'\n", tool);
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // An exit line with code=0 is what the daemon takes for a login that worked.
    void acceptLogin() { setLoginOutput("_exit_cleanup(code=0, file=main.c, line=1)"); }
    void refuseLogin() { setLoginOutput("rsync: failed to connect to storage: Connection refused (111)"); }

    void setLoggedInAccounts(const QString& text) {
        // The list holds one account name per line.
        const QString path =
            controller->pathForApplicationFile(NorvaneDaemonController::kLoggedInUserNamesListPath);
        PrivateFolder::ensureParentOf(path);
        tessaryExtension::saveToFile(text, path);
    }
    QString loggedInAccounts() const {
        return tessaryExtension::loadStringFromFile(
            controller->pathForApplicationFile(NorvaneDaemonController::kLoggedInUserNamesListPath));
    }
    QString noJobsMarker(const QString& user) const {
        // The file exists while an account counts as having no jobs: checkForNoScheduledJobs()
        // creates it, and a dispatch for the account or the reminder itself removes it.
        return controller->pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath) + "/" +
               user + "/NoScheduledJobs.txt";
    }
    static QString sessionLog() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("ScheduledBackupLog"));
    }
    static QString daemonTrace() {
        // The trace is buffered. The empty text with true writes out what is still held back,
        // without which the newest lines would be missing from the file.
        TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
        return tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
    }
    QString schedulerState() const { return controller->readSchedulerState(); }

    // The order of these members is the order in which they are built: application, root folder,
    // certificates inside that folder, then the pages that use them. The controller is made last,
    // in the constructor body, when the pages' addresses are in the table.
    QCoreApplication& app = daemonTestApp();
    TempRoot root;
    // The comma expression creates the folder before the certificates are written into it, at a
    // point where the constructor body has not run yet.
    TestCertificates certificates{(QDir().mkpath(root.path("tls")), root.path("tls"))};
    // The service's page over HTTPS, and the same page over plain HTTP, where no request carrying
    // a password may go.
    AccountStatusPage statusPage{&certificates};
    AccountStatusPage plainPage;
    std::unique_ptr<NorvaneDaemonController> controller;
};

// Names each case in the test's output in place of its index. googletest wants these names unique
// within a suite and without spaces.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// --- The due test ---

struct DueCase {
    std::string name;
    // Without this function googletest would print the bytes of the struct, which say nothing and
    // can change from run to run.
    friend void PrintTo(const DueCase& testCase, std::ostream* out) { *out << testCase.name; }
    // Counted from the job's time to the fixed clock, so a negative number means a job still
    // ahead.
    int secondsPast;
    bool missedRunsOn;
    // 0 is a waiting job, 1 one that is in progress.
    int status;
    bool dispatched;
};

class ScheduleDueWindow : public ScheduleDispatch, public ::testing::WithParamInterface<DueCase> {};

// The cases pin the late edge of the window to the second: 959 seconds past still runs, 960 does
// not, unless missed runs are on. On the early side, 30 seconds ahead counts as now and 120
// seconds does not, and missed runs make no difference there. A job already marked as in progress
// is not started a second time.
TEST_P(ScheduleDueWindow, JobIsDispatchedExactlyWhenDue) {
    const DueCase& due = GetParam();
    NorvaneScheduleItem daily = job("alice", kNow.addSecs(-due.secondsPast), Daily, due.status);
    daily.setShouldStartMissedScheduleBackup(due.missedRunsOn);
    store({daily});
    acceptLogin();
    // The marker is put there first, so that its absence afterwards can be put down to the
    // dispatch.
    PrivateFolder::ensureParentOf(noJobsMarker("alice"));
    tessaryExtension::saveToFile("2026-03-01T10:00:00Z", noJobsMarker("alice"));
    const ino_t before = archiveInode();

    controller->readReferenceFile();

    EXPECT_EQ(controller->gCurrentSchedule.has_value(), due.dispatched);
    // Every dispatch clears the account's no-jobs reminder.
    EXPECT_EQ(QFileInfo::exists(noJobsMarker("alice")), !due.dispatched);
    // Limited to jobs still ahead, because a passed job that is not started may be given its next
    // time, and that is a write.
    if (due.secondsPast < 0 && !due.dispatched) {
        EXPECT_EQ(archiveInode(), before) << "a job still ahead is not written";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleDueWindow,
                         ::testing::Values(DueCase{"FifteenMinutesFiftyNineSecondsPast", 959, false, 0, true},
                                           DueCase{"SixteenMinutesPast", 960, false, 0, false},
                                           DueCase{"SixteenMinutesPastMissedRunsOn", 960, true, 0, true},
                                           DueCase{"ThreeHoursPastMissedRunsOn", 3 * 3600, true, 0, true},
                                           DueCase{"ThirtySecondsAheadCountsAsNow", -30, false, 0, true},
                                           DueCase{"TwoMinutesAhead", -120, false, 0, false},
                                           DueCase{"TwoMinutesAheadMissedRunsOn", -120, true, 0, false},
                                           DueCase{"InProgressInItsWindow", 300, false, 1, false}),
                         caseName<DueCase>);

TEST_F(ScheduleDispatch, RunJobEndsWaitingForItsNextTime) {
    store({job("alice", kNow.addSecs(-300), Daily)});
    acceptLogin();

    // The dispatch and its end-of-job settings are both over when this call returns, so the result
    // can be checked at once: the job of 10:40 today stands at 10:40 tomorrow.
    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_TRUE(sessionLog().contains("Successfully logged on to 'alice' account"));
    const std::optional<NorvaneScheduleItem> stored = storedJobOf("alice", Daily);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->scheduleTime(), at(2026, 3, 5, 10, 40));
    EXPECT_EQ(stored->status(), 0);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isScheduleBackup());
}

// --- A one-time job beside the others ---

struct OnceCase {
    std::string name;
    friend void PrintTo(const OnceCase& testCase, std::ostream* out) { *out << testCase.name; }
    // As in the cases above, a negative number lies ahead: -14 * 24 * 3600 is two weeks from now.
    int onceSecondsPast;
    bool missedRunsOn;
    // The job the check starts, and the one the next check starts.
    int firstRun;
    // Empty when the next check starts nothing.
    std::optional<int> nextRun;
    // A one-time job still ahead keeps its place and time; one that ran or was missed is gone.
    bool onceKept;
};

class ScheduleOnceJob : public ScheduleDispatch, public ::testing::WithParamInterface<OnceCase> {};

// Only a one-time job that is due holds the others back, and only until it has been started.
TEST_P(ScheduleOnceJob, OnlyADueOneTimeJobGoesBeforeTheOthers) {
    const OnceCase& once = GetParam();
    NorvaneScheduleItem oneTime = job("alice", kNow.addSecs(-once.onceSecondsPast), Once);
    oneTime.setShouldStartMissedScheduleBackup(once.missedRunsOn);
    const NorvaneScheduleItem daily = job("bob", kNow.addSecs(-300), Daily);
    // The one-time job is stored second, so if it goes first, that cannot come from the order in
    // the archive.
    store({daily, oneTime});
    acceptLogin();

    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(controller->gCurrentSchedule->frequency(), once.firstRun);
    if (once.firstRun == Once) {
        EXPECT_EQ(storedJobOf("bob", Daily), daily) << "the daily job waits, untouched";
    }
    // Cleared by hand, so that whatever is set after the next check was set by that check.
    controller->gCurrentSchedule.reset();
    controller->readReferenceFile();
    EXPECT_EQ(controller->gCurrentSchedule ? std::optional<int>(controller->gCurrentSchedule->frequency())
                                           : std::nullopt,
              once.nextRun);
    EXPECT_FALSE(storedJobOf("bob", Daily)->scheduleTime() == daily.scheduleTime())
        << "the daily job has run by now";
    EXPECT_EQ(storedJobOf("alice", Once), once.onceKept ? std::optional(oneTime) : std::nullopt);
}

// At three hours past, the one-time job is outside its window. With missed runs on it still goes
// first and the daily job follows at the next check; with them off it is removed without a run,
// and the daily job starts at the first check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleOnceJob,
    ::testing::Values(OnceCase{"OnceFarAheadDailyDue", -14 * 24 * 3600, false, Daily, std::nullopt, true},
                      OnceCase{"OnceDueAndDailyDue", 60, false, Once, Daily, false},
                      OnceCase{"OnceMissedWithMissedRunsOn", 3 * 3600, true, Once, Daily, false},
                      OnceCase{"OnceMissedWithMissedRunsOff", 3 * 3600, false, Daily, std::nullopt, false}),
    caseName<OnceCase>);

// A continuous backup gives way to a due job: it is cancelled and waited for.
TEST_F(ScheduleDispatch, DueJobStopsContinuousBackupFirst) {
    store({job("alice", kNow.addSecs(-60), Daily)});
    acceptLogin();
    controller->mISCDPBackupRunning = true;
    // The timer can fire only if the wait inside readReferenceFile() lets the event loop run, so
    // the test also shows that this wait does not block the thread.
    QTimer::singleShot(200, controller.get(), [this] { controller->mISCDPBackupRunning = false; });

    controller->readReferenceFile();

    EXPECT_TRUE(sessionLog().contains(
        "Continuous Backup operation is canceled due the occurence of schedule job----"));
    EXPECT_TRUE(controller->gCurrentSchedule.has_value());
}

// A continuous run whose engine does not give way within the wait keeps the engines: the due job
// does not start beside it and ends as a refused job does, leaving nothing marked as running.
TEST_F(ScheduleDispatch, DueJobBesideAContinuousRunThatDoesNotStopEndsAsRefused) {
    store({job("alice", kNow.addSecs(-60), Daily)});
    acceptLogin();
    // An engine that lets the polite stop pass, once it has said so; the kill a few seconds later
    // ends it.
    const QString stubborn = root.path("bin/stubborn-engine");
    // The script creates this file after it has set the trap, so once the file exists the polite
    // stop no longer works. A running process alone would not prove that.
    const QString ignoring = root.path("engine-ignores-the-stop");
    // An ignored signal stays ignored across exec, so the sleep that replaces the shell lets TERM
    // pass too, under the same process id.
    tessaryExtension::saveToFile("#!/bin/sh\ntrap '' TERM\n: > '" + ignoring + "'\nexec sleep 30\n",
                                 stubborn);
    QFile::setPermissions(stubborn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    controller->createEngines();
    NorvaneProcessLib* engine = controller->engineOne();
    engine->setArguments({stubborn});
    engine->startProcess();
    ASSERT_TRUE(EventWait::until([&] { return engine->isRunning() && QFileInfo::exists(ignoring); }));
    // Together with the engine started above, these flags are what the controller sees of a
    // continuous backup under way.
    controller->mIsRunning = controller->mIsBackupRunning = controller->mISCDPBackupRunning = true;
    // The 21 waits of three seconds take milliseconds.
    controller->mRunWaitScale = 0.001;

    controller->readReferenceFile();

    // Had the engine ended early, the refusal below would have been reached without the conflict
    // it is meant for.
    ASSERT_TRUE(engine->isRunning()) << "the continuous run was still under way";
    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isScheduleBackup());
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_TRUE(sessionLog().contains(
        "Unable to perform the Backup operation, Reason : another backup operation is still in progress."));
    // The job was due at 10:44, a minute before the fixed clock, so a refused job moves to the
    // same time on the next day, as one that ran would.
    const NorvaneScheduleItem next = job("alice", at(2026, 3, 5, 10, 44), Daily);
    EXPECT_EQ(storedJobOf("alice", Daily), next);

    // The continuous run's own end, once its engine is killed, leaves the job as it is.
    ASSERT_TRUE(EventWait::until([this] { return !controller->isBackupRunning(); }));
    EXPECT_EQ(storedJobOf("alice", Daily), next);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
}

// --- Jobs that are not due move on ---

struct MoveCase {
    std::string name;
    friend void PrintTo(const MoveCase& testCase, std::ostream* out) { *out << testCase.name; }
    int frequency;
    // Weekdays count from 0 for Sunday to 6 for Saturday, so {1, 3} is Monday and Wednesday.
    QList<int> days;
    QDateTime time;
    QDateTime now;
    // Empty when the job is to be gone from the archive.
    std::optional<QDateTime> moved;
};

class ScheduleMoveOn : public ScheduleDispatch, public ::testing::WithParamInterface<MoveCase> {};

// In each case the old time lies too far back for the window and the new time is not due either,
// so the check starts nothing and only the move shows.
TEST_P(ScheduleMoveOn, PassedJobGetsItsNextTime) {
    const MoveCase& move = GetParam();
    Clock::setFixedNow(move.now);
    NorvaneScheduleItem item = job("alice", move.time, move.frequency);
    item.setSelectedDaysForSchedule(move.days);
    store({item});

    controller->readReferenceFile();

    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    if (!move.moved) {
        EXPECT_TRUE(stored.isEmpty());
        return;
    }
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].scheduleTime(), *move.moved);
    EXPECT_EQ(stored[0].status(), 0);
}

// Daily and weekly jobs checked on a day of theirs before the time of day stay on that day. An
// hourly job takes the current hour even if its minute is over: 9:20 checked at 10:45 becomes
// 10:20. Monthly jobs count from the day of the check, not from their old day: one of 31 January
// checked on 27 February goes to 27 March, and one of 31 March checked on 31 May goes to "31
// June", which is 1 July.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, ScheduleMoveOn,
    ::testing::Values(
        MoveCase{"DailyCheckedAfterItsTimeOfDay",
                 Daily,
                 {},
                 at(2026, 3, 3, 9, 0),
                 at(2026, 3, 4, 14, 0),
                 at(2026, 3, 5, 9, 0)},
        MoveCase{"DailyCheckedBeforeItsTimeOfDay",
                 Daily,
                 {},
                 at(2026, 3, 3, 9, 0),
                 at(2026, 3, 4, 8, 0),
                 at(2026, 3, 4, 9, 0)},
        MoveCase{"HourlyGoesToTheCurrentHour",
                 Hourly,
                 {},
                 at(2026, 3, 4, 9, 20),
                 at(2026, 3, 4, 10, 45),
                 at(2026, 3, 4, 10, 20)},
        MoveCase{"WeeklyCheckedAfterItsTimeOfDay",
                 Weekly,
                 {},
                 at(2026, 2, 25, 10, 0),
                 at(2026, 3, 4, 12, 0),
                 at(2026, 3, 11, 10, 0)},
        MoveCase{"WeeklyCheckedBeforeItsTimeOfDay",
                 Weekly,
                 {},
                 at(2026, 2, 25, 10, 0),
                 at(2026, 3, 4, 8, 0),
                 at(2026, 3, 4, 10, 0)},
        MoveCase{"MonthlyFromTheEndOfAMonth",
                 Monthly,
                 {},
                 at(2026, 1, 31, 10, 0),
                 at(2026, 2, 27, 12, 0),
                 at(2026, 3, 27, 10, 0)},
        MoveCase{"MonthlyFromThe31stIntoAThirtyDayMonth",
                 Monthly,
                 {},
                 at(2026, 3, 31, 10, 0),
                 at(2026, 5, 31, 12, 0),
                 at(2026, 7, 1, 10, 0)},
        MoveCase{"SelectedDaysMondayAndWednesday",
                 SelectedDays,
                 {1, 3},
                 at(2026, 3, 2, 10, 0),
                 at(2026, 3, 3, 11, 0),
                 at(2026, 3, 4, 10, 0)},
        MoveCase{"OnceIsRemoved", Once, {}, at(2026, 3, 3, 9, 0), at(2026, 3, 4, 14, 0), std::nullopt},
        MoveCase{"NoRepeatKeepsItsTime",
                 NoRepeat,
                 {},
                 at(2026, 3, 3, 9, 0),
                 at(2026, 3, 4, 14, 0),
                 at(2026, 3, 3, 9, 0)}),
    caseName<MoveCase>);

TEST_F(ScheduleDispatch, ADamagedArchiveIsSaidOnceAcrossChecks) {
    store({job("alice", at(2026, 3, 5, 9, 0), Daily)});
    QFile archive(SchedulesArchive::path());
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    // Half an archive still opens but cannot be read as a list of jobs.
    archive.resize(archive.size() / 2);
    archive.close();
    // Starts listening only now, so the single line must come from the three checks. The daemon
    // checks again and again, and a line each time would fill the trace.
    TraceCapture trace;

    for (int check = 0; check < 3; ++check)
        controller->readReferenceFile();

    EXPECT_EQ(trace.lines().filter("Schedules archive damaged").size(), 1);
}

// A job's time of day that the change to summer time skips is taken as the moment right after
// the skip, not as no time at all.
TEST_F(ScheduleDispatch, DailyTimeSkippedByTheClockChangeBecomesTheTimeAfterTheSkip) {
    // Switches the zone for this test alone. tzset() makes the C library read the variable again,
    // and the destructor goes back to UTC even when a failed assertion leaves the test early.
    struct BerlinTime {
        BerlinTime() { use("Europe/Berlin"); }
        ~BerlinTime() { use("UTC"); }
        static void use(const char* zone) {
            qputenv("TZ", zone);
            tzset();
        }
    } zone;
    // Set once the zone is in force, because at() gives local time: this is 01:00 in Berlin, an
    // hour before the clocks move.
    Clock::setFixedNow(at(2026, 3, 29, 1, 0));
    store({job("alice", at(2026, 3, 28, 2, 30), Daily)});

    controller->readReferenceFile();

    const std::optional<NorvaneScheduleItem> moved = storedJobOf("alice", Daily);
    ASSERT_TRUE(moved.has_value());
    // On 29 March 2026 Berlin goes from 02:00 straight to 03:00, so 02:30 does not exist. Read
    // with the winter offset it is 01:30 UTC, which the clocks in Berlin show as 03:30.
    EXPECT_EQ(moved->scheduleTime(), QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc()));
}

// The hourly job set to the current hour stays in the past until the hour turns: the archive is
// written when the time changes, not on every check in between.
TEST_F(ScheduleDispatch, HourlyJobInThePastIsWrittenOnlyWhenItsTimeChanges) {
    Clock::setFixedNow(at(2026, 3, 4, 10, 45));
    store({job("alice", at(2026, 3, 4, 9, 20), Hourly)});
    acceptLogin();
    controller->readReferenceFile();
    // At 10:45 the new time is 25 minutes past, outside the window, so the job is moved but not
    // run.
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 10, 20));
    const ino_t written = archiveInode();

    // Five seconds later, and then five seconds before the hour turns, the computed time is still
    // 10:20, so the archive must stay the same file.
    Clock::setFixedNow(at(2026, 3, 4, 10, 45, 5));
    controller->readReferenceFile();
    Clock::setFixedNow(at(2026, 3, 4, 10, 59, 55));
    controller->readReferenceFile();
    EXPECT_EQ(archiveInode(), written);

    // The first moment of the new hour already gives the new time, which is 20 minutes ahead and
    // so not due.
    Clock::setFixedNow(at(2026, 3, 4, 11, 0, 0));
    controller->readReferenceFile();
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 11, 20));
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());

    Clock::setFixedNow(at(2026, 3, 4, 11, 25, 0));
    controller->readReferenceFile();
    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    // The dispatched copy keeps the time it was started for.
    EXPECT_EQ(controller->gCurrentSchedule->scheduleTime(), at(2026, 3, 4, 11, 20));
}

// A daily job moved to today's time of day before it was due runs then, and afterwards gets the
// next day at that time.
TEST_F(ScheduleDispatch, DailyJobMovedWithinTheDayRunsAndGetsTheNextDay) {
    // At 8:00 yesterday's 9:00 job has passed, but today's 9:00 is still to come, so it moves to
    // today and not to tomorrow.
    Clock::setFixedNow(at(2026, 3, 4, 8, 0));
    store({job("alice", at(2026, 3, 3, 9, 0), Daily)});
    acceptLogin();
    controller->readReferenceFile();
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 4, 9, 0));

    // Two minutes past the moved time, well inside the window.
    Clock::setFixedNow(at(2026, 3, 4, 9, 2));
    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 9, 0));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
}

// --- Refused jobs ---

struct RefusalCase {
    std::string name;
    friend void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }
    // What the tool's account check prints. A message about the account itself can settle the case
    // without the status page.
    QString loginOutput;
    QByteArray statusReply;
    QByteArray statusType;
    bool accountJobsRemoved;
    // Has to appear in the session log, whatever else is written there.
    QString sessionLine;
};

class ScheduleRefusal : public ScheduleDispatch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ScheduleRefusal, OnlyACancelledOrExpiredAccountLosesItsJobs) {
    const RefusalCase& refusal = GetParam();
    const NorvaneScheduleItem bobJob = job("bob", at(2026, 3, 5, 8, 0), Daily);
    // Alice has one job that is due and one still ahead, which shows whether the whole account is
    // cleared or just the refused job moved. Bob's job must come through every case unchanged.
    store(
        {job("alice", at(2026, 3, 4, 10, 40), Daily), job("alice", at(2026, 3, 4, 12, 20), Hourly), bobJob});
    setLoggedInAccounts("alice\nbob\n");
    setLoginOutput(refusal.loginOutput);
    statusPage.setReply(refusal.statusReply, refusal.statusType);

    controller->readReferenceFile();

    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(sessionLog().contains(refusal.sessionLine)) << sessionLog().toStdString();
    EXPECT_EQ(storedJobOf("bob", Daily), bobJob);
    if (refusal.accountJobsRemoved) {
        EXPECT_FALSE(storedJobOf("alice", Daily).has_value());
        EXPECT_FALSE(storedJobOf("alice", Hourly).has_value());
        // The account leaves the list of logged-in names together with its jobs.
        EXPECT_EQ(loggedInAccounts(), "bob\n");
        return;
    }
    ASSERT_TRUE(storedJobOf("alice", Daily).has_value());
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
    // A job of the account still ahead keeps its time.
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 12, 20));
    EXPECT_EQ(loggedInAccounts(), "alice\nbob\n");
}

// The same text refuseLogin() sets up. It names no trouble with the account, so the daemon has to
// ask the status page why the login failed.
const QString kFailedLogin = "rsync: failed to connect to storage: Connection refused (111)";
const QString kLoginFailureLine =
    "Failed to login to 'alice' account. Possible reason: Ensure that you do not have an "
    "intermittent internet connection.";
const QString kDeletedLine = "The scheduled data have been deleted from the scheduled job list due to login "
                             "failure to 'alice' account.";

// After a failed connection the status page decides, but only with a plain answer: an HTML error
// page that happens to say "Expired" removes nothing. In CancelledInTheLoginCheck the page calls
// the account active, so the removal comes from the tool's message alone. Maintenance is treated
// as passing trouble, and the jobs stay.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScheduleRefusal,
    ::testing::Values(
        RefusalCase{"ExpiredAccount", kFailedLogin, "Account Expired\n", "text/plain", true, kDeletedLine},
        RefusalCase{"CancelledAccount", kFailedLogin, "Account Cancelled\n", "text/plain", true,
                    kDeletedLine},
        RefusalCase{"ErrorPageNamingExpiry", kFailedLogin,
                    "<html><head><title>Session Expired</title></head><body>Expired</body></html>",
                    "text/html", false, kLoginFailureLine},
        RefusalCase{"ActiveAccountUnreachable", kFailedLogin, "Account Active\n", "text/plain", false,
                    kLoginFailureLine},
        RefusalCase{"CancelledInTheLoginCheck", "@ERROR: account has been cancelled", "Account Active\n",
                    "text/plain", true,
                    "Failed to login to 'alice' account. Reason: Your account has been cancelled"},
        RefusalCase{"AccountUnderMaintenance", "@ERROR: account is under maintenance", "Account Active\n",
                    "text/plain", false,
                    "Failed to login to 'alice' account. Reason: Your account is under maintenance"}),
    caseName<RefusalCase>);

TEST_F(ScheduleDispatch, JobSavedByAnotherProgramDuringTheAccountCheckIsKept) {
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    refuseLogin();
    const NorvaneScheduleItem added = job("carol", at(2026, 3, 6, 7, 30), Weekly);
    // Runs on the page's thread while the daemon is blocked in its request, after it has read the
    // archive and before it writes it. Writing back the list it read earlier would lose carol's
    // job.
    statusPage.setWhileAsked([&added] {
        SchedulesArchive::update([&added](QList<NorvaneScheduleItem>& items) {
            items.append(added);
            // True asks for the changed list to be written.
            return true;
        });
    });

    controller->readReferenceFile();

    // One request means that the action ran, and ran once, so carol's job was added exactly once.
    ASSERT_EQ(statusPage.statusRequests(), 1);
    EXPECT_EQ(storedJobOf("carol", Weekly), added);
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));
}

// A line names the account the user signed in with, whatever thread writes it and in whatever
// letter case the storage user and the module stand in it.
TEST_F(ScheduleDispatch, SessionLinesNameTheDispatchedAccountFromAnyThread) {
    const QString line = "rsync://TSAlice@storage::TESSARY/home/tsALICE: auth failed";
    // Logged before any job is dispatched. The module name is already replaced, but the storage
    // user stays, since no account is known yet.
    TSLogger::logDaemonSession(line);
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    refuseLogin();

    controller->readReferenceFile();
    // A thread of its own shows that the account's name is not tied to the thread that dispatched
    // the job. The join makes sure the line is logged before the log is read.
    std::thread([&line] { TSLogger::logDaemonSession(line); }).join();

    const QString log = sessionLog();
    EXPECT_TRUE(log.contains("rsync://TSAlice@storage::norvane/home/tsALICE: auth failed"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("rsync://alice@storage::norvane/home/alice: auth failed")) << log.toStdString();
}

TEST_F(ScheduleDispatch, AccountStatusIsReadFromTheServiceStatusLine) {
    // The characters &, =, + and # all have a meaning in a URL, and the umlaut is not ASCII, so
    // each must arrive encoded or the service would read another password. The umlaut travels as
    // its two UTF-8 bytes, %C3%BC.
    controller->gPasswordString = "p&a=s+s#\u00fc";
    struct Reply {
        QByteArray text;
        int status;
    };
    // 1 means expired, 2 cancelled and 0 everything else, including answers that cannot be made
    // out. The last two replies contain the words "Account Expired", but inside HTML or after
    // another line, and must not count, because jobs are deleted on the strength of this result.
    const Reply replies[] = {{"Account Expired\n", 1},
                             {"Account Cancelled\n", 2},
                             {"Account Active\n", 0},
                             {"Account Under Maintenance\n", 0},
                             {"Invalid password.\n", 0},
                             {"<HTML><BODY>Account Expired</BODY></HTML>\n", 0},
                             {"Internal error\nAccount Expired\n", 0}};
    for (const Reply& reply : replies) {
        statusPage.setReply(reply.text);
        EXPECT_EQ(controller->isAccountExpiredForUser("ts alice"), reply.status) << reply.text.toStdString();
    }
    ASSERT_FALSE(statusPage.requestLines().isEmpty()) << "asked over TLS";
    EXPECT_TRUE(plainPage.requestLines().isEmpty()) << "the password never travels over plain HTTP";
    EXPECT_EQ(statusPage.requestLines().first(),
              "GET /cgi-bin/get_account_status?user=ts%20alice&password=p%26a%3Ds%2Bs%23%C3%BC HTTP/1.1");

    // Without a user name the result is 0 and no request is sent, so the count of lines stays the
    // same.
    const qsizetype asked = statusPage.requestLines().size();
    EXPECT_EQ(controller->isAccountExpiredForUser(""), 0);
    EXPECT_EQ(statusPage.requestLines().size(), asked);
}

TEST_F(ScheduleDispatch, AccountOverItsQuotaHasItsPassedJobsMovedOnUnrun) {
    // The path is a pattern with %@ in the place of the account. It is not const because replace()
    // changes the string itself.
    QString details = controller->pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath);
    PropertyList::write(details.replace("%@", "alice"),
                        QVariantMap{{"TOTALQUOTASIZE", 100.0}, {"USEDQUOTASIZE", 95.0}});
    // At 10:45 this job is an hour and three quarters late, so it is outside its window and is not
    // started.
    const NorvaneScheduleItem bobJob = job("bob", at(2026, 3, 4, 9, 0), Daily);
    store(
        {job("alice", at(2026, 3, 4, 10, 40), Daily), job("alice", at(2026, 3, 4, 12, 20), Hourly), bobJob});
    // The login works, so the quota is all that can stop the job. 95 of 100 used already counts as
    // exceeded.
    acceptLogin();

    controller->readReferenceFile();

    // The details are logged for a run that goes ahead, so their absence shows that the job
    // stopped before that.
    EXPECT_FALSE(sessionLog().contains("Details of Scheduled data"));
    EXPECT_TRUE(sessionLog().contains("You have exceeded the allocated quota limit."));
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 12, 20));
    // The other account's passed job is moved on by the check as usual, not by the quota stop.
    EXPECT_EQ(storedJobOf("bob", Daily)->scheduleTime(), at(2026, 3, 5, 9, 0));
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
}

// A run interrupted by the user's logout goes on in its own session log when the daemon,
// started afresh, dispatches that account's job again.
TEST_F(ScheduleDispatch, InterruptedRunSessionIsResumedByTheAccountsNextDispatch) {
    const QString session = root.path("Sessions/Schedule 03-04-2026-09-00-00");
    const QString logoutState = controller->pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath);
    // The note a logout leaves behind: the system user, the account whose run was cut off and the
    // session file it was writing.
    PropertyList::write(logoutState, QVariantList{QVariantMap{{"UserName", HostPaths::userName()},
                                                              {"BackupProgressState", true},
                                                              {"NorvaneUser", "alice"},
                                                              {"Session", session}}});
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    acceptLogin();

    controller->readReferenceFile();

    EXPECT_EQ(controller->mSessionFilePath, session);
    EXPECT_TRUE(
        tessaryExtension::loadStringFromFile(session).contains("Successfully logged on to 'alice' account"));
    // The note is used up by the dispatch: with the session and account gone and the flag off, a
    // later job has nothing to resume.
    const QVariantMap entry = PropertyList::read(logoutState).toList().value(0).toMap();
    EXPECT_FALSE(entry.contains("Session"));
    EXPECT_FALSE(entry.contains("NorvaneUser"));
    EXPECT_FALSE(entry.value("BackupProgressState").toBool());
}

// --- The same user's interactive backup ---

// One test for both answers, so that no other test's stand-in application is running while the
// first check expects none.
TEST_F(ScheduleDispatch, JobWaitsForTheSameUsersInteractiveBackupOnlyWhileTheApplicationRuns) {
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    acceptLogin();
    // The file says that alice's own backup is under way, but it may have been left by an
    // application that has since ended. That is why the daemon must also find the application
    // running before it gives way.
    PropertyList::write(controller->pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath),
                        QVariantMap{{"Interactive", "alice"}});
    const QString started = "Successfully logged on to 'alice' account";
    const QString deferred =
        "Schedule backup will be set to next frequency as an interactive backup is in progress.";

    controller->readReferenceFile();

    EXPECT_EQ(sessionLog().count(started), 1) << "without the application the run goes ahead";
    EXPECT_FALSE(daemonTrace().contains(deferred));
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));

    // A sleeping program under the application's name is enough for the daemon to find it. Its 30
    // seconds are meant to outlast the check that follows.
    TestChild application(installSleeper(root, "bin/norvane"), {"norvane", "30"});
    ASSERT_TRUE(application.started());
    // The first check moved the job to 5 March 10:40, so at 10:45 on that day it is due again.
    Clock::setFixedNow(at(2026, 3, 5, 10, 45));

    controller->readReferenceFile();

    // Still one login in the whole log, so the second check put the job off before any account
    // check.
    EXPECT_EQ(sessionLog().count(started), 1);
    EXPECT_TRUE(daemonTrace().contains(deferred));
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 6, 10, 40));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
}

// --- End-of-job settings ---

struct EndCase {
    std::string name;
    friend void PrintTo(const EndCase& testCase, std::ostream* out) { *out << testCase.name; }
    int frequency;
    QList<int> days;
    QDateTime time;
    bool canceled;
    // The clock at the moment the job's end is handled, which may be hours after its scheduled
    // time.
    QDateTime ended;
    // Empty when the job is to leave the archive.
    std::optional<QDateTime> next;
};

class ScheduleEndOfJob : public ScheduleDispatch, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ScheduleEndOfJob, RunJobGetsItsNextTimeOrLeaves) {
    const EndCase& end = GetParam();
    Clock::setFixedNow(end.ended);
    // Status 1 marks the job as in progress, which is how the end settings can find it among the
    // others.
    NorvaneScheduleItem ran = job("alice", end.time, end.frequency, 1);
    ran.setSelectedDaysForSchedule(end.days);
    // Neighbours that are easy to mix up with the job: one of the same account, and two of another
    // account, of which one has the very same time.
    const QList<NorvaneScheduleItem> others{job("alice", end.ended.addDays(3), Once),
                                            job("bob", end.time.addSecs(600), NoRepeat),
                                            job("bob", end.time, Daily)};
    // The job stands between the others, so an end that changed the wrong entry or moved the job
    // to another place would show in the comparison of the whole list.
    store(QList<NorvaneScheduleItem>{others[0], ran, others[1], others[2]});
    const QString logoutState = controller->pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath);
    PropertyList::write(logoutState, QVariantList{QVariantMap{{"UserName", HostPaths::userName()},
                                                              {"BackupProgressState", true}}});
    controller->mIsBackupCancel = end.canceled;
    // Marks the run as a scheduled one; without this flag the end settings do nothing.
    controller->mISScheduleBackup = true;

    controller->postScheduleSettings();

    QList<NorvaneScheduleItem> expected = others;
    if (end.next) {
        // Only time and status are changed in the expected job, so the comparison also proves that
        // its password, days and paths are kept.
        ran.setScheduleTime(*end.next);
        ran.setStatus(0);
        expected.insert(1, ran);
    }
    EXPECT_EQ(SchedulesArchive::read(), expected);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isScheduleBackup());
    EXPECT_FALSE(
        PropertyList::read(logoutState).toList().value(0).toMap().value("BackupProgressState").toBool());
}

// An hourly job goes to the hour after the one it ended in: ended at 12:05 it gets 13:20, although
// 12:20 is still ahead. A daily job that was cancelled moves on like one that finished. A job that
// does not repeat leaves after its run, cancelled or not, whereas one that only passed without a
// run keeps its place and time.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, ScheduleEndOfJob,
    ::testing::Values(
        EndCase{"Daily", Daily, {}, at(2026, 3, 4, 9, 0), false, at(2026, 3, 4, 9, 40), at(2026, 3, 5, 9, 0)},
        EndCase{"DailyCanceled",
                Daily,
                {},
                at(2026, 3, 4, 9, 0),
                true,
                at(2026, 3, 4, 9, 40),
                at(2026, 3, 5, 9, 0)},
        EndCase{"HourlyEndingHoursLater",
                Hourly,
                {},
                at(2026, 3, 4, 10, 20),
                false,
                at(2026, 3, 4, 12, 5),
                at(2026, 3, 4, 13, 20)},
        EndCase{"HourlyEndingWithinTheHour",
                Hourly,
                {},
                at(2026, 3, 4, 10, 20),
                false,
                at(2026, 3, 4, 10, 50),
                at(2026, 3, 4, 11, 20)},
        EndCase{
            "Weekly", Weekly, {}, at(2026, 3, 4, 9, 0), false, at(2026, 3, 4, 11, 0), at(2026, 3, 11, 9, 0)},
        // The month is moved by its parts, as the calendar the schedules come from does: 31 February
        // is 3 March.
        EndCase{"MonthlyFromTheLastDay",
                Monthly,
                {},
                at(2026, 1, 31, 9, 0),
                false,
                at(2026, 1, 31, 11, 0),
                at(2026, 3, 3, 9, 0)},
        EndCase{"SelectedDays",
                SelectedDays,
                {1, 3},
                at(2026, 3, 2, 10, 0),
                false,
                at(2026, 3, 2, 11, 0),
                at(2026, 3, 4, 10, 0)},
        EndCase{"OnceCompleted", Once, {}, at(2026, 3, 4, 9, 0), false, at(2026, 3, 4, 9, 40), std::nullopt},
        EndCase{"NoRepeatCanceled",
                NoRepeat,
                {},
                at(2026, 3, 4, 9, 0),
                true,
                at(2026, 3, 4, 9, 40),
                std::nullopt},
        EndCase{"NoRepeatCompleted",
                NoRepeat,
                {},
                at(2026, 3, 4, 9, 0),
                false,
                at(2026, 3, 4, 9, 40),
                std::nullopt}),
    caseName<EndCase>);

TEST_F(ScheduleDispatch, EndOfJobSettingsWaitForAJob) {
    // The job is marked as in progress, but no scheduled run is flagged in the controller. The
    // call must then leave the archive, the job's status and the scheduler state file alone.
    store({job("alice", at(2026, 3, 4, 9, 0), Daily, 1)});
    const ino_t before = archiveInode();

    controller->postScheduleSettings();

    EXPECT_EQ(archiveInode(), before);
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 1);
    EXPECT_FALSE(
        QFileInfo::exists(controller->pathForApplicationFile(NorvaneDaemonController::kSchedulerState)));
}

// The passed-time note is kept by the controller, not by the job: a note left by one job's move
// must not give another job that job's time of day.
TEST_F(ScheduleDispatch, PassedTimeNoteOfAnotherJobIsNotApplied) {
    Clock::setFixedNow(at(2026, 3, 4, 10, 30));
    store({job("alice", at(2026, 3, 4, 10, 0), Weekly, 1)});
    // A note from a job at 8:15. Applied to this one it would give 11 March 8:15, where the job's
    // own 10:00 is expected. The note is cleared all the same, so it cannot reach the job after
    // this one either.
    controller->isScheduleTimePassed = true;
    controller->oldScheduleTime = at(2026, 3, 3, 8, 15);
    controller->mISScheduleBackup = true;

    controller->postScheduleSettings();

    EXPECT_EQ(storedJobOf("alice", Weekly)->scheduleTime(), at(2026, 3, 11, 10, 0));
    EXPECT_FALSE(controller->isScheduleTimePassed);
}

// --- Start-up ---

TEST_F(ScheduleDispatch, StartUpResumesInterruptedJobsAndDropsPastOneTimeJobs) {
    const NorvaneScheduleItem aheadOnce = job("alice", kNow.addDays(2), Once);
    const NorvaneScheduleItem pastDaily = job("bob", kNow.addDays(-3), Daily);
    const NorvaneScheduleItem pastCanceledOnce = job("bob", kNow.addDays(-1), Once, 2);
    // Jobs with status 1 or 2 were cut off and get another try two minutes after their old time:
    // 10:00 becomes 10:02 and 9:30 becomes 9:32. Passed one-time jobs with status 0 or 3 get none
    // and are dropped. Repeating jobs stay even when they are days late, for the next check to
    // move on.
    store({job("alice", at(2026, 3, 4, 10, 0), Daily, 1), job("alice", kNow.addDays(-1), Once, 3), aheadOnce,
           job("bob", at(2026, 3, 4, 9, 30), Hourly, 2), pastDaily, job("carol", kNow.addDays(-5), Once, 0),
           pastCanceledOnce});

    // This order matters: the first call revives the jobs that were cut off, and the second drops
    // the passed one-time jobs. The revived one-time job stands at 10:47 yesterday, so it is
    // passed too, yet it must survive this first sweep.
    controller->resettingOldSchedules();
    controller->configureScheduledItems();

    NorvaneScheduleItem resumedDaily = job("alice", at(2026, 3, 4, 10, 2), Daily);
    NorvaneScheduleItem resumedHourly = job("bob", at(2026, 3, 4, 9, 32), Hourly);
    NorvaneScheduleItem resumedOnce = pastCanceledOnce;
    resumedOnce.setScheduleTime(pastCanceledOnce.scheduleTime().addSecs(120));
    resumedOnce.setStatus(0);
    EXPECT_EQ(SchedulesArchive::read(),
              (QList<NorvaneScheduleItem>{resumedDaily, aheadOnce, resumedHourly, pastDaily, resumedOnce}));

    // The resumed one-time job gets its one chance: at the next start it is a past one-time job.
    controller->configureScheduledItems();
    EXPECT_EQ(SchedulesArchive::read(),
              (QList<NorvaneScheduleItem>{resumedDaily, aheadOnce, resumedHourly, pastDaily}));
    // A further pass finds nothing to change, and an equal inode shows that it does not write the
    // same list again.
    const ino_t settled = archiveInode();
    controller->configureScheduledItems();
    EXPECT_EQ(archiveInode(), settled) << "nothing left to change, nothing written";
}

TEST_F(ScheduleDispatch, StartUpBringsWeeklyJobsToTheWeekdayForm) {
    NorvaneScheduleItem listed = job("bob", at(2026, 3, 6, 7, 0), SelectedDays);
    listed.setSelectedDaysForSchedule({0, 6});
    // 4 March 2026 is a Wednesday, so the weekly job becomes a job on the selected day 3. A
    // selected-days job without any days gets Monday to Friday, and one that has days is left as
    // it is.
    store({job("alice", at(2026, 3, 4, 18, 0), Weekly), job("alice", at(2026, 3, 7, 8, 0), SelectedDays),
           listed});

    controller->resettingOldSchedules();

    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].frequency(), SelectedDays);
    EXPECT_EQ(stored[0].selectedDaysForSchedule(), (QList<int>{3}));
    EXPECT_EQ(stored[1].selectedDaysForSchedule(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(stored[2], listed);
}

// --- Times for the other parts ---

TEST_F(ScheduleDispatch, NextDateOnTheSelectedWeekdays) {
    struct Case {
        QList<int> days;
        QDateTime time;
        QDateTime now;
        QDateTime next;
    };
    // The result is the next listed weekday at the job's time of day. On Wednesday 4 March, Sunday
    // alone gives the 8th, and Saturday with Sunday gives the 7th, whatever order they are listed
    // in. Half a minute after 10:00 on a listed day still gives that day. An empty list gives the
    // day of the check one week on.
    const Case cases[] = {
        // Monday 10:00 computed on Tuesday 11:00, and on Monday 09:00 (less than a day ahead).
        {{1, 3}, at(2026, 3, 2, 10, 0), at(2026, 3, 3, 11, 0), at(2026, 3, 4, 10, 0)},
        {{1, 3}, at(2026, 3, 2, 10, 0), at(2026, 3, 2, 9, 0), at(2026, 3, 4, 10, 0)},
        {{1, 3}, at(2026, 3, 2, 10, 0), at(2026, 3, 9, 9, 0), at(2026, 3, 9, 10, 0)},
        {{0}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 12, 0), at(2026, 3, 8, 10, 0)},
        {{6, 0}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 12, 0), at(2026, 3, 7, 10, 0)},
        {{3}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 10, 0, 30), at(2026, 3, 4, 10, 0)},
        {{}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 12, 0), at(2026, 3, 11, 10, 0)},
    };
    for (const Case& c : cases) {
        Clock::setFixedNow(c.now);
        NorvaneScheduleItem item = job("alice", c.time, SelectedDays);
        item.setSelectedDaysForSchedule(c.days);
        EXPECT_EQ(controller->nextScheduleDateForSelectedDays(item), c.next)
            << c.now.toString().toStdString();
    }
    // Without a valid time there is no time of day to carry over, so the result is invalid too.
    EXPECT_FALSE(
        controller->nextScheduleDateForSelectedDays(job("alice", QDateTime(), SelectedDays)).isValid());
}

TEST_F(ScheduleDispatch, NextScheduledItemIsTheNearestRepeatingJob) {
    EXPECT_FALSE(controller->nextScheduledItem().has_value());
    // A one-time job is passed over even when it is the only one, so the answer stays empty.
    store({job("alice", kNow.addSecs(300), Once)});
    EXPECT_FALSE(controller->nextScheduledItem().has_value());

    const NorvaneScheduleItem hourly = job("bob", kNow.addSecs(30 * 60 + 20), Hourly);
    // The one-time job in five minutes is closer than the hourly one but does not count. Dave's
    // job is already ten minutes late and still comes first, so a passed time is not left out.
    store({job("alice", kNow.addSecs(300), Once), job("alice", kNow.addSecs(7200), Daily), hourly,
           job("carol", kNow.addSecs(30 * 60 + 40), SelectedDays),
           job("dave", kNow.addSecs(-600), NoRepeat)});
    EXPECT_EQ(controller->nextScheduledItem(), job("dave", kNow.addSecs(-600), NoRepeat));

    // Without dave's job, bob's 11:15:20 and carol's 11:15:40 fall into the same minute, and the
    // earlier of the two must be given.
    store({job("alice", kNow.addSecs(300), Once), job("alice", kNow.addSecs(7200), Daily), hourly,
           job("carol", kNow.addSecs(30 * 60 + 40), SelectedDays)});
    EXPECT_EQ(controller->nextScheduledItem(), hourly);
}

TEST_F(ScheduleDispatch, SystemDateEqualsScheduledDateToTheMinute) {
    // Seconds are cut off and not rounded: at 10:45:30 both 10:45:00 and 10:45:59 match, while
    // 10:46:00 does not, though it is only half a minute away. The same minute on another day does
    // not match either.
    Clock::setFixedNow(at(2026, 3, 4, 10, 45, 30));
    EXPECT_TRUE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 4, 10, 45, 0)));
    EXPECT_TRUE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 4, 10, 45, 59)));
    EXPECT_FALSE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 4, 10, 46, 0)));
    EXPECT_FALSE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 5, 10, 45, 0)));
}

// --- Small services ---

TEST_F(ScheduleDispatch, AccountWithoutJobsIsRemindedOnceItsThresholdHasPassed) {
    struct Case {
        int preference;
        int days;
    };
    // A preference of 0 means the default of 7 days; any other number here is taken as the days
    // themselves.
    for (const Case c : {Case{0, 7}, Case{3, 3}}) {
        Clock::setFixedNow(kNow);
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
            QVariantMap{{"bob", QVariantMap{{"BackupFailTextFieldValue", c.preference}}}});
        const QList<NorvaneScheduleItem> jobs{job("alice", kNow.addDays(1), Daily)};
        // The names come from a file and become part of a path. The last one would lead out of the
        // application folder, and no marker may appear there.
        setLoggedInAccounts("alice\nbob\n../outside\n");

        // The first check only notes since when bob has had no jobs. Alice has one, so she gets no
        // marker.
        controller->checkForNoScheduledJobs(jobs);
        EXPECT_FALSE(QFileInfo::exists(noJobsMarker("alice")));
        ASSERT_TRUE(QFileInfo::exists(noJobsMarker("bob")));
        EXPECT_FALSE(QFileInfo::exists(
            controller->pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath) +
            "/../outside/NoScheduledJobs.txt"));

        // One second before the threshold nothing happens yet, while the check at exactly the full
        // number of days sends the reminder.
        Clock::setFixedNow(kNow.addDays(c.days).addSecs(-1));
        controller->checkForNoScheduledJobs(jobs);
        EXPECT_TRUE(QFileInfo::exists(noJobsMarker("bob")));

        Clock::setFixedNow(kNow.addDays(c.days));
        controller->checkForNoScheduledJobs(jobs);
        // The reminder takes the marker away, so the days are counted from the start again; this
        // also lets the second case begin afresh.
        EXPECT_FALSE(QFileInfo::exists(noJobsMarker("bob")));
        EXPECT_TRUE(sessionLog().contains(
            QString("No scheduled backup job(s) for the account 'bob' in the last %1 day(s).").arg(c.days)));
    }
}

TEST_F(ScheduleDispatch, WithoutTheMarkerFileNoJobIsSkipped) {
    ASSERT_FALSE(QFileInfo::exists(TSLocalizedString("MagicFile")));
    EXPECT_FALSE(controller->shouldSkipBackupforUser("alice"));
}

// With the marker file the user is asked; a No skips the job, and without anyone to ask it goes
// ahead.
TEST_F(ScheduleDispatch, WithTheMarkerFileTheUsersAnswerDecides) {
    PrivateFolder::ensureParentOf(TSLocalizedString("MagicFile"));
    // An empty file is enough, since it is its presence that switches the question on.
    ASSERT_TRUE(tessaryExtension::saveToFile("", TSLocalizedString("MagicFile")));
    EXPECT_FALSE(controller->shouldSkipBackupforUser("alice"));
    auto recording = std::make_unique<RecordingWindows>();
    // Taken before the move, since the controller owns the windows from then on.
    RecordingWindows& windows = *recording;
    controller->setWindows(std::move(recording));
    for (const bool yes : {true, false}) {
        windows.answer = yes;
        // The question asks whether to go ahead and the method whether to skip, so the answer
        // comes back negated.
        EXPECT_EQ(controller->shouldSkipBackupforUser("alice"), !yes);
    }
    // Two questions for two answers: the call made before the windows were set had nobody to ask.
    EXPECT_EQ(windows.questions,
              QStringList(2, "Would you like to proceed with the schedule backup for the user - 'alice'?"));
}

TEST_F(ScheduleDispatch, BusinessAccountIsReadFromItsPlanFile) {
    // The plan file is known by its macOS path, which mapMacPath() turns into the place used on
    // this system.
    const auto writePlan = [](const QString& user, const QString& text) {
        const QString path = HostPaths::mapMacPath(
            QString("/Library/Application Support/NorvaneforMac/%1/.plan.txt").arg(user));
        PrivateFolder::ensureParentOf(path);
        tessaryExtension::saveToFile(text, path);
    };
    writePlan("alice", "Business");
    writePlan("bob", "Personal");
    controller->isBusinessUser("alice");
    EXPECT_TRUE(controller->mIsBusinessUser);
    controller->isBusinessUser("bob");
    EXPECT_FALSE(controller->mIsBusinessUser);
    // Alice is asked for again so that the flag is true before carol, who has no plan file.
    // Otherwise a false left over from bob would pass for carol's result.
    controller->isBusinessUser("alice");
    controller->isBusinessUser("carol");
    EXPECT_FALSE(controller->mIsBusinessUser);
}

TEST_F(ScheduleDispatch, RemovingAUsersJobsKeepsEveryOtherJob) {
    const NorvaneScheduleItem bobJob = job("bob", kNow.addDays(1), Daily);
    QList<NorvaneScheduleItem> jobs{job("alice", kNow.addDays(1), Daily), bobJob, job("alice", kNow, Once)};
    store(jobs);
    const NorvaneScheduleItem carolJob = job("carol", kNow.addDays(2), Hourly);
    // Added to the archive but not to the list in memory, as another program would do it. If the
    // removal wrote the list back in place of the archive, carol's job would be lost.
    SchedulesArchive::update([&carolJob](QList<NorvaneScheduleItem>& items) {
        items.append(carolJob);
        return true;
    });

    // Called with the storage user, "tsalice", and not with the account name. Both of alice's jobs
    // go, the daily and the one-time one.
    controller->removeScheduleItemForUser("tsalice", jobs);

    EXPECT_EQ(jobs, QList<NorvaneScheduleItem>{bobJob});
    EXPECT_EQ(SchedulesArchive::read(), (QList<NorvaneScheduleItem>{bobJob, carolJob}));
}

} // namespace

// --- Clock and time-zone changes, and a job falling due during another run ---

TEST_F(ScheduleDispatch, DueTestFollowsTheInstantNotTheZoneTheTimeWasWrittenIn) {
    // Written by a program in another zone: 12:40 at UTC+2 is 10:40 here, five minutes ago.
    const QDateTime elsewhere(QDate(2026, 3, 4), QTime(12, 40), Qt::OffsetFromUTC, 2 * 3600);
    // Makes sure the process runs in UTC, as otherwise the job would not be five minutes past and
    // the test would prove nothing.
    ASSERT_EQ(elsewhere.secsTo(kNow), 300);
    store({job("alice", elsewhere, Daily)});
    acceptLogin();

    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    const std::optional<NorvaneScheduleItem> stored = storedJobOf("alice", Daily);
    ASSERT_TRUE(stored.has_value());
    // QDateTime compares moments, so this holds whichever zone the stored time is written in.
    EXPECT_EQ(stored->scheduleTime(), elsewhere.addDays(1));
}

TEST_F(ScheduleDispatch, ClockSetBackOrForwardNeitherRunsAJobTwiceNorLosesIt) {
    store({job("alice", kNow.addSecs(-300), Daily)});
    acceptLogin();
    controller->readReferenceFile();
    // After the first run this is 5 March 10:40, the time both clock changes are measured against.
    const QDateTime next = storedJobOf("alice", Daily)->scheduleTime();
    ASSERT_EQ(next, kNow.addSecs(-300).addDays(1));

    // The clock goes back an hour: the job ran already and is a day ahead, so nothing is due.
    controller->gCurrentSchedule.reset();
    Clock::setFixedNow(kNow.addSecs(-3600));
    const ino_t before = archiveInode();
    controller->readReferenceFile();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(archiveInode(), before);

    // The clock jumps two days on: the missed run is not started, the job moves to its next day.
    Clock::setFixedNow(kNow.addDays(2).addSecs(3600));
    controller->readReferenceFile();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    const std::optional<NorvaneScheduleItem> moved = storedJobOf("alice", Daily);
    ASSERT_TRUE(moved.has_value());
    // The clock now says 6 March 11:45. The job's 10:40 has passed on that day as well, so its
    // next time is 7 March 10:40, three days after the first one.
    EXPECT_EQ(moved->scheduleTime(), kNow.addSecs(-300).addDays(3));
    EXPECT_EQ(moved->status(), 0);
}

TEST_F(ScheduleDispatch, AJobFallingDueWhileAnotherRunsWaitsForItsEnd) {
    store({job("alice", kNow.addSecs(-60), Daily)});
    acceptLogin();
    // Stands for a scheduled run under way. The check then leaves early, before it reads or moves
    // any job.
    controller->mISScheduleBackup = true;
    const ino_t before = archiveInode();

    controller->readReferenceFile();

    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(archiveInode(), before) << "nothing is touched while a run is under way";
    controller->mISScheduleBackup = false;
    // The clock has not moved, so the job is still one minute past and nothing but the flag had
    // held it back.
    controller->readReferenceFile();
    EXPECT_TRUE(controller->gCurrentSchedule.has_value()) << "still in its window once the other run ended";
}
