#pragma once

#include <QString>
#include <QStringList>

// The backup-set reference file of an account: a property-list array of the absolute paths the
// user chose to back up. The application writes it after an edit, the web-management agent after
// a remote change; the daemon's scheduled runs back up what it lists, continuous protection
// watches it, and the monitor's immediate backup needs it to hold a path.
//
// The file is replaced in one step (mode 0600, in a folder made 0700), so a reader and a run
// started after a crash see the old or the new set, never half of one.
class BackupSetFile {
public:
    explicit BackupSetFile(const QString& path) : mPath(path) {}

    // What load() found: the paths, and whether the file was there but damaged.
    struct Contents {
        QStringList paths;
        bool damaged = false;
    };

    QString path() const { return mPath; }
    bool exists() const;
    // The listed paths; of a damaged XML file, the entries written before the damage.
    Contents load() const;
    // Moves a damaged file to "<name>.damaged" (see AtomicFile); the new name, empty when it stays.
    QString setAside() const;
    // The listed paths, entries that are no text left out; empty when the file is missing,
    // unreadable or no array.
    QStringList read() const;
    // Whether the file, read afresh, lists exactly the path.
    bool lists(const QString& path) const;
    // Writes the paths in the order of sortedPaths().
    bool write(const QStringList& paths, QString* error = nullptr) const;

    // Whether the set can hold a path another program wrote: it is absolute, and no list file of
    // a run would split or cut it.
    static bool isUsablePath(const QString& path);

    // Files before folders, each group in case-insensitive order, as the local tree shows them.
    static QStringList sortedPaths(const QStringList& paths);

private:
    QString mPath;
};
