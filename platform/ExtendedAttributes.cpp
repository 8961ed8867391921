/*
 * Lists, reads and sets extended attributes through the l- and f-variants of the Linux xattr
 * calls. Reading asks for the size first, then fetches into a buffer of that size, and starts over
 * if the data grew in between. Both setters check name and value through isSettable() before they
 * reach the kernel, and report a refusal in the same way as a failed system call.
 */
#include "ExtendedAttributes.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace {

const QString kUserPrefix = QStringLiteral("user.");

// The attribute may change between asking for its size and reading it: a read that finds the
// buffer too small asks again, a few times.
constexpr int kReadAttempts = 4;

} // namespace

QStringList ExtendedAttributes::list(const QString& path) {
    const QByteArray item = QFile::encodeName(path);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ssize_t size = ::llistxattr(item.constData(), nullptr, 0);
        if (size <= 0)
            return {};
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t read = ::llistxattr(item.constData(), names.data(), names.size());
        if (read < 0 && errno == ERANGE)
            continue;
        if (read <= 0)
            return {};
        QStringList result;
        // The kernel returns the names one after another, each ended by a NUL: "user.a\0user.b\0"
        // splits into "user.a", "user.b" and an empty last part, which is skipped.
        for (const QByteArray& name : names.left(read).split('\0')) {
            const QString text = QString::fromUtf8(name);
            if (!name.isEmpty() && text.startsWith(kUserPrefix))
                result << text;
        }
        return result;
    }
    return {};
}

std::optional<QByteArray> ExtendedAttributes::get(const QString& path, const QString& name) {
    if (!isValidName(name))
        return std::nullopt;
    const QByteArray item = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ssize_t size = ::lgetxattr(item.constData(), key.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        // An attribute that is present but empty gives an empty value, distinct from the nullopt
        // of a missing one.
        if (size == 0)
            return QByteArray("");
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = ::lgetxattr(item.constData(), key.constData(), value.data(), value.size());
        if (read < 0 && errno == ERANGE)
            continue;
        if (read < 0)
            return std::nullopt;
        // The value may have shrunk since its size was asked for; the rest of the buffer is
        // uninitialized.
        value.truncate(read);
        return value;
    }
    return std::nullopt;
}

int ExtendedAttributes::set(const QString& path, const QString& name, const QByteArray& value) {
    if (!isSettable(name, value))
        return -1;
    const QByteArray item = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // Flags of 0 create the attribute or replace its value, whichever applies.
    return ::lsetxattr(item.constData(), key.constData(), value.constData(), value.size(), 0);
}

int ExtendedAttributes::setOn(int descriptor, const QString& name, const QByteArray& value) {
    if (!isSettable(name, value))
        return -1;
    const QByteArray key = name.toUtf8();
    return ::fsetxattr(descriptor, key.constData(), value.constData(), value.size(), 0);
}

bool ExtendedAttributes::isSettable(const QString& name, const QByteArray& value) {
    if (isValidName(name) && value.size() <= maximumValueSize)
        return true;
    errno = EINVAL;
    return false;
}

bool ExtendedAttributes::isValidName(const QString& name) {
    // A NUL would end the name early in the C call, so a different attribute would be set.
    if (!name.startsWith(kUserPrefix) || name.size() == kUserPrefix.size() || name.contains(QChar(0)))
        return false;
    // The limit counts bytes, not characters: "user." with 125 two-byte letters makes 255 and
    // passes, with 126 it makes 257 and is refused.
    return name.toUtf8().size() <= maximumNameLength;
}
