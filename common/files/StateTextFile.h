#pragma once

#include <QString>

// A small text file through which the programs of the user pass one value: the scheduler state,
// the throttle values and the pause file. Other programs write these files while the daemon
// reads them every few seconds, so a reader must never hang or fill its memory on what it finds:
// a pipe, a device, a file larger than any value, or bytes that are no UTF-8 text read as
// unreadable, with a trace line. Writes are atomic, mode 0600, in a private folder made when
// missing, never through a symbolic link (see AtomicFile).
class StateTextFile {
public:
    enum class Status { Missing, Read, Unreadable };
    struct Contents {
        Status status = Status::Missing;
        QString text;
    };

    // Far above any value the programs write.
    static constexpr qint64 largestFile = 4096;

    static Contents load(const QString& path);
    static bool write(const QString& path, const QString& text, QString* error = nullptr);
};
