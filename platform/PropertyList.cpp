#include "PropertyList.h"

#include "AtomicFile.h"
#include "ParsedPropertyLists.h"
#include "PrivateFolder.h"
#include "TraceSink.h"

#include <QDateTime>
#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const qint64 referenceDateOffset = 978307200;

// libplist parses binary property lists recursively, copies every shared object where it is
// referenced, and frees its trees recursively. Files of honest writers nest a few levels, so
// these bounds only stop hostile or damaged files from exhausting the stack or the memory.
const int maximumNesting = 512;
const quint64 maximumExpandedObjects = quint64(1) << 24;

quint64 readBigEndian(const uchar* bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The layout of a binary property list ("bplist00"), checked before libplist sees it:
// the trailer, the offset table, every reachable object's extent and references, and the
// shape of the object graph (no cycles, bounded nesting and size once shared objects are
// copied). Walks the graph with an explicit stack, so the check itself cannot overflow.
class BinaryLayout {
public:
    explicit BinaryLayout(const QByteArray& data)
        : mBytes(reinterpret_cast<const uchar*>(data.constData())), mSize(quint64(data.size())) {}

    bool isSound() { return readTrailer() && walkFrom(mTop); }

private:
    // A container's references: count of them starting at first, the first keys of them
    // the keys of a dictionary.
    struct References {
        quint64 first = 0;
        quint64 count = 0;
        quint64 keys = 0;
    };
    struct Frame {
        quint64 object;
        References references;
        quint64 next;
        quint64 expanded;
    };
    enum class State : uchar { Unvisited, OnPath, Done };

    bool readTrailer() {
        const quint64 headerSize = 8;
        const quint64 trailerSize = 32;
        if (mSize < headerSize + trailerSize)
            return false;
        const uchar* trailer = mBytes + mSize - trailerSize;
        mOffsetSize = trailer[6];
        mReferenceSize = trailer[7];
        mCount = readBigEndian(trailer + 8, 8);
        mTop = readBigEndian(trailer + 16, 8);
        mTableStart = readBigEndian(trailer + 24, 8);
        mObjectsEnd = mSize - trailerSize;
        if (mOffsetSize < 1 || mOffsetSize > 8 || mReferenceSize < 1 || mReferenceSize > 8)
            return false;
        if (mCount == 0 || mTop >= mCount || mTableStart < headerSize || mTableStart > mObjectsEnd)
            return false;
        if (mCount > (mObjectsEnd - mTableStart) / quint64(mOffsetSize))
            return false;
        mState.assign(mCount, State::Unvisited);
        mExpanded.assign(mCount, 0);
        mObjectsEnd = mTableStart;
        return true;
    }

    // True when [start, start + length) lies inside the object area.
    bool fits(quint64 start, quint64 length) const {
        return start <= mObjectsEnd && length <= mObjectsEnd - start;
    }

    // The length of a variable-size object: the marker's low nibble, or an integer object
    // following the marker when the nibble is 0xF. position moves behind the length.
    bool readLength(uchar marker, quint64& position, quint64& length) const {
        length = marker & 0x0F;
        if (length != 0x0F)
            return true;
        if (!fits(position, 1))
            return false;
        const uchar lengthMarker = mBytes[position];
        const int size = 1 << (lengthMarker & 0x0F);
        if ((lengthMarker & 0xF0) != 0x10 || size > 8 || !fits(position + 1, quint64(size)))
            return false;
        length = readBigEndian(mBytes + position + 1, size);
        position += 1 + quint64(size);
        return true;
    }

    quint64 offsetOf(quint64 object) const {
        return readBigEndian(mBytes + mTableStart + object * quint64(mOffsetSize), mOffsetSize);
    }

    // Whether libplist can take the object as a dictionary key: a text (it takes any object,
    // and then fails an assertion), and in UTF-16 one without U+0000 (which fails another).
    bool isKey(quint64 object) const {
        const quint64 offset = offsetOf(object);
        if (offset < 8 || !fits(offset, 1))
            return false;
        const uchar marker = mBytes[offset];
        if ((marker >> 4) == 0x5)
            return true;
        quint64 position = offset + 1;
        quint64 length = 0;
        if ((marker >> 4) != 0x6 || !readLength(marker, position, length) || length > mObjectsEnd / 2 ||
            !fits(position, length * 2))
            return false;
        for (quint64 unit = 0; unit < length; ++unit)
            if (mBytes[position + 2 * unit] == 0 && mBytes[position + 2 * unit + 1] == 0)
                return false;
        return true;
    }

    // Checks the object's extent and gives its references (none for a scalar).
    bool readObject(quint64 object, References& references) const {
        const quint64 offset = offsetOf(object);
        if (offset < 8 || !fits(offset, 1))
            return false;
        const uchar marker = mBytes[offset];
        const uchar info = marker & 0x0F;
        quint64 position = offset + 1;
        quint64 length = 0;
        references = References();
        switch (marker >> 4) {
        case 0x0:
            return info == 0x0 || info == 0x8 || info == 0x9 || info == 0xF;
        case 0x1:
        case 0x2:
            return info <= 4 && fits(position, quint64(1) << info);
        case 0x3:
            return info == 3 && fits(position, 8);
        case 0x8:
            return fits(position, quint64(info) + 1);
        case 0x4:
        case 0x5:
            return readLength(marker, position, length) && fits(position, length);
        case 0x6:
            return readLength(marker, position, length) && length <= mObjectsEnd / 2 &&
                   fits(position, length * 2);
        case 0xA:
        case 0xC:
        case 0xD: {
            if (!readLength(marker, position, length))
                return false;
            const quint64 perEntry = (marker >> 4) == 0xD ? 2 : 1;
            if (length > mObjectsEnd / (perEntry * quint64(mReferenceSize)) ||
                !fits(position, length * perEntry * quint64(mReferenceSize)))
                return false;
            references = {position, length * perEntry, perEntry == 2 ? length : 0};
            return true;
        }
        default:
            return false;
        }
    }

    bool reference(const Frame& frame, quint64& object) const {
        object = readBigEndian(mBytes + frame.references.first + frame.next * quint64(mReferenceSize),
                               mReferenceSize);
        return object < mCount;
    }

    bool push(std::vector<Frame>& path, quint64 object) {
        if (path.size() >= std::size_t(maximumNesting))
            return false;
        References references;
        if (!readObject(object, references))
            return false;
        mState[object] = State::OnPath;
        path.push_back({object, references, 0, 1});
        return true;
    }

    bool walkFrom(quint64 top) {
        std::vector<Frame> path;
        if (!push(path, top))
            return false;
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.expanded > maximumExpandedObjects)
                return false;
            if (frame.next == frame.references.count) {
                mState[frame.object] = State::Done;
                mExpanded[frame.object] = frame.expanded;
                const quint64 expanded = frame.expanded;
                path.pop_back();
                if (!path.empty())
                    path.back().expanded += expanded;
                continue;
            }
            quint64 child = 0;
            if (!reference(frame, child) || (frame.next < frame.references.keys && !isKey(child)))
                return false;
            ++frame.next;
            if (mState[child] == State::OnPath)
                return false;
            if (mState[child] == State::Done)
                frame.expanded += mExpanded[child];
            else if (!push(path, child))
                return false;
        }
        return true;
    }

    const uchar* mBytes;
    quint64 mSize;
    int mOffsetSize = 0;
    int mReferenceSize = 0;
    quint64 mCount = 0;
    quint64 mTop = 0;
    quint64 mTableStart = 0;
    quint64 mObjectsEnd = 0;
    std::vector<State> mState;
    std::vector<quint64> mExpanded;
};

