#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The thin layer over the extended-attribute calls that the extended-attribute backup uses.
// The follow-links flag of each call is kept for its callers, but a symbolic link is always
// acted on itself, never followed: attributes stored for a folder's items must not be read
// from or written onto files outside that folder.
class NVXattrWrapper {
public:
    // The attribute names of the item; empty when it has none or cannot be read.
    static QStringList allKeysAtPath(const QString& path, bool traverseLink);
    // The attribute's bytes; a null QByteArray when it cannot be read.
    static QByteArray dataForKey(const QString& key, const QString& path, bool traverseLink);
    // 0 on success, -1 on failure (a name that is not a valid "user." name is refused).
    static int setData(const QByteArray& data, const QString& key, const QString& path, bool traverseLink);
    // Every attribute of the item: name -> bytes.
    static QVariantMap allXattributes(const QString& path, bool traverseLink);
    // Sets every attribute of the dictionary whose value is bytes; true when all were set.
    static bool setAllXattributes(const QVariantMap& attributes, const QString& path, bool traverseLink);
    // The same on the item open at the descriptor.
    static bool setAllXattributesOn(const QVariantMap& attributes, int descriptor);

private:
    static bool setEach(const QVariantMap& attributes,
                        const std::function<int(const QString&, const QByteArray&)>& set);
};
