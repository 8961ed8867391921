#pragma once

#include <QString>
#include <QVariantMap>

// The files of a run the engines told of, path -> size: those each engine sent from its current
// list, and those the tool found already in sync. The walk and the output ask them so that a file
// is counted once.
struct RunSentFiles {
    QVariantMap mEngineOneBackupFileList;
    QVariantMap mEngineTwoBackupFileList;
    QVariantMap mTotalSyncFileList;

    bool containsFileInSyncList(const QString& path) const { return mTotalSyncFileList.contains(path); }
    // engine: 1 or 2; any other number has sent nothing.
    bool containsFileInBackupFileLists(const QString& path, int engine) const {
        return (engine == 1 && mEngineOneBackupFileList.contains(path)) ||
               (engine == 2 && mEngineTwoBackupFileList.contains(path));
    }
};