// The deepest element nesting of an XML text, counted without parsing it (comments, CDATA
// sections, declarations and processing instructions are skipped); stops counting once past
// the bound. libplist's XML parser copes with any depth, but freeing and converting its tree
// recurse.
int xmlNestingDepth(const QByteArray& text) {
    int depth = 0;
    int deepest = 0;
    qsizetype position = 0;
    const auto skipPast = [&](const char* terminator) {
        const qsizetype end = text.indexOf(terminator, position);
        position = end < 0 ? text.size() : end + qsizetype(qstrlen(terminator));
    };
    while ((position = text.indexOf('<', position)) >= 0 && deepest <= maximumNesting) {
        const QByteArrayView opening = QByteArrayView(text).sliced(position);
        if (opening.startsWith("<!--")) {
            skipPast("-->");
        } else if (opening.startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (opening.startsWith("<?")) {
            skipPast("?>");
        } else if (opening.startsWith("<!")) {
            skipPast(">");
        } else if (opening.startsWith("</")) {
            --depth;
            skipPast(">");
        } else {
            char quote = 0;
            qsizetype end = position + 1;
            for (; end < text.size(); ++end) {
                const char c = text.at(end);
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end >= text.size() || text.at(end - 1) != '/')
                deepest = std::max(deepest, ++depth);
            position = end + 1;
        }
    }
    return deepest;
}

// Whether libplist may be given the data: a binary list with a sound layout, or XML whose
// nesting stays within the bound.
bool safeToParse(const QByteArray& data, bool binary) {
    if (binary)
        return BinaryLayout(data).isSound();
    return xmlNestingDepth(data) <= maximumNesting;
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QVariant toVariant(plist_t node);

// A dictionary holding only "CF$UID" with an integer is how the XML form writes an object
// reference; libplist reads it back as a plain dictionary.
bool isXmlUid(plist_t node, uint64_t* value) {
    if (plist_dict_get_size(node) != 1)
        return false;
    plist_t item = plist_dict_get_item(node, "CF$UID");
    if (!item || plist_get_node_type(item) != PLIST_UINT)
        return false;
    plist_get_uint_val(item, value);
    return true;
}

QVariant dictionaryToVariant(plist_t node) {
    uint64_t uid = 0;
    if (isXmlUid(node, &uid))
        return QVariant::fromValue(PlistUid{uid});
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
            free(key);
            break;
        }
        map.insert(QString::fromUtf8(key), toVariant(value));
        free(key);
    }
    free(iter);
    return map;
}

