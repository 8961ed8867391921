/*
 * Answers the two backup set commands of one account by translating between the site's paths and
 * local ones. Reading turns each stored path into a FILE element. Writing passes the parameters
 * through requestedSet() and, if none is refused, through writeUnderLock(). Both work with the
 * volumes mounted when the object was made. The user and the request data are held by reference
 * and must outlive it.
 */
#include "WMBackupSet.h"

#include "BackupSetFile.h"
#include "BackupSetFiles.h"
#include "CWUtility.h"
#include "DistributedNotificationCenter.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// The first symbolic link from the volume's root down to the item, the item included; none when
// there is none on the way (an item that does not exist yet is no link).
std::optional<QString> linkOnTheWay(const QString& root, const QString& path) {
    QString reached = QDir::cleanPath(root);
    const QString inside = QDir(reached).relativeFilePath(path);
    if (inside == QLatin1String("."))
        return std::nullopt;
    // For the root "/media/disk" and the path "/media/disk/a/b" this tests "/media/disk/a" and
    // then "/media/disk/a/b"; the root itself is not tested.
    for (const QString& component : inside.split('/', Qt::SkipEmptyParts)) {
        reached = QDir::cleanPath(reached + "/" + component);
        struct stat status {};
        // lstat() describes the link itself; stat() would follow it, and the S_ISLNK test could
        // not hold.
        if (::lstat(QFile::encodeName(reached).constData(), &status) != 0)
            return std::nullopt;
        if (S_ISLNK(status.st_mode))
            return reached;
    }
    return std::nullopt;
}

} // namespace

WMBackupSet::WMBackupSet(const WMUser& user, const WMGetCGIData& data)
    : mUserDetail(user), mData(data), mVolumes(WebVolumes::mounted()) {}

QString WMBackupSet::PostXMLData() {
    if (mData.mCommand == QLatin1String("GET_BACKUPSET"))
        return envelope(mData, "<BACKUPSET>" + backupSetEntries() + "</BACKUPSET>");
    const bool written = WriteBackupSetList();
    // Posted once the write has ended, so that a listener that reads the set on this signal does
    // not come too early.
    DistributedNotificationCenter::post(QDBusConnection::sessionBus(),
                                        TSLocalizedString(QStringLiteral("WMNotificationName")));
    return envelope(mData, QStringLiteral("<SET_BACKUPSET>%1</SET_BACKUPSET>")
                               .arg(written ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")));
}

// The account's file of that key; empty when the account's name cannot be one folder name.
QString WMBackupSet::accountFile(const QString& key) const {
    if (!PathTemplate::isPlainName(mUserDetail.UserName()))
        return QString();
    return PathTemplate::fill(TSLocalizedString(key), {mUserDetail.UserName()});
}

QString WMBackupSet::backupSetEntries() const {
    const QString file = accountFile(QStringLiteral("BackupsetPath"));
    // The reply then holds an empty BACKUPSET element, just as for a set without paths.
    if (file.isEmpty())
        return QString();
    QString entries;
    for (const QString& path : BackupSetFile(file).read()) {
        // A path that cannot be translated is skipped and the rest still sent, whereas
        // requestedSet() refuses the whole request for one bad path.
        const std::optional<QString> webPath = mVolumes.WebServerPath(path);
        if (!webPath) {
            TraceSink::trace("GET_BACKUPSET: " + path +
                             " lies on no volume the site can reach and is not sent");
            continue;
        }
        entries += "<FILE><NAME>" + CWUtility::escaped(*webPath) + "</NAME><MODE>40777</MODE></FILE>";
    }
    return entries;
}

std::optional<QStringList> WMBackupSet::requestedSet() const {
    // An empty list is a valid result, not a refusal: a request without parameters asks for an
    // empty set. Refusal is nullopt.
    QStringList newSet;
    for (const QString& parameter : mData.mParameters) {
        const std::optional<WebVolumes::Location> location =
            mVolumes.localPath(CWUtility::unescaped(parameter));
        if (!location) {
            TraceSink::trace("SET_BACKUPSET: " + parameter +
                             " names no item inside a volume; nothing is changed");
            return std::nullopt;
        }
        // linkOnTheWay() builds its result from cleaned paths, so the path must be cleaned too for
        // the comparison with *link below. It also lets removeDuplicates() see "/a/" and "/a" as
        // one.
        const QString path = QDir::cleanPath(location->path);
        if (const std::optional<QString> link = linkOnTheWay(location->volume.root, path)) {
            TraceSink::trace("SET_BACKUPSET: " + parameter + (*link == path ? " is" : " lies behind") +
                             " the symbolic link " + *link +
                             "; a backup leaves links out, so nothing is changed");
            return std::nullopt;
        }
        newSet.append(path);
    }
    newSet.removeDuplicates();
    return newSet;
}

bool WMBackupSet::WriteBackupSetList() const {
    const QString file = accountFile(QStringLiteral("BackupsetPath"));
    if (file.isEmpty()) {
        TraceSink::trace("SET_BACKUPSET: the account's name cannot name its folder; nothing is changed");
        return false;
    }
    TraceSink::trace("SET_BACKUPSET: " + file);
    const std::optional<QStringList> newSet = requestedSet();
    // This tests whether the optional holds a list, not whether the list has entries, so an empty
    // set is written and a refused request never reaches the files.
    const bool written = newSet && writeUnderLock(*newSet);
    TraceSink::trace(written ? QStringLiteral("Backup set updation Success")
                             : QStringLiteral("Failed to update Backup set"));
    return written;
}

// The set and its check states change as one pair under the set's lock, so that a change of the
// set never mixes its check states with the application's.
bool WMBackupSet::writeUnderLock(QStringList newSet) const {
    const BackupSetFiles files(accountFile(QStringLiteral("BackupsetPath")),
                               accountFile(QStringLiteral("NodeChecklistPath")));
    QString error;
    // The callback takes the set by reference and may remove folders from it. If "/a" and "/a/b"
    // are requested in that order and "/a/c" was chosen before, dropping "/a/c" finds "/a" partly
    // chosen with the chosen item "b" on disk, and takes "/a" out.
    if (!files.replaceSet(newSet, &WMBackupSet::updateCheckListFileOfNewBackupSet, &error)) {
        TraceSink::trace("SET_BACKUPSET: " + error);
        return false;
    }
    TraceSink::trace("SET_BACKUPSET: " + newSet.join('\n'));
    return true;
}
