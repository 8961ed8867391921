/*
 * Renews an account's file list from a listing made by the server. run() spins a local event loop
 * in which each step starts the next from its callback: old server files are deleted, the listing
 * is requested and polled for, a child process downloads it, and processListing() parses and
 * merges it. The long listing request runs beside the polling and can cut a poll's wait short when
 * it returns. finish() is the common exit: it latches mDone, stops what is still running and ends
 * the loop, and callbacks arriving later do nothing. Nothing here resets mDone, so an object
 * serves one run.
 */
#include "LDBListingSession.h"

#include "ChildLifetime.h"
#include "DaemonTrace.h"
#include "LDBListingMerge.h"
#include "LDBListingParser.h"
#include "NVDatabaseWrapper.h"
#include "PrivateFolder.h"
#include "ProxyController.h"
#include "ProxyData.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace {

const QString kListingFileName = QStringLiteral("filelist_final.ldb");
constexpr qint64 kChunkSize = 16384;
// As a transfer timeout this limits the time without any bytes moving, not the length of the whole
// request.
constexpr int kPresenceTimeoutSeconds = 900;
// Two hours, since the request may stay silent for long; the presence polls go on meanwhile and do
// not need its reply.
constexpr int kListingTimeoutSeconds = 7200;

QString serviceCAFile() {
    const QString key = QStringLiteral("ServiceCAFile");
    const QString value = TSLocalizedString(key);
    // A lookup that gives back its own key is taken as no entry, and then no extra certificate is
    // loaded.
    return value == key ? QString() : value;
}

QUrl serviceUrl(const QString& host, const QString& path, const QList<QPair<QString, QString>>& values) {
    QUrl url(QStringLiteral("https://%1%2").arg(host, path));
    QUrlQuery query;
    // Values are encoded before they enter the query because QUrlQuery leaves characters such as
    // "+" as they are. A value "a+b&c" goes out as "a%2Bb%26c" and cannot break into a second
    // parameter.
    for (const auto& [key, value] : values)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Only a failure to reach the server counts as a failed request; what the server answers, an
// error page included, is its reply.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Qt orders these codes by layer: connection errors, timeouts and proxy errors lie below
    // ContentAccessDenied (201), while a missing page (203) lies above it and counts as an answer.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

bool writeText(const QString& path, const QString& text) {
    PrivateFolder::ensure(QFileInfo(path).path());
    return tessaryExtension::saveToFile(text, path);
}

} // namespace

LDBListingSession::LDBListingSession(const Settings& settings, QObject* parent)
    : QObject(parent), mSettings(settings) {
    mWaitTimer.setSingleShot(true);
    connect(&mWaitTimer, &QTimer::timeout, this, [this] { endWaitNow(); });
}

LDBListingSession::~LDBListingSession() {
    // A child still running is killed and given up to a second to end before its QProcess is
    // destroyed.
    if (mDownload && mDownload->state() != QProcess::NotRunning) {
        mDownload->kill();
        mDownload->waitForFinished(1000);
    }
}

QString LDBListingSession::outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Merged:
        return QStringLiteral("the listing is the new file list");
    case Outcome::InvalidAccount:
        return QStringLiteral("the server refused the account");
    case Outcome::NotStarted:
        return QStringLiteral("the server did not start the listing");
    case Outcome::NotReady:
        return QStringLiteral("the listing file did not become ready");
    case Outcome::DownloadFailed:
        return QStringLiteral("the listing file could not be downloaded");
    case Outcome::NotAListing:
        return QStringLiteral("the downloaded file is not a listing");
    case Outcome::MergeFailed:
        return QStringLiteral("the listing could not replace the file list");
    case Outcome::Stopped:
        return QStringLiteral("the listing was stopped");
    }
    return QString();
}

QUrl LDBListingSession::deleteListingFilesUrl(const Settings& s) {
    return serviceUrl(s.deleteHost,
                      s.isW2 ? QStringLiteral("/cgi-bin/delete_mac_1206.cgi")
                             : QStringLiteral("/cgi-bin/delete_mac_long_1206.cgi"),
                      {{"user", s.accountUser},
                       {"password", s.password},
                       {"path1", kListingFileName},
                       {"path2", QStringLiteral("filelist.ldb")}});
}

