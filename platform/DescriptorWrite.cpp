/*
 * Loops over write(), moving past what each call accepted, until the bytes run out or a call fails
 * or accepts nothing.
 */
#include "DescriptorWrite.h"

#include <cerrno>
#include <unistd.h>

qsizetype DescriptorWrite::writeAll(int descriptor, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    return done;
}
