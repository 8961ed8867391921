#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FileListHost;
class LDBListingSession;
class QThread;
class QTimer;

// The daemon's file-list database work that belongs to no backup run: the request poll and the
// update run of one user (journal merge, automatic sync, listing, machine details, used quota),
// which runs on a worker thread while the main thread may run a backup. It reads none of the
// run's fields; the little it needs of the daemon it asks its host.
class FileListService {
public:
    explicit FileListService(FileListHost& host);
    // Stops as uninitializeLDB() does.
    ~FileListService();

    // --- Requests and update run ---
    // Start-up of the file-list database: merges what the journals a stopped daemon left
    // unfinished had committed and starts the 30-second request poll. uninitializeLDB() stops
    // the poll, asks a running update run to stop and waits for it.
    void initLDB();
    void uninitializeLDB();
    // One tick of the request poll: hands the first user of the request file to one worker.
    void poll();
    // Takes a handled user out of the request file's queue (his per-user entry stays).
    void removeUser(const QString& user);
    // Clears the "*.progress" files below the application's root folder: an unfinished journal
    // in a user's file-list folder is completed and merged into his master (set aside when it
    // cannot be read), any other such file is removed.
    void deleteProgressFiles();
    // Merges the user's complete journals into his master; without a master they wait for it.
    static void mergeRecoveredJournals(const QString& user);
    // Whether the user's pending "bckp"/"dscn" request has a backup set holding a Time Machine
    // folder present locally.
    bool shouldContinueAutoSyncForUser(const QString& user) const;
    // The update run of one user, in its fixed order; the poll runs it on the worker thread.
    void updateDatabase(const QString& user);
    // Whether an update run lists the account again, from the user's details plist (none when
    // he has none), whether his master exists, and the time now.
    static bool isListingDue(const std::optional<QVariantMap>& details, bool masterExists,
                             const QDateTime& now);
    // An update run is under way: set by the poll before it starts the worker, cleared by the
    // run as its very last step, so that a tick never starts a second worker. Any thread.
    bool isLDBOperationInProgress() const { return mOperationInProgress; }
    // The user of the running (or last) update run; any thread.
    QString ldbUserName() const;
    void setLDBUserName(const QString& user);
    // One key of the details plist of ldbUserName() (see FileListDetails). Any thread.
    QVariant ldbDetailForKey(const QString& key) const;
    void setLDBDetail(const QVariant& value, const QString& key);
    // "Subaccount Path" of the user's details plist; empty without it.
    static QString subAccountPathForUser(const QString& user);

    // --- Listing ---
    // Lists the account of ldbUserName() again and makes that listing the user's master (an
    // Orka account starts from an empty master). Called by the update run on its worker thread;
    // runs as steps on an event loop of that thread and returns when the listing is merged,
    // given up or stopped. The master and "Login Date" change only after a complete download and
    // parse, and the master is replaced by a rename.
    void performListingUsingCGIScript();
    // Ends a running listing (its waits, requests and download) within two seconds; any thread.
    void stopLDBListing();
    // Multiplies the listing's waits (300, 180 and 10 seconds); tests shorten them.
    void setListingWaitScale(double scale) { mWaitScale = scale; }

    // --- Automatic sync and deletes ---
    // Deletes from the account the backup-set files missing locally for 30 days (Time Machine
    // data: at once), unless they are more than 5 % (50 %) of the files.
    void performAutosync();
    void performAutosyncForTimeMachine();
    // Deletes the account paths (classic: the delete requests; Orka: the transfer tool) and
    // records what the account reports deleted in a journal of the master. sessionLine takes the
    // Orka tool's report ("Deleted: <path>", a failure) for the clean-up's session log. The Orka
    // tool's run ends at its time-out, or at once when the daemon stops.
    void deleteFiles(const QStringList& paths, const std::function<void(const QString&)>& sessionLine = {});
    // The delete requests for the paths: at most 25 paths and fewer than maxLength characters
    // each, every value encoded; a path that fits no request alone is left out and traced.
    static QStringList urlForUser(const QString& user, const QString& password, const QString& server,
                                  const QStringList& paths, int maxLength, bool isW2 = false);

    // --- Machine details and quota sums ---
    // Uploads this computer's machine details (size and file count from the master, last backup).
    void SystemInfoUpdate(const QString& user);
    // Recomputes the stored used quota from the master and its pending journals (in megabytes);
    // updateQuotaDetailsFromLDB() does it on a thread of its own.
    void updateLDBforSize(const QVariant& ignored = QVariant());
    void updateQuotaDetailsFromLDB();
    // Kilobytes (and rows through count) below a database folder path in the user's master.
    double getRemoteFolderSizeFromLDB(const QString& folder, qint64* count, const QString& user);
    // The quota details (QuotaFile::Figures::details()) in megabytes; 0 for what is missing, used
    // never negative.
    static QVariantMap getQuotaDetailsForUser(const QString& user);
    // Writes under the file's lock; a total not given stays as stored at that moment.
    static bool updateQuotaDetails(const QVariantMap& details, const QString& user);

private:
    FileListHost& mHost;
    // The poll timer, and the worker of the running (or last) update run.
    std::unique_ptr<QTimer> mPollTimer;
    std::unique_ptr<QThread> mWorker;
    std::atomic<bool> mOperationInProgress{false};
    // The update run's user, behind its lock.
    mutable std::mutex mUserLock;
    QString mUserName;
    // The listing under way (on the update run's thread), for stopLDBListing().
    std::mutex mListingLock;
    LDBListingSession* mListingSession = nullptr;
    std::atomic<bool> mStopRequested{false};
    double mWaitScale = 1.0;
};
