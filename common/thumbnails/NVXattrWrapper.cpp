/*
 * Reads and writes an item's extended attributes as a map from name to bytes. Reading lists the
 * names and fetches each value; both writing calls share one loop and differ only in whether they
 * reach the item by path or by open descriptor.
 */
#include "NVXattrWrapper.h"

#include "ExtendedAttributes.h"

QStringList NVXattrWrapper::allKeysAtPath(const QString& path, bool /*traverseLink*/) {
    return ExtendedAttributes::list(path);
}

QByteArray NVXattrWrapper::dataForKey(const QString& key, const QString& path, bool /*traverseLink*/) {
    // An unreadable attribute gives a null array and an empty one an empty array; isNull() tells
    // them apart, isEmpty() does not.
    return ExtendedAttributes::get(path, key).value_or(QByteArray());
}

int NVXattrWrapper::setData(const QByteArray& data, const QString& key, const QString& path,
                            bool /*traverseLink*/) {
    return ExtendedAttributes::set(path, key, data);
}

QVariantMap NVXattrWrapper::allXattributes(const QString& path, bool traverseLink) {
    QVariantMap attributes;
    for (const QString& key : allKeysAtPath(path, traverseLink)) {
        // Asks for the optional itself instead of using dataForKey, so an attribute that cannot be
        // read is left out and not saved as an empty one.
        const std::optional<QByteArray> value = ExtendedAttributes::get(path, key);
        if (value)
            attributes.insert(key, *value);
    }
    return attributes;
}

bool NVXattrWrapper::setAllXattributes(const QVariantMap& attributes, const QString& path,
                                       bool traverseLink) {
    return setEach(attributes, [&](const QString& key, const QByteArray& value) {
        return setData(value, key, path, traverseLink);
    });
}

bool NVXattrWrapper::setAllXattributesOn(const QVariantMap& attributes, int descriptor) {
    return setEach(attributes, [&](const QString& key, const QByteArray& value) {
        return ExtendedAttributes::setOn(descriptor, key, value);
    });
}

bool NVXattrWrapper::setEach(const QVariantMap& attributes,
                             const std::function<int(const QString&, const QByteArray&)>& set) {
    // A bad entry only turns the result false. If the second of three holds a string, the first
    // and third are still set. An empty map gives true.
    bool allSet = true;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        // A list read back from the account is outside input: only bytes under a valid name.
        if (it.value().typeId() != QMetaType::QByteArray || set(it.key(), it.value().toByteArray()) != 0)
            allSet = false;
    }
    return allSet;
}
