/*
 * Turns the fault keys of an account's entry into a failure one transfer acts out. take claims the
 * fault and lowers its count in a single store update; impliedExitCode supplies the status where
 * the entry names none, and failure makes the lines to print. closingLine serves both of the last
 * two, so they agree on which texts already carry a code.
 */
#include "TransferFault.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

const QRegularExpression& closingLine() {
    static const QRegularExpression line(QStringLiteral("\\b(rsync|nvorka) error: .*\\(code (\\d+)\\)"));
    return line;
}

TransferFault::Output outputNamed(const QString& name) {
    if (name == QLatin1String("errorFile"))
        return TransferFault::Output::ErrorFileOnly;
    if (name == QLatin1String("none"))
        return TransferFault::Output::Nowhere;
    return TransferFault::Output::StandardErrorAndErrorFile;
}

} // namespace

TransferFault::TransferFault(const QString& text, int exitCode, Output output)
    : mText(text), mExitCode(exitCode), mOutput(output) {}

// The entry as the store last read it decides whether a fault is asked at all: only then is the
// table locked and read afresh, so that the runs of an account without a fault never wait on
// each other's lock.
std::optional<TransferFault> TransferFault::take(StandinAccountStore& store, const QString& user) {
    const std::optional<StandinAccount> read = store.find(user);
    if (!read || read->fault().isEmpty())
        return std::nullopt;
    std::optional<TransferFault> taken;
    store.update(user, [&taken](StandinAccount& account) {
        // Looked at again because another run may have used up the fault since the first read.
        if (account.fault().isEmpty())
            return false;
        const std::optional<qint64> count = account.faultCount();
        if (count && *count <= 0)
            return false;
        taken =
            TransferFault(account.fault(), account.faultExitCode().value_or(impliedExitCode(account.fault())),
                          outputNamed(account.faultOutput()));
        if (!count)
            return false;
        // A count of 2 becomes 1 here, and the next transfer clears the fault; the callback
        // returns true only where the account was changed.
        if (*count == 1)
            account.clearFault();
        else
            account.setFaultCount(*count - 1);
        return true;
    });
    return taken;
}

int TransferFault::impliedExitCode(const QString& text) {
    const QRegularExpressionMatch closing = closingLine().match(text);
    if (closing.hasMatch())
        return closing.captured(2).toInt();
    if (text.contains(QLatin1String("encryption verification failed")))
        return 11;
    // This test must precede the one for "ERROR:", which "SFERROR:" and "IOERROR:" also contain:
    // they would give 5 instead of 23.
    if (containsAny(text,
                    {"SFERROR", "IOERROR", "mkstemp", "failed: No such file or directory",
                     "File name too long", "[skipped-over limit]", "some files could not be transferred"}))
        return 23;
    if (text.contains(QLatin1String("ERROR:")))
        return 5;
    if (text.contains(QLatin1String("failed verification -- update")))
        return 0;
    return 10;
}

ToolFailure TransferFault::failure(const ToolVariant& variant) const {
    QStringList lines = mText.split('\n');
    // Text ending in a line break splits into a last empty line, which would otherwise stand
    // before the added closing line.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // The entry's own status wins over the text: faultExitCode 12 with a closing "(code 23)"
    // prints 23 but ends with 12.
    if (mExitCode == 0 || closingLine().match(mText).hasMatch())
        return ToolFailure{mExitCode, lines};
    return ToolFailure::withTail(variant, mExitCode, lines);
}
