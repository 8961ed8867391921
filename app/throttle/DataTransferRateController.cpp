/*
 * Runs the transfer tool on a worker thread to measure one direction, and turns its output into
 * window states and alerts. start shows the processing state and launches the worker; the worker
 * posts its outcome back to finish, which ends in showResult, an alert, or nothing if the window
 * was closed meanwhile. One test runs at a time: mRunning holds from start until finish. The
 * command is shared by the worker and closeWindow, so that a close can stop the tool while it
 * runs.
 */
#include "DataTransferRateController.h"

#include "ClearKeyFile.h"
#include "FileTransferRateData.h"
#include "NVCommandExcecuter.h"
#include "ProtocolMismatch.h"
#include "RateTexts.h"
#include "TSLogger.h"
#include "TSSYNCParser.h"

#include <QThread>

namespace {

const QString kUnavailable = QStringLiteral("Unable to retrieve the information. Try later.");
constexpr int kRateOption = 5;

} // namespace

DataTransferRateController::DataTransferRateController(QObject* parent) : QObject(parent) {}

DataTransferRateController::~DataTransferRateController() {
    closeWindow();
    // The worker's body uses this object, so the object must not go before the thread has ended.
    // closeWindow has stopped the tool by then, which keeps the wait short of a full test.
    if (mWorker)
        mWorker->wait();
}

QStringList DataTransferRateController::arguments(const OrkaQuotaCheck::Account& account,
                                                  const QString& keyFile, bool download) {
    // For user a on server b with a private key, a download test gives --xml-output, --pvt-key=
    // with the key file's path, --trf-downrate and a@b::tessary/. The password is not among the
    // arguments; start hands it to the command separately.
    QStringList list{QStringLiteral("--xml-output")};
    if (account.privateKey)
        list << "--pvt-key=" + keyFile;
    list << (download ? QStringLiteral("--trf-downrate") : QStringLiteral("--trf-uprate"))
         << account.user + "@" + account.server + "::tessary/";
    return list;
}

void DataTransferRateController::getDownloadTransferRate(const OrkaQuotaCheck::Account& account) {
    start(account, true);
}

void DataTransferRateController::getUploadTransferRate(const OrkaQuotaCheck::Account& account) {
    start(account, false);
}

// Every change of the window is made here, on the thread the window lives on.
void DataTransferRateController::setState(const RateTestState& state) {
    Q_ASSERT(QThread::currentThread() == thread());
    mState = state;
    emit stateChanged();
}

void DataTransferRateController::start(const OrkaQuotaCheck::Account& account, bool download) {
    // Tests and sets in one step; a second request during a test returns without touching the
    // window.
    if (mRunning.exchange(true))
        return;
    // finish may already have cleared mRunning while the old thread is still winding down, so its
    // end is awaited before the pointer is replaced.
    if (mWorker)
        mWorker->wait();
    isClosed = false;
    RateTestState window;
    window.visible = true;
    window.processing = true;
    window.title =
        download ? QStringLiteral("Download bandwidth Test") : QStringLiteral("Upload bandwidth Test");
    window.processingMessage = download ? QStringLiteral("Download bandwidth test is in progress...")
                                        : QStringLiteral("Upload bandwidth test is in progress...");
    window.downloadSelected = !download;
    window.uploadSelected = download;
    window.radiosEnabled = false;
    setState(window);

    // Owned jointly by the member and the worker's lambda, so the command stays alive until both
    // have let go of it.
    auto command = std::make_shared<NVCommandExcecuter>();
    {
        QMutexLocker locker(&mCommandLock);
        mCommand = command;
    }
    mWorker = QThread::create([this, account, download, command] {
        // A local of the worker's body, so it outlives the tool's run, whose arguments name its
        // path.
        const ClearKeyFile key =
            account.privateKey ? ClearKeyFile::forStoredKey(account.user, ClearKeyFile::Owner::Application)
                               : ClearKeyFile();
        command->setCommandString(account.toolPath);
        command->setCommandArguments(arguments(account, key.path(), download));
        command->setPassword(account.password);
        command->setPasswordVariable(QStringLiteral("ORKA_PASSWORD"));
        Outcome outcome;
        outcome.output = command->excecuteWithProcessID(&outcome.error, nullptr);
        // Queued to this object's thread, because finish leads to setState, which asserts that
        // thread.
        QMetaObject::invokeMethod(
            this, [this, outcome, download] { finish(outcome, download); }, Qt::QueuedConnection);
    });
    mWorker->setParent(this);
    connect(mWorker, &QThread::finished, mWorker, &QObject::deleteLater);
    connect(mWorker, &QObject::destroyed, this, [this](QObject* worker) {
        // The deletion of an old worker can come after a new one was stored; only the worker still
        // pointed to clears the pointer.
        if (mWorker == worker)
            mWorker = nullptr;
    });
    mWorker->start();
}

