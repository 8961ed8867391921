/*
 * Turns the listings of chosen folders into one list of account entries to delete. A caller makes
 * the planner with its questions to the local disk, feeds it one output per folder through
 * addClassicListing() or addOrkaHits(), and then reads plan() and sessionLines(). Both readers cut
 * an entry's name out of the output, build its account path and its local path, and let
 * localSideAllows() decide. mPlan and mSessionLines grow over all calls, so the folders fed
 * earlier affect what a later one adds.
 */
#include "SyncPlanner.h"

#include "AbsentVolumes.h"
#include "BackupExclusions.h"
#include "SearchData.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"

#include <memory>

namespace {

constexpr int kSearchOption = 1;
const QString kIndexSuffix = QStringLiteral(".idxlist");

// Adds a slash only where the folder lacks one: "/" and "a.txt" give "/a.txt", "/docs" and "a.txt"
// give "/docs/a.txt".
QString joined(const QString& folder, const QString& entry) {
    return folder.endsWith('/') ? folder + entry : folder + "/" + entry;
}

// A name relative to its folder that stays inside it.
bool isInsideName(const QString& entry) {
    if (entry.isEmpty() || entry.startsWith('/') || entry.contains(QChar(0)) || entry.contains('\r'))
        return false;
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes. Empty parts are
    // skipped, which lets a folder's trailing slash through: "photos/" counts as the one part
    // "photos".
    const QStringList parts = entry.split('/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(QLatin1String("..")) && !parts.contains(QLatin1String("."));
}

QString withoutTrailingSlash(QString path) {
    // The size check keeps the root: "/docs//" becomes "/docs", but "/" stays "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The lines between the tool's header ("./" after it too) and the empty line before its
// summary; none without a summary.
QStringList entryLines(const QString& output) {
    const QStringList lines = output.split('\n');
    if (lines.size() <= 2)
        return {};
    const qsizetype first = lines.at(1) == QLatin1String("./") ? 2 : 1;
    // An empty line ends the entries only when the next line holds "sent" or "wrote". For the
    // lines "header", "./", "a.txt", "" and "sent 10 bytes", first is 2 and the loop stops at i =
    // 3, which leaves "a.txt".
    for (qsizetype i = first; i + 1 < lines.size(); ++i) {
        const QString& next = lines.at(i + 1);
        if (lines.at(i).isEmpty() &&
            (next.contains(QLatin1String("sent")) || next.contains(QLatin1String("wrote"))))
            return lines.mid(first, i - first);
    }
    return {};
}

} // namespace

SyncPlanner::LocalDisk SyncPlanner::LocalDisk::current() {
    // The last function holds the shared pointer, so the volumes live as long as any copy of the
    // LocalDisk does.
    const auto volumes = std::make_shared<AbsentVolumes>(AbsentVolumes::current());
    return {&TSUtility::isFileExists, &TSUtility::isDirectory, &TSUtility::hasReadPermissionForFile,
            [volumes](const QString& path) { return volumes->absentPlaceOf(path); }};
}

SyncPlanner::SyncPlanner(LocalDisk disk) : mDisk(std::move(disk)) {}

QString SyncPlanner::refusalOf(const Folder& folder) const {
    // The mount is asked about first, so that an absent volume is named as the reason instead of
    // an unreadable path or a missing folder.
    const QString place = mDisk.absentVolumeOf(folder.localPath);
    if (!place.isEmpty())
        return QString("'%1' is not compared with the account: nothing is mounted at '%2'.")
            .arg(folder.localPath, place);
    if (!mDisk.isReadable(folder.localPath))
        return QString("'%1' is not compared with the account: it cannot be read.").arg(folder.localPath);
    if (!mDisk.isDirectory(folder.localPath))
        return QString("'%1' is not compared with the account: it is not a local folder.")
            .arg(folder.localPath);
    return {};
}

bool SyncPlanner::localSideAllows(const QString& accountPath, const QString& localPath) {
    const QString place = mDisk.absentVolumeOf(localPath);
    if (!place.isEmpty()) {
        // Both texts go into one arg() call; with two calls in a row, a "%2" inside a file's own
        // name would be replaced as well.
        mSessionLines
            << QString("Not offered for deletion: %1 (nothing is mounted at '%2')").arg(accountPath, place);
        return false;
    }
    if (!mDisk.isReadable(localPath)) {
        mSessionLines
            << QString("Not offered for deletion: %1 (the local folder cannot be read)").arg(accountPath);
        return false;
    }
    // An entry found locally, as a file or a folder, is the ordinary case and is left out without
    // a session line.
    return !mDisk.isDirectory(localPath) && !mDisk.exists(localPath);
}

bool SyncPlanner::isUnderPlanned(const QString& accountPath) const {
    for (const QString& planned : mPlan) {
        // Only a planned path with a trailing slash covers what lies below it: "/docs/old/" covers
        // "/docs/old/x.txt", while a planned file matches just itself. The slash is taken off
        // before the comparison of places.
        if (planned == accountPath ||
            (planned.endsWith('/') &&
             BackupExclusions::isSameOrInside(accountPath, withoutTrailingSlash(planned))))
            return true;
    }
    return false;
}

void SyncPlanner::addClassicListing(const Folder& folder, const QString& output) {
    const QStringList entries = entryLines(output);
    if (entries.isEmpty() && output.split('\n').size() > 2) {
        mSessionLines << QString("The listing of '%1' ended early; nothing in it is offered for deletion.")
                             .arg(folder.accountPath);
        return;
    }
    // Files wait here until the loop ends, so that the folder's subfolders stand before them in
    // the plan. Folders go into mPlan at once, because isUnderPlanned() has to see them when their
    // contents follow in the listing.
    QStringList files;
    for (const QString& entry : entries) {
        if (!isInsideName(entry))
            continue;
        const QString accountPath = joined(folder.accountPath, entry);
        // The account path keeps the trailing slash that marks a folder in the plan; the local
        // path loses it for the disk's questions. Entries under a planned folder are dropped
        // first, so they cost no disk access and add no session lines.
        if (isUnderPlanned(accountPath) ||
            !localSideAllows(accountPath, withoutTrailingSlash(joined(folder.localPath, entry))))
            continue;
        if (entry.endsWith('/'))
            mPlan << accountPath;
        else
            files << accountPath;
    }
    mPlan << files;
}

void SyncPlanner::addOrkaHits(const Folder& folder, const QString& output) {
    const QString accountFolder = withoutTrailingSlash(folder.accountPath);
    // The length to cut from a hit's full path. For "/docs" it is 6, so "/docs/a/b.txt" leaves
    // "a/b.txt"; for the root it is 1, as the root's own slash is the separator.
    const qsizetype prefix = accountFolder == QLatin1String("/") ? 1 : accountFolder.size() + 1;
    for (const QString& line : output.split('\n')) {
        SearchData hit;
        if (TSSYNCParser::ParseLineStr(line, hit, kSearchOption) != 0)
            continue;
        const QString path = hit.FilePath();
        const QString entry = path.mid(prefix);
        // The cut above is blind to what it removes, so the path must also lie in the folder.
        // Folder hits are dropped: here the plan gets files only.
        if (path.endsWith('/') || path == accountFolder ||
            !BackupExclusions::isSameOrInside(path, accountFolder) || !isInsideName(entry))
            continue;
        if (!isUnderPlanned(path) && localSideAllows(path, joined(folder.localPath, entry)))
            mPlan << path;
    }
}

QStringList SyncPlanner::plan() const {
    QStringList plan = mPlan;
    // Index files are taken out of the copy only, without a session line. A folder such as
    // "x.idxlist/" stays, since its path ends in a slash.
    plan.removeIf([](const QString& path) { return path.endsWith(kIndexSuffix); });
    return plan;
}

bool SyncPlanner::isRetryableError(const QString& errorText) {
    QString text = errorText;
    // Line breaks go first, so that a phrase the tool's output broke in two is still found.
    text.remove('\n').remove('\r');
    if (text.isEmpty() || !text.contains(QLatin1String("rsync error:")))
        return false;
    for (const char* lasting : {"failed: No such file or directory", "File name too long", "SFERROR",
                                "IOERROR", "some files could not be transferred", "mkstemp"}) {
        if (text.contains(QLatin1String(lasting)))
            return false;
    }
    return true;
}
