/*
 * Filters the raw events of the file-system reader and passes the wanted ones to the delegate as
 * FSData with text paths. startMonitoring blocks its thread in the reader, which calls back into
 * handleFSData for each event. There the path filter is asked first and the text conversion comes
 * second, so a path nobody wants causes no notice.
 */
#include "FSWatcher.h"

#include "FSData.h"
#include "FSWatcherDelegate.h"

#include <QFile>
#include <QStringDecoder>

void FSWatcher::addPaths(const QStringList& paths) {
    mFolders = paths;
    m_DataFilter.SetFolderWatchList(paths);
}

bool FSWatcher::startMonitoring() {
    state = 0;
    QList<QByteArray> folders;
    for (const QString& folder : mFolders)
        folders.append(QFile::encodeName(folder));
    // The reader works on bytes in the file system's encoding, so the folders are encoded once
    // here.
    m_FSMonitor.setFolders(folders);
    return m_FSMonitor.run(*this);
}

void FSWatcher::stopMonitoring() {
    state = 1;
    m_FSMonitor.stop();
}

void FSWatcher::clearStop() {
    m_FSMonitor.clearStop();
    state = 0;
}

void FSWatcher::fileSystemNotice(const QString& text, bool tellUser) {
    if (mDelegate)
        mDelegate->watcherNotice(text, tellUser);
}

bool FSWatcher::wanted(const QByteArray& path, int type) {
    if (path.isEmpty())
        return false;
    // mFilePath only points at the bytes of path, so it is valid no longer than they are.
    mFilePath.File(path.constData(), int(path.size()));
    return m_DataFilter.FileChangeEvent(mFilePath, type) == 1;
}

bool FSWatcher::asText(const QByteArray& path, QString* text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    *text = decoder.decode(path);
    const char* why = nullptr;
    if (decoder.hasError())
        why = "its name is not UTF-8 text";
    else if (path.contains('\n') || path.contains('\r'))
        why = "its name holds a line end";
    if (!why)
        return true;
    // Percent-encoding keeps the notice on one line whatever the name holds: a line feed in "/a/b"
    // shows as "%0A".
    if (mDelegate)
        mDelegate->watcherNotice(
            QString("A changed path is left out of continuous protection, as %1: %2")
                .arg(QLatin1String(why), QString::fromLatin1(path.toPercentEncoding("/"))),
            false);
    return false;
}

void FSWatcher::handleFSData(const FileSystemEvents::Event& event) {
    // Events still arriving after a stop are dropped here.
    if (state.load() == 1 || !mDelegate)
        return;
    QString first;
    QString second;
    switch (event.type) {
    case FSData::Created:
    case FSData::Deleted:
    case FSData::Modified:
    case FSData::FolderCreated:
        if (wanted(event.path1, event.type) && asText(event.path1, &first))
            mDelegate->eventOccured(FSData(event.type, first));
        return;
    case FSData::Renamed: {
        const bool toWanted = wanted(event.path2, event.type) && asText(event.path2, &second);
        const bool fromWanted = wanted(event.path1, event.type) && asText(event.path1, &first);
        if (!toWanted && !fromWanted)
            return;
        // A file moved from an unwatched folder into a watched one passes only the test of its new
        // path and becomes RenamedIn; the opposite move becomes RenamedOut.
        const int type = toWanted && fromWanted ? FSData::Renamed
                         : toWanted             ? FSData::RenamedIn
                                                : FSData::RenamedOut;
        // The side that was not wanted may hold invalid UTF-8, which fromUtf8 turns into
        // replacement characters.
        mDelegate->eventOccured(FSData(type, fromWanted ? first : QString::fromUtf8(event.path1),
                                       toWanted ? second : QString::fromUtf8(event.path2)));
        return;
    }
    default:
        return;
    }
}
