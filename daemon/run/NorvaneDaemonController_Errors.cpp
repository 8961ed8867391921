#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "EngineKind.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QSet>

#include <initializer_list>

namespace {

using Controller = NorvaneDaemonController;

// The Orka tool's closing line after per-file failures: only what it printed before counts.
const QString kOrkaSummaryKey = QStringLiteral("nvorka error: some files could not be transferred");
const QString kVerificationFailed = QStringLiteral("failed verification -- update");
const QString kVerificationRetained =
    QStringLiteral("failed verification -- update retained (will try again).");
const QString kWarningMarker = QStringLiteral("WARNING:");
// Path-table indices of the engines' error files.

// Session lines of the run, to the scheduled backup's session log and the run's own file; the
// last one writes both buffers out.
void writeSessionLines(const QStringList& lines, const QString& sessionFile) {
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        logger.logDaemonSession(lines.at(i), last);
        logger.writeSessionLog(lines.at(i), sessionFile, last);
    }
}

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

// The text without line feeds at either end, then without carriage returns at either end.
QString trimmedErrorText(const QString& text) {
    const auto trimmed = [](QString value, QChar character) {
        while (value.startsWith(character))
            value.remove(0, 1);
        while (value.endsWith(character))
            value.chop(1);
        return value;
    };
    return trimmed(trimmed(text, '\n'), '\r');
}

// Where the error text was read: the tool's standard error while it ran, or its error file
// after it ended. A few rows of the classification differ between the two.
enum class Source { Output, ErrorFile };

struct Verdict {
    bool retry = false;
    // The run is ended at once.
    bool cleanUp = false;
    // Nothing more is done with the text.
    bool done = false;
};

Verdict noRetry() {
    return {};
}

