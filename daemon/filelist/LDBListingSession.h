#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QEventLoop;
class QNetworkReply;

// One classic server listing of an account, from the request to the server to the account's
// new master file list: the old listing files on the server are removed, the server is asked
// to write the listing "filelist_final.ldb" into the account, its progress is polled (is the
// listing under way, is the file ready: every 300 seconds, at most 900 seconds for the start
// and 7500 for the file), the file is downloaded with the classic transfer tool (four attempts,
// 180 seconds apart), the server's copies are removed, and the file is parsed into a fresh
// database that then replaces the master (LDBListingMerge).
//
// It runs as steps on an event loop of the thread that calls run() (the file-list update run's
// worker): the requests are asynchronous, the waits are timers and the download is a child
// process, so requestStop() from any thread ends the listing within two seconds. Nothing is
// merged unless the download succeeded and the whole file parsed as a listing: on any failure
// the master stays as it was.
class LDBListingSession : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // The file-list user (names the database files) and the account's credentials.
        QString user;
        QString accountUser;
        QString password;
        // "Server Address" (listing and presence), "WebDAVServer" (deletes), "Server IP"
        // (the transfer tool's storage server).
        QString listingHost;
        QString deleteHost;
        QString storageServer;
        bool isW2 = false;
        // The classic transfer tool, its port and its listing files.
        QString toolPath;
        QString port;
        QString errorFile;
        QString sourceFile;
        QString destinationFolder;
        QString cancelFile;
        // Where the fresh database is written, and the master and journal folder.
        QString listingFolder;
        QString databaseFolder;
        QString masterPath;
        // Multiplies every wait; tests shorten them.
        double waitScale = 1.0;
    };
    enum class Outcome {
        Merged,
        InvalidAccount,
        NotStarted,
        NotReady,
        DownloadFailed,
        NotAListing,
        MergeFailed,
        Stopped
    };

    explicit LDBListingSession(const Settings& settings, QObject* parent = nullptr);
    ~LDBListingSession() override;

    // Runs the whole listing on the calling thread's event loop; returns its outcome.
    Outcome run();
    // Ends the listing at its next step: waits, requests and the download stop at once.
    void requestStop();
    static QString outcomeText(Outcome outcome);

    // The requests, every value encoded.
    static QUrl deleteListingFilesUrl(const Settings& settings);
    static QUrl listingRequestUrl(const Settings& settings);
    static QUrl presenceUrl(const Settings& settings, int num);
    // "<word>:yes": not empty, at least two ":"-separated parts, the second exactly "yes".
    static bool isPresenceYes(const QByteArray& reply);
    // The transfer tool's arguments for the download (the password goes in its environment).
    static QStringList downloadArguments(const Settings& settings);

    // Counts of the last parse, for the trace and the tests.
    qint64 listedFiles() const { return mListedFiles; }
    qint64 badLines() const { return mBadLines; }

    // The longest a wait may take; the waits are whole numbers of seconds times the scale.
    static constexpr int kStartBudgetSeconds = 900;
    static constexpr int kPollSeconds = 300;
    static constexpr int kReadyLimitSeconds = 7500;
    static constexpr int kDownloadRetrySeconds = 180;
    static constexpr int kDownloadAttempts = 4;
    static constexpr int kListingRetries = 6;

private:
    void finish(Outcome outcome);
    void get(const QUrl& url, int timeoutSeconds, std::function<void(QNetworkReply*)> done);
    void wait(int seconds, std::function<void()> then);
    void endWaitNow();
    void sendListingRequest();
    void listingRequestEnded(QNetworkReply* reply);
    void checkForListingInitiation(int cycle);
    void performListingUsingRSync(int elapsedSeconds);
    void downloadLDFUsingRSync(int attempt);
    void downloadEnded(int attempt, int exitCode, QProcess::ExitStatus status);
    void processListing();
    bool parseAndCreateLDBFile();
    bool deleteListingFilesFromLDB();
    void cleanupLDBFiles();

    Settings mSettings;
    QNetworkAccessManager mNetwork;
    QTimer mWaitTimer;
    std::function<void()> mAfterWait;
    std::unique_ptr<QProcess> mDownload;
    QEventLoop* mLoop = nullptr;
    Outcome mOutcome = Outcome::Stopped;
    bool mDone = false;
    bool mIsInvalidAccount = false;
    bool mListingRequestEnded = false;
    int mLDBListingRetryCounter = 0;
    std::atomic<bool> mStopRequested{false};
    QByteArray ldbScriptResult;
    qint64 mListedFiles = 0;
    qint64 mBadLines = 0;
};
