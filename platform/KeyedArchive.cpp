/*
 * Converts between Qt values and the property-list tree of a keyed archive, and stores arrays of
 * values in files in that form. Encoding flattens a nested value into one table whose entries
 * point at each other by index; decoding starts at the reference under the requested key and
 * follows the indices back to a nested value. Both directions remember that something failed, and
 * the partial result is dropped at the end. No encoder or decoder outlives a call, so archives
 * share no state. The reason of a decoding failure travels up as text, so that the file reader can
 * add the path to its trace line.
 */
#include "KeyedArchive.h"

#include "PropertyList.h"
#include "TraceSink.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Milliseconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the origin of "NS.time".
const qint64 referenceDateMSecs = Q_INT64_C(978307200000);
// Archives of the system nest a few objects deep (an array of items holding arrays); a deeper
// chain is a damaged or hostile file, and decoding recurses once per level.
const int maximumObjectNesting = 256;
// Far enough for any date, near enough that the milliseconds stay exact in a double.
const double largestTimeInterval = 1e13;

// The first name of a chain is written as "$classname" and the whole chain as "$classes".
// decodeObject() recognises these values by finding NSArray, NSDictionary or NSDate anywhere in
// the chain, so those names must stay in.
const QStringList arrayClasses = {"NSMutableArray", "NSArray", "NSObject"};
const QStringList dictionaryClasses = {"NSMutableDictionary", "NSDictionary", "NSObject"};
const QStringList dateClasses = {"NSDate", "NSObject"};

QVariant reference(quint64 index) {
    return QVariant::fromValue(PlistUid{index});
}

bool isReference(const QVariant& value) {
    return value.userType() == qMetaTypeId<PlistUid>();
}

bool isContainer(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList;
}

// A number or boolean in the form the property list stores it; an invalid QVariant for any
// other value, and for an unsigned number beyond the range of a property-list integer.
QVariant scalarNumber(const QVariant& value) {
    // The many integer types end as one signed 64-bit form, while Bool keeps its own case so that
    // true does not come back as the number 1.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // 9223372036854775807 still passes; one more gives an invalid QVariant, which makes
        // encode() refuse the whole archive instead of storing a wrapped negative number.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return QVariant();
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return QVariant();
    }
}

// A field name that begins with "$" gets one more, so that it cannot be taken for "$class".
QString escapedFieldName(const QString& name) {
    // "$class" is stored as "$$class" and "$$x" as "$$$x"; unescapedFieldName() takes one "$" off
    // again, so both come back unchanged.
    return name.startsWith('$') ? '$' + name : name;
}

QString unescapedFieldName(const QString& name) {
    // A name with a single leading "$" was not escaped by the encoder and is kept as it stands.
    return name.startsWith("$$") ? name.mid(1) : name;
}

