#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// How an operation that changes the account ended (a delete, a move back from the trash, a
// rename), as its job hands it to the window's owner: what changed on the account, the alert to
// show and the lines the operation's session log and record receive. A path is named only when
// the account said it changed and the user asked for it (or for a folder above it).
struct AccountChangeResult {
    // Items that left their place on the account: their rows leave the file-list database.
    QStringList deleted;
    // Items the classic service names "Successfully deleted": they leave the browser tree only.
    QStringList refreshed;
    // Items the move back put back at their paths.
    QStringList moved;
    // Sum of the known sizes of the deleted items, in bytes.
    qint64 deletedBytes = 0;
    bool failed = false;
    bool cancelled = false;
    // The account's quota ran out during the move back: the alert offers the upgrade.
    bool quotaExceeded = false;
    // The alert sheet's text; empty when none is shown.
    QString alert;
    // In the order they happened; the job has written them to the session file.
    QStringList sessionLines;
    // The type of the record the account keeps of the change; empty when it keeps none.
    QString operationType;
};

Q_DECLARE_METATYPE(AccountChangeResult)
