#pragma once

#include <QByteArray>
#include <QString>

// A file of a window's shot, written whole or not at all, since a test may read it the moment it
// appears. It is not forced to the disk as the program's own files are: a shot is only read while
// the program runs, and each wait for the disk held the window thread, on a busy disk for long.
class ShotFile {
public:
    static bool write(const QString& path, const QByteArray& bytes);
};
