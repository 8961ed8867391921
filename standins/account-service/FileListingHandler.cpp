#include "FileListingHandler.h"

#include "AccountPathResolver.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// One record for the entry at an absolute path, shown under its account path.
std::optional<QByteArray> record(const QString& absolute, const QString& path) {
    if (path.contains('|') || path.contains('\n') || path.contains('\r'))
        return std::nullopt;
    struct stat status {};
    if (::lstat(QFile::encodeName(absolute).constData(), &status) != 0)
        return std::nullopt;
    const QString date =
        QDateTime::fromSecsSinceEpoch(status.st_mtime, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
    return "//" + path.toUtf8() + '|' + QByteArray::number(qint64(status.st_size)) + '|' + date.toUtf8() +
           '|' + QByteArray::number(quint32(status.st_mode), 8) + "||";
}

} // namespace

FileListingHandler::FileListingHandler(const ServiceAccounts& accounts) : mAccounts(accounts) {}

ServiceReply FileListingHandler::list(const ServiceRequest& request) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("user"), request.value("passwd"), ServiceAccounts::Names::StorageOnly);
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn)
        return ServiceReply::text("Invalid account.");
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
    if (relativeFolder.isEmpty()) {
        for (const QString& name : resolver.snapshotFolderNames()) {
            if (auto line = record(*resolver.resolve("/" + name), name))
                listing += *line;
        }
    }
    return ServiceReply::text(listing.isEmpty() ? QByteArray("\n") : listing);
}
