/*
 * Answers queries about an account from its storage folder and its table values. run() takes the
 * first option that matches, in the order quota, size, rate and search, and falls back to a plain
 * listing. Answers go out through mOutput, and the return value is the exit status: 20 when a stop
 * cuts a wait short, 23 when the folder to size or search is not there.
 */
#include "OrkaAccountQuery.h"

#include "ClassicEnumeration.h"

#include "StopSignal.h"
#include "StoredTotals.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Long enough for a test to close the rate window while the tool measures.
constexpr qint64 kMeasuringMs = 3000;

// The ampersand has to go first: replaced later, it would also escape the ampersands that the
// other replacements put in.
QString escaped(QString text) {
    return text.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;").replace('>', "&gt;");
}

} // namespace

OrkaAccountQuery::OrkaAccountQuery(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                   const StandinAccount& account, const StandinStorage& storage,
                                   ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mAccount(account), mStorage(storage), mOutput(output) {}

int OrkaAccountQuery::run() {
    const bool rate = mCommandLine.has("--trf-downrate") || mCommandLine.has("--trf-uprate");
    // Rate queries skip the account's answer delay, as measureRate() has a fixed wait of its own.
    if (!rate && !StopSignal::waitFor(mAccount.answerDelayMs()))
        return 20;
    if (mCommandLine.has("--calc-quota")) {
        const StoredTotals totals = StoredTotals::of(mStorage, mAccount);
        mOutput.record(
            QString("<quota quota_used=\"%1\" files_count=\"%2\"/>").arg(totals.usedBytes).arg(totals.files));
        return 0;
    }
    if (mCommandLine.has("--get-size"))
        return sizeFolder();
    if (rate)
        return measureRate();
    if (mCommandLine.has("--search"))
        return searchFolder();
    listFolder();
    return 0;
}

// Nothing is transferred: after the wait the account's simulated link rate is reported, so 2048
// becomes "2048.00kB/s". The text fills both rate attributes because "%2" stands twice in the
// pattern.
int OrkaAccountQuery::measureRate() {
    if (!StopSignal::waitFor(kMeasuringMs))
        return 20;
    const QString rate = QString::asprintf("%.2fkB/s", double(mAccount.linkRateKBps()));
    mOutput.record(QString("<rate trf_type=\"%1\" trf_rate=\"%2\" FileTransferRate=\"%2\"/>")
                       .arg(mCommandLine.has("--trf-downrate") ? "download" : "upload", rate));
    return 0;
}

int OrkaAccountQuery::sizeFolder() {
    // The path is joined without a separator, so it must bring its own leading "/".
    const QString folder = mStorage.dataFolder(mAccount.user()) + mTarget.path();
    if (!QFileInfo(folder).isDir()) {
        mOutput.error("orka: change_dir \"" + mTarget.path() + "\" failed: No such file or directory (2)");
        return 23;
    }
    qint64 bytes = 0;
    qint64 files = 0;
    // Folders are entered but not counted. Hidden files count too, while linked folders are not
    // entered, as FollowSymlinks is not set.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        bytes += QFileInfo(walk.next()).size();
        ++files;
    }
    mOutput.record(QString("<size folder_size=\"%1\" files_count=\"%2\"/>").arg(bytes).arg(files));
    return 0;
}

// Lists one level only. A folder that is not there yields no entries, so just the two opening
// lines appear and run() still returns 0.
void OrkaAccountQuery::listFolder() {
    mOutput.record(QStringLiteral("receiving file list ... done"));
    mOutput.record("listing of " + mTarget.path());
    const QDir folder(mStorage.dataFolder(mAccount.user()) + "/" + mTarget.path());
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        // The name is filled in last: a "%4" inside a name put in earlier would be taken for a
        // place marker by the next arg(). Modes and the folder size of 4096 are fixed texts and
        // figures, not read from disk.
        mOutput.record(QString("<entry perm=\"%1\" size=\"%2\" file_ver=\"0\" mod_time=\"%3\" fname=\"%4\"/>")
                           .arg(entry.isDir() ? "drwxr-xr-x" : "-rw-r--r--")
                           .arg(entry.isDir() ? 4096 : entry.size())
                           .arg(entry.lastModified().toUTC().toString("yyyy-MM-dd HH:mm:ss"))
                           .arg(escaped(entry.fileName())));
    }
}

// Reports everything below the folder at any depth. Paths count from the account's root, not from
// the folder searched: under the target "/docs", a.txt becomes "/docs/a.txt", and a subfolder ends
// in "/".
int OrkaAccountQuery::searchFolder() {
    const QString root = mStorage.dataFolder(mAccount.user());
    const QString folder = QDir::cleanPath(root + "/" + mTarget.path());
    if (!QFileInfo(folder).isDir()) {
        mOutput.error("orka: change_dir \"" + mTarget.path() + "\" failed: No such file or directory (2)");
        return 23;
    }
    const QDir account(root);
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        const QString path = "/" + account.relativeFilePath(entry.filePath()) + (entry.isDir() ? "/" : "");
        recordHit(path, entry.isDir() ? 0 : entry.size(), entry.lastModified());
    }
    // These extra names have no file behind them, so they get a size of 1 and the epoch as their
    // time, and follow the real hits.
    if (mAccount.values().value("enumerationHostileNames").toBool()) {
        for (const QString& name : ClassicEnumeration::hostileNames())
            recordHit(name, 1, QDateTime::fromSecsSinceEpoch(0));
    }
    return 0;
}

// A newline in a name becomes a character reference, which keeps the record on one line. This must
// follow escaped(), which would otherwise escape the reference's own ampersand.
void OrkaAccountQuery::recordHit(const QString& path, qint64 size, const QDateTime& modified) {
    mOutput.record(QString("<item mod_time=\"%1\" size=\"%2\" file_ver=\"1\" in_trash=\"0\" fname=\"%3\"/>")
                       .arg(modified.toUTC().toString("yyyy-MM-dd HH:mm:ss"))
                       .arg(size)
                       .arg(escaped(path).replace('\n', "&#10;")));
}
