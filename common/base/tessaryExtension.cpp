/*
 * Answers questions about paths and converts text, holding no state that changes between calls.
 * The path walks share small helpers that cut a path at its slashes by spelling alone, so symbolic
 * links are not resolved, and they rely on "/" being its own parent to know when to stop. The
 * three percent-escaping functions differ just in the characters they keep, and a single decoder
 * reverses them all. Scrambling and unscrambling are a matched pair: a change to one must be
 * mirrored in the other, or stored values no longer read back. Failures are reported as a null
 * string, which callers must tell apart from an empty one.
 */
#include "tessaryExtension.h"

#include "AtomicFile.h"
#include "HostPaths.h"
#include "WildcardPattern.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parent of a path as the original platform forms it: "/a/b" -> "/a", "/a" -> "/",
// "/" -> "/", "a" -> "".
QString deletingLastPathComponent(const QString& path) {
    QString trimmed = path;
    // Stopping at one character keeps "/" itself from being trimmed away to nothing.
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    if (slash < 0)
        return QString("");
    // The slash is the root here, and cutting at it would give an empty text instead of "/". The
    // same branch makes "/" its own parent, so a loop that climbs with this function must test for
    // "/" to end.
    if (slash == 0)
        return QStringLiteral("/");
    QString parent = trimmed.left(slash);
    // Doubled separators leave a slash at the end of the cut: "/a//b" is cut to "/a/" and then
    // trimmed to "/a".
    while (parent.size() > 1 && parent.endsWith('/'))
        parent.chop(1);
    return parent;
}

QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    // Without this case the root would give an empty name, as nothing follows its slash. A name
    // with no slash needs no case of its own: lastIndexOf gives -1, so the text is taken from
    // position 0.
    if (trimmed == "/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

// A leading "~" becomes the home folder; empty, "." and repeated separators go, ".." is
// resolved where it can be, and a trailing separator is dropped.
QString standardized(const QString& path) {
    if (path.isEmpty())
        return path;
    QString expanded = path;
    // Just "~" and "~/..." are expanded; a name such as "~bob" stays literal. The expansion comes
    // before the cleaning, so a doubled slash at the joint is removed too: with the home folder
    // "/home/u", "~//a/" becomes "/home/u/a".
    if (expanded == "~" || expanded.startsWith("~/"))
        expanded.replace(0, 1, HostPaths::homeFolder());
    return QDir::cleanPath(expanded);
}

QString decodedUtf8(const QByteArray& bytes, bool* valid) {
    // Stateless makes a sequence cut off at the end of the bytes count as an error, instead of
    // being held back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: storing the result in a QString is what runs it, so hasError means
    // something only after this line.
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
    // Null means "no value" to the callers, so empty input must come out as an empty text that is
    // not null.
    if (text.isNull())
        text = QString("");
    return text;
}

// Plain ranges are used because isalnum depends on the locale and could accept bytes above 0x7F.
bool isAsciiAlphanumeric(uchar byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Every UTF-8 byte that is neither an ASCII letter or digit nor one of the kept characters
// becomes "%XX".
QString percentEscaped(const QString& text, const char* kept) {
    static const char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray escaped;
    // The worst case is three output characters for each byte.
    escaped.reserve(bytes.size() * 3);
    for (const char raw : bytes) {
        const uchar byte = static_cast<uchar>(raw);
        // strchr also finds the terminating zero of the kept list, so a zero byte has to be
        // excluded first or it would pass unescaped. Bytes from 0x80 up belong to multi-byte
        // characters and are escaped one by one: "é" is C3 A9 and becomes "%C3%A9".
        if (isAsciiAlphanumeric(byte) || (byte != 0 && byte < 0x80 && std::strchr(kept, raw))) {
            escaped.append(raw);
        } else {
            escaped.append('%');
            escaped.append(hexDigits[byte >> 4]);
            escaped.append(hexDigits[byte & 0x0F]);
        }
    }
    return QString::fromLatin1(escaped);
}

// Accepts both cases, although the escaping above writes upper case; -1 marks a character that is
// no hexadecimal digit.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// The leading number of a text as the original platform reads it: blanks skipped, then an
// optional sign, digits, a fraction and an exponent; 0 when there is none.
double leadingNumber(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    qsizetype end = 0;
    auto digitsFrom = [&bytes](qsizetype index) {
        while (index < bytes.size() && bytes[index] >= '0' && bytes[index] <= '9')
            ++index;
        return index;
    };
    if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-'))
        ++end;
    const qsizetype integerStart = end;
    end = digitsFrom(end);
    bool hasDigits = end > integerStart;
    if (end < bytes.size() && bytes[end] == '.') {
        const qsizetype fractionEnd = digitsFrom(end + 1);
        // Digits on either side of the point are enough, so ".5" is a number while "." and "-" are
        // not.
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits)
        return 0;
    if (end < bytes.size() && (bytes[end] == 'e' || bytes[end] == 'E')) {
        qsizetype exponent = end + 1;
        if (exponent < bytes.size() && (bytes[exponent] == '+' || bytes[exponent] == '-'))
            ++exponent;
        const qsizetype exponentEnd = digitsFrom(exponent);
        // An exponent counts only if digits follow it; "12e" and "12e+" are read as 12.
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    return bytes.left(end).toDouble();
}

QString textBetween(const QString& text, const QString& from, const QString& to, bool backward) {
    // An empty marker would be found at once, so it is treated as missing.
    if (from.isEmpty() || to.isEmpty())
        return QString("");
    const qsizetype fromAt = backward ? text.lastIndexOf(from) : text.indexOf(from);
    // Both markers are searched for independently over the whole text, so the end marker is not
    // looked for behind the start marker. In "]x[y]" the first "]" is at 0, before the start at 3,
    // and the result is empty. Identical markers find the same place and give an empty result as
    // well.
    const qsizetype toAt = backward ? text.lastIndexOf(to) : text.indexOf(to);
    if (fromAt < 0 || toAt < 0)
        return QString("");
    const qsizetype start = fromAt + from.size();
    if (toAt < start)
        return QString("");
    return text.mid(start, toAt - start);
}

} // namespace

namespace tessaryExtension {

QString trimCharactersAtFirstandLast(const QString& text) {
    return text.trimmed();
}

QString reverseString(const QString& text) {
    QString reversed;
    reversed.reserve(text.size());
    // The index is lowered inside the loop, so it never goes below 0 and an empty text skips the
    // loop.
    for (qsizetype i = text.size(); i > 0;) {
        --i;
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) {
            reversed.append(text[i - 1]);
            reversed.append(text[i]);
            // The high half has been copied together with the low one, so it is stepped over.
            --i;
        } else {
            reversed.append(text[i]);
        }
    }
    return text.isNull() ? QString() : reversed;
}

QString loadStringFromFile(const QString& path, QString* error) {
    // A state file that is a pipe, or a link to a device such as /dev/zero, would keep the
    // reader waiting or reading for ever: only regular files are read, and the open never waits.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // A caller's error text is written on failure only; after a success it keeps what it held
        // before.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    struct stat status {};
    QFile file;
    // The check is made on the open descriptor and not on the path, so the file tested is the file
    // read even if the path is replaced meanwhile. The order matters: QFile gets the descriptor
    // only after it has proved to be a regular file.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile has not taken the descriptor over on this branch, so it is closed by hand. After a
        // successful open, AutoCloseHandle leaves that to the QFile.
        close(descriptor);
        if (error)
            *error = QStringLiteral("Not a regular file that can be read");
        return QString();
    }
    bool valid = false;
    const QString text = decodedUtf8(file.readAll(), &valid);
    if (!valid) {
        if (error)
            *error = QStringLiteral("The file is not valid UTF-8 text");
        return QString();
    }
    return text;
}

bool saveToFile(const QString& text, const QString& path, QString* error) {
    // A null text and an empty one both turn into zero bytes, so the difference between them is
    // not kept.
    return AtomicFile::write(path, text.toUtf8(), error);
}

const QStringList& systemItems() {
    static const QStringList items = {"/Desktop DB",
                                      "/Desktop DF",
                                      "/Network",
                                      "/Temporary Items",
                                      "/TheVolumeSettingsFolder",
                                      "/Trash",
                                      "/Volumes",
                                      "/automount",
                                      "/bin",
                                      "/cores",
                                      "/dev",
                                      "/etc",
                                      "/home",
                                      "/net",
                                      "/mach",
                                      "/mach.sym",
                                      "/mach_kernel",
                                      "/mach_kernel.ctfsys",
                                      "/private",
                                      "/sbin",
                                      "/tmp",
                                      "/usr",
                                      "/var"};
    return items;
}

bool isOSFile(const QString& path) {
    // The local name hides the function, hence the qualified call.
    const QStringList& systemItems = tessaryExtension::systemItems();
    const QStringList parts = path.split('/');
    // The leading slash makes the first part empty: "/Volumes/Disk/bin/x" splits into "",
    // "Volumes", "Disk", "bin", "x". Index 3 is thus the first item inside the volume, and the
    // size test guarantees that it exists.
    const bool onOtherVolume = path.startsWith("/Volumes") && parts.size() > 3;
    for (const QString& item : systemItems) {
        if (item == path)
            return true;
        if (onOtherVolume && parts[3] == lastPathComponent(item))
            return true;
    }
    return false;
}

bool fileVisible(const QString& path) {
    // Names that merely begin with a dot, such as ".profile", count as visible.
    const QString name = lastPathComponent(path);
    return name != "." && name != "..";
}

bool isAnyNonExistentDirectoryInPath(const QString& path, const QString& dir, QString* missing) {
    QString current = standardized(path);
    bool found = false;
    for (;;) {
        if (!QFileInfo::exists(current)) {
            found = true;
            // Overwritten at each missing level on the way up, so the last value written is the
            // highest one. It is left untouched when everything exists.
            if (missing)
                *missing = current;
        }
        const QString parent = deletingLastPathComponent(current);
        // The parent is tested before it is visited, so dir itself is not checked for existence:
        // "/a/b/c" with dir "/a" checks "/a/b/c" and "/a/b". dir is compared as given, without
        // standardising. The length test ends the walk when dir is no ancestor of the path.
        if (parent == dir || parent == "/" || parent.size() <= dir.size())
            break;
        current = parent;
    }
    return found;
}

bool isSuperStringOf(const QString& path, const QString& folder) {
    const QString child = standardized(path);
    const QString ancestor = standardized(folder);
    if (child == ancestor)
        return true;
    QString parent = child;
    do {
        parent = deletingLastPathComponent(parent);
    } while (parent != ancestor && parent != "/" && parent.size() > ancestor.size());
    // The loop also ends at the root or once the parent is no longer than the ancestor, so only
    // equality means a match. "/ab/c" against "/a" climbs to "/ab" and then "/", giving false.
    return parent == ancestor;
}

bool isChildOfFolder(const QString& folder, const QString& path) {
    if (path.size() < folder.size())
        return false;
    if (folder.endsWith('/'))
        return path.size() > folder.size() && path.startsWith(folder);
    // The added slash keeps a sibling with the same beginning out: "/ab" is not inside "/a".
    return path.startsWith(folder + "/");
}

bool isChildOfHiddenFolder(const QString& path) {
    return path.contains("/.");
}

namespace {

const char16_t scrambleEscape = 0x21;
// Adding 0x100 puts each escaped byte in the range 0x100 to 0x1FF, where there are no control
// characters or surrogates, so the carriers can always be stored.
const char16_t escapedByteBase = 0x100;

// Whether a unit can stand in UTF-8 text and in an XML document.
bool isStorableUnit(char16_t unit) {
    if (unit < 0x20)
        return unit == 0x09 || unit == 0x0A || unit == 0x0D;
    // Units are judged singly, so a surrogate half is refused even if its partner would stand next
    // to it.
    return !(unit >= 0xD800 && unit <= 0xDFFF) && unit != 0xFFFE && unit != 0xFFFF;
}

} // namespace

QString encryptedString(const QString& text) {
    if (text.isNull())
        return QString();
    QString scrambled;
    scrambled.reserve(text.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        const char16_t doubled = char16_t(unit << 1);
        // The range test on the plain unit is needed because the shift has already dropped the top
        // bit. "A" (0x41) is stored as 0x82. 0x6C00 would double to the surrogate 0xD800, so it is
        // written as 0x21, 0x16C, 0x100.
        if (unit < 0x8000 && isStorableUnit(doubled)) {
            scrambled.append(QChar(doubled));
            continue;
        }
        scrambled.append(QChar(scrambleEscape));
        scrambled.append(QChar(char16_t(escapedByteBase + (unit >> 8))));
        scrambled.append(QChar(char16_t(escapedByteBase + (unit & 0xFF))));
    }
    return scrambled;
}

QString decryptedString(const QString& text) {
    if (text.isNull())
        return QString();
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // With fewer than two units behind it, the escape is not complete and is halved like any
        // other unit.
        if (unit == scrambleEscape && i + 2 < text.size()) {
            const char16_t high = char16_t(text[i + 1].unicode() - escapedByteBase);
            const char16_t low = char16_t(text[i + 2].unicode() - escapedByteBase);
            // A unit below 0x100 wraps round to a large value in the subtraction, so this one
            // comparison rejects carriers on both sides of the range. 0x16C and 0x100 give 0x6C
            // and 0x00, which join to 0x6C00.
            if (high <= 0xFF && low <= 0xFF) {
                plain.append(QChar(char16_t((high << 8) | low)));
                i += 2;
                continue;
            }
        }
        plain.append(QChar(char16_t(unit >> 1)));
    }
    return plain;
}

