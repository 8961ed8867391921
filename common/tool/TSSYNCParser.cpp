#include "TSSYNCParser.h"

#include <QStringView>
#include <QVarLengthArray>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace {

// Short runs of UTF-16 text are searched four units at a time, as one 64-bit word: the values of a
// line are a few characters each, shorter than what a general search needs to pay off.
constexpr qsizetype kUnitsPerWord = 4;
constexpr quint64 kLowBits = 0x0001000100010001ULL;
constexpr quint64 kHighBits = 0x8000800080008000ULL;

quint64 wordAt(const QChar* text, qsizetype at) {
    return qFromUnaligned<quint64>(text + at);
}

// The index of the first `wanted` from `at` on; `length` when there is none.
qsizetype findFrom(const QChar* text, qsizetype at, qsizetype length, char16_t wanted) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // A unit equal to `wanted` is a zero unit of the difference; the lowest one found is exact.
        const quint64 pattern = kLowBits * wanted;
        for (; at + kUnitsPerWord <= length; at += kUnitsPerWord) {
            const quint64 difference = wordAt(text, at) ^ pattern;
            if (const quint64 zeros = (difference - kLowBits) & ~difference & kHighBits)
                return at + qCountTrailingZeroBits(zeros) / 16;
        }
    }
    while (at < length && text[at] != wanted)
        ++at;
    return at;
}

// The value of the last column, from its start: the raw rest of the line, which keeps every "]"
// of it, also several in a row or one at its end, less the one "]" that closes the line.
QStringView lastValue(QStringView line, qsizetype start) {
    QStringView last = line.sliced(start);
    if (last.endsWith(u']'))
        last.chop(1);
    return last;
}

