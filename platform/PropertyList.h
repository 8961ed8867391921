#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// A keyed-archive object reference (a property-list UID).
struct PlistUid {
    quint64 value = 0;
    bool operator==(const PlistUid&) const = default;
};
Q_DECLARE_METATYPE(PlistUid)

// Property lists on disk and in memory, XML and binary, through libplist.
// Types map as: dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString,
// boolean <-> bool, integer <-> qint64 (values above its range are refused), real <-> double,
// date <-> QDateTime (UTC; 1932-12-13 to 2069-01-19, whole seconds in the XML form, others are
// refused), data <-> QByteArray, UID <-> PlistUid.
// Every state file of the system is read and written here: writes are atomic with mode 0600,
// and a damaged or truncated file reads as missing, with a trace line.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    // The file's contents; an invalid QVariant when it is missing, unreadable or damaged.
    static QVariant read(const QString& path);
    // read() of a file whose top object is a dictionary; an empty map otherwise.
    static QVariantMap readDictionary(const QString& path);
    // Parses XML or binary data (told apart by their header).
    static QVariant fromData(const QByteArray& data, QString* error = nullptr);
    // An empty QByteArray when the value holds a type a property list cannot.
    static QByteArray toData(const QVariant& value, Format format = Format::Xml);
    // Writes atomically (temporary file in the same folder, then rename), mode 0600,
    // creating missing parent folders with mode 0700.
    static bool write(const QString& path, const QVariant& value, Format format = Format::Xml,
                      QString* error = nullptr);
};
