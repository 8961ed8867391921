// A restore on the shared run: the owner writes the numbered lists, each with its folder line, and
// hands them over as they come; every list is restored once, by the engine kind's command line,
// from its own folder, and the run ends once the last list is done, whenever the lists came.
#include "ClassicEngine.h"
#include "FileListWalk.h"
#include "FolderIdentity.h"
#include "NorvaneProcessLib.h"
#include "OrkaEngine.h"
#include "QuietRunHost.h"
#include "RunProfile.h"
#include "RunTestApp.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers the run as a program does: the first list of an engine starts it, an engine's end lets
// the run go on.
class RestoreHost : public QuietRunHost {
public:
    RestoreHost(const RunProfile& profile, const QString& folder, const QString& tool) : mTool(tool) {
        mPaths.insert(profile.files.listTemplate, folder + "/list%d");
        for (int index = 0; index < 2; ++index) {
            mPaths.insert(profile.files.source[index], folder + "/Source" + QString("AB").at(index));
            mPaths.insert(profile.files.errorLog[index], folder + "/Err" + QString::number(index + 1));
        }
    }

    QString runFilePath(const QString& key) const override { return mPaths.value(key); }
    void logRunLine(const QString& line) override { session << line; }
    void startFirstList(int engine, const QString& path) override {
        run->startEngineOnList(engine, path, EngineStart::Way::FirstStart);
    }
    EngineStart prepareEngineStart(int, EngineStart::Way) override {
        EngineStart start;
        start.tool = mTool;
        start.user = "alice";
        start.server = "storage.example";
        start.cancelFile = "cancel";
        start.tempFolder = "temp";
        start.proxyOption = "--proxy=";
        start.orkaPortOption = "--port=443";
        return start;
    }
    void engineEnded(NorvaneProcessLib* engine) override {
        ++ends;
        run->afterEngineEnd(engine);
    }

    TwoEngineRun* run = nullptr;
    QStringList session;
    int ends = 0;

private:
    QString mTool;
    QHash<QString, QString> mPaths;
};

