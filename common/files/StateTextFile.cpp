/*
 * Loads and stores one short text, sorting what is found at the path into missing, read or
 * unreadable. A load opens the file without blocking, checks that it is a regular file, reads a
 * bounded number of bytes and then tests that they are text; each refusal leaves a trace line
 * through unreadable().
 */
#include "StateTextFile.h"

#include "AtomicFile.h"
#include "PrivateFolder.h"
#include "TraceSink.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

StateTextFile::Contents unreadable(const QString& path, const QString& why) {
    TraceSink::trace(QString("The state file %1 cannot be read: %2").arg(path, why));
    return {StateTextFile::Status::Unreadable, QString()};
}

// At most one byte more than the limit, so that a larger file is told apart.
QByteArray readUpToLimit(int descriptor) {
    // Room for 4097 bytes: a file of 4096 leaves one byte unused and passes, while a larger one
    // fills the buffer and is refused by load().
    QByteArray bytes(StateTextFile::largestFile + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
        // A signal interrupted the call before any byte came, so the read is simply repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

StateTextFile::Contents StateTextFile::load(const QString& path) {
    if (path.isEmpty())
        return {};
    // Opened without waiting: a pipe put at the path must not hold the reader.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that does not exist is an ordinary case and leaves no trace; any other failure to
    // open counts as unreadable.
    if (descriptor < 0)
        return errno == ENOENT ? Contents{} : unreadable(path, QStringLiteral("it cannot be opened"));
    struct stat status {};
    // Asked of the open descriptor rather than the path, so the file checked is the one read even
    // if the path is replaced in between.
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    const QByteArray bytes = regular ? readUpToLimit(descriptor) : QByteArray();
    ::close(descriptor);
    if (!regular)
        return unreadable(path, QStringLiteral("it is not a regular file"));
    if (bytes.size() > largestFile)
        return unreadable(path, QStringLiteral("it is larger than any value written there"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A zero byte is valid UTF-8 and passes the decoder, hence the second test.
    if (decoder.hasError() || bytes.contains('\0'))
        return unreadable(path, QStringLiteral("it holds no text"));
    return {Status::Read, text.isNull() ? QString("") : text};
}

bool StateTextFile::write(const QString& path, const QString& text, QString* error) {
    // The folder comes first, since no file can be created in one that does not exist.
    PrivateFolder::ensureParentOf(path);
    return AtomicFile::write(path, text.toUtf8(), error);
}
