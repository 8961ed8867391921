#pragma once

#include <QString>

// The stand-in world's storage folder, shared by every stand-in: the accounts table, each
// storage user's stored files and the files of the rsync daemon that serves them. The folder
// is named by NORVANE_STANDIN_STORAGE, which every child of the system inherits.
//
// Layout:
//   accounts.plist              one dictionary per storage user (StandinAccount), and the
//                               account service's connection-drop switch (StandinAccountStore)
//   data/<user>/                the user's files as stored on the account (module "tessary")
//   snapshots/<user>/<n>/       nightly snapshot n, served read-only as module "tessary<n>"
//   rsyncd/rsyncd.conf          the daemon configuration written by standins/start
//   rsyncd/rsyncd.secrets       user:password of the classic accounts (0600)
//   rsyncd/access.inc           the daemon's "auth users" rule: read-only for the accounts
//                               marked so, read-write for the others (0600)
//   rsyncd/rsyncd.pid, rsyncd/rsyncd.port, rsyncd/rsyncd.log
class StandinStorage {
public:
    explicit StandinStorage(const QString& root);
    // The folder of NORVANE_STANDIN_STORAGE; an empty root when the variable is not set.
    static StandinStorage fromEnvironment();

    bool isValid() const { return !mRoot.isEmpty(); }
    QString root() const { return mRoot; }
    QString accountsFile() const;
    QString dataFolder(const QString& user) const;
    QString snapshotFolder(const QString& user, int number) const;
    QString rsyncSecretsFile() const;
    // The daemon's "auth users" rule, merged into its configuration.
    QString rsyncAccessFile() const;
    // The loopback port the storage service (the rsync daemon) listens on; 0 while it is not
    // running.
    quint16 servicePort() const;

    // A storage user name that can name a folder: no "/", no leading ".", no blanks, no
    // control characters, and not the separator of the rsync secrets file (":").
    static bool isUsableUserName(const QString& user);

private:
    QString mRoot;
};
