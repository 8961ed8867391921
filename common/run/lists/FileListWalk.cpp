#include "FileListWalk.h"

#include "PrivateFolder.h"
#include "TraceSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kRunStateIntervalMs = 100;

QByteArray joined(const QByteArray& folder, const std::string& name) {
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path.append('/');
    return path.append(name.data(), qsizetype(name.size()));
}

bool isPlainName(const char* name) {
    for (; *name; ++name) {
        const unsigned char byte = static_cast<unsigned char>(*name);
        if (byte >= 0x80 || byte == '\n' || byte == '\r')
            return false;
    }
    return true;
}

// The entry's path in one allocation. exact is false when the name's bytes are not UTF-8 text,
// so that the decoded name would not find the file again.
QString pathOf(const QString& folder, const std::string& name, bool plainName, bool* exact) {
    QString path;
    path.reserve(folder.size() + 1 + qsizetype(name.size()));
    path.append(folder);
    if (!folder.endsWith('/'))
        path.append('/');
    *exact = true;
    if (plainName)
        return path.append(QLatin1String(name.data(), qsizetype(name.size())));
    const QByteArray bytes = QByteArray::fromStdString(name);
    const QString text = QString::fromUtf8(bytes);
    *exact = text.toUtf8() == bytes;
    return path.append(text);
}

} // namespace

FileListWalk::FileListWalk(Delegate& delegate, const QString& listPathTemplate, SystemFolders systemFolders)
    : mDelegate(delegate), mListPathTemplate(listPathTemplate), mSystemFolders(std::move(systemFolders)) {}

bool FileListWalk::isListablePath(const QString& path) {
    return !path.contains('\n') && !path.contains('\r') && !path.contains(QChar(0));
}

// A list lives only for its run, so it is written whole under a temporary name and renamed into
// place (a reader never sees part of it) without waiting for the disk.
bool FileListWalk::writeListFile(const QString& path, const QString& text) {
    return writeListFile(path, text.toUtf8());
}

