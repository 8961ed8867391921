/*
 * Decides whether this computer backs up into a folder of its own, and ends a run whose account is
 * refused. For the first, parseURL asks the service for a folder listing and hands the one for "/"
 * to remoteListingRoot, which classifies it, sets mDestinationPath and stores the choice in the
 * multiple-computer state file. For the second, handleCancelAccount reports the refusal, stops the
 * run's helpers and then resets the run's flags, in that order.
 */
#include "NorvaneDaemonController.h"

#include "AccountRefusal.h"

#include "ComputerName.h"
#include "DaemonTrace.h"
#include "FolderNameRule.h"
#include "MultipleMacState.h"
#include "SchedulesArchive.h"
#include "ServiceQuery.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

namespace {

constexpr qsizetype kShortestListing = 20;
const QString kDefaultFolderName = QStringLiteral("MYMAC_MAC");

enum class RootListing { NotAnAnswer, Empty, WithComputerFolders, WithoutComputerFolders };

// An empty top folder answers "\n"; any other short text ("Invalid account.", "Invalid path.")
// and text that holds no entry are failures, not a listing.
RootListing readRootListing(const QByteArray& data, const QString& user) {
    const QString text = QString::fromUtf8(data);
    // This test has to precede the length test: the "\n" of an empty folder is shorter than
    // kShortestListing and would otherwise count as a failure.
    if (text.trimmed().isEmpty())
        return RootListing::Empty;
    // "Invalid account." has 16 characters and is dropped here; a text of exactly 20 is dropped
    // too, and one of 21 goes on to be parsed.
    if (text.size() <= kShortestListing)
        return RootListing::NotAnAnswer;
    const QVariantList entries = TSUtility::collectServerFilesForUser(text, user);
    if (entries.isEmpty())
        return RootListing::NotAnAnswer;
    // One entry ending in "_MAC" is enough to show that the account already uses computer folders.
    for (const QVariant& entry : entries)
        if (entry.toMap().value("filePath").toString().endsWith(QLatin1String("_MAC")))
            return RootListing::WithComputerFolders;
    return RootListing::WithoutComputerFolders;
}

} // namespace

void NorvaneDaemonController::parseURL(const QString& path) {
    QString escaped = path;
    escaped.replace("+", "plus_encode_mac");
    QString error;
    const QByteArray reply =
        gQuotaServerName.isEmpty()
            ? QByteArray()
            : executeAsynchronousScript(
                  ServiceQuery::url("https", gQuotaServerName, "/cgi-bin/list_files_mac_new.cgi",
                                    {{"user", guserName}, {"passwd", gPasswordString}, {"path", escaped}}),
                  &error);
    // Without a quota server no request is made and error stays empty, so the missing name needs
    // its own test; otherwise the empty reply would be read as an empty top folder. The request
    // carries the password in its query, which is why the error text passes through withoutQueries
    // before it is traced.
    if (!error.isEmpty() || gQuotaServerName.isEmpty()) {
        trace(
            QString("The account's top folder could not be listed (%1): the multiple-computer setting stays")
                .arg(ServiceQuery::withoutQueries(error)));
        return;
    }
    if (path == QLatin1String("/"))
        remoteListingRoot(reply);
}

// The multiple-computer decision from the account's top folder; a failed listing changes
// nothing.
void NorvaneDaemonController::remoteListingRoot(const QByteArray& data) {
    const RootListing listing = readRootListing(data, gNorvaneUserName);
    if (listing == RootListing::NotAnAnswer) {
        trace("The account's top folder listing was not an answer: the multiple-computer setting stays (" +
              QString::fromUtf8(data.left(80)).trimmed() + ")");
        return;
    }
    const QString user = gCurrentSchedule ? gCurrentSchedule->norvaneUserName() : gNorvaneUserName;
    const MultipleMacState state(pathForApplicationFile(kMultiplePCStateFilePath));
    QString folder;
    // An empty account starts with a computer folder and one that has such folders goes on with
    // them. Only an account that holds other data and no "_MAC" folder keeps backing up to "/".
    if (listing != RootListing::WithoutComputerFolders) {
        folder = FolderNameRule::remoteFolderName(ComputerName::name());
        if (folder.isEmpty())
            folder = kDefaultFolderName;
    }
    // The destination changes for the current run even when the state file cannot be written
    // afterwards.
    mDestinationPath = folder.isEmpty() ? QString("/") : folder;
    const bool stored = folder.isEmpty() ? state.setDisabled(user) : state.setEnabled(user, folder);
    if (!stored)
        trace("The multiple-computer state could not be written: " + state.filePath());
}

// The tool reports the account refused in the middle of a run: the user is told, a cancelled or
// expired account loses its jobs, and the run's state is reset at once.
bool NorvaneDaemonController::handleCancelAccount(const QString& errorText) {
    // Returns false with nothing changed when the text is no refusal, so the caller can go on
    // handling it as another error. True means the run's state has already been reset.
    const AccountRefusal::Kind refusal = AccountRefusal::of(errorText);
    if (refusal == AccountRefusal::Kind::None)
        return false;
    const QString message = AccountRefusal::message(refusal, gNorvaneUserName);
    trace(message);
    TSLogger::logDaemonSession(message);
    if (!mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(message, mSessionFilePath);
    for (const QString& problem : AccountRefusal::handleCancelAccount(
             refusal, guserName, gNorvaneUserName, pathForApplicationFile(kLoggedInUserNamesListPath)))
        trace(problem);
    closeBackupProgressWindow();
    // mISCDPBackupRunning is read here and must keep its value until then; it is cleared only
    // further down.
    if (refusal == AccountRefusal::Kind::PasswordMismatch && !mISCDPBackupRunning)
        postScheduleSettings();
    clearSchedulerBackupStatus();
    trace("sendNotificationReports 02");
    // An empty name, ".." or one with a slash is not passed on to disableCDPForUser.
    if (!gNorvaneUserName.isEmpty() && !gNorvaneUserName.contains('/') &&
        gNorvaneUserName != QLatin1String(".."))
        disableCDPForUser(gNorvaneUserName);
    killFileManagers();
    deleteProcessFileList();
    mRun.mRetryCountEngine1 = mRun.mRetryCountEngine2 = 0;
    mRun.mIsErrorInTransferFlag = mRun.mEngineOneRetryFlag = mRun.mEngineTwoRetryFlag = false;
    mISCDPBackupRunning = mIsBackupRunning = mIsRunning = false;
    // The state is kept both in memory and through writeSchedulerState, and the two have to change
    // together.
    mSchedulerState = "0";
    writeSchedulerState("0");
    mISScheduleBackup = false;
    return true;
}
