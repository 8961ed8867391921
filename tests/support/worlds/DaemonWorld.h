#pragma once

#include "NorvaneScheduleItem.h"
#include "StandinWorld.h"

#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The daemon program started for one test under the stand-in world's root, with the test's user
// at the console, the world's rsync daemon as the configured storage port and no system bus (so
// it never reaches the machine's logind); it is killed when the test ends. It is on no session
// bus, or on the test's own (see PrivateBus) when its address is given.
class DaemonRun {
public:
    // Without a display given, the daemon draws off screen. Given one, it starts as in a user's
    // session with only that X display named (empty: no display at all) and chooses itself. Its
    // standard error goes to the test's, or into the file given.
    explicit DaemonRun(const StandinWorld& world, const std::optional<QString>& display = std::nullopt,
                       const QString& sessionBus = QString(), const QString& errorFile = QString());
    ~DaemonRun();
    DaemonRun(const DaemonRun&) = delete;
    DaemonRun& operator=(const DaemonRun&) = delete;

    QProcess& process() { return mProcess; }
    // Ends the daemon the way a crash would: it cleans nothing up.
    void killNow();

private:
    QProcess mProcess;
};

// A job of the account as the scheduler windows save it; the account's storage password is the
// user name followed by "-secret", the server the stand-in world's.
NorvaneScheduleItem scheduledJob(const QDateTime& time, int frequency, const QString& backupSetFile,
                                 const QString& user = QStringLiteral("alice"));
// The time without its milliseconds, as the Schedules archive keeps it.
QDateTime wholeSeconds(const QDateTime& time);

// Runs the event loop until the condition holds or the seconds have passed; true when it holds.
bool waitFor(const std::function<bool()>& condition, int seconds);

QString schedulerStateFile();
QString schedulerStateCode();
// The runs' own session files ("Schedule ..."), oldest name first, and all their text.
QStringList scheduleSessionFiles();
QString scheduleSessionText();
// The records of runs that the user's account has received ("<record>" parts of the day files
// uploaded to its log folders) whose text holds the words.
QStringList accountRecords(const StandinWorld& world, const QString& user, const QString& words);

// A file of random bytes (so that neither compression nor sparse storage makes it small), written
// a piece at a time so that a large one never sits in memory whole.
bool writeRandomFile(const QString& path, qint64 bytes);

// The transfer processes of this world that are still alive: the stand-in transfer tool (any of
// its names) started on a list under the world's root, and the rsync clients such a tool runs
// against the world's rsync daemon. Processes of other tests are never counted.
struct TransferProcesses {
    QList<qint64> tools;
    QList<qint64> rsyncClients;
    bool isEmpty() const { return tools.isEmpty() && rsyncClients.isEmpty(); }
};
TransferProcesses transferProcessesOf(const StandinWorld& world);
// Every process of the stand-in transfer tool that works on this world's storage, whatever it was
// asked (a listing, a delete, a move back).
QList<qint64> toolProcessesOf(const StandinWorld& world);
