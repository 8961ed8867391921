/*
 * Answers a recursive listing from the storage's folders on disk, without running rsync. run()
 * picks the data or snapshot folder, prints a bracket line per entry found and closes with the
 * totals. Hostile names, when the account asks for them, follow the real entries and are not
 * counted.
 */
#include "ClassicEnumeration.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

ClassicEnumeration::ClassicEnumeration(const RemoteTarget& target, const StandinAccount& account,
                                       const StandinStorage& storage, ToolOutput& output)
    : mTarget(target), mAccount(account), mStorage(storage), mOutput(output) {}

QStringList ClassicEnumeration::hostileNames() {
    // A climb out of the folder, an absolute path, an embedded line break and the folder itself.
    return {"../../x", "/etc/passwd", "a\nb", "."};
}

int ClassicEnumeration::run() {
    const QString root = mTarget.isSnapshotModule()
                             ? mStorage.snapshotFolder(mAccount.user(), mTarget.snapshotNumber())
                             : mStorage.dataFolder(mAccount.user());
    const QDir folder(root + "/" + mTarget.path());
    // Tested before the first record, so a missing folder yields an error and no listing header.
    if (!folder.exists()) {
        mOutput.error("rsync: change_dir \"" + mTarget.path() + "\" (in " + mTarget.module() +
                      ") failed: No such file or directory (2)");
        return 23;
    }
    mOutput.record(QStringLiteral("receiving file list ... done"));
    int files = 0;
    qint64 bytes = 0;
    QDirIterator walk(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        const bool isFolder = entry.isDir();
        // Folders enter neither total: one folder holding files of 10 and 20 bytes prints three
        // lines, then 2 files and 30 bytes.
        files += isFolder ? 0 : 1;
        bytes += isFolder ? 0 : entry.size();
        // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder.
        mOutput.record(QString("[%1][%2][%3][%4]")
                           .arg(isFolder ? "drwxr-xr-x" : "-rw-r--r--")
                           .arg(isFolder ? 4096 : entry.size())
                           .arg(entry.lastModified().toUTC().toString("yyyy/MM/dd HH:mm:ss"))
                           .arg(folder.relativeFilePath(entry.filePath())));
    }
    if (mAccount.values().value("enumerationHostileNames").toBool()) {
        for (const QString& name : hostileNames())
            mOutput.record("[-rw-r--r--][1][2026/01/05 10:00:00][" + name + "]");
    }
    mOutput.record(QString());
    mOutput.record(QString("Number of files: %1").arg(files));
    mOutput.record(QString("Total file size: %1 bytes").arg(bytes));
    return 0;
}
