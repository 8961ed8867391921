/*
 * Runs the file watcher on its own thread and collects the changed paths it reports.
 * startWatcherThread creates the thread, whose body startFolderWatch configures the watcher and
 * then stays inside startMonitoring until stopWatcher ends it. Meanwhile the watcher calls
 * eventOccured and watcherNotice on that thread, while takeChangedPaths empties the queue for a
 * round. A restart needs stopWatcher first, since the watcher object is kept and reconfigured.
 */
#include "ContinuousProtectionWatch.h"

#include "DaemonTrace.h"
#include "FSData.h"
#include "FSWatcher.h"

#include <QFileInfo>
#include <QStringList>
#include <QThread>

namespace {

QStringList textsOf(const QVariantList& values) {
    QStringList texts;
    for (const QVariant& value : values)
        texts.append(value.toString());
    return texts;
}

// A hidden temporary name ".name.ext.suffix" renamed to one ending in ".ext", the way some
// editors save: such a rename is not queued.
bool isTemporaryNameRename(const QString& from, const QString& to) {
    const QString fromName = QFileInfo(from).fileName();
    if (!fromName.startsWith('.'))
        return false;
    // ".report.txt.sb1" splits into "", "report", "txt" and "sb1": four parts, and the last but
    // one, "txt", equals the last part of "report.txt", so the rename counts as temporary.
    // ".report.txt" has only three parts and does not.
    const QStringList fromParts = fromName.split('.');
    const QStringList toParts = QFileInfo(to).fileName().split('.');
    return fromParts.size() > 3 && fromParts[fromParts.size() - 2] == toParts.last();
}

} // namespace

ContinuousProtectionWatch::ContinuousProtectionWatch(std::function<void(const QString&)> tellUser)
    : mTellUser(std::move(tellUser)) {}

ContinuousProtectionWatch::~ContinuousProtectionWatch() {
    stopWatcher();
}

void ContinuousProtectionWatch::startWatcherThread(const QVariantMap& configuration) {
    if (!mWatcher)
        mWatcher = std::make_unique<FSWatcher>();
    mWatcher->setRescanInterval(mRescanIntervalMs);
    // An earlier thread must have ended by now, because Qt does not allow a QThread object to be
    // destroyed while it runs.
    mWatcherThread.reset(QThread::create([this, configuration] { startFolderWatch(configuration); }));
    mWatcherThread->start();
}

void ContinuousProtectionWatch::startFolderWatch(const QVariantMap& configuration) {
    mWatcher->addPaths(textsOf(configuration.value("backupsetArray").toList()));
    mWatcher->SetExcludeFiles(configuration.value("excludelist").toStringList());
    mWatcher->setDelegate(this);
    if (!mWatcher->startMonitoring())
        trace("Continuous protection watches nothing: the file-system watcher could not start");
}

bool ContinuousProtectionWatch::stopWatcher() {
    if (!mWatcherThread)
        return false;
    // The reader wakes at once; once its thread has ended the watcher is free to reconfigure.
    mWatcher->stopMonitoring();
    // The wait comes before the reset and before any change to the watcher, which the thread uses
    // until it ends.
    mWatcherThread->wait();
    mWatcherThread.reset();
    mWatcher->clearStop();
    mWatcher->addPaths({});
    return true;
}

QStringList ContinuousProtectionWatch::takeChangedPaths() {
    // The watcher hears first: a write between the two is queued again rather than lost.
    if (mWatcher)
        mWatcher->changesTaken();
    return mFilesToBackup.dataArray();
}

bool ContinuousProtectionWatch::isWatcherRunning() const {
    return mWatcherThread && mWatcher->isRunning();
}

bool ContinuousProtectionWatch::isWatcherWatching() const {
    return mWatcherThread && mWatcher->isWatching();
}

void ContinuousProtectionWatch::eventOccured(const FSData& data) {
    switch (data.Type()) {
    case FSData::Created:
    case FSData::Modified:
        if (!data.Path1().contains("Backups.backupdb"))
            mFilesToBackup.pushDataAtEnd(data.Path1());
        return;
    case FSData::Renamed:
    case FSData::RenamedIn:
        if (isTemporaryNameRename(data.Path1(), data.Path2()))
            return;
        // A rename queues only the new path, as nothing is left to read under the old one.
        if (!data.Path2().contains("Backups.backupdb"))
            mFilesToBackup.pushDataAtEnd(data.Path2());
        return;
    default:
        return;
    }
}

void ContinuousProtectionWatch::watcherNotice(const QString& text, bool tellUser) {
    // exchange returns the old flag, so only the first such notice gets past this line; later ones
    // are not traced either.
    if (tellUser && mWatchLimitSaid.exchange(true))
        return;
    trace(text);
    if (tellUser)
        mTellUser(text);
}
