#pragma once

#include "RunReport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class OnlineLogController;

// The record an interactive backup or restore leaves in the account's log folder, where the
// account's web site lists this computer's runs. The frame, the status rule and the folder name
// are the shared report's; this adds what only the application decides: which words of a final
// message fail a run, how the run's kind is read from that message, and how the record is handed
// to the session-record store for its upload.
class InteractiveRunReport {
public:
    // What the upload job needs of the account, copied on the main thread.
    struct Account {
        QString storageUser;
        QString password;
        QString server;
        QString port;
        QString toolPath;
        bool isOrka = false;
        bool isDefaultKey = true;
        QString privateKeyArgument;
    };
    // Where this computer's records are kept, locally and on the account.
    struct Place {
        QString rootUserFolder;
        // Empty unless the account backs up several computers.
        QString multipleComputerFolder;
        QString computerName;
    };

    static const QStringList& failureWords();
    // A final message that speaks of a backup ends a backup; any other ends a restore.
    static RunReport::Kind kindOf(const QString& message);
    static QString optype(RunReport::Kind kind);
    // Stores the record among this computer's records, starts their upload and writes the run's
    // end time into "BackupTime.txt" beside them. False when the computer has no usable folder
    // name or the store refused the record.
    static bool upload(OnlineLogController& online, const QString& record, const Account& account,
                       const Place& place, const QDateTime& end);
    // The same for the record of an operation that is not a run, which leaves no end time.
    static bool store(OnlineLogController& online, const QString& record, const Account& account,
                      const Place& place);
};
