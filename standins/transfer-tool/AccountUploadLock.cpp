/*
 * Marks an account's running uploads with a flock on one lock file per user, below the storage's
 * root. hold() keeps its shared lock through a descriptor that stays open until the destructor,
 * while isHeld() probes and closes at once.
 */
#include "AccountUploadLock.h"

#include "PrivateFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kRecordsFolder = QStringLiteral("backup_restore_logs_do_not_delete");

} // namespace

AccountUploadLock::AccountUploadLock(const StandinStorage& storage, const QString& user)
    : mPath(storage.root() + "/uploads/" + user + ".lock") {}

AccountUploadLock::~AccountUploadLock() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

int AccountUploadLock::open() const {
    const QString folder = mPath.left(mPath.lastIndexOf('/'));
    if (!PrivateFolder::ensure(folder))
        return -1;
    return ::open(QFile::encodeName(mPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool AccountUploadLock::hold() {
    if (mDescriptor < 0)
        mDescriptor = open();
    return mDescriptor >= 0 && ::flock(mDescriptor, LOCK_SH) == 0;
}

// A test for the exclusive lock fails exactly while some upload holds the shared one.
bool AccountUploadLock::isHeld() const {
    // flock belongs to the opened file, so a fresh descriptor also notices a lock held by this
    // same object.
    const int descriptor = open();
    if (descriptor < 0)
        return false;
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

bool AccountUploadLock::isBackupTarget(const QString& accountPath) {
    QString path = accountPath;
    while (path.startsWith('/'))
        path.remove(0, 1);
    // The added slash keeps a sibling such as "backup_restore_logs_do_not_delete2" a backup
    // target.
    return path != kRecordsFolder && !path.startsWith(kRecordsFolder + "/");
}
