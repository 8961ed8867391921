/*
 * Text helpers that keep no result between calls: address checks, wildcard matching, extraction of
 * a file name from bracketed messages, and size formatting. Both address checks share one shape
 * test, and the stricter one adds a character test. Sizes pass through a single rounding helper
 * once they reach 1024 bytes.
 */
#include "TSUtility.h"

#include <algorithm>

#include <fnmatch.h>
#include <locale.h>

namespace {

// Matching in UTF-8 whatever the program's locale, so that a wildcard stands for a whole
// character and case folding covers more than ASCII.
locale_t utf8Locale() {
    // Created once and kept for the life of the process; a zero result means the locale could not
    // be made, and the caller then matches in the current one.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

bool isEmailAddressShape(const QString& text) {
    const QStringList parts = text.split('@');
    if (parts.size() != 2)
        return false;
    const QStringList labels = parts.at(1).split('.');
    return labels.size() >= 2 && !labels.first().isEmpty();
}

bool isEmailAddressCharacter(QChar character) {
    const char16_t unit = character.unicode();
    // The range from '@' to 'Z' takes in the separator as well as the capitals, so the whole
    // address can be tested in one pass.
    return (unit >= '@' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9') ||
           unit == '-' || unit == '.' || unit == '_';
}

// The quotient rounded up to one decimal, written without a trailing ".0".
QString roundedUpTenths(quint64 bytes, quint64 unit) {
    const quint64 remainder = bytes % unit;
    // Dividing before multiplying keeps large sizes from overflowing. With 1025 bytes and a unit
    // of 1024, this gives 10 + (10 + 1023) / 1024 = 11, written "1.1".
    const quint64 tenths = bytes / unit * 10 + (remainder * 10 + unit - 1) / unit;
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QString::number(tenths / 10) + "." + QString::number(tenths % 10);
}

} // namespace

bool TSUtility::isEmailID(const QString& text) {
    return isEmailAddressShape(text);
}

bool TSUtility::isValidEmailID(const QString& text) {
    return isEmailAddressShape(text) && std::all_of(text.cbegin(), text.cend(), isEmailAddressCharacter);
}

bool TSUtility::isStringContainsKeyString(const QString& text, const QString& key) {
    return !key.isEmpty() && text.contains(key);
}

bool TSUtility::isStringMatchesPattern(const QString& name, const QString& pattern) {
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray patternBytes = pattern.toUtf8();
    const locale_t locale = utf8Locale();
    // uselocale() changes the calling thread only, and the previous locale must be put back before
    // returning.
    const locale_t previous = locale ? ::uselocale(locale) : locale_t(0);
    const bool matches = ::fnmatch(patternBytes.constData(), nameBytes.constData(), FNM_CASEFOLD) == 0;
    if (locale)
        ::uselocale(previous);
    return matches;
}

int TSUtility::LocateCharecter(const QString& text, QChar character) {
    return int(text.indexOf(character));
}

void TSUtility::parseError(const QString& text, QString* failedFile) {
    if (!text.contains(']'))
        return;
    // "[a][b][c][d][e]" splits into "[a", "[b", "[c" and so on, yielding "c". With fewer than five
    // parts, *failedFile stays untouched.
    const QStringList parts = text.split(']', Qt::SkipEmptyParts);
    if (parts.size() < 5 || !failedFile)
        return;
    const QString& part = parts.at(2);
    const qsizetype bracket = part.indexOf('[');
    *failedFile = bracket < 0 ? part : part.mid(bracket + 1);
}

QVariant TSUtility::formatedFileSize(const QVariant& number) {
    if (!number.isValid())
        return QVariant();
    return QVariant::fromValue<quint64>(number.toULongLong());
}

QString TSUtility::formatedFileSizeAsString(const QVariant& number) {
    if (!number.isValid())
        return QStringLiteral("0 bytes");
    const quint64 bytes = number.toULongLong();
    constexpr quint64 kKiB = 1024;
    constexpr quint64 kMiB = kKiB * 1024;
    constexpr quint64 kGiB = kMiB * 1024;
    if (bytes < kKiB)
        return QString::number(bytes) + " bytes";
    // The unit is chosen before rounding, so 1048575 bytes reads "1024 KB".
    if (bytes < kMiB)
        return roundedUpTenths(bytes, kKiB) + " KB";
    if (bytes < kGiB)
        return roundedUpTenths(bytes, kMiB) + " MB";
    return roundedUpTenths(bytes, kGiB) + " GB";
}
