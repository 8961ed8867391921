#pragma once

#include "ProgressFeed.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class FolderIdentity;

// What one interactive backup keeps from its start to its end, reset as a whole at each start so
// that nothing of an earlier run leaks into the next. The fields keep the controller's names.
struct InteractiveRunState {
    bool mIsBackupCancel = false;
    bool firstTimeCancel = false;
    // The classic engines go through the application's tunnel.
    bool mIsSSL = false;
    bool isMultiplePCEnabled = false;
    bool mIsMultipleMacBackup = false;
    QString mFolderNameForMultiplePCBackup;
    // Quota figures in megabytes, taken at the start.
    double mUsedQuotaSize = 0;
    double totalAvailableQuota = 0;
    double mTotalAvailableQuota = 0;
    QString mSessionFilePath;
    QDateTime scheduleStartTime;
    // Sizes of the backup set in bytes, as its size calculation last gave them.
    quint64 mTotalSize = 0;
    quint64 mTotalSizeNewTemp = 0;
    quint64 mTotalBackupSize = 0;
    QString destinationPath = QStringLiteral("/");
    int verificationFailedCount = 0;
    bool mISFileExcluded = false;
    // What the walk left out: paths no list can carry, folders it could not read, links.
    QStringList mSkippedFiles;
    QStringList mPermissionDeniedFoldersArr;
    QStringList mSkippedLinks;
    QStringList mSkippedSpecialFiles;
    // The items left out of the lists, which were not backed up and are counted on their own:
    // names no list can carry, links, pipes, sockets and devices.
    int unlistedFileCount() const {
        return int(mSkippedFiles.size() + mSkippedLinks.size() + mSkippedSpecialFiles.size());
    }
    // The paths handed to the run: a backup's dragged ones or selection, a restore's account paths.
    QStringList paths;
    // The folder a restore writes into, held open from its start: what the run's end writes there
    // goes into this folder, never through whatever its path names by then.
    std::shared_ptr<const FolderIdentity> restoreFolder;
    // The engines' output, as the run counted it, turned into the progress window's state.
    ProgressFeed feed;
    // What the engines' error texts told: files that failed, for the run's outcome report, an
    // account under maintenance, which stops the run, and a full storage-platform quota, which
    // stops both engines.
    int mFailureCount = 0;
    bool mAccountUnderMaintananceErrFlag = false;
    bool mOrkaQuotaExceeded = false;
    // What the tool told stopped the run (a refused account, a full disk), not the user: the
    // reason its end gives in place of the cancel's.
    QString stopReason;
    // A disconnect or quit stopped the run: its end files the run's journal with the disconnect's
    // code and shows no cancel alert, however long after the session's end it comes.
    bool updateLdbOnDisconnectFlag = false;
    // The run's end was taken: a second end of the same run changes nothing.
    bool ended = false;
    // The run that ended was a restore: its end clears the job flags before its counts are written.
    bool endedRestore = false;
    // The engines' file counts as the run summary settled them, for the run's record.
    int mTotalFileCount = 0;
    int mSuccessCount = 0;
    // The run's record is still to be sent, and its quota lines still to be written.
    bool mXattrOnce = true;
    bool isUpdatedquotaDetailsMsg = false;
};
