/*
 * Answers four requests against an account's data folder on disk: listing a folder, starting the
 * whole-account listing, polling for it, and deleting paths. Except for the poll, a request first
 * passes the login, and its outcome decides whether anything else runs. Listing and deletion then
 * decode the raw path, turn it into an absolute one with AccountPathResolver and work on the file
 * system directly. The accounts are held by reference, so they must outlive the handler.
 */
#include "FileListingHandler.h"

#include "AccountPathResolver.h"
#include "ServerListingWriter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// One record for the entry at an absolute path, shown under its account path.
std::optional<QByteArray> record(const QString& absolute, const QString& path) {
    // These characters separate fields and records, so one such name would shift everything the
    // client reads after it; the entry is dropped instead of failing the listing.
    if (path.contains('|') || path.contains('\n') || path.contains('\r'))
        return std::nullopt;
    struct stat status {};
    // lstat describes a symbolic link itself rather than its target, so a link whose target is
    // gone still gets a record. An entry that vanished since the folder was read is left out.
    if (::lstat(QFile::encodeName(absolute).constData(), &status) != 0)
        return std::nullopt;
    const QString date =
        QDateTime::fromSecsSinceEpoch(status.st_mtime, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
    // The mode keeps its file type bits, which is how a reader tells files from folders: a 5-byte
    // file "docs/a.txt" with permissions 644 ends in "|100644||", a folder with 755 in "|40755||".
    return "//" + path.toUtf8() + '|' + QByteArray::number(qint64(status.st_size)) + '|' + date.toUtf8() +
           '|' + QByteArray::number(quint32(status.st_mode), 8) + "||";
}

} // namespace

FileListingHandler::FileListingHandler(const ServiceAccounts& accounts) : mAccounts(accounts) {}

// Gives the reply a test has staged for the next listing, once: the entry's file name is cleared
// before the file is read. Nothing is returned when no file is named, but a named file that cannot
// be opened still counts as staged and gives an empty reply.
std::optional<QByteArray> FileListingHandler::takeStagedReply(const StandinAccount& account) const {
    const QString file = account.values().value(kNextListingReplyFile).toString();
    if (file.isEmpty())
        return std::nullopt;
    mAccounts.update(account.user(), [](StandinAccount& entry) {
        entry.setText(kNextListingReplyFile, QString());
        return true;
    });
    QFile staged(file);
    return staged.open(QIODevice::ReadOnly) ? staged.readAll() : QByteArray();
}

ServiceReply FileListingHandler::list(const ServiceRequest& request) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("user"), request.value("passwd"), ServiceAccounts::Names::StorageOnly);
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn)
        return ServiceReply::text("Invalid account.");
    // A staged reply goes out before the path is looked at, so it also answers a request whose
    // path is missing or invalid.
    if (std::optional<QByteArray> staged = takeStagedReply(login.account))
        return ServiceReply::text(*staged);
    const std::optional<QByteArray> rawPath = request.raw("path");
    if (!rawPath)
        return ServiceReply::text("Invalid path.");
    const QString accountPath = FormFields::macPathDecoded(*rawPath);
    const AccountPathResolver resolver(mAccounts.storage(), login.account);
    const std::optional<QString> folder = resolver.resolve(accountPath);
    if (!folder)
        return ServiceReply::text("Invalid path.");
    // An account that has not stored anything yet has an empty top folder all the same.
    const bool emptyRoot =
        *folder == mAccounts.storage().dataFolder(login.account.user()) && !QFileInfo::exists(*folder);
    if (emptyRoot)
        return ServiceReply::text("\n");
    if (!QFileInfo(*folder).isDir())
        return ServiceReply::text("Invalid path.");

    // record() puts "//" in front itself, so slashes at both ends go: "/docs/a/" becomes "docs/a",
    // and "/" becomes empty, which marks the account root below.
    QString relativeFolder = accountPath;
    while (relativeFolder.startsWith('/'))
        relativeFolder.remove(0, 1);
    while (relativeFolder.endsWith('/'))
        relativeFolder.chop(1);
    QByteArray listing;
    const QStringList names = QDir(*folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (auto line =
                record(*folder + "/" + name, relativeFolder.isEmpty() ? name : relativeFolder + "/" + name))
            listing += *line;
    }
    // Snapshot folders show up at the account root only, after the ordinary entries, and each is
    // located through the resolver instead of being looked for in the listed folder.
    if (relativeFolder.isEmpty()) {
        for (const QString& name : resolver.snapshotFolderNames()) {
            if (auto line = record(*resolver.resolve("/" + name), name))
                listing += *line;
        }
    }
    return ServiceReply::text(listing.isEmpty() ? QByteArray("\n") : listing);
}

