/*
 * Rewrites account paths and snapshot names by plain text replacement. requestPath() chains the
 * word and user steps for outgoing requests, while renameSnapshotEntries() changes listed entries
 * in place and also writes to the folder table kept by TSUtility.
 */
#include "RemotePaths.h"

#include "TSUtility.h"

// None of the words contains "+", "&" or "*", so no step alters what an earlier one put in: "a+b"
// becomes "aplus_encode_macb".
QString RemotePaths::withWords(const QString& path) {
    return QString(path)
        .replace('+', QLatin1String("plus_encode_mac"))
        .replace('&', QLatin1String("and_encode_mac"))
        .replace('*', QLatin1String("star_encode_mac"));
}

QString RemotePaths::withSnapshotUser(const QString& path, const QString& from, const QString& to) {
    // Qt's replace() with an empty search text would insert the new name around every character.
    if (from.isEmpty())
        return path;
    QStringList components = path.split('/');
    for (QString& component : components) {
        // From "ann" to "s1", "/BackUp_nightly.0_ann/mac/ann" becomes
        // "/BackUp_nightly.0_s1/mac/ann"; the last folder has no mark and keeps its name.
        if (component.contains(kSnapshotMark))
            component.replace(from, to);
    }
    return components.join('/');
}

QString RemotePaths::requestPath(const QString& path, const QString& accountUser,
                                 const QString& storageUser) {
    const QString worded = withWords(path);
    return worded.startsWith(kSnapshotPrefix) ? withSnapshotUser(worded, accountUser, storageUser) : worded;
}

QString RemotePaths::childPath(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") || folder.isEmpty() ? "/" + name : folder + "/" + name;
}

void RemotePaths::renameSnapshotEntries(QList<RemoteEntry>* entries, const QString& folder,
                                        const QString& accountUser, const QString& storageUser) {
    // Where the two names are one, no name changes.
    if (accountUser.isEmpty() || accountUser == storageUser)
        return;
    const bool insideSnapshot = folder.startsWith(kSnapshotPrefix);
    const QStringView snapshotName = QStringView(kSnapshotPrefix).sliced(1);
    for (RemoteEntry& entry : *entries) {
        if (!insideSnapshot && !entry.name.startsWith(snapshotName))
            continue;
        const QString newName = QString(entry.name).replace(accountUser, storageUser);
        if (newName == entry.name)
            continue;
        // Must come before the entry is renamed, as the state is looked up under the old name.
        TSUtility::setRemoteDirectoryState(TSUtility::isRemoteDirectory("/" + entry.name)
                                               ? QStringLiteral("directory")
                                               : QStringLiteral("not directory"),
                                           "/" + newName);
        entry.name = newName;
    }
}

QString RemotePaths::removeMachineNameInFilePath(const QString& path) {
    // The leading slash makes an empty first component, so two are dropped; "/mac" alone becomes
    // "/".
    return "/" + path.split('/').mid(2).join('/');
}