QVariant arrayToVariant(plist_t node) {
    QVariantList list;
    const uint32_t size = plist_array_get_size(node);
    list.reserve(size);
    for (uint32_t i = 0; i < size; ++i)
        list.append(toVariant(plist_array_get_item(node, i)));
    return list;
}

QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionaryToVariant(node);
    case PLIST_ARRAY:
        return arrayToVariant(node);
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // A binary date is a double that libplist splits by truncating towards zero and
        // giving the fraction's magnitude, so before the reference date the fraction counts
        // backwards; the fraction is rounded, as 0.678 s comes back as 677999 microseconds.
        const qint64 fraction = (std::abs(qint64(microseconds)) + 500) / 1000;
        const qint64 ms =
            (qint64(seconds) + referenceDateOffset) * 1000 + (seconds < 0 ? -fraction : fraction);
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant::fromValue(PlistUid{value});
    }
    case PLIST_NONE:
        break;
    }
    return QVariant();
}

plist_t fromVariant(const QVariant& value, PropertyList::Format format);

plist_t dictionaryFromVariant(const QVariantMap& map, PropertyList::Format format) {
    plist_t dict = plist_new_dict();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        plist_t item = fromVariant(it.value(), format);
        if (!item) {
            plist_free(dict);
            return nullptr;
        }
        plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
    }
    return dict;
}

plist_t arrayFromVariant(const QVariantList& list, PropertyList::Format format) {
    plist_t array = plist_new_array();
    for (const QVariant& element : list) {
        plist_t item = fromVariant(element, format);
        if (!item) {
            plist_free(array);
            return nullptr;
        }
        plist_array_append_item(array, item);
    }
    return array;
}

// libplist holds a date as 32-bit seconds, so a date it cannot hold (before 1933 or after
// 2069) or no date at all is refused rather than stored as another date. The XML form has
// whole seconds, which libplist would truncate towards the reference date; they are taken
// here towards the past, as the binary form's fraction is.
plist_t dateFromVariant(const QDateTime& date, PropertyList::Format format) {
    if (!date.isValid())
        return nullptr;
    const qint64 ms = date.toMSecsSinceEpoch() - referenceDateOffset * 1000;
    qint64 seconds = ms / 1000;
    qint64 remainder = ms % 1000;
    if (remainder < 0) {
        seconds -= 1;
        remainder += 1000;
    }
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return nullptr;
    if (format == PropertyList::Format::Xml)
        remainder = 0;
    return plist_new_date(int32_t(seconds), int32_t(remainder * 1000));
}

plist_t fromVariant(const QVariant& value, PropertyList::Format format) {
    if (value.canConvert<PlistUid>() && value.userType() == qMetaTypeId<PlistUid>())
        return plist_new_uid(value.value<PlistUid>().value);
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return dictionaryFromVariant(value.toMap(), format);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return arrayFromVariant(value.toList(), format);
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return nullptr;
        return plist_new_uint(number);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QDateTime:
        return dateFromVariant(value.toDateTime(), format);
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    default:
        return nullptr;
    }
}

} // namespace

