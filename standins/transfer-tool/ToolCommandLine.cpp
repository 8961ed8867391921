/*
 * Checks a run's arguments against one of two fixed vocabularies and sorts them into flags, letter
 * counts, option values and operands. parse() picks the vocabulary by the variant, goes through
 * the arguments once and returns at the first one it refuses, with what it read before that still
 * in the members. The lookups do not check anything again, so they are meaningful only after
 * parse() has returned true.
 */
#include "ToolCommandLine.h"

namespace {

// The set an option stands in decides its form: flags are given bare, number and text options with
// "=". emptyAllowed only loosens the rule for names that are also in textOptions; a name listed
// there alone would still be unknown.
struct Vocabulary {
    QSet<QString> flags;
    QString letters;
    QSet<QString> numberOptions;
    QSet<QString> textOptions;
    QSet<QString> emptyAllowed;
    bool emptyArgumentAllowed = false;
};

// Either tool's proxy option holds "--proxy=" with nothing after it when no proxy is set; the
// Orka tool's proxy slot may also be an empty argument: both forms are in use by callers.
const Vocabulary& classicVocabulary() {
    // The initialisers go by position, and four of the members share one type, so two sets swapped
    // by mistake would still compile.
    static const Vocabulary vocabulary{
        {"--relative", "--no-relative", "--compress", "--inplace", "--progress", "--stats",
         "--ignore-existing"},
        "vtznjJr",
        {"--bwlimit", "--block-size", "--timeout", "--port"},
        {"--files-from", "--errlog-from", "--chk-cancel", "--bw-file", "--proxy"},
        {"--proxy"},
        false};
    return vocabulary;
}

const Vocabulary& orkaVocabulary() {
    static const Vocabulary vocabulary{{"--relative", "--no-relative", "--add-progress", "--xml-output",
                                        "--backup-log", "--thumbnail", "--delete-items", "--deletefrom-trash",
                                        "--auth-list2", "--calc-quota", "--get-size", "--trf-downrate",
                                        "--trf-uprate", "--search", "--case", "--version-info", "--trash",
                                        "--moveto-original", "--rename"},
                                       "v",
                                       {"--timeout", "--port"},
                                       {"--files-from", "--errlog-from", "--chk-cancel", "--bw-file",
                                        "--temp", "--pvt-key", "--proxy", "--e", "--old-path", "--new-path"},
                                       {"--proxy"},
                                       true};
    return vocabulary;
}

bool isNumber(const QString& text) {
    // Twelve digits at most keep the later toLongLong() far from overflowing.
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (const QChar c : text) {
        // isDigit() also accepts the digits of other scripts, so the range is held to ASCII. A
        // sign is refused too: "-5" is not a number here.
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool ToolCommandLine::parse(const ToolVariant& variant, const QStringList& arguments, QString* error) {
    const Vocabulary& vocabulary = variant.isOrka() ? orkaVocabulary() : classicVocabulary();
    const QString self = variant.selfName();
    for (const QString& argument : arguments) {
        // This has to come first: an empty argument does not begin with "-" and would otherwise be
        // taken for an operand.
        if (argument.isEmpty()) {
            if (vocabulary.emptyArgumentAllowed)
                continue;
            *error = self + ": empty argument";
            return false;
        }
        if (!argument.startsWith('-')) {
            mOperands.append(argument);
            continue;
        }
        if (argument.startsWith("--")) {
            const qsizetype equals = argument.indexOf('=');
            // Without "=" only flags are looked up, so a bare "--timeout" is refused as unknown,
            // and so is "--relative=1" further down.
            if (equals < 0) {
                if (!vocabulary.flags.contains(argument)) {
                    *error = self + ": " + argument + ": unknown option";
                    return false;
                }
                mFlags.insert(argument);
                continue;
            }
            // The split is at the first "=", so the value may hold more of them: "--old-path=a=b"
            // gives the value "a=b".
            const QString name = argument.left(equals);
            const QString value = argument.mid(equals + 1);
            if (vocabulary.numberOptions.contains(name)) {
                if (!isNumber(value)) {
                    *error = self + ": " + name + ": invalid numeric value \"" + value + "\"";
                    return false;
                }
            } else if (vocabulary.textOptions.contains(name)) {
                if (value.isEmpty() && !vocabulary.emptyAllowed.contains(name)) {
                    *error = self + ": " + name + ": missing value";
                    return false;
                }
            } else {
                *error = self + ": " + name + ": unknown option";
                return false;
            }
            mValues.insert(name, value);
            continue;
        }
        const QString letters = argument.mid(1);
        // Each letter is checked before one is counted, so a refused "-vx" does not leave a count
        // for "v" behind.
        for (const QChar letter : letters) {
            if (!vocabulary.letters.contains(letter)) {
                *error = self + ": -" + QString(letter) + ": unknown option";
                return false;
            }
        }
        // A lone "-" gives the loop above nothing to check, so it needs a refusal of its own.
        if (letters.isEmpty()) {
            *error = self + ": -: unknown option";
            return false;
        }
        for (const QChar letter : letters)
            ++mLetters[letter];
    }
    return true;
}

qint64 ToolCommandLine::number(const QString& option, qint64 fallback) const {
    // The fallback stands in for an absent option only; "--timeout=0" gives 0.
    return mValues.contains(option) ? mValues.value(option).toLongLong() : fallback;
}
