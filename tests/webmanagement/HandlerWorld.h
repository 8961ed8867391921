#pragma once

#include "TempRoot.h"
#include "WMGetCGIData.h"
#include "WMUser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>

// A machine for the command handlers: a temporary root whose start-up volume the site calls "HD",
// a second volume "HD2" mounted in the root's /media, the account "alice" of the desktop user, and
// the desktop's places inside the root's home, the programs installed under the root's /usr as the
// package installs them, and no session bus.
class HandlerWorld {
public:
    HandlerWorld();
    ~HandlerWorld();

    const TempRoot& root() const { return mRoot; }
    const WMUser& user() const { return mUser; }
    // A path inside the root's home folder of the desktop user.
    QString home(const QString& relative = QString()) const;
    QString accountFile(const QString& key) const;

    // The handler's reply to the request, without the envelope; "<no handler>" when the command
    // has none.
    QString body(const QString& command, const QStringList& parameters = {},
                 const QMap<QString, QString>& schedule = {}) const;

    static void writeFile(const QString& path, const QByteArray& bytes = QByteArray("x"));
    // Every item under the root with its kind, mode and contents (a link's target), to see that a
    // request changed nothing.
    QMap<QString, QByteArray> snapshot() const;
    // The NAME texts of a reply body, in order.
    static QStringList names(const QString& body);

private:
    int mArgc = 1;
    char mName[16] = "webmanagement";
    char* mArgv[1] = {mName};
    QCoreApplication mApplication{mArgc, mArgv};
    TempRoot mRoot;
    WMUser mUser;
};
