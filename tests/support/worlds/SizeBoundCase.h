#pragma once

#include <QList>
#include <QString>

// The cases of a file the programs read only up to a size bound: a sound file padded with blanks
// to just under the bound (read as usual), one padded past it, and a damaged one of 50 MB (both
// refused unread).
struct SizeBoundCase {
    const char* name;
    qint64 size;
    bool blanks;
    bool read;

    static QList<SizeBoundCase> around(qint64 bound);
    // Makes the sound file at the path as large as the case says; false when it could not.
    bool grow(const QString& path) const;
};
