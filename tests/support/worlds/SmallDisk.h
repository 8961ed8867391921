#pragma once

#include <QString>
#include <QtGlobal>

// A small file system (tmpfs) over a folder, so that a test can fill the disk under a program and
// give the space back. It is mounted in a mount namespace of the test's own, never seen by the
// rest of the machine: the calling thread sees it, and so do the programs that thread starts from
// then on. Whatever the folder held before is hidden under it, so a test mounts it before anything
// is written there. Mounting needs root; a test without it skips. Unmounted when destroyed.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mMounted; }
    // Why it could not be mounted.
    QString problem() const { return mProblem; }

    // Takes every free byte with a file of its own, also what a program freed since the last
    // call; true once nothing more can be written.
    bool fill();
    // Gives the space that fill() took back.
    void giveBack();
    qint64 freeBytes() const;

private:
    QString mFolder;
    QString mFiller;
    bool mMounted = false;
    QString mProblem;
};
