#include "AtomicFile.h"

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
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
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

bool AtomicFile::write(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    const QString problem = destinationProblem(name);
    if (!problem.isEmpty()) {
        const QString reason =
            QString("Refused to write %1: %2; it and what it points at are left as they are")
                .arg(path, problem);
        TraceSink::trace(reason);
        return failWith(reason, error);
    }
    QByteArray temporary = name + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return failWith(QString("%1 could not be written: %2").arg(path, systemError(errno)), error);
    const bool written = writeAll(descriptor, bytes) && fsync(descriptor) == 0;
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || rename(temporary.constData(), name.constData()) != 0) {
        const int code = !written ? writeError : errno;
        unlink(temporary.constData());
        return failWith(QString("%1 could not be written: %2").arg(path, systemError(code)), error);
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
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
