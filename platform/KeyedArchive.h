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
// "$objects" starts with "$null" (UID 0, which decodes as nil). Strings, numbers, booleans and
// data stand in it directly; arrays are archived as NSMutableArray ("NS.objects"), dictionaries
// as NSMutableDictionary ("NS.keys", "NS.objects"), dates as NSDate ("NS.time", seconds from
// 2001-01-01 UTC), an ArchivedObject as a dictionary of its fields; each of these refers by
// "$class" to one entry per class chain ("$classname", "$classes").
// Fields of an ArchivedObject: numbers and booleans are written inline, as encodeInt: and
// encodeBool: write them; every other value, nil included, is a reference. Both inline values
// and references to numbers decode, as older files hold either. A field name that begins with
// "$" is written with one more "$" in front. Objects that other archivers write for texts,
// data, sets and null (NSString, NSData, NSSet, NSNull) decode as QString, QByteArray, a
// QVariantList and nil.
// Decoding a damaged or hostile archive (references out of range or in a cycle, objects of the
// wrong type, nesting beyond any real archive) stops with ok false and a trace line.
// The schedule code reads and writes the Schedules archive through readArray and writeArray;
// serialising changes between programs (the lock file) is the caller's part.
class KeyedArchive {
public:
    // The property-list tree of an archive holding the value under the key; an invalid QVariant
    // when the value holds something an archive cannot (an invalid date, a type other than
    // those PropertyList maps, an ArchivedObject without a class).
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
