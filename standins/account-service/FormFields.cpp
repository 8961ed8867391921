/*
 * Splits a query or form body into ordered pairs of raw bytes and decodes a value only when asked,
 * since the right decoding depends on the field. The three decoders build on percentDecoded().
 */
#include "FormFields.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

FormFields FormFields::parse(const QByteArray& encoded) {
    FormFields fields;
    for (const QByteArray& field : encoded.split('&')) {
        if (field.isEmpty())
            continue;
        // "a=b=c" gives "a" with "b=c"; a field without "=" is kept with an empty value, so
        // contains() finds it.
        const qsizetype equals = field.indexOf('=');
        if (equals < 0)
            fields.mPairs.append({field, QByteArray()});
        else
            fields.mPairs.append({field.left(equals), field.mid(equals + 1)});
    }
    return fields;
}

bool FormFields::contains(const QByteArray& key) const {
    return raw(key).has_value();
}

std::optional<QByteArray> FormFields::raw(const QByteArray& key) const {
    for (const auto& [name, value] : mPairs) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

QString FormFields::percentDecoded(const QByteArray& raw) {
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // "%41" becomes "A", while "%4" at the end or "%zz" is copied unchanged.
        if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
            bytes.append(char(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
            i += 2;
        } else {
            bytes.append(raw[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

QString FormFields::formDecoded(const QByteArray& raw) {
    // Blanks come first so that an escaped plus survives: "a+b%2Bc" gives "a b+c".
    return percentDecoded(QByteArray(raw).replace('+', ' '));
}

QString FormFields::macPathDecoded(const QByteArray& raw) {
    QString path = percentDecoded(raw);
    path.replace("plus_encode_mac", "+");
    path.replace("and_encode_mac", "&");
    path.replace("star_encode_mac", "*");
    return path;
}
