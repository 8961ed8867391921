#pragma once

#include "RunProfile.h"

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

class RunFileHost;

// The transfer tool's size run for one engine's source list (`calculateBackupDataSizeForEngine`),
// a job of both programs: it asks the classic tool what the list would send ("-j" for engine one,
// "-J" for engine two) so that the quota trim can read the request list, the increment list and
// the byte count the tool writes beside the list. start() never waits: it empties the engine's
// files, starts the tool when the source list exists and returns; finished() follows when the
// tool has ended (true for exit status 0), or at once from the event loop when there was nothing
// to run. The port is the tunnel's, or the profile's direct one.
class BackupDataSizeRun : public QObject {
    Q_OBJECT
public:
    struct Request {
        int engine = 1;
        QString tool;
        // The storage account and its server.
        QString user;
        QString server;
        // The run goes through the program's tunnel, on the port our own tunnel holds (empty
        // while none listens: the tool is not run then).
        bool tunnel = false;
        QString tunnelPort;
        // The multiple-computer folder the run backs up into; empty for the account's top.
        QString computerFolder;
        QString password;
        // The environment the tool's own is made from; the password is added to it only.
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    };

    BackupDataSizeRun(RunFileHost& host, const RunProfile& profile, QObject* parent = nullptr);
    ~BackupDataSizeRun() override;

    void start(const Request& request);
    // Stops the tool; finished(false) follows.
    void cancel();
    bool isRunning() const;

    // The tool's arguments for the request; empty when the profile has no port for it.
    QStringList arguments(const Request& request) const;

signals:
    void finished(bool result);

private:
    void prepareFiles(int engine) const;
    QString sourceList(int engine) const;
    void finishLater(bool result);

    RunFileHost& mHost;
    RunProfile mProfile;
    std::unique_ptr<QProcess> mProcess;
};
