#pragma once

#include "RemoteEnumerationJob.h"
#include "RestoreListWriter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class TwoEngineRun;

// The listing side of a restore, as a job: the folders of the restore set are enumerated one
// after the other (RemoteEnumerationJob, on its worker), their files dealt into the run's lists
// as they come; then the files the user picked, sorted, in lists of one folder each. Each list
// goes to the run as soon as it is written, so the engines start while folders are still being
// enumerated. The lists are written on a thread of their own (RestoreListWriter). Every name is
// checked before it enters a list; a refused name, a folder that could not be enumerated and a
// list that could not be written count as failed and are logged, and the restore never reports
// success for what it did not restore.
class RestoreJob : public QObject {
    Q_OBJECT
public:
    struct Setup {
        RemoteEnumerationJob::Setup enumeration;
        // Whether an account path of the restore set is a folder.
        std::function<bool(const QString&)> isFolder;
        // The run's session log.
        std::function<void(const QString&)> log;
        // Writes a list; FileListWalk::writeListFile when not given. Called on the lists' thread.
        RestoreLists::Write writeList;
    };

    struct Outcome {
        int names = 0;
        int failedNames = 0;
        int failedFolders = 0;
        bool maintenance = false;
        bool cancelled = false;
        bool failed() const { return failedNames > 0 || failedFolders > 0; }
    };

    RestoreJob(Setup setup, TwoEngineRun& run, QObject* parent = nullptr);
    ~RestoreJob() override;

    // Replaces the timer that spaces the Orka enumeration's retries.
    void setEnumerationWaiter(RemoteEnumerationJob::Waiter waiter) { mWaiter = std::move(waiter); }
    void start(const QStringList& restoreSet);
    // Nothing of the set can be restored: each item counts as failed, the reason is logged.
    void abandon(const QStringList& restoreSet, const QString& reason);
    // No further folder is enumerated and no further list written.
    void cancel();
    const Outcome& outcome() const { return mOutcome; }
    bool isListing() const { return mListing; }

    // The folder line of a file's list: its snapshot number, if any, and its parent folder.
    static QString folderLineOf(const QString& accountPath);

signals:
    // The lists are all written and handed over (or the listing stopped); the run was told.
    void listingEnded();

private:
    void nextFolder();
    void folderEnumerated(const RemoteEnumerationJob::Result& result);
    void listPickedFiles();
    // The folder line of the lists of an enumerated folder's files.
    QString folderLineOfFolder(const QString& folder) const;
    void refuse(const QString& name, const QString& reason);
    void finishListing();

    Setup mSetup;
    TwoEngineRun& mRun;
    RestoreListWriter mLists;
    RemoteEnumerationJob::Waiter mWaiter;
    QStringList mFolders;
    QStringList mFiles;
    int mNextFolder = 0;
    QPointer<RemoteEnumerationJob> mEnumeration;
    Outcome mOutcome;
    bool mListing = false;
    // The lists are being finished; the end comes from the lists' thread.
    bool mFinishing = false;
};