QUrl LDBListingSession::listingRequestUrl(const Settings& s) {
    return serviceUrl(s.listingHost,
                      s.isW2 ? QStringLiteral("/cgi-bin/localdb_list_files_server.cgi")
                             : QStringLiteral("/cgi-bin/localdb_list_files_server_long.cgi"),
                      {{"user", s.accountUser}, {"passwd", s.password}});
}

// The callers use num 1 to ask whether the listing has started and num 2 to ask whether its file
// is ready.
QUrl LDBListingSession::presenceUrl(const Settings& s, int num) {
    return serviceUrl(s.listingHost, QStringLiteral("/cgi-bin/ldb_file_present.cgi"),
                      {{"user", s.accountUser}, {"num", QString::number(num)}});
}

// The second colon-separated part has to be exactly "yes": "1:yes" passes, "yes" alone and "1:
// yes" do not. An empty reply or an error page thus counts as no, and polling goes on.
bool LDBListingSession::isPresenceYes(const QByteArray& reply) {
    const QString text = QString::fromUtf8(reply).trimmed();
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(':');
    return parts.size() >= 2 && parts.at(1) == QLatin1String("yes");
}

// The password is not among the arguments, which other processes could see; the child gets it
// through its environment.
QStringList LDBListingSession::downloadArguments(const Settings& s) {
    return {QStringLiteral("--compress"),
            QStringLiteral("-v"),
            QStringLiteral("-t"),
            QStringLiteral("--timeout=200"),
            "--port=" + s.port,
            "--errlog-from=" + s.errorFile,
            QStringLiteral("--progress"),
            QStringLiteral("--block-size=30720"),
            "--files-from=" + s.sourceFile,
            "--chk-cancel=" + s.cancelFile,
            s.accountUser + "@" + s.storageServer + "::tessary/",
            s.destinationFolder};
}

LDBListingSession::Outcome LDBListingSession::run() {
    QEventLoop loop;
    mLoop = &loop;
    // The first step is queued so that it runs inside the loop, where finish() can end it by
    // quit().
    QTimer::singleShot(0, this, [this] {
        if (mStopRequested) {
            finish(Outcome::Stopped);
            return;
        }
        // Whatever an earlier run left in the listing folder goes before anything new is put
        // there.
        QDir(mSettings.listingFolder).removeRecursively();
        PrivateFolder::ensure(mSettings.listingFolder);
        QFile::setPermissions(mSettings.listingFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        get(deleteListingFilesUrl(mSettings), kPresenceTimeoutSeconds, [this](QNetworkReply*) {
            // This runs even if the delete request failed. Polling starts right away, without
            // waiting for the listing request's reply.
            sendListingRequest();
            checkForListingInitiation(1);
        });
    });
    // If finish() has already run, nothing would be left to quit the loop.
    if (!mDone)
        loop.exec();
    // The loop is a local of this method, so the pointer must not outlive it.
    mLoop = nullptr;
    return mOutcome;
}

void LDBListingSession::requestStop() {
    // The flag is set at once because the queued finish() cannot run while processListing() holds
    // the thread in its read loop. Once that loop is over and the merge has begun, a stop no
    // longer interrupts it.
    mStopRequested = true;
    QMetaObject::invokeMethod(
        this, [this] { finish(Outcome::Stopped); }, Qt::QueuedConnection);
}

void LDBListingSession::finish(Outcome outcome) {
    if (mDone)
        return;
    // This has to be set before the abort and the kill below: both can deliver finished signals
    // from within the call, and their handlers rely on mDone to do nothing.
    mDone = true;
    mOutcome = outcome;
    mWaitTimer.stop();
    mAfterWait = nullptr;
    for (QNetworkReply* reply : mNetwork.findChildren<QNetworkReply*>())
        reply->abort();
    if (mDownload && mDownload->state() != QProcess::NotRunning) {
        mDownload->kill();
        mDownload->waitForFinished(1000);
    }
    // After a merge processListing() has already cleaned up.
    if (outcome != Outcome::Merged)
        cleanupLDBFiles();
    trace(QStringLiteral("Listing of %1 ended: %2").arg(mSettings.user, outcomeText(outcome)), false);
    if (mLoop)
        mLoop->quit();
}

// Hands the reply to done whether the request succeeded or failed, so each caller judges errors
// itself; after finish() done is no longer called.
void LDBListingSession::get(const QUrl& url, int timeoutSeconds, std::function<void(QNetworkReply*)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutSeconds * 1000);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The service's own certificates are added to the default ones and do not replace them.
    if (const QString caFile = serviceCAFile(); !caFile.isEmpty())
        tls.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    request.setSslConfiguration(tls);
    // The proxy is looked up for each URL and set on the shared manager just before the request is
    // sent.
    const ProxyData proxy = ProxyController::requestProxyFor(url);
    if (proxy.ipaddress().isEmpty())
        mNetwork.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    else
        mNetwork.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.ipaddress(), proxy.port().toUShort(),
                                        proxy.userName(), proxy.password()));
    QNetworkReply* reply = mNetwork.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        if (!mDone)
            done(reply);
    });
}

