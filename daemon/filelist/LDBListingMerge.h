#pragma once

#include "LDBListingParser.h"

#include <QString>

#include <functional>
#include <memory>

class NVDatabaseWrapper;

// Turns a server listing into an account's new master file list. The listing's records are
// written into a fresh database "<user>.ib" of the listing folder; once the whole listing is in
// it, the local columns of the old master are carried over (for every old row with an
// encryption password, a backup-set time or a sync date other than "NA", the fresh row of the
// same path takes the old FILE_LMD, FILE_SIZE, BKSET_LMD and SYNC_DATE), and the fresh database
// replaces the master by a rename, so that the master is at every moment either the old one or
// the new one, whole, also after a kill.
//
// The master is changed under the same lock ("<master>.lock") as the journal merges, so no
// journal is applied to the old master while it is being replaced. The fresh database is a
// scratch file until the rename: it is written without a rollback journal and made durable
// once, just before the rename. Used by the file-list listing on the update run's thread.
class LDBListingMerge {
public:
    // The fresh database in listingFolder and the master it is to replace.
    LDBListingMerge(const QString& listingFolder, const QString& user, const QString& masterPath);
    ~LDBListingMerge();
    LDBListingMerge(const LDBListingMerge&) = delete;
    LDBListingMerge& operator=(const LDBListingMerge&) = delete;

    QString freshPath() const;

    // Makes the fresh database (an earlier one is removed) and opens it for the records.
    bool createFreshDatabase(QString* error);
    // Writes a batch of listed files. A path listed twice keeps its first row; the others are
    // counted in duplicateCount().
    bool writeCGIListedFiles(const QList<LDBListingParser::Record>& records);
    qint64 insertedCount() const { return mInserted; }
    qint64 duplicateCount() const { return mDuplicates; }
    // Ends the writing of the fresh database.
    bool finishFreshDatabase(QString* error);

    // Carries the local columns of the old master over into the fresh database and makes it
    // the master. False (the master left as it was) when any step fails; a master that is not
    // a database at all is replaced without the carry-over.
    bool replaceMaster(QString* error);

    // The carry-over alone, from the database at oldPath into the one at newPath; SQLite's
    // result code of a failure goes to code.
    static bool mergeDatabaseAtPath(const QString& oldPath, const QString& newPath, QString* error,
                                    int* code = nullptr);

    // Called with the name of each step of replaceMaster() as it begins ("lock", "carry",
    // "durable", "rename", "done"); tests stop the process there.
    std::function<void(const char*)> onStep;

private:
    void step(const char* name) const;

    QString mListingFolder;
    QString mUser;
    QString mMasterPath;
    std::unique_ptr<NVDatabaseWrapper> mFresh;
    qint64 mInserted = 0;
    qint64 mDuplicates = 0;
};
