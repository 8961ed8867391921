/*
 * Reads and writes desktop entry text, whose Exec values carry two layers of escaping. parse()
 * undoes the outer one, the string escapes, while it collects the group's keys; execArguments()
 * then undoes the inner one, splitting the value at blanks outside quotes before it handles field
 * codes. Writing goes the other way round: execArgument() quotes one argument, and escaped() goes
 * over the finished value last. A line without a key, an open quote or an unknown field code gives
 * up the whole result instead of skipping the bad part.
 */
#include "DesktopEntry.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kGroupHeader = QStringLiteral("[Desktop Entry]");

// The characters that make an Exec argument need quotes.
const QString kReservedCharacters = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// The characters a backslash escapes inside a quoted Exec argument.
const QString kQuotedEscapes = QStringLiteral("\"`$\\");
// Field codes the launcher expands; a login item's program never holds one, so they are
// dropped. "%d", "%D", "%n", "%N", "%v" and "%m" are deprecated and expand to nothing.
const QString kFieldCodes = QStringLiteral("fFuUickdDnNvm");

bool isCommentOrBlank(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith('#');
}

// Consumes both characters of an escape at once, so the second backslash of a pair cannot start
// another: \\s becomes \s, not a backslash and a space. An unknown pair such as \$ stays whole,
// for unquotedWords() to undo, and a lone backslash at the end is kept.
QString unescapedString(const QString& raw) {
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != '\\' || i + 1 == raw.size()) {
            value += c;
            continue;
        }
        const QChar next = raw.at(i + 1);
        const QString known = next == 's'    ? QStringLiteral(" ")
                              : next == 'n'  ? QStringLiteral("\n")
                              : next == 't'  ? QStringLiteral("\t")
                              : next == 'r'  ? QStringLiteral("\r")
                              : next == '\\' ? QStringLiteral("\\")
                                             : QString();
        value += known.isEmpty() ? QString(c) + next : known;
        ++i;
    }
    return value;
}

// The words of an Exec value with their quotes undone; none when a quote is left open.
std::optional<QStringList> unquotedWords(const QString& exec) {
    QStringList words;
    QString word;
    // Tracked apart from the word's text, so that an empty pair of quotes still counts: a "" gives
    // two words, the second one empty.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Before other characters the backslash is an ordinary one, and so is a backslash
            // outside quotes.
            if (c == '\\' && i + 1 < exec.size() && kQuotedEscapes.contains(exec.at(i + 1)))
                word += exec.at(++i);
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            // A quote may open in the middle of a word and does not end it: a"b c"d is the one
            // word ab cd.
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

// A word with "%%" made "%" and field codes dropped; none for an unknown field code.
std::optional<QString> withoutFieldCodes(const QString& word) {
    // 50%% gives 50%, %f gives an empty string, and %x or a single % at the end gives none.
    QString result;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word.at(i) != '%') {
            result += word.at(i);
            continue;
        }
        if (i + 1 == word.size())
            return std::nullopt;
        const QChar code = word.at(++i);
        if (code == '%')
            result += code;
        else if (!kFieldCodes.contains(code))
            return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return std::nullopt;
    const QStringList lines = decoded.split('\n');
    qsizetype next = 0;
    while (next < lines.size() && isCommentOrBlank(lines.at(next)))
        ++next;
    if (next == lines.size() || lines.at(next).trimmed() != kGroupHeader)
        return std::nullopt;
    DesktopEntry entry;
    for (++next; next < lines.size() && !lines.at(next).trimmed().startsWith('['); ++next) {
        const QString& line = lines.at(next);
        if (isCommentOrBlank(line))
            continue;
        const qsizetype equals = line.indexOf('=');
        // Without an equals sign the index is -1 and left() returns the whole line, so the test of
        // the index below is what rejects it.
        const QString key = line.left(equals).trimmed();
        if (equals < 0 || key.isEmpty())
            return std::nullopt;
        // Blanks after the equals sign go before the escapes are undone, so a leading \s survives
        // as a space. Trailing blanks stay part of the value; just the \r of a CRLF line end is
        // cut.
        QString raw = line.mid(equals + 1);
        while (raw.startsWith(' ') || raw.startsWith('\t'))
            raw.remove(0, 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // The first of duplicate keys wins.
        if (!entry.mValues.contains(key))
            entry.mValues.insert(key, unescapedString(raw));
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

std::optional<QStringList> DesktopEntry::execArguments(const QString& exec) {
    const std::optional<QStringList> words = unquotedWords(exec);
    if (!words)
        return std::nullopt;
    QStringList arguments;
    for (const QString& word : *words) {
        const std::optional<QString> argument = withoutFieldCodes(word);
        if (!argument)
            return std::nullopt;
        // A word that was only a field code expands to nothing, not to an empty argument.
        if (!argument->isEmpty() || !word.startsWith('%'))
            arguments.append(*argument);
    }
    return arguments;
}

QString DesktopEntry::execArgument(const QString& argument) {
    QString doubled = argument;
    doubled.replace('%', QStringLiteral("%%"));
    const bool needsQuotes =
        argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                          [](QChar c) { return kReservedCharacters.contains(c); });
    if (!needsQuotes)
        return doubled;
    QString quoted = QStringLiteral("\"");
    // The argument 5% of $x becomes "5%% of \$x", which execArguments() turns back into the same
    // text.
    for (const QChar c : doubled) {
        if (kQuotedEscapes.contains(c))
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

QString DesktopEntry::escaped(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (const QChar c : value) {
        if (c == '\\')
            result += QStringLiteral("\\\\");
        else if (c == '\n')
            result += QStringLiteral("\\n");
        else if (c == '\t')
            result += QStringLiteral("\\t");
        else if (c == '\r')
            result += QStringLiteral("\\r");
        else
            result += c;
    }
    // parse() strips blanks after the equals sign, so a leading space has to be written as \s.
    // Replacing one is enough, since the stripping stops at the backslash; a leading tab is
    // already \t here.
    if (result.startsWith(' '))
        result.replace(0, 1, QStringLiteral("\\s"));
    return result;
}
