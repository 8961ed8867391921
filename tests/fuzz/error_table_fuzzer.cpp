// libFuzzer target for the engines' error table and their per-file error lines: any text, read as
// UTF-8 and, when its length allows, as raw UTF-16, goes through both kinds' tables in both
// programs' columns, for each source and a running and an ended engine, and each of its lines
// through the failed-file readers. Besides not crashing, each verdict must keep the table's
// promises; a broken one aborts, so libFuzzer keeps the input.
#include "ErrorClassifier.h"
#include "ErrorTables.h"
#include "FailedFileLines.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The configuration's translation of the summary key is not what is fuzzed: the key stands for
// itself, as it does when the configuration has no other text for it.
QString TSLocalizedString(const QString& key) {
    return key;
}

namespace {

using Column = ErrorClassifier::Column;
using Source = ErrorClassifier::Source;

// A text that ends the run is never also retried, nor one of a cancelled run. Orka texts are never
// retried under maintenance or when nothing is left before the summary; the application's classic
// column reads the maintenance mark too (the daemon's classic rows do not). Only the application
// stops the engines itself on a full quota, and only Orka texts tell of the account.
void checkVerdict(const ErrorClassifier::Verdict& verdict, const ErrorClassifier::Input& input,
                  const QString& deciding, bool orka, Column column) {
    if (verdict.retry && (verdict.cleanUp || verdict.done || input.runCancelled))
        std::abort();
    if (verdict.done && !verdict.cleanUp && !verdict.encryptionFailed)
        std::abort();
    const bool readsMaintenance = orka || column == Column::Application;
    if (verdict.retry && ((readsMaintenance && input.underMaintenance) || (orka && deciding.isEmpty())))
        std::abort();
    if (verdict.stopEngines && column != Column::Application)
        std::abort();
    if (!orka && (verdict.encryptionFailed || verdict.quotaReached || verdict.accountMoved))
        std::abort();
    // Only the application names the lines of a text, each at most once, never for one it drops.
    if (!verdict.messages.isEmpty() &&
        (column != Column::Application || verdict.done || verdict.messages.size() > deciding.count('\n') + 1))
        std::abort();
}

void classifyEveryWay(const QString& text) {
    for (const bool orka : {false, true}) {
        const ErrorTable& table = orka ? ErrorTables::orka() : ErrorTables::classic();
        const QString summaryKey = orka ? ErrorTables::orkaSummaryKey() : QString();
        const QString deciding = ErrorClassifier::beforeSummary(ErrorClassifier::trimmed(text), summaryKey);
        if (deciding.size() > text.size())
            std::abort();
        for (Column column : {Column::Daemon, Column::Application})
            for (Source source : {Source::Output, Source::ErrorFile})
                for (int status : {0, 23})
                    for (bool underMaintenance : {false, true})
                        for (bool runCancelled : {false, true}) {
                            const ErrorClassifier::Input input{.text = text,
                                                               .status = status,
                                                               .source = source,
                                                               .underMaintenance = underMaintenance,
                                                               .runCancelled = runCancelled};
                            checkVerdict(ErrorClassifier::classify(table, column, input, summaryKey), input,
                                         deciding, orka, column);
                        }
    }
}

void readLines(const QString& text) {
    for (const QString& line : text.split('\n')) {
        for (const std::optional<FailedFileLines::FailedFile>& file :
             {FailedFileLines::classicFile(line, Column::Daemon),
              FailedFileLines::classicFile(line, Column::Application), FailedFileLines::orkaFile(line)})
            if (file &&
                (file->path.size() > line.size() || !file->report().startsWith(QLatin1String("Error: "))))
                std::abort();
        if (const std::optional<QString> path = FailedFileLines::pathInBack(line);
            path && path->size() > line.size())
            std::abort();
        if (const std::optional<QString> path = FailedFileLines::verificationFailedPath(line);
            path && path->size() > line.size())
            std::abort();
        FailedFileLines::marksOf(line, Column::Daemon);
        FailedFileLines::marksOf(line, Column::Application);
    }
}

void checkEveryWay(const QString& text) {
    classifyEveryWay(text);
    readLines(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    checkEveryWay(QString::fromUtf8(bytes, qsizetype(size)));
    if (size % 2 == 0)
        checkEveryWay(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
    return 0;
}
