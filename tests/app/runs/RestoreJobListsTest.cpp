// A restore's lists are written on a thread of their own, never the window's, and reach the run
// on the window's thread in the order they were written, the end of the listing after the last.
#include "ClassicEngine.h"
#include "FileListWalk.h"
#include "QuietRunHost.h"
#include "RestoreJob.h"
#include "RunProfile.h"
#include "ShellWorld.h"
#include "TempRoot.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QMutex>
#include <QSet>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Numbers the run's lists in a folder of the test's and records each list handed over.
class ListHost : public QuietRunHost {
public:
    ListHost(const RunProfile& profile, const QString& folder)
        : mTemplate(profile.files.listTemplate), mFolder(folder) {}

    // Only the profile's list template gets a path, a pattern whose "%d" takes the list's number;
    // another key gets an empty string.
    QString runFilePath(const QString& key) const override {
        return key == mTemplate ? mFolder + "/list%d" : QString();
    }
    // Engine and count go into one text, so a single comparison below checks order, engine and
    // size together.
    void listHandedOver(int engine, int fileCount) override {
        handedOver << QString("engine %1: %2 names").arg(engine).arg(fileCount);
    }

    QStringList handedOver;

private:
    QString mTemplate;
    QString mFolder;
};

} // namespace

TEST(RestoreJobLists, AreWrittenOffTheWindowsThreadAndHandedOverInOrder) {
    appCoreTestApp();
    TempRoot root;
    const RunProfile profile = RunProfile::application();
    ListHost host(profile, root.path("run"));
    const ClassicEngine classic;
    TwoEngineRun run(profile, classic, host);
    const QString target = root.path("target");
    QStringList picked;
    // Two folders of 1000 names make 2000 picks; the four-digit padding keeps name order and index
    // order the same.
    for (const char* folder : {"/home/alice/A", "/home/alice/B"})
        for (int index = 0; index < 1000; ++index)
            picked << QString("%1/file %2.txt").arg(folder).arg(index, 4, 10, QChar('0'));
    run.beginRestore({target, false, nullptr}, picked);

    RestoreJob::Setup setup;
    setup.enumeration.chosenFolder = target;
    // The picked paths are never created on disk, so each is declared a plain file and counts as
    // one name.
    setup.isFolder = [](const QString&) { return false; };
    setup.log = [](const QString&) {};
    // The list writer below holds this lock and the set by reference from another thread, so both
    // are declared before the job and outlive it.
    QMutex lock;
    QSet<QThread*> writingThreads;
    setup.writeList = [&](const QString& path, const QString& text) {
        const QMutexLocker locked(&lock);
        writingThreads.insert(QThread::currentThread());
        return FileListWalk::writeListFile(path, text);
    };
    RestoreJob job(setup, run);
    // The spy is attached before the start, so an early end of the listing is not missed.
    QSignalSpy ended(&job, &RestoreJob::listingEnded);
    job.start(picked);
    ASSERT_TRUE(ended.wait(30000));

    {
        const QMutexLocker locked(&lock);
        // This stops the test on an empty set, where dereferencing the first element would be
        // invalid.
        ASSERT_EQ(writingThreads.size(), 1);
        EXPECT_NE(*writingThreads.cbegin(), QThread::currentThread()) << "the window's thread writes no list";
    }
    EXPECT_EQ(job.outcome().names, 2000);
    EXPECT_EQ(job.outcome().failedNames, 0);
    // Each folder's 1000 names fill two lists of 500, and the engines take turns: lists 0 and 1
    // come from A, 2 and 3 from B.
    EXPECT_EQ(host.handedOver, (QStringList{"engine 1: 500 names", "engine 2: 500 names",
                                            "engine 1: 500 names", "engine 2: 500 names"}));
    const QString expectedFolders[] = {"/home/alice/A", "/home/alice/A", "/home/alice/B", "/home/alice/B"};
    for (int number = 0; number < 4; ++number) {
        const QStringList lines =
            tessaryExtension::loadStringFromFile(run.listFiles().listPath(number)).split('\n');
        EXPECT_EQ(lines.value(0), expectedFolders[number]) << number;
        // The folder's line plus 500 names make 501; a trailing newline would add an empty piece
        // to the split and give 502.
        EXPECT_EQ(lines.size(), 501) << number;
    }
}
