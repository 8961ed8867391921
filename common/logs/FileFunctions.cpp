#include "FileFunctions.h"

#include "DescriptorWrite.h"
#include "PrivateFolder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor of the file opened for appending, or -1. Only the parent folders are made
// here; the file itself is created by open() so that its mode is set atomically with its
// creation, and an existing file keeps its own mode.
int openForAppending(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    int descriptor = open(name.constData(), flags);
    if (descriptor >= 0 || errno != ENOENT)
        return descriptor;
    if (!PrivateFolder::ensureParentOf(path))
        return -1;
    do
        descriptor = open(name.constData(), flags | O_CREAT, 0600);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Writes the bytes at the file's end. A text that could not be written whole (the disk filled up
// in the middle of it) is taken back, so that no torn line stays to be followed by the whole one
// later; unless another writer appended behind it meanwhile.
bool appendWhole(int descriptor, const QByteArray& bytes) {
    const off_t before = lseek(descriptor, 0, SEEK_END);
    const qsizetype written = DescriptorWrite::writeAll(descriptor, bytes);
    if (written == bytes.size())
        return true;
    struct stat status {};
    if (written > 0 && before >= 0 && fstat(descriptor, &status) == 0 && status.st_size == before + written) {
        // Where even that fails, the torn text stays: there is nothing more to try.
        [[maybe_unused]] const int takenBack = ftruncate(descriptor, before);
    }
    return false;
}

} // namespace

bool writeToFile(const QString& path, const QString& text) {
    // A log path is always absolute; a relative one is a configuration key that found no
    // value, and would put a log file wherever the program happens to run.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || text.isEmpty())
        return true;
    const int descriptor = openForAppending(path);
    if (descriptor < 0)
        return false;
    const bool written = appendWhole(descriptor, text.toUtf8());
    return close(descriptor) == 0 && written;
}

int readFile(const QString& path) {
    if (path.isEmpty())
        return 0;
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    unsigned char first = 0;
    ssize_t count;
    do
        count = read(descriptor, &first, 1);
    while (count < 0 && errno == EINTR);
    close(descriptor);
    return count == 1 ? int(first) : EOF;
}

void flushFileData(const QString& path) {
    if (path.isEmpty())
        return;
    const int descriptor = openForAppending(path);
    if (descriptor >= 0)
        close(descriptor);
}
