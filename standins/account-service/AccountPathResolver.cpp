/*
 * Translates between account paths and storage folders, building and recognising snapshot folder
 * names with one helper so that listing and resolving agree. Resolving works on the text alone and
 * does not check that the result exists.
 */
#include "AccountPathResolver.h"

#include <QFileInfo>

AccountPathResolver::AccountPathResolver(const StandinStorage& storage, const StandinAccount& account)
    : mStorage(storage), mAccount(account) {}

QString AccountPathResolver::snapshotFolderName(int number) const {
    return QString("BackUp_nightly.%1_%2").arg(number).arg(mAccount.user());
}

QStringList AccountPathResolver::snapshotFolderNames() const {
    QStringList names;
    if (!mAccount.snapshotsEnabled())
        return names;
    for (int number = 1; number <= 9; ++number) {
        if (QFileInfo(mStorage.snapshotFolder(mAccount.user(), number)).isDir())
            names += snapshotFolderName(number);
    }
    return names;
}

std::optional<QString> AccountPathResolver::resolve(const QString& accountPath) const {
    // System calls end a name at NUL, so the name opened would differ from the one checked here.
    if (accountPath.contains(QChar(0)))
        return std::nullopt;
    QString path = accountPath;
    if (!path.startsWith('/'))
        path.prepend('/');
    // Only one trailing slash is dropped: "/a/" becomes "/a", but "/a//" keeps an empty component
    // and is refused.
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    QStringList components = path.mid(1).split('/');
    // Splitting the root's empty remainder gives one empty component, which the loop would refuse;
    // cleared, it resolves to the data folder.
    if (components == QStringList{QString()})
        components.clear();
    for (const QString& component : components) {
        if (component.isEmpty() || component == "." || component == "..")
            return std::nullopt;
    }
    QString base = mStorage.dataFolder(mAccount.user());
    if (!components.isEmpty() && mAccount.snapshotsEnabled()) {
        for (int number = 1; number <= 9; ++number) {
            if (components.first() == snapshotFolderName(number)) {
                base = mStorage.snapshotFolder(mAccount.user(), number);
                components.removeFirst();
                break;
            }
        }
    }
    return components.isEmpty() ? base : base + "/" + components.join('/');
}
