/*
 * Gives one account item a new path by a single rename inside the account's data folder. run()
 * does its checks first and renames last, so a refusal leaves the storage as it was. A refused
 * path gives status 1, a problem found on disk 23.
 */
#include "OrkaRename.h"

#include "RemoteTarget.h"

#include <QDir>
#include <QFileInfo>

OrkaRename::OrkaRename(const ToolCommandLine& commandLine, const StandinAccount& account,
                       const StandinStorage& storage, ToolOutput& output)
    : mCommandLine(commandLine), mAccount(account), mStorage(storage), mOutput(output) {}

int OrkaRename::run() {
    bool oldEscapes = false;
    bool newEscapes = false;
    const QString oldPath = RemoteTarget::normalisedPath(mCommandLine.value("--old-path"), &oldEscapes);
    const QString newPath = RemoteTarget::normalisedPath(mCommandLine.value("--new-path"), &newEscapes);
    // The new path is searched for a NUL in its raw form, as a file name cannot hold one.
    if (oldEscapes || newEscapes || oldPath.isEmpty() || newPath.isEmpty() ||
        mCommandLine.value("--new-path").contains(QChar(0))) {
        mOutput.error("nvorka: rename refused: invalid path");
        return 1;
    }
    const QString root = mStorage.dataFolder(mAccount.user());
    const QFileInfo item(root + oldPath);
    if (!item.exists() && !item.isSymLink()) {
        mOutput.error("IOERROR [" + oldPath + "] Reason: No such file or directory");
        return 23;
    }
    const QFileInfo target(root + newPath);
    // A dangling link counts as taken too, although exists() is false for it.
    if (target.exists() || target.isSymLink()) {
        mOutput.error("ERROR: rename failed: new path already exists");
        return 23;
    }
    // Missing parent folders are not created; that case and a failed rename share one message,
    // which names the new path.
    if (!QFileInfo(target.path()).isDir() || !QDir().rename(root + oldPath, root + newPath)) {
        mOutput.error("IOERROR [" + newPath + "] Reason: No such file or directory");
        return 23;
    }
    return 0;
}