// A tool that writes, per start, its last two arguments, the real path of the folder it started
// in and the names of its list into a file of its own in the record folder, then runs on while the
// hold file is there.
QString installRecordingTool(const TempRoot& root, const QString& record) {
    const QString path = root.path("bin/tool");
    QDir().mkpath(root.path("bin"));
    const QString script =
        QString("#!/bin/sh\n"
                "for a in \"$@\"; do case \"$a\" in --files-from=*) list=\"${a#--files-from=}\";; "
                "esac; done\n"
                "eval last=\\${$(($#-1))}\n"
                "{ printf 'start %s %s in %s\\n' \"$last\" \"$(eval echo \\${$#})\" \"$(pwd -P)\"; "
                "cat \"$list\"; "
                "printf '\\n'; } > '%1/'$$\n"
                "while [ -e '%2' ]; do sleep 0.05; done\n")
            .arg(record, root.path("hold"));
    EXPECT_TRUE(tessaryExtension::saveToFile(script, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString madeFolder(const QString& path) {
    QDir().mkpath(path);
    return path;
}

// A restore run of the engine kind whose engines are the recording tool, in a folder of its own.
struct RecordedRestore {
    explicit RecordedRestore(const EngineKind& kind) : run(profile, kind, host) { host.run = &run; }

    // Hands the lists over as numbered lists of the run, each a folder line and its names.
    bool handOver(const QStringList& list, int number) {
        const QString path = run.listFiles().listPath(number);
        if (!FileListWalk::writeListFile(path, list.join('\n')))
            return false;
        run.handOverList(path, number % 2 == 0 ? 1 : 2, int(list.size()) - 1);
        return true;
    }

    // Children started from now on run until the hold is let go.
    bool hold() const { return tessaryExtension::saveToFile("", root.path("hold")); }
    bool letGo() const { return QFile::remove(root.path("hold")); }

    // What the tool was started on, one entry per start, sorted.
    QStringList starts() const {
        QStringList starts;
        for (const QString& name : QDir(record).entryList(QDir::Files))
            starts << tessaryExtension::loadStringFromFile(record + "/" + name).mid(6);
        starts.sort();
        return starts;
    }

    TempRoot root;
    const RunProfile profile = RunProfile::application();
    const QString record = madeFolder(root.path("record"));
    RestoreHost host{profile, madeFolder(root.path("run")), installRecordingTool(root, record)};
    TwoEngineRun run;
    const QString target = madeFolder(root.path("target"));

    // The restore into the target, held open as the program holds it.
    TwoEngineRun::Restore into() const {
        return {target, false, std::make_shared<const FolderIdentity>(*FolderIdentity::of(target))};
    }
};

struct Case {
    const char* name;
    bool orka;
    // The lists handed over before the engines may end, the others after both have.
    int early;
    const char* expected;
};

} // namespace

TEST(TwoEngineRunRestore, EveryHandedOverListIsRestoredOnceFromItsFolderAndTheRunEnds) {
    runTestApp();
    const Case cases[] = {
        {"classic, all lists at once", false, 3,
         "start alice@storage.example::tessary/a . in {t}\nx\ny\n"
         "start alice@storage.example::tessary/b . in {t}\nz\n"
         "start alice@storage.example::tessary . in {t}\n/c/w\n"},
        {"orka, a list after both engines ended", true, 2,
         "start alice@storage.example::tessary/ . in {t}\n/a/x\n/a/y\n"
         "start alice@storage.example::tessary/ . in {t}\n/b/z\n"
         "start alice@storage.example::tessary/ . in {t}\n//c/w\n"},
    };
    const QStringList lists[] = {{"/a", "x", "y"}, {"/b", "z"}, {"", "/c/w"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClassicEngine classic;
        const OrkaEngine orka;
        RecordedRestore restore(c.orka ? static_cast<const EngineKind&>(orka) : classic);
        TwoEngineRun& run = restore.run;
        QSignalSpy finished(&run, &TwoEngineRun::finished);
        const QString target = restore.target;
        run.beginRestore(restore.into(), {"/a", "/b", "/c/w"});
        for (int number = 0; number < 3; ++number) {
            if (number == c.early) {
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return restore.host.ends == number; }, TestTime::scaled(30000)));
            }
            ASSERT_TRUE(restore.handOver(lists[number], number));
        }
        run.listingDone(4);

        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(30000)));
        EXPECT_EQ(finished.first().first().value<TwoEngineRun::Result>().outcome,
                  TwoEngineRun::Result::Outcome::Completed);
        EXPECT_EQ(run.listsStarted(), 3);
        const QStringList starts = restore.starts();
        QStringList expected = QString(c.expected).replace("{t}", target).split("start ", Qt::SkipEmptyParts);
        expected.sort();
        EXPECT_EQ(starts, expected);
        EXPECT_TRUE(restore.host.session.contains("Contents of the Restore set: /a; /b; /c/w"));
    }
}

// A list gone before an engine could take it: no engine restores anything in its place (the
// source file of the engine's earlier list least of all), the list after it is restored, and the
// run's result counts its names as not restored, so that the program cannot call the restore
// completed.
TEST(TwoEngineRunRestore, AListGoneBeforeAnEngineTookItCountsAsNotRestored) {
    runTestApp();
    const ClassicEngine classic;
    RecordedRestore restore(classic);
    QSignalSpy finished(&restore.run, &TwoEngineRun::finished);
    restore.run.beginRestore(restore.into(), {"/a", "/b", "/c", "/d"});
    const QStringList lists[] = {{"/a", "x"}, {"/b", "y"}, {"/c", "z", "w"}, {"/d", "v"}};
    for (int number = 0; number < 4; ++number)
        ASSERT_TRUE(restore.handOver(lists[number], number));
    ASSERT_TRUE(QFile::remove(restore.run.listFiles().listPath(2)));
    restore.run.listingDone(5);

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(30000)));
    EXPECT_EQ(finished.first().first().value<TwoEngineRun::Result>().namesNotRestored, 2);
    EXPECT_EQ(restore.starts(),
              (QStringList{QString("alice@storage.example::tessary/a . in %1\nx\n").arg(restore.target),
                           QString("alice@storage.example::tessary/b . in %1\ny\n").arg(restore.target),
                           QString("alice@storage.example::tessary/d . in %1\nv\n").arg(restore.target)}));
    EXPECT_TRUE(restore.host.session.contains(
        "Unable to restore 2 files. Reason: the list of files to restore is missing."))
        << restore.host.session.join('\n').toStdString();
}