ServiceReply FileListingHandler::prepareListing(const ServiceRequest& request) const {
    const ServiceAccounts::Login login = mAccounts.logIn(request.value("user"), request.value("passwd"));
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn)
        return ServiceReply::text("Invalid account.");
    const QString root = mAccounts.storage().dataFolder(login.account.user());
    // An account that has stored nothing yet has no folder, and the writer needs one to put its
    // file in.
    QDir().mkpath(root);
    if (!ServerListingWriter(login.account.user(), root).write())
        return ServiceReply::text("Listing failed.");
    return ServiceReply::text("Listing written.");
}

ServiceReply FileListingHandler::listingPresence(const ServiceRequest& request) const {
    const std::optional<QString> user = request.value("user");
    const std::optional<StandinAccount> account = user ? mAccounts.find(*user) : std::nullopt;
    if (!account)
        return ServiceReply::text("Invalid account.");
    const QString root = mAccounts.storage().dataFolder(account->user());
    const bool ready = QFileInfo::exists(root + "/" + ServerListingWriter::kFinalName);
    // The finished file counts as started too, so a poll with "num=1" keeps its yes when only the
    // final file is there.
    const bool started = ready || QFileInfo::exists(root + "/" + ServerListingWriter::kWorkingName);
    // Any "num" other than "1", or none at all, asks for the finished file.
    const bool yes = request.value("num") == QStringLiteral("1") ? started : ready;
    return ServiceReply::text(yes ? "filelist:yes" : "filelist:no");
}

namespace {

// The reply line of one removed file: the account path with "//" between its components.
QByteArray unlinkLine(const QString& user, const QString& accountPath) {
    QString path = accountPath;
    // The leading slash is doubled as well, which separates the user from the path: user "joe" and
    // "/a/b" give "unlink /srv/acct/joe//a//b".
    return "unlink /srv/acct/" + user.toUtf8() + path.replace('/', QLatin1String("//")).toUtf8() + "\n";
}

QByteArray removeAndReport(const QString& user, const QString& absolute, const QString& accountPath) {
    const QFileInfo info(absolute);
    // isDir() follows links, so without the second test a link to a folder would have the contents
    // of its target deleted; this way only the link goes.
    if (!info.isDir() || info.isSymLink())
        return QFile::remove(absolute) ? unlinkLine(user, accountPath) : QByteArray();
    QByteArray reply;
    QDirIterator walk(absolute, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        // A file that could not be removed gets no line, so the reply names just what is really
        // gone.
        if (QFile::remove(file))
            reply += unlinkLine(user, accountPath + "/" + QDir(absolute).relativeFilePath(file));
    }
    // The walk visits files only; this takes away the folders left behind, which are not reported.
    // Removing an empty folder therefore adds nothing to the reply.
    QDir(absolute).removeRecursively();
    return reply;
}

} // namespace

ServiceReply FileListingHandler::deletePaths(const ServiceRequest& request) const {
    const ServiceAccounts::Login login = mAccounts.logIn(request.value("user"), request.value("password"));
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn)
        return ServiceReply::text("Invalid account.");
    QList<QByteArray> rawPaths;
    if (const std::optional<QByteArray> single = request.raw("path"))
        rawPaths.append(*single);
    // Numbering starts at 1 and ends at the first gap: with "path1", "path2" and "path4", the last
    // is not read. A plain "path" is handled before these.
    for (int number = 1;; ++number) {
        const std::optional<QByteArray> raw = request.raw("path" + QByteArray::number(number));
        if (!raw)
            break;
        rawPaths.append(*raw);
    }
    const AccountPathResolver resolver(mAccounts.storage(), login.account);
    QByteArray reply;
    for (const QByteArray& raw : rawPaths) {
        QString accountPath = FormFields::macPathDecoded(raw);
        // unlinkLine() relies on the leading slash to keep the user name and the first component
        // apart.
        if (!accountPath.startsWith('/'))
            accountPath.prepend('/');
        const std::optional<QString> absolute = resolver.resolve(accountPath);
        // A path that does not resolve, leads to the account's data folder itself or names nothing
        // is skipped while the others are still handled. That also covers a path sent twice, or
        // one inside a folder removed just before.
        if (!absolute || *absolute == mAccounts.storage().dataFolder(login.account.user()) ||
            !QFileInfo(*absolute).exists())
            continue;
        reply += removeAndReport(login.account.user(), *absolute, accountPath);
    }
    return ServiceReply::text(reply.isEmpty() ? QByteArray("\n") : reply);
}
