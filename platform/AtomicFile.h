#pragma once

#include <QByteArray>
#include <QString>

// Replaces the user's own state files in one step, so that a reader sees the old or the new
// contents and a crash never leaves half a file. Every state, property-list and configuration
// writer of the programs goes through here.
//
// The bytes go into a new file of mode 0600 beside the destination, are flushed to the disk and
// the new file is renamed over the destination. A symbolic link at the destination is refused:
// another file of the user's may stand behind it, and following the link would replace that
// file. Anything else that is not a regular file (a folder, a pipe, a device) is refused too.
// A refusal is traced and leaves the destination and whatever it points at as they are. A link
// put in place after the check is replaced by the rename itself, never followed.
//
// A full disk has no room for the new file, yet the programs' small state must still change there
// (a run that ended must not be shown as running for ever): when the destination's old contents
// are at least as long as the new ones, the new bytes are written over them in place, which needs
// no new space. Only then can a reader see a mix of old and new, and a crash leave one.
class AtomicFile {
public:
    // Whether the new contents are on the disk before the write returns. The programs' state is,
    // so that it outlives a crash; a file read only while its writer runs (the tests' window shots)
    // need not be, and then costs its writer no wait for the disk.
    enum class Sync { ToDisk, Not };

    // Writes the bytes; false with the reason when the destination was refused or the new file
    // could not be written, and then nothing at the destination has changed. The folder must
    // exist.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      Sync sync = Sync::ToDisk);

    // Moves a file that could not be read out of the way, so that a fresh one can be started
    // without losing what it held: to "<path>.damaged", or "<path>.damaged.2", ".3" ... when
    // that name is taken, never over another file. A link or anything else that is not a regular
    // file is not the programs' to move and stays. The new name; empty when it could not be
    // moved (traced).
    static QString setAside(const QString& path);
};
