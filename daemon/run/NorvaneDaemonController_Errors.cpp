#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "EngineKind.h"
#include "ErrorClassifier.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "TSBackupProgressLogger.h"
#include "tessaryExtension.h"

#include <QSet>

namespace {

using Controller = NorvaneDaemonController;

const QString kVerificationFailed = QStringLiteral("failed verification -- update");
const QString kVerificationRetained =
    QStringLiteral("failed verification -- update retained (will try again).");
const QString kWarningMarker = QStringLiteral("WARNING:");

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

using Source = ErrorClassifier::Source;
using Verdict = ErrorClassifier::Verdict;

// The verdict of the account's kind, with what it told of the account and the server applied.
Verdict classifyFor(Controller& controller, const QString& text, int status, Source source) {
    const EngineKind& kind = controller.runEngineKind();
    if (kind.reportsAccountState() && controller.handleCancelAccount(text))
        return {.done = true};
    const Verdict verdict =
        kind.classifyError(text, status, source, controller.mAccountUnderMaintananceErrFlag);
    if (verdict.underMaintenance)
        controller.mAccountUnderMaintananceErrFlag = true;
    if (verdict.serverOutOfMemory)
        trace("ERROR: out of memory from server", false);
    if (verdict.accountMoved) {
        controller.specialErrorOnAccountMove = true;
        controller.makeScriptCall(controller.currentTessaryUserName());
    }
    return verdict;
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
    const Verdict verdict = classifyFor(controller, text, status, source);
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
    if (controller.runEngineKind().reportsAccountState() && takeOrkaStopSignals(controller, text))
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
            if (!ErrorClassifier::isFailedFileLine(line))
                continue;
            mRun.mIsErrorInTransferFlag = true;
            ++mRun.mFailureCount;
            if (const std::optional<QString> report = runEngineKind().failedFileReport(line)) {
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
    else if (ErrorClassifier::isConnectionLoss(text) &&
             !(mIsBackupCancel && mAccountUnderMaintananceErrFlag && mIsCutoffBackup))
        writeSessionLines({"Connection refused"}, mSessionFilePath);
    trace("Exit of mTSErrorHandling  ", false);
}