// Errors that name a single file are counted at the end of the run, never retried; every other
// error of a classic account is worth another try.
Verdict classifyClassic(const QString& text, int status, Source source) {
    const bool toolError = text.contains(QLatin1String("rsync error:")) ||
                           (source == Source::ErrorFile && text.contains(QLatin1String("nvorka error:")));
    if (status == 0 && !toolError)
        return noRetry();
    if (containsAny(text, {"failed: No such file or directory", "File name too long", "SFERROR", "IOERROR",
                           "some files could not be transferred", "mkstemp"}))
        return noRetry();
    return {true, false, false};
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
std::optional<Verdict> classifyOrkaKnownErrors(Controller& controller, const QString& text, int status,
                                               Source source) {
    if (isOrkaPermissionError(text, source))
        return noRetry();
    if (text.contains(QLatin1String("account is under maintenance"))) {
        controller.mAccountUnderMaintananceErrFlag = true;
        return source == Source::Output ? Verdict{false, true, true} : noRetry();
    }
    if (text.contains(QLatin1String("@ERROR: protocol version mismatch")))
        return source == Source::ErrorFile ? Verdict{false, true, false} : noRetry();
    if (containsAll(text, {"ERROR:", "password mismatch"}))
        return noRetry();
    if (source == Source::Output && containsAll(text, {"ERROR:", "out of memory"})) {
        trace("ERROR: out of memory from server", false);
        return noRetry();
    }
    if (status == 0 && !containsAny(text, {"nvorka error:", "Operation timed out",
                                           "nodename nor servname provided, or not known",
                                           "failed to connect", "Connection refused"}))
        return noRetry();
    if (containsAny(text, {"failed: No such file or directory", "File name too long", "SFERROR", "IOERROR",
                           "mkstemp"}))
        return noRetry();
    return std::nullopt;
}

Verdict classifyOrka(Controller& controller, const QString& fullText, int status, Source source) {
    if (controller.handleCancelAccount(fullText))
        return {false, false, true};
    const QString text = beforeOrkaSummary(fullText);
    if (const std::optional<Verdict> known = classifyOrkaKnownErrors(controller, text, status, source))
        return *known;
    if (isAccountMoveError(text)) {
        controller.specialErrorOnAccountMove = true;
        controller.makeScriptCall(controller.currentTessaryUserName());
    }
    const bool retry = !text.isEmpty() && !controller.mAccountUnderMaintananceErrFlag &&
                       !text.contains(kVerificationFailed) && !text.contains(kOrkaSummaryKey);
    return {retry, false, false};
}

bool isEngineOne(const Controller& controller, const NorvaneProcessLib* engine) {
    return engine == controller.engineOne();
}

QString engineName(const Controller& controller, const NorvaneProcessLib* engine) {
    return isEngineOne(controller, engine) ? QStringLiteral("one") : QStringLiteral("two");
}

QString& keptText(Controller& controller, const NorvaneProcessLib* engine) {
    return isEngineOne(controller, engine) ? controller.mEngineOneErrorStr : controller.mEngineTwoErrorStr;
}

void appendLine(QString& kept, const QString& text) {
    kept += text;
    if (!kept.endsWith('\n'))
        kept += '\n';
}

// The Orka run stops at its engine's end on an encryption failure, and never retries once the
// account's quota is full.
bool takeOrkaStopSignals(Controller& controller, const QString& text) {
    if (text.contains(QLatin1String("encryption verification failed"))) {
        controller.mISEncFailedCount = 1;
        controller.closeBackupProgressWindow();
        return true;
    }
    if (text.contains(QLatin1String("some files could not be transferred due to quota over limit")) ||
        text.contains(QLatin1String("[skipped-over limit]")))
        controller.mOrkaQuotaExceeded = true;
    return false;
}

void applyRetry(Controller& controller, NorvaneProcessLib* engine, const QString& working, Source source) {
    if (controller.mOrkaQuotaExceeded)
        return;
    (isEngineOne(controller, engine) ? controller.mRun.mEngineOneRetryFlag
                                     : controller.mRun.mEngineTwoRetryFlag) = true;
    if (source == Source::Output)
        trace(QString("Engine %1 encountered an error  - (%2) ").arg(engineName(controller, engine), working),
              false);
}

// The classification of one error text; false when nothing more is to be done with it.
bool classifyErrorText(Controller& controller, NorvaneProcessLib* engine, const QString& text,
                       const QString& working, Source source) {
    const int status = engine ? engine->terminationStatus() : 0;
    const Verdict verdict = controller.mIsOrkaUser ? classifyOrka(controller, text, status, source)
                                                   : classifyClassic(text, status, source);
    if (verdict.cleanUp)
        controller.cleanUpSection();
    if (verdict.done)
        return false;
    if (verdict.retry)
        applyRetry(controller, engine, working, source);
    return true;
}

void handleErrorText(Controller& controller, const QString& text, NorvaneProcessLib* engine, Source source) {
    const QString trimmed = trimmedErrorText(text);
    if (controller.mIsOrkaUser && takeOrkaStopSignals(controller, text))
        return;
    // The traces and the kept text name the tool by its path, not by the word it calls itself.
    const QString working = QString(text).replace(controller.runEngineKind().toolWord(),
                                                  controller.mTessaryExecutorPath, Qt::CaseInsensitive);
    if (!controller.mIsBackupCancel && !trimmed.isEmpty() &&
        !classifyErrorText(controller, engine, trimmed, working, source))
        return;
    if (source == Source::ErrorFile || working.contains(kVerificationFailed))
        appendLine(keptText(controller, engine), working);
    trace(QString("Engine %1 encountered an error  - (%2)").arg(engineName(controller, engine), working),
          false);
}

// A failed-file line of the kept text as the session log reports it: "<file> <reason>".
std::optional<QString> failedFileReport(const QString& line, bool orka) {
    if (orka) {
        if (!line.startsWith(QLatin1String("IOERROR")))
            return std::nullopt;
        const QStringList parts = line.split(QStringLiteral(", :"));
        const qsizetype open = parts.at(0).indexOf('[');
        const qsizetype close = parts.at(0).lastIndexOf(']');
        if (parts.size() < 2 || open < 0 || close < open)
            return std::nullopt;
        return QString("Error: %1 %2")
            .arg(parts.at(0).mid(open + 1, close - open - 1), "Reason:" + parts.at(1));
    }
    if (line.size() <= 9)
        return std::nullopt;
    const QStringList parts = line.mid(9).split(QStringLiteral("\",\""));
    if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return std::nullopt;
    return QString("Error: %1 %2").arg(parts.at(0), parts.at(1));
}

bool isFailedFileLine(const QString& line) {
    return containsAny(line, {"SFERROR", "[skipped-over limit]", "IOERROR", "mkstemp",
                              "failed: No such file or directory", "File name too long"});
}

// The file a message of the tool names: the text from the first double quote to the next double
// quote that the ending follows.
std::optional<QString> quotedFile(const QString& text, const QString& ending) {
    const qsizetype open = text.indexOf('"');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf("\"" + ending, open + 1);
    if (close < 0)
        return std::nullopt;
    return text.mid(open + 1, close - open - 1);
}

} // namespace

void NorvaneDaemonController::getError(const QString& text, NorvaneProcessLib* engine) {
    trace("Start of getError:  ", false);
    handleErrorText(*this, text, engine, Source::Output);
    trace("End of getError In NorvaneforMacController", false);
}