bool FileListWalk::writeListFile(const QString& path, const QByteArray& data) {
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo::exists(folder)) {
        // A full disk may refuse the folder already.
        if (!PrivateFolder::ensure(folder)) {
            const int error = errno;
            TraceSink::trace(QString("In writeFile -- the folder of (%1) couldn't be made due to following "
                                     "error (%2)")
                                 .arg(path, QString::fromLocal8Bit(::strerror(error))));
            errno = error;
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray target = QFile::encodeName(path);
    const QByteArray part = target + ".part";
    const int file = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = file >= 0;
    for (qsizetype done = 0; written && done < data.size();) {
        const ssize_t count = ::write(file, data.constData() + done, size_t(data.size() - done));
        written = count > 0 || (count < 0 && errno == EINTR);
        done += std::max<ssize_t>(count, 0);
    }
    int error = errno;
    if (file >= 0 && ::close(file) != 0) {
        error = written ? errno : error;
        written = false;
    }
    if (written && ::rename(part.constData(), target.constData()) == 0)
        return true;
    error = written ? errno : error;
    ::unlink(part.constData());
    TraceSink::trace(QString("In writeFile -- file (%1) couldn't be written due to following error (%2)")
                         .arg(path, QString::fromLocal8Bit(::strerror(error))));
    errno = error;
    return false;
}

QString FileListWalk::diskFullReason(const QString& listPath) {
    return QString("Unable to continue backup operation. Reason: The disk that holds the application's data "
                   "(%1) is full. Free some space and try again.")
        .arg(QFileInfo(listPath).path());
}

// No later list would be written either: the run learns that no more will come.
FileListWalk::Outcome FileListWalk::stopForFullDisk() {
    mDelegate.enumerationDone();
    return mOutcome = Outcome::DiskFull;
}

FileListWalk::Outcome FileListWalk::walk(const QStringList& topLevelEntries) {
    for (const QString& entry : topLevelEntries) {
        if (mDiskFull)
            return stopForFullDisk();
        mRunState = mDelegate.runState(true);
        mSinceRunState.start();
        if (mRunState.cancelled)
            return mOutcome = Outcome::CancelledAtEntry;
        if (!mRunState.running)
            return mOutcome = Outcome::Abandoned;
        if (mRunState.quotaStopArmed && mRunState.quotaExceeded)
            return mOutcome = Outcome::QuotaStop;
        if (walkTopLevelEntry(entry, mRunState.quotaExceeded) == Step::Stop)
            return mDiskFull ? stopForFullDisk() : mOutcome;
    }
    // The last lists are handed over before the run learns that no more will come, so that an
    // engine looking for its next list never finds the walk done and the list still missing.
    if (!mDiskFull)
        checkList(1, false, true);
    if (!mDiskFull)
        checkList(2, false, true);
    if (mDiskFull)
        return stopForFullDisk();
    mDelegate.enumerationDone();
    TraceSink::trace("Enumuration Done Yes from writebackupset");
    return mOutcome = Outcome::Completed;
}

FileListWalk::Step FileListWalk::walkTopLevelEntry(const QString& entry, bool quotaExceeded) {
    const QByteArray native = QFile::encodeName(entry);
    struct stat own {};
    if (::lstat(native.constData(), &own) != 0)
        return Step::GoOn;
    struct stat status {};
    const bool reachable = ::stat(native.constData(), &status) == 0;
    if (!isListablePath(entry)) {
        mDelegate.unlistablePath(entry);
        return Step::GoOn;
    }
    if (reachable && S_ISDIR(status.st_mode) && isSystemFolder(entry))
        return Step::GoOn;
    if (!reachable || !S_ISDIR(status.st_mode)) {
        if (S_ISREG(own.st_mode))
            listTopLevelFile(entry);
        else if (S_ISLNK(own.st_mode))
            leaveOutLink(entry);
        else
            leaveOutNonRegular(entry);
        return Step::GoOn;
    }
    if (::access(native.constData(), R_OK | X_OK) != 0)
        mDelegate.unreadableFolder(entry);
    if (mDelegate.excludesFolderItself(entry)) {
        markExcluded(entry);
        return Step::GoOn;
    }
    mQuotaExceeded = quotaExceeded;
    return walkFolder(native, entry, true, true);
}

void FileListWalk::listTopLevelFile(const QString& path) {
    if (mDelegate.excludes(path)) {
        markExcluded(path);
        return;
    }
    addFile(path, false);
}

FileListWalk::Step FileListWalk::walkFolder(const QByteArray& nativeFolder, const QString& folder,
                                            bool isTopLevel, bool listableFolder) {
    std::vector<Entry> entries;
    if (!readFolder(nativeFolder, &entries) && !isTopLevel)
        mDelegate.unreadableFolder(folder);
    const int listedBefore = mPathsListed;
    for (const Entry& entry : entries) {
        bool textName = true;
        const QString path = pathOf(folder, entry.name, entry.plainName, &textName);
        const bool listable = listableFolder && textName &&
                              (entry.plainName || entry.name.find_first_of("\r\n") == std::string::npos);
        if (visitEntry(entry, nativeFolder, path, listable) == Step::Stop)
            return Step::Stop;
    }
    // The engines make the folders on the way to what they send; a folder that nothing is sent
    // from (an empty one, or one of links and excluded files only) is kept on the account, at any
    // depth, by listing the folder itself. Whatever was excluded before does not change that.
    if (listableFolder && mPathsListed == listedBefore)
        appendToList(1, folder);
    return Step::GoOn;
}

FileListWalk::Step FileListWalk::visitEntry(const Entry& entry, const QByteArray& nativeFolder,
                                            const QString& path, bool listable) {
    if (++mPacingCounter >= kPacingEntries) {
        mPacingCounter = 0;
        if (mSinceRunState.elapsed() >= kRunStateIntervalMs)
            refreshRunState();
    }
    if (mDiskFull)
        return Step::Stop;
    // A cancel ends the walk even when no engine runs yet, so that the writer can close the run.
    if (mRunState.cancelled) {
        mOutcome = Outcome::CancelledInFolder;
        return Step::Stop;
    }
    if (!mRunState.running) {
        mOutcome = Outcome::Abandoned;
        return Step::Stop;
    }
    if (mRunState.retriesExhausted || mQuotaExceeded)
        mDelegate.enumerationDone();
    if (entry.isLink) {
        leaveOutLink(path);
        return Step::GoOn;
    }
    if (!entry.isFolder && !entry.isFile) {
        leaveOutNonRegular(path);
        return Step::GoOn;
    }
    if (entry.isFolder && isSystemFolder(path))
        return Step::GoOn;
    if (mDelegate.excludes(path)) {
        markExcluded(path);
        return Step::GoOn;
    }
    if (!listable) {
        // The files inside such a folder carry the same name: each is named where it is met.
        mDelegate.unlistablePath(path);
        if (!entry.isFolder)
            return Step::GoOn;
    }
    if (entry.isFolder)
        return walkFolder(joined(nativeFolder, entry.name), path, false, listable);
    addFile(path, true);
    return Step::GoOn;
}

bool FileListWalk::readFolder(const QByteArray& nativeFolder, std::vector<Entry>* entries) const {
    const int folder = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    DIR* stream = ::fdopendir(folder);
    if (!stream) {
        ::close(folder);
        return false;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        bool isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            const bool known = ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
            isFolder = known && S_ISDIR(status.st_mode);
            isFile = known && S_ISREG(status.st_mode);
            isLink = known && S_ISLNK(status.st_mode);
        }
        entries->push_back({std::string(name), isFolder, isFile, isLink, isPlainName(name)});
    }
    ::closedir(stream);
    return true;
}

