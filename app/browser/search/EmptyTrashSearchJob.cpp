/*
 * Asks the tool for the whole trash and turns its answer into the list of paths to delete. The
 * worker thread does the run and the reading, while RemoteWorkerState, shared between it and the
 * job, carries the cancel flag and the running command. Rows and the final result come back as
 * queued calls, and ended() frees the thread before finished() goes out.
 */
#include "EmptyTrashSearchJob.h"

#include "ClearKeyFile.h"
#include "OrkaQuotaCheck.h"
#include "RemoteWorkerState.h"
#include "SearchHits.h"
#include "TSLogger.h"

#include <QThread>

const QString EmptyTrashSearchJob::kPattern = QStringLiteral("*");

namespace {

// The lines of the tool's answer when the trash holds nothing.
constexpr qsizetype kEmptyAnswerParts = 4;

} // namespace

EmptyTrashSearchJob::EmptyTrashSearchJob(const RemoteAccount& account, QObject* parent)
    : QObject(parent), mAccount(account) {}

EmptyTrashSearchJob::~EmptyTrashSearchJob() {
    if (!mThread)
        return;
    mState->cancelled = true;
    // A stop that lands before the tool has started is repeated until the worker ends.
    while (!mThread->wait(100))
        mState->stop();
}

QStringList EmptyTrashSearchJob::arguments(const RemoteAccount& account, const QString& keyFile) {
    QStringList arguments{"-v", "--search", "--trash", "--xml-output", "--timeout=900"};
    if (account.tool.privateKey)
        arguments << "--pvt-key=" + keyFile;
    arguments << account.tool.port
              << account.tool.user + "@" + account.tool.server + "::tessary/" + "/" + kPattern;
    return arguments;
}

EmptyTrashSearchJob::Result
EmptyTrashSearchJob::resultOf(const QString& output, const QString& error, const std::atomic<bool>& stop,
                              const std::function<void(const QList<SearchRow>&)>& rows) {
    // Tested before the next check, which would turn a maintenance text into NothingToDelete like
    // other errors.
    if (!output.contains(QStringLiteral("ERROR")) && output.isEmpty() &&
        error.contains(OrkaQuotaCheck::kMaintenance))
        return {Outcome::Maintenance, {}, error};
    // split() also counts the piece after a last line end, so three lines that each end with '\n'
    // make four parts. Empty output without an error is one part: it goes on to the parser and
    // comes back as Found with no paths.
    if (output.split('\n').size() == kEmptyAnswerParts || !error.isEmpty())
        return {Outcome::NothingToDelete, {}, error};
    const SearchHits::Outcome read = SearchHits::parse(
        SearchHits::Kind::Orka, output, kPattern, stop,
        [&rows](const QList<SearchRow>& found, const QString&) {
            if (!found.isEmpty())
                rows(found);
        },
        true);
    // The paths read so far are dropped, so a cancelled search does not hand over a partial list
    // for deletion.
    if (read.stopped)
        return {Outcome::Cancelled, {}, {}};
    return {Outcome::Found, read.paths, {}};
}

void EmptyTrashSearchJob::start() {
    if (mThread)
        return;
    // Each run gets a fresh state, so a cancel of an earlier run does not stop this one.
    const auto state = std::make_shared<RemoteWorkerState>();
    mState = state;
    mThread = QThread::create([this, state, account = mAccount] {
        QString error;
        QString output;
        {
            // The key object lives in this block alone and is gone before the output is read.
            const ClearKeyFile key = account.keyFile();
            OrkaQuotaCheck::Account tool = account.tool;
            // This run goes without the proxy.
            tool.proxyArgument.clear();
            if (!state->cancelled)
                output =
                    OrkaQuotaCheck::runTool(state->command, tool, arguments(account, key.path()), &error);
        }
        Result result =
            state->cancelled
                ? Result{Outcome::Cancelled, {}, {}}
                : resultOf(output, error.trimmed(), state->cancelled, [this](const QList<SearchRow>& rows) {
                      QMetaObject::invokeMethod(
                          this, [this, rows] { emit rowsFound(rows); }, Qt::QueuedConnection);
                  });
        // Posted after the row calls from the same thread to the same object, so finished() comes
        // behind the last rowsFound().
        QMetaObject::invokeMethod(
            this, [this, result] { ended(result); }, Qt::QueuedConnection);
    });
    mThread->start();
}

void EmptyTrashSearchJob::cancel() {
    if (!mThread)
        return;
    mState->cancelled = true;
    mState->stop();
}

void EmptyTrashSearchJob::ended(const Result& result) {
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    if (!result.error.isEmpty())
        TSLogger::logInteractiveTrace("Error in performSearchToEmptyTrash: " + result.error.left(1000));
    emit finished(result);
}
