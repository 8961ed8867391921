/*
 * Brings the current user's master file list up to date from the server, or starts it empty for an
 * Orka account, and lets a running listing be stopped. The account details and the configured path
 * templates become the settings of a session that does the work. That session is a local object,
 * and mListingLock guards the pointer through which stopLDBListing reaches it. The done flag and
 * login date stored after a merge are what isListingDue reads later.
 */
#include "FileListService.h"

#include "Clock.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "FileListPaths.h"
#include "LDBListingMerge.h"
#include "LDBListingSession.h"
#include "LDBUserFiles.h"
#include "NVDatabaseWrapper.h"
#include "PathTemplate.h"
#include "ServiceHosts.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString configured(const char* key, const QString& user = QString()) {
    return QDir::cleanPath(PathTemplate::fill(TSLocalizedString(QString::fromLatin1(key)), {user}));
}

// The listing of an Orka account is its own backups' record: the master starts empty.
bool replaceWithEmptyMaster(const FileListPaths& files, const QString& listingFolder) {
    LDBListingMerge merge(listingFolder, files.user(), files.masterPath());
    QString error;
    // The chain stops at the first failure, so the master is replaced only once the fresh database
    // has been created and finished.
    const bool replaced =
        merge.createFreshDatabase(&error) && merge.finishFreshDatabase(&error) && merge.replaceMaster(&error);
    if (!replaced)
        trace(QString("The file list of %1 could not be started afresh: %2").arg(files.user(), error));
    QDir(listingFolder).removeRecursively();
    return replaced;
}

} // namespace

void FileListService::performListingUsingCGIScript() {
    const QString user = ldbUserName();
    const FileListPaths files(user);
    if (!files.isValid())
        return;
    trace("Start of performListingUsingCGIScript");
    const QString listingFolder = configured("LDBListingFolder", user);
    bool merged = false;
    if (ldbDetailForKey("Account Type").toBool()) {
        merged = replaceWithEmptyMaster(files, listingFolder);
    } else {
        LDBListingSession::Settings settings;
        settings.user = user;
        settings.accountUser = ldbDetailForKey("User Name").toString();
        settings.password = tessaryExtension::decryptedString(ldbDetailForKey("Password").toString());
        settings.listingHost = ServiceHosts::listingHostFor(ldbDetailForKey("Server Address").toString());
        settings.deleteHost = ldbDetailForKey("WebDAVServer").toString();
        settings.storageServer = ldbDetailForKey("Server IP").toString();
        settings.isW2 = LDBUserFiles(user).isW2Account();
        settings.toolPath = TSLocalizedString("ExecuterPath");
        settings.port = TSLocalizedString("NonSSLPort");
        settings.errorFile = configured("LDBError", user);
        settings.sourceFile = configured("LDBSource", user);
        settings.destinationFolder = configured("LDBDestination", user);
        settings.cancelFile = configured("LDBRSyncCancelPath", user);
        settings.listingFolder = listingFolder;
        settings.databaseFolder = files.databaseFolder();
        settings.masterPath = files.masterPath();
        settings.waitScale = mWaitScale;

        LDBListingSession session(settings);
        {
            // The stop flag is checked and the pointer published under one lock, so a stop request
            // is either seen here or finds the session.
            std::lock_guard<std::mutex> guard(mListingLock);
            if (mStopRequested)
                return;
            mListingSession = &session;
        }
        // The lock is not held while the session runs, or stopLDBListing would block until it
        // ended.
        merged = session.run() == LDBListingSession::Outcome::Merged;
        // The pointer is cleared before the session goes out of scope, and stopLDBListing holds
        // this lock during requestStop, so it cannot reach a destroyed session.
        std::lock_guard<std::mutex> guard(mListingLock);
        mListingSession = nullptr;
    }
    // Only a listing that became the master counts as done: after any failure the account is
    // listed again at the next run, and the master keeps its date.
    if (merged) {
        setLDBDetail(true, "Is listing done for recalculate");
        // isListingDue parses this exact layout: with the master present, a listing stamped on the
        // 1st at 10:00:00 is not due again until after the 8th at 10:00:00.
        setLDBDetail(DateFormat::format(Clock::now(), "%Y/%m/%d %H:%M:%S"), "Login Date");
    }
    trace("Exit of performListingUsingCGIScript");
}

void FileListService::stopLDBListing() {
    std::lock_guard<std::mutex> guard(mListingLock);
    mStopRequested = true;
    if (mListingSession)
        mListingSession->requestStop();
}
