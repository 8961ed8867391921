/*
 * Splits a dictionary's keys by whether their value is a given text; both look-ups run one scan
 * with opposite flags, so each key lands in exactly one answer.
 */
#include "Filter.h"

namespace {

bool holdsText(const QVariant& stored, const QString& value) {
    // Without the type check toString() would make the number 5 equal to the text "5".
    return stored.typeId() == QMetaType::QString && stored.toString() == value;
}

QStringList keysWhere(const QVariantMap& dictionary, const QString& value, bool equal) {
    QStringList keys;
    for (auto entry = dictionary.constBegin(); entry != dictionary.constEnd(); ++entry) {
        if (holdsText(entry.value(), value) == equal)
            keys.append(entry.key());
    }
    return keys;
}

} // namespace

namespace Filter {

QStringList allKeysThatContainValue(const QVariantMap& dictionary, const QString& value) {
    return keysWhere(dictionary, value, true);
}

QStringList allKeysThatDoNotContainValue(const QVariantMap& dictionary, const QString& value) {
    return keysWhere(dictionary, value, false);
}

} // namespace Filter
