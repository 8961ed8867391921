#pragma once

#include "NorvaneDaemonController.h"
#include "TempRoot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A daemon controller over a temporary root with the file-list database of its accounts: their
// details plists, masters, journals and the request file, for the tests of the file-list
// requests, update runs and recording.
class FileListWorld {
public:
    explicit FileListWorld(const QString& brand = "norvane");
    ~FileListWorld();

    NorvaneDaemonController& controller() { return *mController; }
    // Ends the controller (waiting for its update run) and makes a new one, as a restart would.
    void restartController();
    const TempRoot& root() const { return mRoot; }

    QString requestPath() const;
    QByteArray requestBytes() const;
    QVariantList queuedUsers() const;

    QString detailsPath(const QString& user) const;
    // Details that let the poll serve the user and keep the update run from listing him: a
    // stored password, a listing merged now, an Orka account (no quota step).
    void writeDetails(const QString& user, const QVariantMap& extra = {});
    QVariantMap details(const QString& user) const;

    QString databaseFolder(const QString& user) const;
    QString masterPath(const QString& user) const;
    // An empty master of the user, as a listing leaves it, with the given paths listed.
    void makeMaster(const QString& user, const QStringList& listedPaths = {});
    // The master's rows ordered by path: FILEPATH, FILE_SIZE, BKSET_LMD.
    QList<QStringList> masterRows(const QString& user) const;
    // The journals in the user's folder whose names end so.
    QStringList journals(const QString& user, const QString& ending) const;
    // A complete journal inserting the database paths.
    void writeJournal(const QString& user, const QStringList& databasePaths);

    // A file under the root, with its bytes.
    QString makeFile(const QString& relative, const QByteArray& bytes = "data");
    // The daemon's trace so far.
    QString traceText() const;
    // Waits (running events) until the update run has ended.
    bool waitForUpdateRun(int seconds = 20);

private:
    TempRoot mRoot;
    std::unique_ptr<NorvaneDaemonController> mController;
};