// Builds the "$objects" table of one archive, parents before their contents, one class entry
// per class chain.
class Encoder {
public:
    // The archive tree; an invalid QVariant when part of the value cannot be archived.
    QVariant archive(const QString& key, const QVariant& value) {
        // Entry 0 must be "$null", since reference(0) stands for nil everywhere. The array ["a"]
        // gives the table: 0 "$null", 1 the array, 2 "a", 3 the class entry, with "$top" pointing
        // at 1. Only the table is reset here, not mClasses or mSound, so one Encoder serves one
        // archive.
        mObjects = {QStringLiteral("$null")};
        const QVariant root = encode(value);
        // A refused value leaves reference 0 where it stood, which would read back as nil, so the
        // whole tree is withheld.
        if (!mSound)
            return QVariant();
        return QVariantMap{{"$archiver", "NSKeyedArchiver"},
                           {"$version", qint64(100000)},
                           {"$top", QVariantMap{{key, root}}},
                           {"$objects", mObjects}};
    }

private:
    // The reference to the encoded value.
    QVariant encode(const QVariant& value) {
        // An invalid QVariant is a legitimate nil and not a failure. After a refusal the remaining
        // values also end here, which cuts short work whose result is dropped anyway.
        if (!mSound || !value.isValid())
            return reference(0);
        if (const QVariant number = scalarNumber(value); number.isValid())
            return append(number);
        switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return append(value);
        case QMetaType::QDateTime:
            return encodeDate(value.toDateTime());
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return encodeArray(value.toList());
        case QMetaType::QVariantMap:
            return encodeDictionary(value.toMap());
        default:
            break;
        }
        // The id of ArchivedObject is given at run time, so it cannot be a case label of the
        // switch above.
        if (value.userType() == qMetaTypeId<ArchivedObject>())
            return encodeObject(value.value<ArchivedObject>());
        return refuse();
    }

    QVariant encodeDate(const QDateTime& date) {
        if (!date.isValid())
            return refuse();
        // Seconds with the milliseconds as a fraction: one and a half seconds past the start of
        // 2001 is 978307201500 ms since the Unix epoch and is stored as 1.5.
        const double interval = double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
        // The argument is built before append() runs, so the first date's class entry lands in the
        // table ahead of the date itself. No slot needs reserving, because a date contains no
        // other values.
        return append(QVariantMap{{"NS.time", interval}, {"$class", classReference(dateClasses)}});
    }

    QVariant encodeArray(const QVariantList& array) {
        // The slot is taken before the elements are encoded, so that the array precedes its
        // contents. It is kept as an index because the appends that follow may move the table's
        // storage.
        const quint64 index = reserve();
        QVariantList elements;
        elements.reserve(array.size());
        for (const QVariant& element : array)
            elements.append(encode(element));
        // The right side of the assignment is evaluated first, so classReference() may still
        // append to the table before the slot is looked up.
        mObjects[qsizetype(index)] =
            QVariantMap{{"NS.objects", elements}, {"$class", classReference(arrayClasses)}};
        return reference(index);
    }

    QVariant encodeDictionary(const QVariantMap& dictionary) {
        const quint64 index = reserve();
        QVariantList keys;
        QVariantList values;
        // Keys and values are parallel lists, matched by position. {"a": 1, "b": 2} fills the
        // slots 1 the dictionary, 2 "a", 3 the number 1, 4 "b", 5 the number 2, 6 the class entry.
        for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
            keys.append(append(it.key()));
            values.append(encode(it.value()));
        }
        mObjects[qsizetype(index)] = QVariantMap{
            {"NS.keys", keys}, {"NS.objects", values}, {"$class", classReference(dictionaryClasses)}};
        return reference(index);
    }

    // Numbers and booleans of a field stand inline, as encodeInt:, encodeDouble: and
    // encodeBool: write them; every other field value is a reference.
    QVariant encodeObject(const ArchivedObject& object) {
        // Without a class name the decoder would reject the object, so it is refused at writing
        // time.
        if (object.className().isEmpty())
            return refuse();
        const quint64 index = reserve();
        QVariantMap encoded;
        for (auto it = object.fields.constBegin(); it != object.fields.constEnd(); ++it) {
            const QVariant number = scalarNumber(it.value());
            encoded.insert(escapedFieldName(it.key()), number.isValid() ? number : encode(it.value()));
        }
        // Goes in under the bare name; an object's own field called "$class" has already been
        // escaped and cannot collide with it.
        encoded.insert("$class", classReference(object.classes));
        mObjects[qsizetype(index)] = encoded;
        return reference(index);
    }

    QVariant classReference(const QStringList& chain) {
        // Chains are compared name by name and in order, so two objects share an entry only when
        // their whole chains are equal.
        auto known = mClasses.constFind(chain);
        if (known != mClasses.constEnd())
            return reference(known.value());
        const QVariant entry =
            append(QVariantMap{{"$classname", chain.value(0)},
                               {"$classes", QVariant(QVariantList(chain.begin(), chain.end()))}});
        mClasses.insert(chain, entry.value<PlistUid>().value);
        return entry;
    }

    QVariant append(const QVariant& object) {
        mObjects.append(object);
        return reference(quint64(mObjects.size() - 1));
    }

    quint64 reserve() {
        mObjects.append(QVariant());
        return quint64(mObjects.size() - 1);
    }

    QVariant refuse() {
        // Nothing is unwound here: the callers go on with a harmless nil reference, and archive()
        // checks the flag once at the end.
        mSound = false;
        return reference(0);
    }

    QVariantList mObjects;
    QMap<QStringList, quint64> mClasses;
    bool mSound = true;
};

// Resolves references of one archive's "$objects" table. Every object is decoded once (a
// shared object is shared again, so a file cannot make the work grow beyond its size), and
// a reference back to an object still being decoded is a cycle, which stops the decoding.
class Decoder {
public:
    explicit Decoder(const QVariantList& objects) : mObjects(objects) {}

    QVariant resolve(const QVariant& value, int depth = 0) {
        if (!isReference(value))
            return fail("a reference that is not a UID");
        return resolveIndex(value.value<PlistUid>().value, depth);
    }

    bool failed() const { return !mFailure.isEmpty(); }
    QString failure() const { return mFailure; }

private:
    QVariant fail(const QString& why) {
        // The first reason is kept, since later ones are usually consequences of it. The invalid
        // QVariant returned looks just like nil, so callers must ask failed() to tell the two
        // apart.
        if (mFailure.isEmpty())
            mFailure = why;
        return QVariant();
    }