// There is one slot for a pending step, so a second wait() replaces the first. The scale shortens
// or stretches the time: 10 seconds at a scale of 0.01 become 100 ms.
void LDBListingSession::wait(int seconds, std::function<void()> then) {
    mAfterWait = std::move(then);
    mWaitTimer.start(qMax(0, qRound(seconds * 1000 * mSettings.waitScale)));
}

// A wait ends at its time, or earlier when the listing request has come back.
void LDBListingSession::endWaitNow() {
    mWaitTimer.stop();
    // The slot is emptied before the step runs, since the step may call wait() and fill it again.
    // With no wait pending nothing happens.
    if (std::function<void()> then = std::exchange(mAfterWait, nullptr); then && !mDone)
        then();
}

void LDBListingSession::sendListingRequest() {
    // Each attempt starts with an empty buffer, so a retry's reply is not joined to an earlier
    // one.
    ldbScriptResult.clear();
    get(listingRequestUrl(mSettings), kListingTimeoutSeconds,
        [this](QNetworkReply* reply) { listingRequestEnded(reply); });
}

void LDBListingSession::listingRequestEnded(QNetworkReply* reply) {
    if (isTransportFailure(reply->error())) {
        if (mLDBListingRetryCounter < kListingRetries) {
            trace(QStringLiteral("Listing Retrying : %1").arg(mLDBListingRetryCounter + 1));
            ++mLDBListingRetryCounter;
            // Three minutes at a scale of 1. It uses a timer of its own because the polling may
            // hold the wait slot at the same time, and wait() would throw away the pending poll.
            QTimer::singleShot(qRound(18 * 10 * 1000 * mSettings.waitScale), this, [this] {
                if (!mDone)
                    sendListingRequest();
            });
            return;
        }
        mLDBListingRetryCounter = 0;
        finish(Outcome::NotStarted);
        return;
    }
    ldbScriptResult += reply->readAll();
    // An error page also gets this far, as only transport failures were turned away above.
    if (QString::fromUtf8(ldbScriptResult).trimmed().contains(QLatin1String("Invalid"))) {
        mIsInvalidAccount = true;
        finish(Outcome::InvalidAccount);
        return;
    }
    // Kept as a flag because the reply may arrive while a presence request is under way and there
    // is no wait to cut short.
    mListingRequestEnded = true;
    endWaitNow();
}

// Asks first whether the listing has started, then whether its file is ready; a yes to either
// leads on to performListingUsingRSync(). Otherwise the next cycle follows after a wait.
void LDBListingSession::checkForListingInitiation(int cycle) {
    if (mIsInvalidAccount) {
        finish(Outcome::InvalidAccount);
        return;
    }
    get(presenceUrl(mSettings, 1), kPresenceTimeoutSeconds, [this, cycle](QNetworkReply* started) {
        if (isPresenceYes(started->readAll())) {
            performListingUsingRSync(0);
            return;
        }
        get(presenceUrl(mSettings, 2), kPresenceTimeoutSeconds, [this, cycle](QNetworkReply* ready) {
            if (isPresenceYes(ready->readAll())) {
                performListingUsingRSync(0);
            } else if (cycle * kPollSeconds >= kStartBudgetSeconds) {
                // The budget counts cycles times the poll interval, not clock time, so slow
                // requests and waits cut short do not change the number of cycles.
                finish(Outcome::NotStarted);
            } else {
                wait(kPollSeconds, [this, cycle] { checkForListingInitiation(cycle + 1); });
                // The reply came before this wait was set, so its endWaitNow() could not end it.
                // From then on the remaining cycles follow each other without a pause.
                if (mListingRequestEnded)
                    endWaitNow();
            }
        });
    });
}

