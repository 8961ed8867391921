/*
 * Reads the values of a run's dictionaries as truth values and keeps one running byte total for
 * the process. Filtering and comparing both go through isSelected, so a boolean, a number and a
 * text are judged by one rule. setSizeObject raises the atomic total, while setTotalSizeValue
 * overwrites it, so sizes added before a reset no longer count.
 */
#include "Extention.h"

#include <atomic>

namespace {

std::atomic<double> runningTotalSize{0.0};

// The boolean value of a text as the original platform reads it.
bool textIsSelected(const QString& text) {
    // " -007" passes the blank, the sign and the zeros and is selected by its 7; "0.5" stops at
    // the point and "000" runs out of text, so neither is.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const QChar first = text[i];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

bool isSelected(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return textIsSelected(value.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0;
    default:
        return false;
    }
}

} // namespace

namespace Extention {

void filterUnselectedEntries(QVariantMap& dictionary) {
    dictionary.removeIf([](QVariantMap::iterator entry) { return !isSelected(entry.value()); });
}

void setSizeObject(QVariantMap& dictionary, const QVariant& size, const QString& key) {
    // A path listed twice is counted once.
    if (dictionary.contains(key))
        return;
    dictionary.insert(key, size);
    runningTotalSize.fetch_add(size.toDouble());
}

void setTotalSizeValue(double total) {
    runningTotalSize.store(total);
}

double totalSizeValue() {
    return runningTotalSize.load();
}

} // namespace Extention

namespace Extention {

QVariantMap modifiedEntriesInDictionary(const QVariantMap& receiver, const QVariantMap& other) {
    QVariantMap modified;
    for (auto entry = other.constBegin(); entry != other.constEnd(); ++entry) {
        const auto mine = receiver.constFind(entry.key());
        // Truth values are compared, not the values themselves: true against "1" is no change.
        if (mine == receiver.constEnd() || isSelected(mine.value()) != isSelected(entry.value()))
            modified.insert(entry.key(), entry.value());
    }
    return modified;
}

QColor lightRedColor() {
    return QColor::fromRgbF(1.0f, 0.5f, 0.09f, 1.0f);
}

} // namespace Extention
