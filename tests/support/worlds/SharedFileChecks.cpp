/*
 * Damages files in set ways, and runs two writers against one shared file to find changes that got
 * lost. Each FileDamage applies one kind of damage to the path it is given. For the writers'
 * check, two WriterRun objects get the same pair of entries in swapped roles; one runs on a new
 * thread, the other on the calling thread. Each keeps the first problem it met, and the result is
 * read after both have ended.
 */
#include "SharedFileChecks.h"

#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    // A pipe left by an earlier damage would hold the writer until someone reads.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

void makeHuge(const QString& path, qint64 size) {
    // truncate works on a file that is there, so an empty one is made first.
    writeBytes(path, QByteArray());
    // Sparse: the size is there without the disk space.
    if (truncate(QFile::encodeName(path).constData(), size) != 0)
        qFatal("the huge file could not be made");
}

void makePipe(const QString& path) {
    // mkfifo fails on a name already taken, so whatever file is there goes first.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).path());
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("the pipe could not be made");
}

} // namespace

const QList<FileDamage>& propertyListDamages() {
    static const QList<FileDamage> list = {
        {"cut short",
         [](const QString& path) { writeBytes(path, "<?xml version=\"1.0\"?><plist><dict><key>SK"); }},
        {"emptied", [](const QString& path) { writeBytes(path, QByteArray()); }},
        {"huge", [](const QString& path) { makeHuge(path, PropertyList::largestFile + 1); }},
        {"not a dictionary", [](const QString& path) { PropertyList::write(path, QVariantList{1}); }},
        {"a pipe", makePipe},
    };
    return list;
}

const QList<FileDamage>& textFileDamages() {
    static const QList<FileDamage> list = {
        {"binary", [](const QString& path) { writeBytes(path, QByteArray("3\0\xff\xfe", 4)); }},
        {"huge", [](const QString& path) { makeHuge(path, qint64(1) << 30); }},
        {"a pipe", makePipe},
    };
    return list;
}

namespace {

// Runs the writer's rounds and notes the first time the other's entry went back.
class WriterRun {
public:
    WriterRun(const EntryWriter& writer, const EntryWriter& other, int rounds, const char* name)
        : mWriter(writer), mOther(other), mRounds(rounds), mName(name) {}

    void run() {
        // read() gives -1 for no entry, so another writer that has not begun yet does not count as
        // gone back.
        int lastSeen = -1;
        for (int round = 0; round < mRounds; ++round) {
            if (!mWriter.write(round)) {
                note(QString("%1 could not write round %2").arg(mName).arg(round));
                return;
            }
            // Only this writer changes its entry: anything but its round is a change lost.
            if (const int own = mWriter.read(); own != round)
                note(QString("%1's round %2 was lost: its entry holds %3").arg(mName).arg(round).arg(own));
            // The other writer counts upwards, so seeing its round 7 and later 6 means that a
            // newer change was overwritten with an older one.
            const int seen = mOther.read();
            if (seen < lastSeen)
                note(QString("after %1's round %2 the other entry went back from %3 to %4")
                         .arg(mName)
                         .arg(round)
                         .arg(lastSeen)
                         .arg(seen));
            lastSeen = std::max(lastSeen, seen);
        }
    }

    QString problem() const {
        QMutexLocker locker(&mLock);
        return mProblem;
    }

private:
    void note(const QString& problem) {
        QMutexLocker locker(&mLock);
        if (mProblem.isEmpty())
            mProblem = problem;
    }

    // References, not copies: the writers must outlive the run. One thread may call read() of a
    // writer while the other is inside its write().
    const EntryWriter& mWriter;
    const EntryWriter& mOther;
    int mRounds;
    const char* mName;
    mutable QMutex mLock;
    QString mProblem;
};

} // namespace

QString lostUpdatesOfTwoWriters(const EntryWriter& mine, const EntryWriter& theirs, int rounds) {
    WriterRun mineRun(mine, theirs, rounds, "this writer");
    WriterRun theirRun(theirs, mine, rounds, "the other writer");
    std::unique_ptr<QThread> thread(QThread::create([&theirRun] { theirRun.run(); }));
    thread->start();
    mineRun.run();
    // The thread holds a reference to theirRun on this stack, so it must have ended before the
    // function returns.
    thread->wait();
    for (const QString& problem : {mineRun.problem(), theirRun.problem()})
        if (!problem.isEmpty())
            return problem;
    // Rounds count from 0, so after 200 rounds both entries must hold 199. This also finds a
    // change lost after a writer's own last look.
    if (mine.read() != rounds - 1 || theirs.read() != rounds - 1)
        return QString("at the end the entries hold %1 and %2 instead of %3")
            .arg(mine.read())
            .arg(theirs.read())
            .arg(rounds - 1);
    return QString();
}