// Longer texts are left to the general conversion, which reads any length.
constexpr qsizetype kLongestPlainDecimal = 64;
// Up to 19 significant digits always fit in 64 bits.
constexpr int kMostWholeDigits = 19;
// Whole numbers up to 2^53 and powers of ten up to 10^22 are doubles exactly, so that one division
// of the two rounds as reading the decimal does.
constexpr quint64 kLargestExactWhole = quint64(1) << 53;
constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal (a sign, ASCII digits, at most one ".") by the standard library's conversion,
// which rounds it as Qt's does; none when that does not read all of it.
std::optional<double> decimalByConversion(QStringView text) {
    std::array<char, kLongestPlainDecimal> ascii{};
    qsizetype length = 0;
    for (const QChar character : text.front() == u'+' ? text.sliced(1) : text)
        ascii[size_t(length++)] = char(character.unicode());
    double value = 0;
    const char* const end = ascii.data() + length;
    const std::from_chars_result result = std::from_chars(ascii.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// The value of a text of ASCII decimal digits with at most one "." and a sign, none when the text
// is of another shape. Such a text has one correctly rounded value, which the general conversion
// gives as well; most are read here with one exact operation.
std::optional<double> plainDecimal(QStringView text) {
    if (text.isEmpty() || text.size() > kLongestPlainDecimal)
        return std::nullopt;
    const bool negative = text.front() == u'-';
    const qsizetype digitsStart = negative || text.front() == u'+' ? 1 : 0;
    // The tool pads its counts with zeros: they are passed over four at a time.
    qsizetype at = digitsStart;
    while (at + kUnitsPerWord <= text.size() && wordAt(text.data(), at) == kLowBits * u'0')
        at += kUnitsPerWord;
    bool digits = at > digitsStart;
    bool point = false;
    quint64 whole = 0;
    int significant = 0;
    int decimals = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits = true;
        decimals += point ? 1 : 0;
        if ((whole != 0 || c != u'0') && ++significant <= kMostWholeDigits)
            whole = whole * 10 + (c - u'0');
    }
    if (!digits)
        return std::nullopt;
    if (significant > kMostWholeDigits ||
        (decimals > 0 && (whole > kLargestExactWhole || decimals >= qsizetype(kPowersOfTen.size()))))
        return decimalByConversion(text);
    const double value = decimals == 0 ? double(whole) : double(whole) / kPowersOfTen[size_t(decimals)];
    return negative ? -value : value;
}

// The key and the raw value of a token key="value" followed by one closing character; false for a
// token without "=". The value is empty, not negative, when the token is too short to hold one.
bool splitToken(QStringView token, QStringView* key, QStringView* value) {
    const qsizetype equals = token.indexOf(u'=');
    if (equals < 0)
        return false;
    *key = token.first(equals);
    const qsizetype from = equals + 2;
    const qsizetype length = token.size() - from - 2;
    *value = length > 0 ? token.sliced(from, length) : token.sliced(token.size());
    return true;
}

// LocateNextDataLocation on any piece of text.
qsizetype locateNextDataLocation(QStringView line, qsizetype start) {
    const qsizetype length = line.size();
    if (start < 0 || start >= length)
        return -1;
    const QChar* text = line.data();
    const auto closesElement = [&](qsizetype at) {
        return text[at] == u'/' && at + 1 < length && text[at + 1] == u'>';
    };
    if (text[start] == u'>' || closesElement(start))
        return 0;
    bool quoted = false;
    for (qsizetype at = start; at < length; ++at) {
        if (text[at] == u'"')
            quoted = !quoted;
        else if (!quoted && text[at] == u' ')
            return at + 1;
        else if (!quoted && closesElement(at))
            return at + 1;
    }
    return length + 1;
}

// The attribute walk shared by both attribute forms: calls perToken with the key and the raw
// value of each token key="value". `skipTokenPastEnd` drops the token that runs to the end of the
// line, which is how an element closed by ">" loses its last attribute.
template <typename PerToken>
void walkTokens(QStringView text, bool skipTokenPastEnd, const PerToken& perToken) {
    qsizetype location = 0;
    for (;;) {
        const qsizetype end = locateNextDataLocation(text, location);
        if (end < 1)
            break;
        if (end <= text.size() || !skipTokenPastEnd) {
            const QStringView token = text.sliced(location, qMin(end, text.size()) - location);
            QStringView key;
            QStringView value;
            if (splitToken(token, &key, &value))
                perToken(key, value);
        }
        location = end;
    }
}

int walkAttributes(const QString& line, DataHandler& handler, bool skipTokenPastEnd) {
    walkTokens(line, skipTokenPastEnd, [&](QStringView key, QStringView value) {
        handler.Data(TSSYNCParser_Private::stringByDecodingXMLEntities(value.toString()), key.toString());
    });
    return 0;
}

constexpr char32_t kBeyondUnicode = 0x110000;

bool isCharacter(char32_t codePoint) {
    return codePoint > 0 && codePoint < kBeyondUnicode && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

int digitValue(QChar character, int base) {
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Copies an entity that is not decoded as it stands: up to and including its ";", or up to the
// next "&" or the end when no ";" comes first (a lone "&" is not an entity). Returns the length.
qsizetype copyAsWritten(QStringView text, qsizetype at, QString& out) {
    qsizetype end = at + 1;
    while (end < text.size() && text[end] != u';' && text[end] != u'&')
        ++end;
    if (end < text.size() && text[end] == u';')
        ++end;
    out.append(text.sliced(at, end - at));
    return end - at;
}

// "&#NNN;" or "&#xHH;" at `at`. Returns the length read. A number too large to be a character
// saturates instead of wrapping, so it cannot turn into a different, valid one.
qsizetype decodeNumericReference(QStringView text, qsizetype at, QString& out) {
    qsizetype position = at + 2;
    const bool hexadecimal = position < text.size() && text[position] == u'x';
    if (hexadecimal)
        ++position;
    const int base = hexadecimal ? 16 : 10;
    const qsizetype digitsStart = position;
    char32_t codePoint = 0;
    for (int digit; position < text.size() && (digit = digitValue(text[position], base)) >= 0; ++position)
        codePoint = qMin<char32_t>(codePoint * base + char32_t(digit), kBeyondUnicode);
    if (position == digitsStart)
        return copyAsWritten(text, at, out);
    if (position < text.size() && text[position] == u';')
        ++position;
    if (!isCharacter(codePoint)) {
        out.append(text.sliced(at, position - at));
    } else if (codePoint > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(char16_t(codePoint)));
    }
    return position - at;
}

struct NamedEntity {
    QStringView name;
    QChar character;
};

constexpr std::array<NamedEntity, 5> kNamedEntities{{
    {u"&amp;", u'&'},
    {u"&apos;", u'\''},
    {u"&quot;", u'"'},
    {u"&lt;", u'<'},
    {u"&gt;", u'>'},
}};

// Decodes the entity that begins with the "&" at `at` into `out`; returns the length read (at
// least 1, so the caller always moves on).
qsizetype decodeEntityAt(QStringView text, qsizetype at, QString& out) {
    const QStringView rest = text.sliced(at);
    for (const NamedEntity& entity : kNamedEntities) {
        if (rest.startsWith(entity.name)) {
            out.append(entity.character);
            return entity.name.size();
        }
    }
    if (rest.startsWith(u"&#"))
        return decodeNumericReference(text, at, out);
    return copyAsWritten(text, at, out);
}

} // namespace

int TSSYNCParser::ParseLineStr(const QString& line, DataHandler& handler, int option) {
    handler.ClearData();
    if (line.size() < 2)
        return -1;
    if (line.at(0) == u'<')
        return xmlParseStringData(line, handler);
    if (line.at(0) != u'[')
        return -2;
    const QStringList* columns = HeadderForType(option);
    return columns ? FlatParseStringData(line, handler, *columns) : -1;
}

const QStringList* TSSYNCParser::HeadderForType(int option) {
    static const QStringList transfer{"offset", "size",     "tottrf_sz",   "tot_sz",   "cum_size",
                                      "per",    "rate_trf", "remain_time", "trf_type", "fname"};
    static const std::array<QStringList, 9> lists{
        transfer,
        QStringList{"mod_time", "size", "file_ver", "in_trash", "fname"},
        QStringList{"perm", "size", "file_ver", "mod_time", "fname"},
        QStringList{"mod_time", "size", "ver"},
        QStringList{"op", "fname"},
        QStringList{"quota_used", "files_count"},
        QStringList{"folder_size", "files_count"},
        transfer,
        QStringList{"perm", "size", "mod_time", "fname"},
    };
    if (option < 0 || option >= int(lists.size()))
        return nullptr;
    return &lists[size_t(option)];
}

int TSSYNCParser::FlatParseStringData(const QString& line, DataHandler& handler, const QStringList& columns) {
    const qsizetype count = columns.size();
    QVarLengthArray<QStringView, 16> values(count);
    if (!SplitColumns(line, count, values.data()))
        return -1;
    for (qsizetype column = 0; column < count; ++column)
        handler.Data(values[column].toString(), columns[column]);
    return 0;
}

bool TSSYNCParser::SplitColumns(QStringView line, qsizetype count, QStringView* values) {
    if (count <= 0)
        return false;
    // One walk over the parts, each read to its first "[" and then to its "]". Only the first
    // `count` non-empty parts are read: the last column runs to the line's end.
    const QChar* const text = line.data();
    const qsizetype length = line.size();
    qsizetype found = 0;
    qsizetype at = 0;
    while (found < count && at < length) {
        if (text[at] == u']') {
            ++at;
            continue;
        }
        const qsizetype partStart = at;
        while (at < length && text[at] != u'[' && text[at] != u']')
            ++at;
        const bool bracketed = at < length && text[at] == u'[';
        const qsizetype start = bracketed ? at + 1 : partStart;
        if (found + 1 == count) {
            values[found++] = lastValue(line, start);
            break;
        }
        at = findFrom(text, start, length, u']');
        values[found++] = line.sliced(start, at - start);
        ++at;
    }
    return found == count;
}

void TSSYNCParser::CopyValue(QStringView value, QString& text, QStringView prefix) {
    if (value.isNull()) {
        text = QString();
        return;
    }
    text.resize(prefix.size() + value.size());
    QChar* const data = text.data();
    std::copy(prefix.begin(), prefix.end(), data);
    std::copy(value.begin(), value.end(), data + prefix.size());
}

double TSSYNCParser::NumberOf(QStringView value) {
    const std::optional<double> plain = plainDecimal(value);
    return plain ? *plain : value.toDouble();
}

int TSSYNCParser::xmlParseStringData(const QString& line, DataHandler& handler) {
    return walkAttributes(line, handler, true);
}

int TSSYNCParser::xmlWebParseStringData(const QString& line, DataHandler& handler) {
    if (line.startsWith(QLatin1String("<?xml")) || line.startsWith(QLatin1String("<tree")) ||
        line.endsWith(QLatin1String("/tree>")))
        return -2;
    return walkAttributes(line, handler, false);
}

qsizetype TSSYNCParser::LocateNextDataLocation(const QString& line, qsizetype start) {
    return locateNextDataLocation(line, start);
}

void TSSYNCParser::ForEachAttribute(
    QStringView line, const std::function<void(QStringView key, QStringView value)>& perAttribute) {
    walkTokens(line, true, perAttribute);
}

int TSSYNCParser::ExtractData(const QString& token, QString* key, QString* data) {
    QStringView keyView;
    QStringView valueView;
    if (!splitToken(token, &keyView, &valueView))
        return -1;
    if (key)
        *key = keyView.toString();
    if (data)
        *data = valueView.toString();
    return 0;
}

QString TSSYNCParser_Private::stringByDecodingXMLEntities(const QString& text) {
    const QStringView source(text);
    qsizetype position = source.indexOf(u'&');
    if (position < 0)
        return text;
    QString result;
    result.reserve(text.size());
    result.append(source.first(position));
    while (position < source.size()) {
        position += decodeEntityAt(source, position, result);
        qsizetype next = source.indexOf(u'&', position);
        if (next < 0)
            next = source.size();
        result.append(source.sliced(position, next - position));
        position = next;
    }
    return result;
}
