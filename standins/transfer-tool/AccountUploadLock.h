#pragma once

#include "StandinStorage.h"

#include <QString>

// The storage service's mark that data of an account is being uploaded: every backup upload of
// the account holds it (shared, so that both engines of a run may), for as long as the run lives,
// a run killed included. While any holds it, the service refuses to delete, move back or rename
// the account's items, as the real one does with "Data upload is in progress". The uploads of the
// account's session records are not backups and leave it alone.
class AccountUploadLock {
public:
    AccountUploadLock(const StandinStorage& storage, const QString& user);
    ~AccountUploadLock();
    AccountUploadLock(const AccountUploadLock&) = delete;
    AccountUploadLock& operator=(const AccountUploadLock&) = delete;

    // Takes the mark for this object's life; false when its file cannot be opened.
    bool hold();
    // True when an upload of the account holds the mark now.
    bool isHeld() const;

    // Whether an upload to this account path is a backup's (not the records' folder).
    static bool isBackupTarget(const QString& accountPath);

private:
    int open() const;

    QString mPath;
    int mDescriptor = -1;
};
