#include "OrkaAccountQuery.h"

#include "StoredTotals.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

QString escaped(QString text) {
    return text.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;").replace('>', "&gt;");
}

} // namespace

OrkaAccountQuery::OrkaAccountQuery(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                   const StandinAccount& account, const StandinStorage& storage,
                                   ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mAccount(account), mStorage(storage), mOutput(output) {}

int OrkaAccountQuery::run() {
    if (mCommandLine.has("--calc-quota")) {
        const StoredTotals totals = StoredTotals::of(mStorage, mAccount);
        mOutput.record(
            QString("<quota quota_used=\"%1\" files_count=\"%2\"/>").arg(totals.usedBytes).arg(totals.files));
        return 0;
    }
    listFolder();
    return 0;
}

void OrkaAccountQuery::listFolder() {
    mOutput.record(QStringLiteral("receiving file list ... done"));
    mOutput.record("listing of " + mTarget.path());
    const QDir folder(mStorage.dataFolder(mAccount.user()) + "/" + mTarget.path());
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        mOutput.record(QString("<entry perm=\"%1\" size=\"%2\" file_ver=\"0\" mod_time=\"%3\" fname=\"%4\"/>")
                           .arg(entry.isDir() ? "drwxr-xr-x" : "-rw-r--r--")
                           .arg(entry.isDir() ? 4096 : entry.size())
                           .arg(entry.lastModified().toUTC().toString("yyyy-MM-dd HH:mm:ss"))
                           .arg(escaped(entry.fileName())));
    }
}
