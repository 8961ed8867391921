#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The extended attributes of one file-system item, in the "user." namespace that an ordinary
// user may read and write. Every call acts on the item itself: a symbolic link is never
// followed, so attributes read from or written to a folder never reach a file outside it.
// The extended-attribute backup of the model library calls these.
class ExtendedAttributes {
public:
    // Largest name and value the kernel accepts (XATTR_NAME_MAX, XATTR_SIZE_MAX).
    static constexpr int maximumNameLength = 255;
    static constexpr int maximumValueSize = 65536;

    // The "user." names of the item, in the order the file system gives them; empty when it
    // has none or cannot be read.
    static QStringList list(const QString& path);
    // The value of one attribute; nothing when it is missing or cannot be read.
    static std::optional<QByteArray> get(const QString& path, const QString& name);
    // Sets one attribute: 0 on success, otherwise -1 with errno set as the system call left it
    // (EINVAL for a name that isValidName refuses or a value above maximumValueSize).
    static int set(const QString& path, const QString& name, const QByteArray& value);
    // The same on the item open at the descriptor.
    static int setOn(int descriptor, const QString& name, const QByteArray& value);
    // A name that may be set: "user." followed by at least one character, no NUL, at most
    // maximumNameLength bytes in UTF-8.
    static bool isValidName(const QString& name);

private:
    // False, with errno EINVAL, for a name or value no item may be given.
    static bool isSettable(const QString& name, const QByteArray& value);
};
