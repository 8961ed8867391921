// A child tied to its parent ends when its parent ends, whatever the parent could do about it:
// shown with a thread as the parent, which is also the trap the header warns of.
#include "ChildLifetime.h"

#include "TempRoot.h"
#include "TestChild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

TEST(ChildLifetime, AChildEndsWhenTheThreadThatStartedItEnds) {
    int argc = 1;
    char name[20] = "child-lifetime-test";
    char* argv[1] = {name};
    QCoreApplication application(argc, argv);
    TempRoot root;
    const QString sleeper = installSleeper(root, "bin/" + uniqueName("tied"));

    // The process object outlives the thread (it is handed to the main thread before the thread
    // ends), so only the kernel can end the child.
    std::unique_ptr<QProcess> child;
    std::unique_ptr<QThread> starter(QThread::create([&child, &sleeper, &application] {
        child = std::make_unique<QProcess>();
        child->setStandardOutputFile(QProcess::nullDevice());
        child->setStandardErrorFile(QProcess::nullDevice());
        ChildLifetime::endWithParent(*child);
        child->start(sleeper, {"60"});
        child->waitForStarted();
        child->moveToThread(application.thread());
    }));
    starter->start();
    ASSERT_TRUE(starter->wait(QDeadlineTimer(10000)));
    ASSERT_TRUE(child);
    const qint64 pid = child->processId();
    ASSERT_GT(pid, 0);

    const QDeadlineTimer deadline(5000);
    while (processRuns(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(processRuns(pid)) << "the child outlived the thread that started it";
    ASSERT_TRUE(child->waitForFinished(5000));
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child->exitCode(), SIGKILL);
}

} // namespace