    QVariant resolveIndex(quint64 index, int depth) {
        if (failed() || index == 0)
            return QVariant();
        if (index >= quint64(mObjects.size()))
            return fail(QString("a reference out of range (%1)").arg(index));
        // This stands before the cycle and depth checks: a finished object can be neither on the
        // current path nor a cause of further recursion, so it may be shared at any depth.
        if (const auto done = mDecoded.constFind(index); done != mDecoded.constEnd())
            return done.value();
        // If object 1 is an array that lists UID 1, the inner lookup finds 1 not yet decoded but
        // on the path, and stops here instead of recursing without end.
        if (mOnPath.contains(index))
            return fail(QString("a reference cycle through object %1").arg(index));
        // The root is at depth 0, so the levels 0 to 255 are accepted. Plain strings and numbers
        // count as a level too.
        if (depth >= maximumObjectNesting)
            return fail("objects nested too deeply");
        const QVariant& entry = mObjects.at(qsizetype(index));
        // Table entries are plain values or objects described by a map; an array has to be wrapped
        // in an object with "NS.objects".
        if (isReference(entry) || entry.typeId() == QMetaType::QVariantList)
            return fail(QString("an object of the wrong type (%1)").arg(index));
        if (entry.typeId() != QMetaType::QVariantMap)
            return entry;
        mOnPath.insert(index);
        const QVariant decoded = decodeObject(entry.toMap(), depth);
        // Taken off the path once complete, so that mOnPath holds just the ancestors of the object
        // being decoded and a sibling may refer to it again.
        mOnPath.remove(index);
        mDecoded.insert(index, decoded);
        return decoded;
    }

    QStringList classChain(const QVariantMap& object) {
        const QVariant classReference = object.value("$class");
        // value() yields an invalid QVariant for an index outside the table, so a bad "$class"
        // ends in the failure below and not in an out-of-range read.
        const QVariant entry = isReference(classReference)
                                   ? mObjects.value(qsizetype(classReference.value<PlistUid>().value))
                                   : QVariant();
        const QVariantMap classEntry = entry.toMap();
        const QVariant name = classEntry.value("$classname");
        if (entry.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString ||
            name.toString().isEmpty()) {
            fail("an object without a class");
            return {};
        }
        QStringList chain;
        for (const QVariant& className : classEntry.value("$classes").toList()) {
            if (className.typeId() != QMetaType::QString) {
                fail("a class entry of the wrong type");
                return {};
            }
            chain.append(className.toString());
        }
        // Makes the object's own class come first, as className() expects: "$classname" A with
        // "$classes" [NSObject] becomes [A, NSObject].
        if (chain.value(0) != name.toString())
            chain.prepend(name.toString());
        return chain;
    }

    QVariant decodeObject(const QVariantMap& object, int depth) {
        const QStringList chain = classChain(object);
        if (failed())
            return QVariant();
        // The whole chain is searched, so mutable variants and subclasses decode like their base
        // class. It follows that an ArchivedObject comes back as one only if its chain holds none
        // of the names tested here.
        if (chain.contains("NSArray") || chain.contains("NSSet") || chain.contains("NSOrderedSet"))
            return decodeArray(object, depth);
        if (chain.contains("NSDictionary"))
            return decodeDictionary(object, depth);
        if (chain.contains("NSDate"))
            return decodeDate(object);
        if (chain.contains("NSString"))
            return typedField(object, "NS.string", QMetaType::QString);
        if (chain.contains("NSData"))
            return typedField(object, "NS.bytes", QMetaType::QByteArray);
        if (chain.contains("NSNull"))
            return QVariant();
        return decodeArchivedObject(object, chain, depth);
    }

    QVariant typedField(const QVariantMap& object, const QString& name, QMetaType::Type type) {
        const QVariant value = object.value(name);
        if (value.typeId() != type)
            return fail("a field \"" + name + "\" of the wrong type");
        return value;
    }

    // The references of an array field; an empty list and a failure when it is not one.
    QVariantList referenceList(const QVariantMap& object, const QString& name) {
        const QVariant value = object.value(name);
        if (value.typeId() != QMetaType::QVariantList) {
            fail("a field \"" + name + "\" of the wrong type");
            return {};
        }
        return value.toList();
    }

    QVariant decodeArray(const QVariantMap& object, int depth) {
        QVariantList array;
        // When the field is not a list, the loop has nothing to run over and an empty array is
        // returned; the recorded failure is what makes the caller discard it.
        for (const QVariant& element : referenceList(object, "NS.objects")) {
            array.append(resolve(element, depth + 1));
            if (failed())
                return QVariant();
        }
        return array;
    }

