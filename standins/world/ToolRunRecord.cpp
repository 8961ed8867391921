/*
 * Stores each run's arguments as a property list of its own and reads them all back in file name
 * order.
 */
#include "ToolRunRecord.h"

#include "PrivateFolder.h"
#include "PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

QString folderOf(const StandinStorage& storage) {
    return storage.root() + "/tool-runs";
}

} // namespace

void ToolRunRecord::record(const StandinStorage& storage, const QString& program,
                           const QStringList& arguments) {
    // Without a root or a folder the run goes unrecorded, and the caller is not told.
    if (!storage.isValid() || !PrivateFolder::ensure(folderOf(storage)))
        return;
    // The time sorts the runs; the process number keeps two runs of one millisecond apart.
    const QString name = QString("%1-%2.plist")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
                             .arg(QCoreApplication::applicationPid());
    PropertyList::write(folderOf(storage) + "/" + name,
                        QStringList{QFileInfo(program).fileName()} + arguments);
}

QList<QStringList> ToolRunRecord::all(const StandinStorage& storage) {
    QList<QStringList> runs;
    const QDir folder(folderOf(storage));
    // Padding the time to 15 digits makes name order follow time. Within one millisecond the
    // process numbers decide as text, so 1000 comes before 999.
    for (const QString& name : folder.entryList({"*.plist"}, QDir::Files, QDir::Name))
        runs << PropertyList::read(folder.filePath(name)).toStringList();
    return runs;
}
