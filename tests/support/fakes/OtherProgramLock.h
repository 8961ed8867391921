#pragma once

#include <QProcess>
#include <QString>

// The advisory lock of a shared file held by another program, as the daemon or the agent holds
// it while it changes the file: util-linux's flock(1) takes "<file>.lock" and keeps it until
// release() (or the end of the test). held() is true once the other program has it.
class OtherProgramLock {
public:
    explicit OtherProgramLock(const QString& filePath);
    ~OtherProgramLock();
    OtherProgramLock(const OtherProgramLock&) = delete;
    OtherProgramLock& operator=(const OtherProgramLock&) = delete;

    bool held() const { return mHeld; }
    // The other program lets go and ends; the lock is free when this returns.
    void release();

private:
    QProcess mHolder;
    bool mHeld = false;
};
