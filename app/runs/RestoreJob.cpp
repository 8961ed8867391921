#include "RestoreJob.h"

#include "EngineKind.h"
#include "FileListWalk.h"
#include "RestoreName.h"
#include "TSUtility.h"
#include "TwoEngineRun.h"

#include <QFileInfo>

namespace {

// The two previews an Orka account keeps beside each image it stored; they are the account's own,
// never the user's, so a restore leaves them out as its listings do.
bool isAccountThumbnail(const QString& path) {
    return path.endsWith(QLatin1String("_THINT")) || path.endsWith(QLatin1String("_THSML"));
}

RestoreLists::Write listWriter(const RestoreLists::Write& given) {
    if (given)
        return given;
    return [](const QString& path, const QString& text) { return FileListWalk::writeListFile(path, text); };
}

} // namespace

RestoreJob::RestoreJob(Setup setup, TwoEngineRun& run, QObject* parent)
    : QObject(parent), mSetup(std::move(setup)), mRun(run),
      mLists(run.listFiles().listTemplatePath(), listWriter(mSetup.writeList),
             [&run](const QString& path, int engine, int names) { run.handOverList(path, engine, names); }) {}

RestoreJob::~RestoreJob() {
    delete mEnumeration;
}

void RestoreJob::start(const QStringList& restoreSet) {
    mListing = true;
    for (const QString& item : restoreSet)
        (mSetup.isFolder(item) ? mFolders : mFiles) << item;
    mFiles.sort();
    nextFolder();
}

void RestoreJob::abandon(const QStringList& restoreSet, const QString& reason) {
    mListing = true;
    mSetup.log(reason);
    mOutcome.failedNames += int(restoreSet.size());
    finishListing();
}

void RestoreJob::cancel() {
    if (!mListing)
        return;
    mOutcome.cancelled = true;
    if (mEnumeration)
        mEnumeration->cancel();
    else
        finishListing();
}

void RestoreJob::nextFolder() {
    if (mOutcome.cancelled || mOutcome.maintenance) {
        finishListing();
        return;
    }
    if (mNextFolder >= mFolders.size()) {
        listPickedFiles();
        return;
    }
    mEnumeration = new RemoteEnumerationJob(mSetup.enumeration, mFolders.at(mNextFolder++), this);
    if (mWaiter)
        mEnumeration->setWaiter(mWaiter);
    connect(mEnumeration, &RemoteEnumerationJob::finished, this, &RestoreJob::folderEnumerated);
    mEnumeration->start();
}

// The folder's files share lists with the other folders' files: their names are account paths,
// read from the account's root, so one folder line serves them all.
void RestoreJob::folderEnumerated(const RemoteEnumerationJob::Result& result) {
    mEnumeration->deleteLater();
    mEnumeration = nullptr;
    using Outcome = RemoteEnumerationJob::Outcome;
    mOutcome.failedNames += int(result.entries.refused.size());
    if (result.outcome == Outcome::Cancelled) {
        mOutcome.cancelled = true;
    } else if (result.outcome == Outcome::Maintenance) {
        // The engines stop too: an account under maintenance takes no transfer.
        mOutcome.maintenance = true;
        mSetup.log(QStringLiteral("Account under maintenance"));
        mRun.cancel();
    } else if (result.outcome != Outcome::Enumerated) {
        ++mOutcome.failedFolders;
        mSetup.log(
            result.error.contains(QLatin1String("IOERROR"))
                ? QString("No items found in '%1'").arg(result.folder)
                : QString("No items found in '%1' Reason: Unable to connect to server").arg(result.folder));
    } else if (result.entries.files.isEmpty() && result.entries.refused.isEmpty() &&
               result.entries.emptyFolders.isEmpty()) {
        mSetup.log(QString("No items found in '%1'").arg(result.folder));
    } else {
        const QString folderLine = folderLineOfFolder(result.folder);
        QList<RestoreListWriter::Entry> entries;
        entries.reserve(result.entries.files.size() + result.entries.emptyFolders.size());
        const bool thumbnailsBeside = mSetup.enumeration.account.isOrka;
        for (auto file = result.entries.files.cbegin(); file != result.entries.files.cend(); ++file)
            if (!thumbnailsBeside || !isAccountThumbnail(file.key()))
                entries.append({file.key(), folderLine});
        // The tools make a listed folder without walking it, as the backup sent it.
        for (const QString& folder : result.entries.emptyFolders)
            if (FileListWalk::isListablePath(folder))
                entries.append({folder, folderLine, true});
        mLists.add(entries);
    }
    nextFolder();
}

// The files picked one by one go by folder, each list with the folder its names are in.
void RestoreJob::listPickedFiles() {
    mLists.flush();
    const QString target = mSetup.enumeration.chosenFolder;
    QList<RestoreListWriter::Entry> entries;
    for (const QString& path : mFiles) {
        // A snapshot file's rebuilt path ("3/Users/a.txt") is checked as the account path it
        // reads like, its number a folder of it.
        const bool inSnapshot = mSetup.enumeration.snapshotFolders.contains(path);
        QString reason = RestoreName::refusal(inSnapshot ? "/" + path : path, target);
        if (reason.isEmpty() && !FileListWalk::isListablePath(path))
            reason = QStringLiteral("the name cannot be put into a list");
        if (!reason.isEmpty()) {
            refuse(path, reason);
            continue;
        }
        entries.append({QFileInfo(path).fileName(), folderLineOf(path)});
    }
    mLists.add(entries);
    finishListing();
}

// A classic folder of a snapshot is read from the snapshot's module, named by the folder's first
// component, the snapshot number.
QString RestoreJob::folderLineOfFolder(const QString& folder) const {
    if (mRun.kind().restoresFromRoot())
        return QStringLiteral("/");
    return mSetup.enumeration.snapshotFolders.contains(folder) ? folder.section('/', 0, 0) : QString();
}

QString RestoreJob::folderLineOf(const QString& accountPath) {
    const QString parent = QFileInfo(accountPath).path();
    const QString line =
        TSUtility::snapshotVersion(accountPath) + (parent == QLatin1String(".") ? QString() : parent);
    return line.isEmpty() ? QStringLiteral("/") : line;
}

void RestoreJob::refuse(const QString& name, const QString& reason) {
    ++mOutcome.failedNames;
    mSetup.log(RestoreName::refusalLine(name, reason));
}

// The outcome is whole before the run hears that no list follows: a run with nothing to
// restore ends at once and reads it. The last list is handed over before the end comes.
void RestoreJob::finishListing() {
    if (!mListing || mFinishing)
        return;
    mFinishing = true;
    mLists.finish([this](const RestoreListWriter::Totals& totals) {
        mListing = false;
        mFinishing = false;
        mOutcome.failedNames += totals.namesNotWritten;
        mOutcome.names = totals.names;
        emit listingEnded();
        mRun.listingDone(mOutcome.names);
    });
}