void DataTransferRateController::finish(const Outcome& outcome, bool download) {
    {
        // The command and mRunning are cleared before the outcome is looked at. The closeWindow
        // calls on the failure paths then find nothing to stop and merely hide the window.
        QMutexLocker locker(&mCommandLock);
        mCommand.reset();
    }
    mRunning = false;
    // The outcome of a test stopped by a close still arrives here. It is dropped, and the flag is
    // used up with it.
    if (isClosed.exchange(false))
        return;
    if (outcome.error.isEmpty()) {
        showResult(outcome.output, download);
        return;
    }
    TSLogger::logInteractiveTrace("The bandwidth test failed: " + outcome.error.left(400).trimmed());
    QString alert = kUnavailable;
    if (outcome.error.contains(QLatin1String("account is under maintenance")))
        alert = QStringLiteral("Your account is under maintenance. Try later.");
    else if (outcome.error.contains(QLatin1String("encryption verification failed")))
        alert = QStringLiteral("Enter a valid encryption Key");
    else if (ProtocolMismatch::isIn(outcome.error))
        alert = QStringLiteral(
            "You are currently using an older version of the application. Download and install "
            "the latest version");
    emit alertRequested(alert);
    closeWindow();
}

void DataTransferRateController::showResult(const QString& output, bool download) {
    FileTransferRateData record;
    std::optional<QString> speed;
    std::optional<QString> time;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Lines that do not parse or bring no rate are passed over. Of several lines with a rate
        // the last one decides, as it overwrites both texts.
        if (TSSYNCParser::ParseLineStr(line, record, kRateOption) != 0 || record.transferRate().isNull())
            continue;
        speed = RateTexts::speedText(record.transferRate());
        time = RateTexts::timePerGigabyte(record.transferRate());
        if (!speed)
            TSLogger::logInteractiveTrace("The tool's rate is no rate: " + record.transferRate().left(40));
    }
    // Both texts are needed; output without a usable rate ends like a failed test.
    if (!speed || !time) {
        emit alertRequested(kUnavailable);
        closeWindow();
        return;
    }
    // Starts from the state on show, so visibility and the radio selection carry over to the
    // result.
    RateTestState window = mState;
    window.processing = false;
    window.title = download ? QStringLiteral("Download Speed") : QStringLiteral("Upload Speed");
    window.speed = *speed;
    window.timeText =
        QString("It will take %1 to %2 1GB of data").arg(*time, download ? "download" : "upload");
    window.resultMessage = download ? QStringLiteral("Your current download speed is:")
                                    : QStringLiteral("Your current upload speed is:");
    window.radiosEnabled = true;
    setState(window);
}

void DataTransferRateController::closeWindow() {
    {
        QMutexLocker locker(&mCommandLock);
        // With a test running, the flag tells finish to discard what the stopped tool leaves; with
        // none, the window is only hidden.
        if (mCommand && mRunning) {
            isClosed = true;
            mCommand->stopProcess();
        }
    }
    RateTestState window = mState;
    window.visible = false;
    window.radiosEnabled = true;
    setState(window);
}
