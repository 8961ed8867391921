#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>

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
// Every state file of the system is read and written here: writes are atomic with mode 0600
// and never go through a symbolic link (see AtomicFile). A damaged or truncated file reads as
// missing, with a trace line; a change of a file that exists but cannot be read is refused, so
// that what it held is never written over.
class PropertyList {
public:
    enum class Format { Xml, Binary };
    // Missing: nothing at the path. Unreadable: something is there but it cannot be read or is
    // no property list (damaged, empty, not a regular file, or larger than largestFile).
    enum class Status { Missing, Read, Unreadable };
    struct Contents {
        Status status = Status::Missing;
        QVariant value;
    };

    // No state file of the programs comes near this; a larger file is taken as damaged rather
    // than read into memory.
    static constexpr qint64 largestFile = qint64(64) << 20;
    // At most limit bytes of the device, read as they come: asking QIODevice::read for the whole
    // limit would allocate it up front for every small file.
    static QByteArray readAtMost(QIODevice& device, qint64 limit);

    // The file's contents and whether they could be read; an unreadable file is traced.
    static Contents load(const QString& path);
    // The file's contents; an invalid QVariant when it is missing, unreadable or damaged.
    static QVariant read(const QString& path);
    // read() of a file whose top object is a dictionary; an empty map otherwise.
    static QVariantMap readDictionary(const QString& path);
    // Parses XML or binary data (told apart by their header).
    static QVariant fromData(const QByteArray& data, QString* error = nullptr);
    // An empty QByteArray when the value holds a type a property list cannot.
    static QByteArray toData(const QVariant& value, Format format = Format::Xml);
    // Writes atomically (temporary file in the same folder, then rename), mode 0600,
    // creating missing parent folders with mode 0700; a symbolic link at the path is refused.
    static bool write(const QString& path, const QVariant& value, Format format = Format::Xml,
                      QString* error = nullptr);
    // Reads the dictionary (empty when the file is missing), applies the change and writes the
    // result when the change returns true. A file that exists but cannot be read, or whose top
    // object is not a dictionary, is left as it is: false, with the reason traced.
    static bool changeDictionary(const QString& path, const std::function<bool(QVariantMap&)>& change,
                                 QString* error = nullptr);
};
