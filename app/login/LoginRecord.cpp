/*
 * Turns the fields of a finished login into one set of keys and stores it in the login-details
 * file and the last-login file. keys() lays the login's values over a base map, and write()
 * decides what that base is: the stored keys for a classic login, nothing for an Orka one. Both
 * files end up with the same map.
 */
#include "LoginRecord.h"

#include "DictionaryFile.h"
#include "PrivateFolder.h"
#include "tessaryExtension.h"

#include <QFileInfo>

QVariantMap LoginRecord::keys(QVariantMap base) const {
    const bool byAddress = !orka && !emailID.isEmpty();
    base.insert(QStringLiteral("NorvaneUsername"), norvaneUser);
    base.insert(QStringLiteral("Username"), storageUser);
    if (byAddress)
        base.insert(QStringLiteral("EmailID"), emailID);
    // Written for each login, because in a merged base an older "EmailID" can remain; "NO" marks
    // it as not belonging to this login.
    base.insert(QStringLiteral("isEmailID"), byAddress ? QStringLiteral("YES") : QStringLiteral("NO"));
    base.insert(QStringLiteral("TessaryUserName"), storageUser);
    // Has to stay ahead of the inserts below, so that an entry that happens to be called
    // "Password" cannot displace the real one.
    for (const auto& [name, value] : serverEntries)
        base.insert(name, value);
    base.insert(QStringLiteral("NorvanePassword"), tessaryExtension::encryptedString(norvanePassword));
    base.insert(QStringLiteral("serverName"), storageServer);
    base.insert(QStringLiteral("Password"), tessaryExtension::encryptedString(storagePassword));
    base.insert(QStringLiteral("UserAtServer"), userAtServer);
    base.insert(QStringLiteral("SSL"), sslState);
    base.insert(QStringLiteral("RememberDetails"), rememberDetails ? 1 : 0);
    base.insert(QStringLiteral("NorvaneQuota"), quota);
    base.insert(QStringLiteral("quotaServername"), quotaServer);
    if (orka && !webServerName.isEmpty())
        base.insert(QStringLiteral("webServerName"), webServerName);
    base.insert(QStringLiteral("ConnectOnLogin"), connectOnLogin ? 1 : 0);
    return base;
}

bool LoginRecord::write(const QString& loginDetailsPath, const QString& lastLoginPath) const {
    // Both folders are made ready before either file is changed, so a failure here leaves both as
    // they were.
    if (!PrivateFolder::ensure(QFileInfo(loginDetailsPath).path()) ||
        !PrivateFolder::ensure(QFileInfo(lastLoginPath).path()))
        return false;
    QVariantMap written;
    const bool details = DictionaryFile(loginDetailsPath)
                             .change(
                                 [this, &written](QVariantMap& stored) {
                                     // Built inside the change so that the merge starts from what
                                     // the file holds at that moment. The map is also kept
                                     // outside, for the second file.
                                     written = keys(orka ? QVariantMap() : stored);
                                     stored = written;
                                     return true;
                                 },
                                 DictionaryFile::Damaged::StartAfresh);
    // The last-login file is changed only after the login details were written.
    if (!details)
        return false;
    return DictionaryFile(lastLoginPath)
        .change(
            [&written](QVariantMap& stored) {
                stored = written;
                return true;
            },
            DictionaryFile::Damaged::StartAfresh);
}