double doubleValue(const QString& text) {
    return leadingNumber(text);
}

QString numberFormat(const QString& text) {
    const double value = leadingNumber(text);
    // Written as a negation so that NaN is caught as well; isfinite stops a number too large for a
    // double.
    if (!(value > 0) || !std::isfinite(value))
        return QStringLiteral("0");
    // nearbyint rounds half to even in the default rounding mode, as the formatter does.
    const QString digits = QString::number(std::nearbyint(value), 'f', 0);
    if (digits.size() <= 3)
        return digits;
    QString grouped = digits.right(3);
    qsizetype end = digits.size() - 3;
    while (end > 0) {
        // Groups of two are taken from the right, and the first may hold a single digit. "123456"
        // starts as "456", then takes "23" and "1", giving "1,23,456".
        const qsizetype start = qMax<qsizetype>(0, end - 2);
        grouped.prepend(digits.mid(start, end - start) + ",");
        end = start;
    }
    return grouped;
}

QString stringByAddingRFC3875PercentEscapesUsingEncoding(const QString& text) {
    // "%" is in none of the three kept lists, so it becomes "%25" and existing escapes are not
    // mistaken for new ones when decoded. "/" stays, which lets a whole path be passed.
    return percentEscaped(text, "!'()*-./_~");
}