// The engines send regular files only: the transfer tool passes over a symbolic link, a pipe or
// a device without a word, so listing one would only make a file that seems to have failed. A
// link's target inside the backup set is listed where the walk finds it. The user is told of a
// pipe or socket left out as of a link, in the run's session log, unless a rule excludes it.
void FileListWalk::leaveOutNonRegular(const QString& path) {
    TraceSink::trace(QString("Not a regular file, left out of the lists: %1").arg(path));
    if (mDelegate.excludes(path))
        markExcluded(path);
    else
        mDelegate.specialFileLeftOut(path);
}

// A link is something the user keeps and expects back, unlike a pipe or a socket: unless a rule
// excludes it, the run reports it as not backed up.
void FileListWalk::leaveOutLink(const QString& path) {
    if (mDelegate.excludes(path))
        markExcluded(path);
    else
        mDelegate.linkLeftOut(path);
}

bool FileListWalk::isSystemFolder(const QString& path) const {
    if (!mSystemFolders.contains(path))
        return false;
    TraceSink::trace(QString("A system folder is not walked: %1").arg(path));
    return true;
}

void FileListWalk::refreshRunState() {
    mRunState = mDelegate.runState(false);
    mSinceRunState.restart();
}

void FileListWalk::markExcluded(const QString& path) {
    mDelegate.excluded(path);
}

void FileListWalk::addFile(const QString& path, bool insideFolder) {
    ++mFileCount;
    const int engine = mFileCount % 2 == 1 ? 1 : 2;
    appendToList(engine, path);
    ++mLists[engine - 1].files;
    checkList(1, insideFolder, false);
    checkList(2, insideFolder, false);
}

// The list's text grows in one buffer per engine that is kept from list to list. A folder rides
// in a list without counting towards its size, which is a number of files.
void FileListWalk::appendToList(int engine, const QString& path) {
    PendingList& list = mLists[engine - 1];
    if (list.paths > 0)
        list.text.append('\n');
    const qsizetype at = list.text.size();
    list.text.resize(at + path.size() * 3);
    char* end = mEncoder.appendToBuffer(list.text.data() + at, path);
    list.text.truncate(end - list.text.constData());
    ++list.paths;
    ++mPathsListed;
}

void FileListWalk::checkList(int engine, bool insideFolder, bool whateverItsSize) {
    PendingList& list = mLists[engine - 1];
    if (list.paths == 0 || (!whateverItsSize && list.files < kListSize))
        return;
    const int files = list.files;
    const QString path = QString(mListPathTemplate).replace("%d", QString::number(mListsWritten));
    const bool written = writeListFile(path, list.text);
    const int why = written ? 0 : errno;
    list.text.truncate(0);
    list.paths = 0;
    list.files = 0;
    if (!written) {
        mDiskFull = why == ENOSPC || why == EDQUOT;
        mDelegate.listNotWritten(files);
        return;
    }
    ++mListsWritten;
    const bool first = !mEngineStarted[engine - 1];
    mEngineStarted[engine - 1] = true;
    mDelegate.listWritten(path, engine, first, mFileCount, insideFolder);
}
