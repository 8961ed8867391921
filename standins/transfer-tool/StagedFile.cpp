#include "StagedFile.h"

#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

StagedFile::StagedFile(const QString& target)
    : mTarget(target), mFile(QFileInfo(target).path() + "/.nvtmp-XXXXXX") {}

// Qt may open the temporary unnamed; asking its name gives it one in the folder at once, so that
// what the copy has written so far is there to be seen, as it is of a real tool.
bool StagedFile::open() {
    return mFile.open() && !mFile.fileName().isEmpty();
}

bool StagedFile::commit(const QString& timesFrom) {
    if (!mFile.isOpen() || !mFile.flush())
        return false;
    mFile.close();
    const QByteArray temporary = QFile::encodeName(mFile.fileName());
    struct stat source {};
    if (stat(QFile::encodeName(timesFrom).constData(), &source) == 0) {
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        utimensat(AT_FDCWD, temporary.constData(), times, 0);
    }
    if (std::rename(temporary.constData(), QFile::encodeName(mTarget).constData()) != 0)
        return false;
    // The name is the target's now: nothing of it is to be removed.
    mFile.setAutoRemove(false);
    return true;
}
