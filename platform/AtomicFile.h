#pragma once

#include <QByteArray>
#include <QString>

// Replaces the user's own state files in one step, so that a reader sees the old or the new
// contents and a crash never leaves half a file. Every state, property-list and configuration
// writer of the programs goes through here.
//
// The bytes go into a new file of mode 0600 beside the destination, are flushed to the disk and
// the new file is renamed over the destination (or, for a thread that flushes behind, renamed at
// once and flushed moments later). A symbolic link at the destination is refused:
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
    // When the new contents reach the disk.
    // - ToDisk: before the write returns, the new file flushed before it takes the destination's
    //   place, so that not even a power cut leaves a mix.
    // - Behind: the new file takes the destination's place at once, so that other programs and
    //   the notifications that follow the write see it in order, and reaches the disk moments
    //   later from a worker (DiskFlusher): a window's thread must not wait for a busy disk. Only
    //   a power cut in those moments can lose the change; file systems that replace by rename
    //   (ext4, btrfs) then keep the old contents or the new ones.
    // - Not: whenever the system writes it back; for files read only while their writer runs
    //   (the tests' window shots).
    enum class Sync { ToDisk, Behind, Not };

    // Writes the bytes; false with the reason when the destination was refused or the new file
    // could not be written, and then nothing at the destination has changed. The folder must
    // exist. Without a sync named, the calling thread's own (setThreadSync).
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      Sync sync = threadSync());

    // The sync of the calling thread's writes that name none: ToDisk until it is set. A window
    // program sets Behind on its window thread.
    static Sync threadSync();
    static void setThreadSync(Sync sync);

    // Moves a file that could not be read out of the way, so that a fresh one can be started
    // without losing what it held: to "<path>.damaged", or "<path>.damaged.2", ".3" ... when
    // that name is taken, never over another file. A link or anything else that is not a regular
    // file is not the programs' to move and stays. The new name; empty when it could not be
    // moved (traced).
    static QString setAside(const QString& path);
};
