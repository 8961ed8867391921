/*
 * Writes Qt values as readable text for failed comparisons. Strings and byte arrays share one
 * quoting helper that works on bytes, while dates, times and variants use Qt's own text forms. A
 * map prints its entries through the overloads for the key and the value. A null string and an
 * invalid date or time appear as an empty constructor call.
 */
#include "QtPrinters.h"

#include <QDebug>

#include <ostream>

namespace {

// Quoted, with the characters that would break the line or hide spelled out.
void printQuoted(const QByteArray& utf8, std::ostream* out) {
    *out << '"';
    for (const char character : utf8) {
        // Made unsigned first: where char is signed, a UTF-8 byte such as 0xC3 would be negative
        // and pass for a control character below. Byte 0x1b comes out as \x1b.
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\')
            *out << '\\' << character;
        else if (character == '\n')
            *out << "\\n";
        else if (character == '\r')
            *out << "\\r";
        else if (character == '\t')
            *out << "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            *out << "\\x"
                 << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 0xf];
        else
            *out << character;
    }
    *out << '"';
}

} // namespace

void PrintTo(const QString& text, std::ostream* out) {
    // Qt compares a null string equal to an empty one, so the output keeps them apart.
    if (text.isNull()) {
        *out << "QString()";
        return;
    }
    printQuoted(text.toUtf8(), out);
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << "QByteArray ";
    printQuoted(bytes, out);
}

// The time as it was given and, since equal times may be given in different zones, as the instant.
void PrintTo(const QDateTime& time, std::ostream* out) {
    if (!time.isValid()) {
        *out << "QDateTime()";
        return;
    }
    *out << time.toString(Qt::ISODateWithMs).toStdString() << " ("
         << time.toUTC().toString(Qt::ISODateWithMs).toStdString() << ")";
}

void PrintTo(const QDate& date, std::ostream* out) {
    *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("QDate()"));
}

void PrintTo(const QTime& time, std::ostream* out) {
    *out << (time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string("QTime()"));
}

void PrintTo(const QVariant& value, std::ostream* out) {
    QString text;
    // The temporary QDebug ends with this statement, which flushes its text into the string before
    // it is read.
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}

void PrintTo(const QVariantMap& dictionary, std::ostream* out) {
    *out << "{";
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        *out << (entry == dictionary.cbegin() ? " " : ", ");
        PrintTo(entry.key(), out);
        *out << ": ";
        PrintTo(entry.value(), out);
    }
    *out << (dictionary.isEmpty() ? "}" : " }");
}