QVariant PropertyList::fromData(const QByteArray& data, QString* error) {
    if (data.isEmpty()) {
        if (error)
            *error = "empty property list";
        return QVariant();
    }
    if (const std::optional<QVariant> parsed = ParsedPropertyLists::shared().find(data))
        return *parsed;
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size()));
    plist_t root = nullptr;
    if (data.size() <= std::numeric_limits<int32_t>::max() && safeToParse(data, binary)) {
        if (binary)
            plist_from_bin(data.constData(), uint32_t(data.size()), &root);
        else
            plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    }
    if (!root) {
        if (error)
            *error = "damaged property list";
        return QVariant();
    }
    PlistPtr owner(root);
    const QVariant value = toVariant(root);
    if (value.isValid())
        ParsedPropertyLists::shared().keep(data, value);
    return value;
}

QByteArray PropertyList::toData(const QVariant& value, Format format) {
    PlistPtr root(fromVariant(value, format));
    if (!root)
        return QByteArray();
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &bytes, &length);
        QByteArray result(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
        return result;
    }
    plist_to_xml(root.get(), &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    plist_to_xml_free(bytes);
    return result;
}

namespace {

struct FileBytes {
    PropertyList::Status status = PropertyList::Status::Missing;
    QByteArray bytes;
    QString problem;
};

// The file's bytes. A pipe or device at the path is never opened for long: it is opened without
// waiting and refused, as is a file larger than any state file the programs write.
FileBytes readBytes(const QString& path) {
    FileBytes result;
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return result;
        result.status = PropertyList::Status::Unreadable;
        result.problem = QString("not readable (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    result.status = PropertyList::Status::Unreadable;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        result.problem = QStringLiteral("not a regular file");
    else if (status.st_size > PropertyList::largestFile)
        result.problem =
            QString("of %1 bytes, larger than any property list written here").arg(status.st_size);
    QFile file;
    if (result.problem.isEmpty() && file.open(descriptor, QIODevice::ReadOnly)) {
        result.bytes = PropertyList::readAtMost(file, PropertyList::largestFile + 1);
        if (result.bytes.size() > PropertyList::largestFile)
            result.problem = QStringLiteral("larger than any property list written here");
    } else if (result.problem.isEmpty()) {
        result.problem = QStringLiteral("not readable");
    }
    close(descriptor);
    return result;
}

} // namespace

QByteArray PropertyList::readAtMost(QIODevice& device, qint64 limit) {
    QByteArray bytes;
    char buffer[64 * 1024];
    while (bytes.size() < limit) {
        const qint64 count =
            device.read(buffer, std::min<qint64>(qint64(sizeof buffer), limit - bytes.size()));
        if (count <= 0)
            break;
        bytes.append(buffer, qsizetype(count));
    }
    return bytes;
}

PropertyList::Contents PropertyList::load(const QString& path) {
    const FileBytes file = readBytes(path);
    if (file.status == Status::Missing)
        return {};
    QString problem = file.problem;
    QVariant value;
    if (problem.isEmpty())
        value = fromData(file.bytes, &problem);
    if (!value.isValid()) {
        TraceSink::trace("Property list " + problem + ", cannot be read: " + path);
        return {Status::Unreadable, QVariant()};
    }
    return {Status::Read, value};
}

QVariant PropertyList::read(const QString& path) {
    const Contents contents = load(path);
    if (contents.status == Status::Unreadable)
        TraceSink::trace("Property list taken as missing: " + path);
    return contents.value;
}

QVariantMap PropertyList::readDictionary(const QString& path) {
    return read(path).toMap();
}

bool PropertyList::write(const QString& path, const QVariant& value, Format format, QString* error) {
    const QByteArray data = toData(value, format);
    if (data.isEmpty()) {
        if (error)
            *error = "value cannot be stored in a property list";
        return false;
    }
    PrivateFolder::ensureParentOf(path);
    return AtomicFile::write(path, data, error);
}

bool PropertyList::changeDictionary(const QString& path, const std::function<bool(QVariantMap&)>& change,
                                    QString* error) {
    const Contents contents = load(path);
    if (contents.status == Status::Unreadable ||
        (contents.status == Status::Read && contents.value.typeId() != QMetaType::QVariantMap)) {
        const QString reason = "Not changed, as it could not be read: " + path;
        TraceSink::trace(reason);
        if (error)
            *error = reason;
        return false;
    }
    QVariantMap dictionary = contents.value.toMap();
    if (!change(dictionary))
        return true;
    return write(path, dictionary, Format::Xml, error);
}
