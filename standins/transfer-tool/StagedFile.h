#pragma once

#include <QString>
#include <QTemporaryFile>

// The new bytes of a file, written beside it and renamed over it once whole, so that no reader
// ever meets half a file. The temporary's name is short and of fixed length (".nvtmp-" and six
// random characters), whatever the target's: a target name of the longest length a folder takes
// leaves no room for a name built from it. The temporary is created exclusively, readable and
// writable by its owner only, and is removed on every way out but the rename.
class StagedFile {
public:
    explicit StagedFile(const QString& target);

    // Creates the temporary in the target's folder, which must exist.
    bool open();
    // Where the bytes go until commit().
    QIODevice& device() { return mFile; }
    // Closes the temporary, gives it the access and modification times of the file it copies,
    // when that can be read, and renames it over the target; false (the temporary gone) when it
    // could not be.
    bool commit(const QString& timesFrom);

private:
    QString mTarget;
    QTemporaryFile mFile;
};