    QVariant decodeDictionary(const QVariantMap& object, int depth) {
        const QVariantList keys = referenceList(object, "NS.keys");
        const QVariantList values = referenceList(object, "NS.objects");
        if (keys.size() != values.size())
            return fail("a dictionary whose keys and values differ in number");
        QVariantMap dictionary;
        for (qsizetype i = 0; i < keys.size() && !failed(); ++i) {
            const QVariant key = resolve(keys.at(i), depth + 1);
            // A nil key is refused here as well, since it resolves to an invalid QVariant. Of two
            // equal keys the later one replaces the earlier.
            if (!failed() && key.typeId() != QMetaType::QString)
                return fail("a dictionary key that is not a string");
            dictionary.insert(key.toString(), resolve(values.at(i), depth + 1));
        }
        return failed() ? QVariant() : QVariant(dictionary);
    }

    QVariant decodeDate(const QVariantMap& object) {
        const QVariant time = scalarNumber(object.value("NS.time"));
        const double interval = time.toDouble();
        // scalarNumber() also accepts booleans, so they are excluded by hand. The finiteness and
        // size checks must come before llround(), whose result is undefined for values that do not
        // fit.
        if (!time.isValid() || time.typeId() == QMetaType::Bool || !std::isfinite(interval) ||
            std::fabs(interval) > largestTimeInterval)
            return fail("a date of the wrong type");
        return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + std::llround(interval * 1000.0), Qt::UTC);
    }

    // Inline numbers, booleans and other plain values are taken as they stand; a reference is
    // resolved; a container standing inline is not something an archiver writes.
    QVariant decodeArchivedObject(const QVariantMap& object, const QStringList& chain, int depth) {
        ArchivedObject decoded{chain, {}};
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key() == "$class")
                continue;
            if (isContainer(it.value()))
                return fail("a field \"" + it.key() + "\" of the wrong type");
            const QVariant value = isReference(it.value()) ? resolve(it.value(), depth + 1) : it.value();
            if (failed())
                return QVariant();
            // A nil reference is stored as an invalid QVariant, so the field is present in the map
            // even though its value is nil.
            decoded.fields.insert(unescapedFieldName(it.key()), value);
        }
        return QVariant::fromValue(decoded);
    }

    const QVariantList mObjects;
    QHash<quint64, QVariant> mDecoded;
    QSet<quint64> mOnPath;
    QString mFailure;
};

// decode() with the reason of a failure in place of a trace line; failure stays empty when
// the archive is sound.
QVariant decodeArchive(const QVariant& archive, const QString& key, QString* failure) {
    const QVariantMap top = archive.toMap();
    const QVariant objects = top.value("$objects");
    const QVariant roots = top.value("$top");
    if (archive.typeId() != QMetaType::QVariantMap || objects.typeId() != QMetaType::QVariantList ||
        roots.typeId() != QMetaType::QVariantMap) {
        *failure = "is not a keyed archive";
        return QVariant();
    }
    const QVariantMap rootReferences = roots.toMap();
    // An absent key is not damage: failure stays empty, which decode() reports as ok and
    // readArray() turns into an empty list.
    if (!rootReferences.contains(key))
        return QVariant();
    Decoder decoder(objects.toList());
    const QVariant value = decoder.resolve(rootReferences.value(key));
    if (decoder.failed()) {
        *failure = "is damaged: " + decoder.failure();
        return QVariant();
    }
    return value;
}

} // namespace

QVariant KeyedArchive::encode(const QString& key, const QVariant& value) {
    return Encoder().archive(key, value);
}

QVariant KeyedArchive::decode(const QVariant& archive, const QString& key, bool* ok) {
    QString failure;
    const QVariant value = decodeArchive(archive, key, &failure);
    if (!failure.isEmpty())
        TraceSink::trace("Keyed archive " + failure);
    // With ok true, an invalid result means that the key is absent or that nil is stored under it.
    if (ok)
        *ok = failure.isEmpty();
    return value;
}

bool KeyedArchive::writeArray(const QString& path, const QString& key, const QVariantList& array,
                              QString* error) {
    const QVariant archive = encode(key, array);
    // Checked before the write, so a value that cannot be archived leaves an existing file
    // untouched.
    if (!archive.isValid()) {
        if (error)
            *error = "value cannot be stored in a keyed archive";
        return false;
    }
    return PropertyList::write(path, archive, PropertyList::Format::Xml, error);
}

std::optional<QVariantList> KeyedArchive::readArray(const QString& path, const QString& key) {
    const QVariant archive = PropertyList::read(path);
    if (!archive.isValid())
        return std::nullopt;
    QString failure;
    const QVariant value = decodeArchive(archive, key, &failure);
    // An invalid value passes this test on purpose: it stands for an absent key or nil, and
    // toList() below makes an empty list of it.
    if (failure.isEmpty() && value.isValid() && value.typeId() != QMetaType::QVariantList)
        failure = "holds no array under \"" + key + "\"";
    if (!failure.isEmpty()) {
        TraceSink::trace("Keyed archive " + failure + ", taken as missing: " + path);
        return std::nullopt;
    }
    return value.toList();
}