void NorvaneDaemonController::parseErrorFileforEngine(NorvaneProcessLib* engine) {
    const QString path = pathForApplicationFile(engine == engineOne() ? kSchedulerEngine1ErrorPath
                                                                      : kSchedulerEngine2ErrorPath);
    const QString text = tessaryExtension::loadStringFromFile(path);
    if (text.isEmpty())
        return;
    handleErrorText(*this, text, engine, Source::ErrorFile);
    trace("End of parseErrorFileforEngine  ", false);
}

// A line repeated in the kept text (the same list retried, the same warning on standard error
// and in the error file) is one failure, counted and reported once.
void NorvaneDaemonController::parseError() {
    QString whole = mEngineOneErrorStr;
    if (!mEngineTwoErrorStr.isEmpty())
        whole += "\n" + mEngineTwoErrorStr;
    QStringList session;
    if (!whole.isEmpty()) {
        trace(QString("Complete Error:%1").arg(whole), false);
        QSet<QString> seen;
        for (const QString& line : whole.split('\n')) {
            if (line.isEmpty() || seen.contains(line))
                continue;
            seen.insert(line);
            if (line.contains(kVerificationFailed)) {
                if (const std::optional<QString> path = updateVerificationFailed(line)) {
                    ++mVerificationFailedCount;
                    session << QString("Error:%1 Reason: failed verification -- update retained").arg(*path);
                }
            }
            if (!isFailedFileLine(line))
                continue;
            mRun.mIsErrorInTransferFlag = true;
            ++mRun.mFailureCount;
            if (const std::optional<QString> report = failedFileReport(line, mIsOrkaUser)) {
                session << *report;
                trace(*report, false);
                OnlineLogController::SharedOnlineLogController().AppendOperationMessage(*report);
            }
        }
    }
    writeSessionLines(session, mSessionFilePath);
    writePermissionDeniedFoldersToLog();
    trace("Exit of parseError  ", false);
}

std::optional<QString> NorvaneDaemonController::updateVerificationFailed(const QString& line) {
    const qsizetype at = line.lastIndexOf(kVerificationRetained);
    if (at < 0)
        return std::nullopt;
    QString path = (line.left(at) + line.mid(at + kVerificationRetained.size())).trimmed();
    if (path.startsWith(kWarningMarker))
        path = path.mid(kWarningMarker.size()).trimmed();
    return path;
}

void NorvaneDaemonController::writePermissionDeniedFoldersToLog() {
    QStringList folders;
    {
        std::lock_guard<std::mutex> guard(mLock);
        folders.swap(mPermissionDeniedFoldersArr);
    }
    QStringList session;
    for (const QString& folder : folders)
        session << QString("Error: %1 Reason: Permission denied").arg(folder);
    writeSessionLines(session, mSessionFilePath);
}

void NorvaneDaemonController::ErrorLog(const QString& text, NorvaneProcessLib* engine) {
    QString& kept = keptText(*this, engine);
    kept += text + "\n";
    trace(QString("Engine %1 encountered an error  - (%2)").arg(engineName(*this, engine), text), false);
}

// A missing or unreadable local file is recorded as not backed up; a lost connection is said
// once in the session log, unless the run was being stopped anyway.
void NorvaneDaemonController::mTSErrorHandling(const QString& text) {
    trace("Start of mTSErrorHandling  ", false);
    QVariantMap& untransferred = isRestore ? mUnTransferredRestoreFileList : mUnTransferredBackupFileList;
    const auto recordFile = [&](const QString& ending, const QString& reason) {
        mRun.mIsErrorInTransferFlag = true;
        if (const std::optional<QString> file = quotedFile(text, ending)) {
            untransferred.insert(*file, "Reason: " + reason);
            writeSessionLines({QString("File not backedup: %1, Reason: %2").arg(*file, reason)},
                              mSessionFilePath);
        }
    };
    if (text.contains(QLatin1String("No such file or directory")))
        recordFile(" ", "No such file or directory");
    else if (text.contains(QLatin1String("Permission denied")))
        recordFile(": Permission denied", "Permission denied");
    else if (containsAny(text, {"Connection refused", "Connection reset by peer",
                                "error in rsync protocol data stream"}) &&
             !(mIsBackupCancel && mAccountUnderMaintananceErrFlag && mIsCutoffBackup))
        writeSessionLines({"Connection refused"}, mSessionFilePath);
    trace("Exit of mTSErrorHandling  ", false);
}
