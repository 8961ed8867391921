/*
 * Works through a list of account paths and takes the items out of the account, or out of its
 * trash when the run asks for that. run() turns a listed line into an account path, deleteItem()
 * makes the change on disk and reportDeleted() prints the result in the form chosen at
 * construction. A line that fails is reported and the next one is tried, while a stop ends the
 * loop without a summary.
 */
#include "OrkaDelete.h"

#include "StopSignal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

OrkaDelete::OrkaDelete(const ToolCommandLine& commandLine, const StandinAccount& account,
                       const StandinStorage& storage, ToolOutput& output)
    : mCommandLine(commandLine), mAccount(account), mStorage(storage), mOutput(output),
      mXml(commandLine.has("--xml-output")), mFromTrash(commandLine.has("--deletefrom-trash")) {}

// OrkaMoveBack and OrkaSearch build this same path on their own, so a change of the layout has to
// be made there too.
QString OrkaDelete::trashFolder() const {
    return mStorage.root() + "/trash/" + mAccount.user();
}

int OrkaDelete::run() {
    QFile list(mCommandLine.value("--files-from"));
    if (!list.open(QIODevice::ReadOnly)) {
        mOutput.error("nvorka: failed to open files-from file " + list.fileName() +
                      ": No such file or directory");
        return 1;
    }
    int deleted = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (!StopSignal::waitFor(mAccount.deleteDelayMs()))
            return 20;
        bool escapes = false;
        const QString path = RemoteTarget::normalisedPath("/" + QString::fromUtf8(line), &escapes);
        // A bare "/" has size 1 and is refused, as it would name the whole account folder.
        if (!escapes && path.size() > 1 && deleteItem(path)) {
            reportDeleted(path);
            ++deleted;
        } else {
            mOutput.error("IOERROR [" + QString::fromUtf8(line) + "] Reason: No such file or directory");
        }
    }
    mOutput.record(mXml ? QString("<summary op=\"completed\" tot_items_deleted=\"%1\"/>").arg(deleted)
                        : QString("[completed][tot_items_deleted=%1]").arg(deleted));
    return 0;
}

bool OrkaDelete::deleteItem(const QString& accountPath) {
    const QString trashed = trashFolder() + accountPath;
    if (mFromTrash) {
        const QFileInfo item(trashed);
        // exists() follows links, so a dangling link is found by isSymLink() alone.
        if (!item.exists() && !item.isSymLink())
            return false;
        // A link to a folder is removed as a link; the folder it points to keeps its contents.
        return item.isDir() && !item.isSymLink() ? QDir(trashed).removeRecursively() : QFile::remove(trashed);
    }
    const QString stored = mStorage.dataFolder(mAccount.user()) + accountPath;
    const QFileInfo item(stored);
    if (!item.exists() && !item.isSymLink())
        return false;
    QDir().mkpath(QFileInfo(trashed).path());
    // QDir::rename() does not replace an existing item, so one trashed earlier under the same path
    // has to go first.
    if (QFileInfo::exists(trashed))
        QFileInfo(trashed).isDir() ? QDir(trashed).removeRecursively() : QFile::remove(trashed);
    return QDir().rename(stored, trashed);
}

void OrkaDelete::reportDeleted(const QString& accountPath) {
    if (!mXml) {
        mOutput.record("[deleted][" + accountPath + "]");
        return;
    }
    const QString line = "<item op=\"deleted\" fname=\"" + accountPath.toHtmlEscaped() + "\"/>";
    mOutput.record(line);
}