// Lists handed over after both engines' children are gone but before their ends are told: none is
// dropped. Each waits for an engine's end, every one is restored once, and the run's end counts
// them all. The children run on until both ends were told, so that an engine started too early
// is still running when its earlier end is told.
TEST(TwoEngineRunRestore, ListsHandedOverBeforeTheEnginesEndsAreToldAreAllRestored) {
    runTestApp();
    const ClassicEngine classic;
    RecordedRestore restore(classic);
    TwoEngineRun& run = restore.run;
    QSignalSpy finished(&run, &TwoEngineRun::finished);
    run.beginRestore(restore.into(), {"/a", "/b", "/c", "/d", "/e"});
    const QStringList lists[] = {{"/a", "x"}, {"/b", "y"}, {"/c", "z"}, {"/d", "w"}, {"/e", "v"}};
    ASSERT_TRUE(restore.handOver(lists[0], 0));
    ASSERT_TRUE(restore.handOver(lists[1], 1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !run.engine(1)->isRunning() && !run.engine(2)->isRunning() && restore.host.ends == 0; },
        TestTime::scaled(30000)));
    ASSERT_TRUE(restore.hold());
    for (int number = 2; number < 5; ++number)
        ASSERT_TRUE(restore.handOver(lists[number], number));
    run.listingDone(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.host.ends == 2; }, TestTime::scaled(30000)));
    ASSERT_TRUE(restore.letGo());

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(30000)));
    const TwoEngineRun::Result result = finished.first().first().value<TwoEngineRun::Result>();
    EXPECT_EQ(result.outcome, TwoEngineRun::Result::Outcome::Completed);
    EXPECT_EQ(result.namesNotRestored, 0);
    EXPECT_EQ(run.listsStarted(), 5);
    QStringList expected;
    for (const QStringList& list : lists)
        expected << QString("alice@storage.example::tessary%1 . in %2\n%3\n")
                        .arg(list[0], restore.target, list[1]);
    EXPECT_EQ(restore.starts(), expected);
}

// The folder the user chose is renamed and a link to another put in its place after the run took
// it, before an engine starts: the engine starts in the chosen folder, wherever it now is, and the
// folder behind the link is never entered. A restore given no folder held open starts no engine.
TEST(TwoEngineRunRestore, EnginesStartInTheHeldFolderNeverThroughALinkPutInItsPlace) {
    runTestApp();
    const ClassicEngine classic;
    RecordedRestore restore(classic);
    TwoEngineRun& run = restore.run;
    QSignalSpy finished(&run, &TwoEngineRun::finished);
    run.beginRestore(restore.into(), {"/a"});
    const QString moved = restore.root.path("moved");
    const QString elsewhere = madeFolder(restore.root.path("elsewhere"));
    ASSERT_TRUE(QDir().rename(restore.target, moved));
    ASSERT_TRUE(QFile::link(elsewhere, restore.target));
    ASSERT_TRUE(restore.handOver({"/a", "x"}, 0));
    run.listingDone(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(30000)));
    EXPECT_EQ(restore.starts(),
              QStringList{QString("alice@storage.example::tessary/a . in %1\nx\n").arg(moved)});

    RecordedRestore unheld(classic);
    QSignalSpy unheldFinished(&unheld.run, &TwoEngineRun::finished);
    unheld.run.beginRestore({unheld.target, false, nullptr}, {"/a"});
    ASSERT_TRUE(unheld.handOver({"/a", "x"}, 0));
    unheld.run.listingDone(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unheldFinished.count() == 1; }, TestTime::scaled(30000)));
    EXPECT_TRUE(unheld.starts().isEmpty());
}
