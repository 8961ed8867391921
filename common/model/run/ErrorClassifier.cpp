#include "ErrorClassifier.h"

#include "TSLocalizedString.h"

#include <QStringList>

#include <initializer_list>

namespace {

using Verdict = ErrorClassifier::Verdict;
using Source = ErrorClassifier::Source;

// The Orka tool's closing line after per-file failures: only what it printed before counts.
const QString kOrkaSummaryKey = QStringLiteral("nvorka error: some files could not be transferred");
const QString kVerificationFailed = QStringLiteral("failed verification -- update");

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

bool containsAll(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (!text.contains(QLatin1String(word)))
            return false;
    return true;
}

// Part of the Orka text before the tool's summary of failed files: only that part decides.
QString beforeOrkaSummary(const QString& text) {
    if (!text.contains(QLatin1String("some files could not be transferred")))
        return text;
    qsizetype at = text.indexOf(kOrkaSummaryKey);
    if (at < 0)
        at = text.indexOf(TSLocalizedString(kOrkaSummaryKey));
    return at < 0 ? text : text.left(at);
}

// An Orka error that reads as the account having moved to another server.
bool isAccountMoveError(const QString& text) {
    return containsAny(text, {"unauthorized user", "nodename nor servname provided, or not known",
                              "hostname nor servname provided, or not known"});
}

bool isOrkaPermissionError(const QString& text, Source source) {
    if (source == Source::Output)
        return containsAll(text, {"Permission denied", "nvorka"}) &&
               containsAny(text, {"failed to stat", "failed:"});
    return containsAll(text, {"Permission denied", "failed to stat", "nvorka"});
}

// The rows that decide an Orka text before the general retry, in their order; none when no row
// decides it.
std::optional<Verdict> orkaKnownErrors(const QString& text, int status, Source source) {
    if (isOrkaPermissionError(text, source))
        return Verdict{};
    if (text.contains(QLatin1String("account is under maintenance"))) {
        const bool stop = source == Source::Output;
        return Verdict{.cleanUp = stop, .done = stop, .underMaintenance = true};
    }
    if (text.contains(QLatin1String("@ERROR: protocol version mismatch")))
        return source == Source::ErrorFile ? Verdict{.cleanUp = true} : Verdict{};
    if (containsAll(text, {"ERROR:", "password mismatch"}))
        return Verdict{};
    if (source == Source::Output && containsAll(text, {"ERROR:", "out of memory"}))
        return Verdict{.serverOutOfMemory = true};
    if (status == 0 && !containsAny(text, {"nvorka error:", "Operation timed out",
                                           "nodename nor servname provided, or not known",
                                           "failed to connect", "Connection refused"}))
        return Verdict{};
    if (containsAny(text, {"failed: No such file or directory", "File name too long", "SFERROR", "IOERROR",
                           "mkstemp"}))
        return Verdict{};
    return std::nullopt;
}

} // namespace

// Errors that name a single file are counted at the end of the run, never retried; every other
// error of a classic account is worth another try.
Verdict ErrorClassifier::classic(const QString& text, int status, Source source) {
    const bool toolError = text.contains(QLatin1String("rsync error:")) ||
                           (source == Source::ErrorFile && text.contains(QLatin1String("nvorka error:")));
    if (status == 0 && !toolError)
        return {};
    if (containsAny(text, {"failed: No such file or directory", "File name too long", "SFERROR", "IOERROR",
                           "some files could not be transferred", "mkstemp"}))
        return {};
    return {.retry = true};
}

Verdict ErrorClassifier::orka(const QString& fullText, int status, Source source, bool underMaintenance) {
    const QString text = beforeOrkaSummary(fullText);
    if (const std::optional<Verdict> known = orkaKnownErrors(text, status, source))
        return *known;
    const bool retry = !text.isEmpty() && !underMaintenance && !text.contains(kVerificationFailed) &&
                       !text.contains(kOrkaSummaryKey);
    return {.retry = retry, .accountMoved = isAccountMoveError(text)};
}

std::optional<QString> ErrorClassifier::classicFailedFile(const QString& line) {
    if (line.size() <= 9)
        return std::nullopt;
    const QStringList parts = line.mid(9).split(QStringLiteral("\",\""));
    if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return std::nullopt;
    return QString("Error: %1 %2").arg(parts.at(0), parts.at(1));
}

std::optional<QString> ErrorClassifier::orkaFailedFile(const QString& line) {
    if (!line.startsWith(QLatin1String("IOERROR")))
        return std::nullopt;
    const QStringList parts = line.split(QStringLiteral(", :"));
    const qsizetype open = parts.at(0).indexOf('[');
    const qsizetype close = parts.at(0).lastIndexOf(']');
    if (parts.size() < 2 || open < 0 || close < open)
        return std::nullopt;
    return QString("Error: %1 %2").arg(parts.at(0).mid(open + 1, close - open - 1), "Reason:" + parts.at(1));
}

bool ErrorClassifier::isFailedFileLine(const QString& line) {
    return containsAny(line, {"SFERROR", "[skipped-over limit]", "IOERROR", "mkstemp",
                              "failed: No such file or directory", "File name too long"});
}

bool ErrorClassifier::isConnectionLoss(const QString& text) {
    return containsAny(
        text, {"Connection refused", "Connection reset by peer", "error in rsync protocol data stream"});
}
