#include "PropertyList.h"

#include "PrivateFolder.h"
#include "TraceSink.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const qint64 referenceDateOffset = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QVariant toVariant(plist_t node);

QVariant dictionaryToVariant(plist_t node) {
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
        const qint64 ms = (qint64(seconds) + referenceDateOffset) * 1000 + microseconds / 1000;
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

plist_t fromVariant(const QVariant& value);

plist_t dictionaryFromVariant(const QVariantMap& map) {
    plist_t dict = plist_new_dict();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        plist_t item = fromVariant(it.value());
        if (!item) {
            plist_free(dict);
            return nullptr;
        }
        plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
    }
    return dict;
}

plist_t arrayFromVariant(const QVariantList& list) {
    plist_t array = plist_new_array();
    for (const QVariant& element : list) {
        plist_t item = fromVariant(element);
        if (!item) {
            plist_free(array);
            return nullptr;
        }
        plist_array_append_item(array, item);
    }
    return array;
}

plist_t dateFromVariant(const QDateTime& date) {
    const qint64 ms = date.toMSecsSinceEpoch() - referenceDateOffset * 1000;
    qint64 seconds = ms / 1000;
    qint64 remainder = ms % 1000;
    if (remainder < 0) {
        seconds -= 1;
        remainder += 1000;
    }
    return plist_new_date(int32_t(seconds), int32_t(remainder * 1000));
}

plist_t fromVariant(const QVariant& value) {
    if (value.canConvert<PlistUid>() && value.userType() == qMetaTypeId<PlistUid>())
        return plist_new_uid(value.value<PlistUid>().value);
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return dictionaryFromVariant(value.toMap());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return arrayFromVariant(value.toList());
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
        return dateFromVariant(value.toDateTime());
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
    plist_t root = nullptr;
    if (plist_is_binary(data.constData(), uint32_t(data.size())))
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    else
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    if (!root) {
        if (error)
            *error = "damaged property list";
        return QVariant();
    }
    PlistPtr owner(root);
    return toVariant(root);
}

QByteArray PropertyList::toData(const QVariant& value, Format format) {
    PlistPtr root(fromVariant(value));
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

QVariant PropertyList::read(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return QVariant();
    if (!file.open(QIODevice::ReadOnly)) {
        TraceSink::trace("Property list not readable, taken as missing: " + path);
        return QVariant();
    }
    QString error;
    const QVariant value = fromData(file.readAll(), &error);
    if (!value.isValid())
        TraceSink::trace("Property list " + error + ", taken as missing: " + path);
    return value;
}

QVariantMap PropertyList::readDictionary(const QString& path) { return read(path).toMap(); }

bool PropertyList::write(const QString& path, const QVariant& value, Format format, QString* error) {
    const QByteArray data = toData(value, format);
    if (data.isEmpty()) {
        if (error)
            *error = "value cannot be stored in a property list";
        return false;
    }
    PrivateFolder::ensureParentOf(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