QString stringByAddingRFC3875PercentEscapesUsingEncodingForShare(const QString& text) {
    return percentEscaped(text, "!'()*-./~");
}

QString stringByAddingRFC3875PercentEscapesUsingEncodingForKey(const QString& text) {
    // Here "/" is escaped too: "a/b" becomes "a%2Fb".
    return percentEscaped(text, "*-._");
}

QString stringByReplacingRFC3875PercentEscapesUsingEncoding(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            // "+" is copied as it is and does not stand for a blank.
            decoded.append(bytes[i]);
            continue;
        }
        // Both digits must lie inside the text; "%4" at the end yields -1 and makes the whole
        // result null.
        const int high = i + 2 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? hexValue(bytes[i + 2]) : -1;
        if (high < 0 || low < 0)
            return QString();
        decoded.append(char((high << 4) | low));
        i += 2;
    }
    bool valid = false;
    // Decoding waits until all bytes are collected, since one character may be spread over several
    // escapes, as in "%C3%A9".
    const QString result = decodedUtf8(decoded, &valid);
    return valid ? result : QString();
}

QString posixPathForString(const QString& path) {
    static const QString shellCharacters = QStringLiteral("`~!#&*()[]?';<>");
    QString escaped;
    escaped.reserve(path.size() * 2);
    for (const QChar character : path) {
        // For example, "/x/a(1)" becomes "/x/a\(1\)".
        if (shellCharacters.contains(character))
            escaped.append('\\');
        escaped.append(character);
    }
    return escaped;
}

bool isStringMatchesExpression(const QString& text, const QString& pattern) {
    return WildcardPattern(pattern).matches(text);
}

QString subStringFromStringToString(const QString& text, const QString& from, const QString& to) {
    return textBetween(text, from, to, false);
}

QString subStringFromStringToStringIsBackward(const QString& text, const QString& from, const QString& to,
                                              bool backward) {
    return textBetween(text, from, to, backward);
}

} // namespace tessaryExtension