// Polls until the file is ready. The elapsed time is handed from call to call and grows by one
// poll interval for each no, whatever the requests themselves take.
void LDBListingSession::performListingUsingRSync(int elapsedSeconds) {
    get(presenceUrl(mSettings, 2), kPresenceTimeoutSeconds, [this, elapsedSeconds](QNetworkReply* ready) {
        if (isPresenceYes(ready->readAll())) {
            downloadLDFUsingRSync(1);
            return;
        }
        const int elapsed = elapsedSeconds + kPollSeconds;
        if (elapsed >= kReadyLimitSeconds) {
            finish(Outcome::NotReady);
            return;
        }
        wait(kPollSeconds, [this, elapsed] { performListingUsingRSync(elapsed); });
    });
}

void LDBListingSession::downloadLDFUsingRSync(int attempt) {
    PrivateFolder::ensure(mSettings.databaseFolder);
    PrivateFolder::ensure(mSettings.destinationFolder);
    PrivateFolder::ensure(QFileInfo(mSettings.errorFile).path());
    writeText(mSettings.sourceFile, kListingFileName);
    // A "3" left in the cancel file by an earlier stop would end this download at once.
    writeText(mSettings.cancelFile, QStringLiteral("0"));
    // downloadEnded() looks only for a file at this path, so one left from before could pass for
    // this download's result.
    QFile::remove(mSettings.destinationFolder + "/" + kListingFileName);

    // This destroys the process of the previous attempt. A retry comes here through wait(), so the
    // old object is not deleted from within its own signal.
    mDownload = std::make_unique<QProcess>();
    ChildLifetime::endWithParent(*mDownload);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // rsync reads the password for a daemon connection from this variable.
    environment.insert(QStringLiteral("RSYNC_PASSWORD"), mSettings.password);
    mDownload->setProcessEnvironment(environment);
    // Progress output is discarded; only the error stream is read, for the trace.
    mDownload->setStandardOutputFile(QProcess::nullDevice());
    connect(mDownload.get(), &QProcess::finished, this,
            [this, attempt](int exitCode, QProcess::ExitStatus status) {
                downloadEnded(attempt, exitCode, status);
            });
    connect(mDownload.get(), &QProcess::errorOccurred, this, [this, attempt](QProcess::ProcessError error) {
        // QProcess sends no finished signal when the program cannot be started, so this case is
        // passed on by hand. A crash does send one, and passing it on here too would handle the
        // attempt twice.
        if (error == QProcess::FailedToStart)
            downloadEnded(attempt, -1, QProcess::CrashExit);
    });
    mDownload->start(mSettings.toolPath, downloadArguments(mSettings));
}

void LDBListingSession::downloadEnded(int attempt, int exitCode, QProcess::ExitStatus status) {
    if (mDone)
        return;
    const QString downloaded = mSettings.destinationFolder + "/" + kListingFileName;
    // An exit code of 0 is not enough; the file has to be there as well.
    if (status == QProcess::NormalExit && exitCode == 0 && QFileInfo(downloaded).isFile()) {
        processListing();
        return;
    }
    const QString errors = QString::fromUtf8(mDownload->readAllStandardError()).trimmed();
    trace(QStringLiteral("The listing download failed (attempt %1, exit %2): %3")
              .arg(attempt)
              .arg(exitCode)
              .arg(errors.left(500)),
          false);
    if (attempt < kDownloadAttempts) {
        wait(kDownloadRetrySeconds, [this, attempt] { downloadLDFUsingRSync(attempt + 1); });
        return;
    }
    get(deleteListingFilesUrl(mSettings), kPresenceTimeoutSeconds,
        [this](QNetworkReply*) { finish(Outcome::DownloadFailed); });
}

