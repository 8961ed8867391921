#pragma once

#include "StandinServices.h"
#include "TempRoot.h"
#include "WebManagementQueue.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The stand-in world for one test: a temporary root whose storage folder
// (NORVANE_STANDIN_STORAGE) is served by the rsync daemon of standins/start, the server
// tunnel in front of it and the account service, all named in the root's configuration
// table, and the transfer tool under the names the table gives. The services are stopped
// when the world is destroyed.
class StandinWorld {
public:
    struct Result {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };

    // The configuration values given go into the root's table too, before anything reads it.
    explicit StandinWorld(const QVariantMap& configuration = {});
    ~StandinWorld();

    bool started() const { return mServices.started(); }
    QString storage() const { return mStorage; }
    QString port() const { return QString::number(mServices.rsyncPort()); }
    // The server tunnel in front of the rsync daemon, and the account service's two ports.
    int sslPort() const { return mServices.sslPort(); }
    int httpsPort() const { return mServices.httpsPort(); }
    int httpPort() const { return mServices.httpPort(); }
    // The test authority that signed the stand-ins' server certificate.
    QString caFile() const { return mServices.caFile(); }
    QString path(const QString& relative) const { return mRoot.path(relative); }
    const TempRoot& root() const { return mRoot; }
    // The account's stored file for a path inside the module.
    QString stored(const QString& user, const QString& accountPath) const;

    void putAccount(const QString& user, const QVariantMap& values);
    // Nightly snapshot n of the user: a copy of the stored files as they are now, each file
    // read-only; false when a file could not be copied.
    bool takeSnapshot(const QString& user, int number);
    QVariantMap classicAccount(const QString& password) const;
    QVariantMap orkaAccount(const QString& password) const;

    // Writes a file (making its folders) under the root and returns its absolute path.
    QString makeFile(const QString& relative, const QByteArray& contents);
    QString writeList(const QString& relative, const QStringList& lines);

    // The daemon's classic engine arguments at its first start, to the stand-in daemon's port.
    QStringList classicEngineArguments(const QString& errorLog, const QString& list,
                                       const QString& destination) const;
    // The daemon's Orka engine arguments at its first start; the private key only when given.
    QStringList orkaEngineArguments(const QString& errorLog, const QString& throttleFile,
                                    const QString& cancelFile, const QString& list,
                                    const QString& destination, const QString& keyFile = QString()) const;

    // The transfer tool by its configuration key ("ExecuterPath", "ExecuterPathOrka", ...).
    QString tool(const QString& key) const;
    std::unique_ptr<QProcess> start(const QString& key, const QStringList& arguments,
                                    const QMap<QString, QString>& environment) const;
    Result run(const QString& key, const QStringList& arguments,
               const QMap<QString, QString>& environment) const;

    // What the web-management site keeps for a machine: tests queue requests and read the posts.
    WebManagementQueue webManagementQueue(const QString& user, const QString& host) const;

    // The argument vectors of the transfer tool's runs, oldest first, each without the program.
    QList<QStringList> toolRuns() const;

    static QString startScript();
    // Runs standins/start; with an input, that descriptor is the script's standard input.
    static Result runScript(const QStringList& arguments, int input = -1);
    static QString builtToolFolder();
    // Alive and not a zombie.
    static bool processRuns(qint64 pid);

private:
    void pointWebManagementAtSite();

    TempRoot mRoot;
    QString mStorage;
    StandinServices mServices;
};

QByteArray randomBytes(qint64 size);
QByteArray fileContents(const QString& path);
qint64 bytesUnder(const QString& folder);
// Every file under the folder by its path inside it, sorted: hidden ones and special files too,
// so that nothing stray goes unseen.
QStringList filesUnder(const QString& folder);
// Every folder under the folder by its path inside it, sorted, hidden ones too; links to folders
// are not folders.
QStringList foldersUnder(const QString& folder);
void writeText(const QString& path, const QByteArray& text);
// A file in the folder whose name is the given bytes, also bytes that are not UTF-8; its path as
// the programs read it (such bytes decoded as the replacement character). Empty when it could not
// be made.
QString makeFileNamedByBytes(const QString& folder, const QByteArray& name, const QByteArray& contents);
// The account service's switch in a storage folder's accounts table: it closes the next count
// connections at once.
void setConnectionsToDrop(const QString& storage, int count);
int connectionsToDrop(const QString& storage);
// The account service's switch that holds each reply for the given seconds (0: off).
void setReplyDelaySeconds(const QString& storage, int seconds);
// The account service's switch that spoils each reply (see StandinAccountStore::replyFault).
void setReplyFault(const QString& storage, const QString& fault);
