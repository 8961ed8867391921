#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One object of a keyed archive: its class chain (the class itself first, e.g.
// {"NorvaneScheduleItem", "NSObject"}) and its encoded fields by archive key.
// A field value may be any value PropertyList maps, a QVariantList, a QVariantMap or
// another ArchivedObject; a field that is absent decodes as nil.
struct ArchivedObject {
    QStringList classes;
    QVariantMap fields;
    QString className() const { return classes.value(0); }
    bool operator==(const ArchivedObject&) const = default;
};
Q_DECLARE_METATYPE(ArchivedObject)

// Arrays of objects stored as keyed archives: a property list of the shape
// {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {key: UID}, "$objects": [...]},
// so that files written by any program of the system (and older files) read the same way.
// Arrays are archived as NSMutableArray, dictionaries as NSMutableDictionary, dates as NSDate.
class KeyedArchive {
public:
    // The property-list tree of an archive holding the value under the key.
    static QVariant encode(const QString& key, const QVariant& value);
    // The value stored under the key; an invalid QVariant when the key is absent.
    // ok is false when the tree is not a keyed archive or its references are broken.
    static QVariant decode(const QVariant& archive, const QString& key, bool* ok = nullptr);

    // Writes the array under the key, atomically, mode 0600, XML form.
    static bool writeArray(const QString& path, const QString& key, const QVariantList& array,
                           QString* error = nullptr);
    // The array under the key (empty when nothing is stored under it); nullopt when the file
    // cannot be read or is not a keyed archive (said in the trace log).
    static std::optional<QVariantList> readArray(const QString& path, const QString& key);
};