// Deletes the server's files first, whatever comes of that request, then parses and merges in one
// go on this thread.
void LDBListingSession::processListing() {
    get(deleteListingFilesUrl(mSettings), kPresenceTimeoutSeconds, [this](QNetworkReply*) {
        LDBListingMerge merge(mSettings.listingFolder, mSettings.user, mSettings.masterPath);
        QString error;
        if (!merge.createFreshDatabase(&error)) {
            trace("The fresh file list could not be made: " + error, false);
            finish(Outcome::MergeFailed);
            return;
        }
        // The sink refers to the local merge object, which is declared before the parser and so
        // outlives it.
        LDBListingParser parser([&merge](const QList<LDBListingParser::Record>& records) {
            return merge.writeCGIListedFiles(records);
        });
        QFile file(mSettings.destinationFolder + "/" + kListingFileName);
        bool read = file.open(QIODevice::ReadOnly);
        while (read && !mStopRequested) {
            const QByteArray chunk = file.read(kChunkSize);
            // An empty chunk would tell the parser that the text has ended, so it is not passed
            // on. It comes both at the end of the file and after a read error, which file.error()
            // tells apart below.
            if (chunk.isEmpty())
                break;
            read = parser.didReadData(chunk);
        }
        read = read && file.error() == QFileDevice::NoError && parser.finish();
        if (mStopRequested) {
            finish(Outcome::Stopped);
            return;
        }
        // The counts are stored before the outcome is judged, so they are also there for a listing
        // that is then turned down.
        mListedFiles = merge.insertedCount();
        mBadLines = parser.badLineCount() + merge.duplicateCount();
        trace(QStringLiteral("Listing of %1 read: %2 files, %3 lines left out, %4 listed twice. %5")
                  .arg(mSettings.user)
                  .arg(merge.insertedCount())
                  .arg(parser.badLineCount())
                  .arg(merge.duplicateCount())
                  .arg(parser.badLineSamples().join("; ")),
              false);
        // Checked first because a refusal has no folder header and would otherwise be reported as
        // no listing.
        if (parser.isInvalidAccount()) {
            finish(Outcome::InvalidAccount);
            return;
        }
        // The fresh database is committed only for a text read to its end that began with a
        // header. An empty download has none, so it ends as NotAListing and leaves the master
        // alone.
        if (!read || !parser.isListing() || !merge.finishFreshDatabase(&error)) {
            finish(read && !parser.isListing() ? Outcome::NotAListing : Outcome::MergeFailed);
            return;
        }
        if (!merge.replaceMaster(&error)) {
            trace("The listing could not replace the file list: " + error, false);
            finish(Outcome::MergeFailed);
            return;
        }
        deleteListingFilesFromLDB();
        cleanupLDBFiles();
        finish(Outcome::Merged);
    });
}

// The server's listing files are in the listing itself; a journal removes their rows from the
// new master at the next journal merge.
bool LDBListingSession::deleteListingFilesFromLDB() {
    NVDatabaseWrapper journal;
    QString error;
    if (!journal.initializeDatabaseAtPath(mSettings.databaseFolder, mSettings.user, 0, &error)) {
        trace("The listing files' rows could not be removed: " + error, false);
        return false;
    }
    journal.beginTransaction();
    // The four backslashes of the literal are two in the string, so the deleted paths are
    // \\filelist_final.ldb and \\filelist.ldb.
    for (const QString& name : {kListingFileName, QStringLiteral("filelist.ldb")})
        journal.deleteRecord(QStringLiteral("\\\\") + name, false, 0);
    journal.commitTransaction();
    return journal.unInitializeDatabase(&error);
}

// Can run at any stage, as files that do not exist are simply passed over. The cancel file stays;
// the next download resets it to "0".
void LDBListingSession::cleanupLDBFiles() {
    for (const QString& path :
         {mSettings.sourceFile, mSettings.destinationFolder + "/" + kListingFileName, mSettings.errorFile})
        QFile::remove(path);
    QDir(mSettings.listingFolder).removeRecursively();
}
