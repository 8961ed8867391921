#include "AtomicFile.h"

#include "DescriptorWrite.h"
#include "DiskFlusher.h"
#include "TraceSink.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried for a file set aside before giving up: damaged files pile up only when someone
// keeps damaging the same file.
constexpr int kAsideNames = 100;

thread_local AtomicFile::Sync gThreadSync = AtomicFile::Sync::ToDisk;

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool failWith(const QString& reason, QString* error) {
    if (error)
        *error = reason;
    return false;
}

// Why the destination may not be replaced; empty when it may (it is a regular file, or there
// is nothing there yet).
QString destinationProblem(const QByteArray& name) {
    struct stat status {};
    if (lstat(name.constData(), &status) != 0)
        return QString();
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file");
    return QString();
}

bool writeAll(int descriptor, const QByteArray& bytes) {
    return DescriptorWrite::writeAll(descriptor, bytes) == bytes.size();
}

// Writes the bytes into a new file beside the destination, in the folder named, and renames it
// over the destination; the error that stopped it, 0 once done. A new file that could not be
// finished is removed.
int replaceWithNewFile(const QByteArray& name, const QByteArray& folder, const QByteArray& bytes,
                       AtomicFile::Sync sync) {
    QByteArray temporary = name + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int code = 0;
    if (!writeAll(descriptor, bytes) || (sync == AtomicFile::Sync::ToDisk && fsync(descriptor) != 0))
        code = errno ? errno : EIO;
    // Flushed behind, the file stays open for its flush, which then cannot miss it whatever
    // takes its name later.
    const bool flushBehind = code == 0 && sync == AtomicFile::Sync::Behind;
    if (!flushBehind && close(descriptor) != 0 && code == 0)
        code = errno;
    if (code == 0 && rename(temporary.constData(), name.constData()) != 0)
        code = errno;
    if (code != 0) {
        if (flushBehind)
            close(descriptor);
        unlink(temporary.constData());
    } else if (flushBehind) {
        DiskFlusher::instance().flush(descriptor, folder);
    }
    return code;
}

bool isDiskFull(int code) {
    return code == ENOSPC || code == EDQUOT;
}

// The destination's old place reused for the new bytes: it needs no new space when the old
// contents were at least as long. Only the user's own single-named regular file is rewritten.
bool overwriteInPlace(const QByteArray& name, const QByteArray& bytes) {
    const int descriptor = open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    const bool written = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
                         status.st_uid == geteuid() && status.st_size >= bytes.size() &&
                         writeAll(descriptor, bytes) && ftruncate(descriptor, bytes.size()) == 0 &&
                         fchmod(descriptor, 0600) == 0 && fsync(descriptor) == 0;
    return close(descriptor) == 0 && written;
}

// The rename is on the disk only once the folder's entry is.
void syncFolder(const QString& folder) {
    const int descriptor = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

// Renames without replacing anything at the new name; false with errno set otherwise.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second name that cannot replace, then the old one goes.
    if (link(from.constData(), to.constData()) != 0)
        return false;
    unlink(from.constData());
    return true;
}

} // namespace

bool AtomicFile::write(const QString& path, const QByteArray& bytes, QString* error, Sync sync) {
    const QByteArray name = QFile::encodeName(path);
    const QString problem = destinationProblem(name);
    if (!problem.isEmpty()) {
        const QString reason =
            QString("Refused to write %1: %2; it and what it points at are left as they are")
                .arg(path, problem);
        TraceSink::trace(reason);
        return failWith(reason, error);
    }
    const QString folder = QFileInfo(path).absolutePath();
    const int code = replaceWithNewFile(name, QFile::encodeName(folder), bytes, sync);
    if (code != 0) {
        if (isDiskFull(code) && overwriteInPlace(name, bytes)) {
            TraceSink::trace(
                QString("%1 was rewritten in place: the disk has no room for a new file").arg(path));
            return true;
        }
        return failWith(QString("%1 could not be written: %2").arg(path, systemError(code)), error);
    }
    if (sync == Sync::ToDisk)
        syncFolder(folder);
    return true;
}

AtomicFile::Sync AtomicFile::threadSync() {
    return gThreadSync;
}

void AtomicFile::setThreadSync(Sync sync) {
    gThreadSync = sync;
}

QString AtomicFile::setAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    if (const QString problem = destinationProblem(from); !problem.isEmpty()) {
        TraceSink::trace(QString("%1 is not set aside: %2; it is left as it is").arg(path, problem));
        return QString();
    }
    for (int number = 1; number <= kAsideNames; ++number) {
        const QString aside = path + ".damaged" + (number == 1 ? QString() : "." + QString::number(number));
        if (renameWithoutReplacing(from, QFile::encodeName(aside))) {
            syncFolder(QFileInfo(path).absolutePath());
            return aside;
        }
        if (errno != EEXIST)
            break;
    }
    TraceSink::trace(QString("%1 could not be set aside: %2").arg(path, systemError(errno)));
    return QString();
}
