/*
 * Looks up the stored versions of one account file and writes a record for each, turning the
 * outcome into an exit status. The constructor only keeps its inputs; run() does all the work.
 */
#include "OrkaVersionList.h"

#include "StoredVersions.h"

#include <QFileInfo>

OrkaVersionList::OrkaVersionList(const RemoteTarget& target, const StandinAccount& account,
                                 const StandinStorage& storage, ToolOutput& output)
    : mTarget(target), mAccount(account), mStorage(storage), mOutput(output) {}

int OrkaVersionList::run() {
    const QString file = mStorage.dataFolder(mAccount.user()) + mTarget.path();
    const QList<StoredVersions::Version> versions = StoredVersions::of(file);
    // An existing file without stored versions is no error: the loop prints nothing and the status
    // is 0. An empty path always fails.
    if (mTarget.path().isEmpty() || (versions.isEmpty() && !QFileInfo(file).isFile())) {
        mOutput.error("orka: link_stat \"" + mTarget.path() + "\" failed: No such file or directory (2)");
        return 23;
    }
    for (const StoredVersions::Version& version : versions)
        mOutput.record(QString("<version mod_time=\"%1\" size=\"%2\" ver=\"%3\"/>")
                           .arg(version.modified.toUTC().toString("yyyy-MM-dd HH:mm:ss"))
                           .arg(version.size)
                           .arg(version.number));
    return 0;
}
