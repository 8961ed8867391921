#include "StandinStorage.h"

#include <QDir>
#include <QFile>

// An empty root stays empty, since QDir would turn it into the current folder and isValid() would
// then hold.
StandinStorage::StandinStorage(const QString& root)
    : mRoot(root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath())) {}

StandinStorage StandinStorage::fromEnvironment() {
    return StandinStorage(qEnvironmentVariable("NORVANE_STANDIN_STORAGE"));
}

QString StandinStorage::accountsFile() const {
    return mRoot + "/accounts.plist";
}

QString StandinStorage::dataFolder(const QString& user) const {
    return mRoot + "/data/" + user;
}

QString StandinStorage::snapshotFolder(const QString& user, int number) const {
    return mRoot + "/snapshots/" + user + "/" + QString::number(number);
}

QString StandinStorage::rsyncSecretsFile() const {
    return mRoot + "/rsyncd/rsyncd.secrets";
}

QString StandinStorage::rsyncAccessFile() const {
    return mRoot + "/rsyncd/access.inc";
}

quint16 StandinStorage::servicePort() const {
    QFile file(mRoot + "/rsyncd/rsyncd.port");
    if (mRoot.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    // toUShort() gives 0 for text that is not a number or exceeds 65535.
    return QString::fromLatin1(file.read(16)).trimmed().toUShort();
}

bool StandinStorage::isUsableUserName(const QString& user) {
    if (user.isEmpty() || user.size() > 128 || user.startsWith('.'))
        return false;
    for (const QChar c : user) {
        const bool allowed = c.isLetterOrNumber() || c == '.' || c == '_' || c == '-' || c == '@';
        // isLetterOrNumber() accepts letters of any script, so this limit refuses "é" (0xe9).
        if (!allowed || c.unicode() > 0x7e)
            return false;
    }
    return true;
}
