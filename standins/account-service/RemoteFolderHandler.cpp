/*
 * Switches an account's snapshot setting and measures a folder's size, both after a login with the
 * storage name. The switch changes the stored account entry, while the size request only reads the
 * disk, through the path AccountPathResolver gives. Failures are told by the reply text alone.
 */
#include "RemoteFolderHandler.h"

#include "AccountPathResolver.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

const QByteArray kRefused = "FAILED: NOT ALLOWED";
const QByteArray kNoSize = "Invalid path.";
constexpr qint64 kKilobyte = 1024;

qint64 bytesUnder(const QString& folder) {
    qint64 bytes = 0;
    // Hidden files count too, and the walk does not descend into linked folders.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        bytes += QFileInfo(walk.next()).size();
    return bytes;
}

} // namespace

RemoteFolderHandler::RemoteFolderHandler(const ServiceAccounts& accounts) : mAccounts(accounts) {}

ServiceReply RemoteFolderHandler::switchSnapshots(const ServiceRequest& request, bool enable) const {
    const ServiceAccounts::Login login = mAccounts.logIn(request.value("USER"), request.value("PASSWORD"),
                                                         ServiceAccounts::Names::StorageOnly);
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn ||
        login.account.kind() != StandinAccount::Kind::Classic)
        return ServiceReply::text(kRefused);
    const QString forced = login.account.values().value(kSnapshotReply).toString();
    const QByteArray reply = forced.isEmpty() ? QByteArray("OK") : forced.toUtf8();
    // The test is for a capital "N" anywhere in the reply, so the default "OK" changes the setting
    // and a forced "N" leaves it as it was.
    if (!reply.contains('N'))
        mAccounts.update(login.account.user(), [enable](StandinAccount& account) {
            account.setFlag("snapshotsEnabled", enable);
            return true;
        });
    return ServiceReply::text(reply);
}

ServiceReply RemoteFolderHandler::folderSize(const ServiceRequest& request) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("user"), request.value("pass"), ServiceAccounts::Names::StorageOnly);
    const std::optional<QByteArray> rawPath = request.raw("path");
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn || !rawPath)
        return ServiceReply::text(kNoSize);
    const QString accountPath = FormFields::macPathDecoded(*rawPath);
    const std::optional<QString> folder =
        AccountPathResolver(mAccounts.storage(), login.account).resolve(accountPath);
    if (!folder || !QFileInfo(*folder).isDir())
        return ServiceReply::text(kNoSize);
    // Rounding up is done once, on the total: 0 bytes give 0, 1 to 1024 give 1, and 1025 give 2.
    const qint64 kilobytes = (bytesUnder(*folder) + kKilobyte - 1) / kKilobyte;
    // The path goes back decoded but otherwise as the client sent it, not as the absolute path on
    // disk.
    return ServiceReply::text(QByteArray::number(kilobytes) + ' ' + accountPath.toUtf8());
}
