#pragma once

#include <QString>
#include <QtGlobal>

// The most bytes a file the programs own can hold, checked before the file is read: a damaged
// file of any size is refused at the cost of one stat, never loaded into memory to be found too
// large. The Schedules archive and the shared dictionaries (DictionaryFile) read through it.
class FileSizeLimit {
public:
    // A job takes a few kilobytes: thousands of them fit.
    static constexpr qint64 kSchedulesArchive = qint64(4) << 20;
    // Preference, state, quota and login files hold a few kilobytes, exclusion lists included.
    static constexpr qint64 kSharedFile = qint64(4) << 20;

    // True when nothing is at the path or what is there holds at most largest bytes; a larger
    // file is named in the trace.
    static bool allows(const QString& path, qint64 largest);
};
