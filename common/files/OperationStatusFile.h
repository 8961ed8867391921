#pragma once

#include "DictionaryFile.h"

#include <QString>

// The operation status files, which tell the programs whose backup runs: the operation status
// file (configured under ApplicationStatusPath), whose "Interactive" names the account user of a
// running backup of the application and whose "Schedule" names the one of a scheduled run of the
// daemon, and the continuous-backup status file "CDPbkpstat.plist" beside it, whose "CDP" names
// the one of a continuous run. Each program sets and clears its own entry and keeps the others'.
//
// A file that cannot be read names nobody. Marking a run starts such a file afresh (the damaged
// one is set aside); clearing an entry leaves it as it is, since it names nobody already.
class OperationStatusFile {
public:
    enum class Entry { Interactive, Schedule, Continuous };

    // The configured operation status file.
    static QString path();

    // The files beside the operation status file at the path.
    explicit OperationStatusFile(const QString& statusPath);

    // The file that holds the entry.
    QString filePath(Entry entry) const;
    bool exists(Entry entry) const;
    // Makes the operation status file, empty, when none is there.
    bool create() const;
    // The account user the entry names; empty when none.
    QString runningUser(Entry entry) const;
    bool setRunningUser(Entry entry, const QString& user) const;
    // Removes the entry; the file is not written when it holds no such entry.
    bool clear(Entry entry) const;

private:
    const DictionaryFile& fileOf(Entry entry) const;

    DictionaryFile mStatus;
    DictionaryFile mContinuousStatus;
};
