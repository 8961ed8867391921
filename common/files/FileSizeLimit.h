#pragma once

#include <QString>
#include <QtGlobal>

// The most bytes a file the programs own can hold, checked before the file is read: a damaged
// file of any size is refused at the cost of one stat, never loaded into memory to be found too
// large. The Schedules archive and the shared dictionaries (DictionaryFile) read through it;
// the small state texts have their own bound (StateTextFile).
class FileSizeLimit {
public:
    // A job takes a few kilobytes: thousands of them fit.
    static constexpr qint64 kSchedulesArchive = qint64(4) << 20;
    // The dictionaries the programs share (the daemon's and the application's preferences, the
    // file-list request file, operation status, quota, login and file-list details, proxy
    // settings, web-management state, continuous-protection settings) hold a few kilobytes, the
    // user's exclusion lists and the backup sets of queued requests included. DictionaryFile
    // reads every one of them.
    static constexpr qint64 kSharedFile = qint64(4) << 20;

    // True when nothing is at the path or what is there holds at most largest bytes; a larger
    // file is named in the trace.
    static bool allows(const QString& path, qint64 largest);
};
