#include "RunListFiles.h"
#include "RunFileHost.h"
#include "RunProfile.h"
#include "TempRoot.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The program's side of a run, as the list files ask it: each path key a file of its own name
// in the root, and what the run logged and whether it was stopped.
class RecordingHost : public RunFileHost {
public:
    explicit RecordingHost(const TempRoot& root) : mRoot(root) {}
    QString runFilePath(const QString& key) const override {
        return key.isEmpty() ? QString() : mRoot.path("run/" + key);
    }
    void logRunLine(const QString& line) override { lines << line; }
    void stopRun() override { ++stops; }

    QStringList lines;
    int stops = 0;

private:
    const TempRoot& mRoot;
};

struct ProfileCase {
    const char* name;
    RunProfile profile;
    const char* listTemplate;
    const char* sources[2];
};

const ProfileCase kProfiles[] = {
    {"daemon",
     RunProfile::daemon(),
     "ScheduleBackupProgressFilePath",
     {"SchedulerSourceAFilePath", "SchedulerSourceBFilePath"}},
    {"application",
     RunProfile::application(),
     "InteractiveBackupProgressFilePath",
     {"SourceAFilePath", "SourceBFilePath"}},
};

void writeText(const QString& path, const QString& text) {
    ASSERT_TRUE(RunListFiles::writeFile({{"fileName", path}, {"bakupsetContents", text}}));
}

QString readText(const QString& path) {
    return tessaryExtension::loadStringFromFile(path);
}

// Something the list's writing cannot pass: a folder in the place of the file it writes first.
void blockWriting(const QString& source) {
    QDir().mkpath(source + ".part/inside");
}

TEST(RunListFiles, EachProgramsListsAndSourceFilesAreItsOwn) {
    for (const ProfileCase& c : kProfiles) {
        TempRoot root;
        RecordingHost host(root);
        RunListFiles files(host, c.profile);
        EXPECT_EQ(files.listPath(3), root.path(QString("run/") + c.listTemplate).replace("%d", "3"))
            << c.name;
        for (int engine : {1, 2}) {
            const QString list = root.path(QString("lists/%1").arg(engine));
            ASSERT_TRUE(RunListFiles::writeFile({{"fileName", list}, {"bakupsetContents", "/a\n/b ü"}}));
            EXPECT_TRUE(files.setSourceFileContents(list, engine)) << c.name;
            const QString source = root.path(QString("run/") + c.sources[engine - 1]);
            EXPECT_EQ(files.sourcePath(engine), source) << c.name;
            EXPECT_EQ(readText(source), "/a\n/b ü") << c.name << engine;
            EXPECT_EQ(QFileInfo(source).permissions() & 0x0077, 0) << c.name;
        }
        EXPECT_EQ(files.getBackupsetSize(1), 0.0) << c.name << ": no size file";
        tessaryExtension::saveToFile(" 524288\n", host.runFilePath(c.profile.files.requestSize[1]));
        EXPECT_EQ(files.getBackupsetSize(2), 0.5) << c.name;
        EXPECT_TRUE(host.lines.isEmpty()) << c.name;
        EXPECT_EQ(host.stops, 0) << c.name;
    }
}

// A blank line of a restore list names no file: read after its folder it would name the folder
// itself, and the engine would restore the whole folder (the account's root for a version).
TEST(RunListFiles, ARestoreListsBlankLinesNameNothing) {
    const struct {
        const char* name;
        const char* list;
        bool fromRoot;
        const char* folder;
        const char* source;
    } cases[] = {
        {"version list, from the root", "/\n/Docs/f.txt_TSVER007\n", true, "/", "///Docs/f.txt_TSVER007"},
        {"version list, from its folder", "/\n/Docs/f.txt_TSVER007\n", false, "/", "/Docs/f.txt_TSVER007"},
        {"blank between names", "/Docs\na.txt\n\nb.txt", true, "/", "/Docs/a.txt\n/Docs/b.txt"},
        {"blank between names, from its folder", "/Docs\na.txt\n\nb.txt", false, "/Docs", "a.txt\nb.txt"},
    };
    for (const auto& c : cases) {
        TempRoot root;
        RecordingHost host(root);
        RunListFiles files(host, RunProfile::application());
        const QString list = root.path("lists/restore");
        writeText(list, c.list);
        EXPECT_EQ(files.setRestoreSourceFileContents(list, 1, c.fromRoot), QString(c.folder)) << c.name;
        EXPECT_EQ(readText(files.sourcePath(1)), c.source) << c.name;
    }
}

// Engine one's list is handed over and cannot become its source file: the engine must not send
// the list it had before, so the run stops and the session log says why.
TEST(RunListFiles, ASourceFileThatCannotBeWrittenStopsTheRunAndLeavesNoEarlierList) {
    for (const ProfileCase& c : kProfiles) {
        TempRoot root;
        RecordingHost host(root);
        RunListFiles files(host, c.profile);
        const QString list = root.path("lists/next");
        ASSERT_TRUE(RunListFiles::writeFile({{"fileName", list}, {"bakupsetContents", "/next"}}));
        const QString source = files.sourcePath(1);
        ASSERT_TRUE(RunListFiles::writeFile({{"fileName", source}, {"bakupsetContents", "/earlier"}}));
        blockWriting(source);

        EXPECT_FALSE(files.setSourceFileContents(list, 1)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(source)) << c.name;
        EXPECT_EQ(host.stops, 1) << c.name;
        ASSERT_EQ(host.lines.size(), 1) << c.name;
        EXPECT_TRUE(host.lines[0].startsWith("Unable to continue backup operation. Reason: the list of files "
                                             "to transfer could not be written to " +
                                             source))
            << host.lines[0].toStdString();
    }
}

// The trim keeps what fits; when its result cannot be written the engine must
// not go on with the whole list either.
TEST(RunListFiles, TheQuotaTrimKeepsWhatFitsAndAFailedTrimStopsTheRun) {
    for (const ProfileCase& c : kProfiles) {
        TempRoot root;
        RecordingHost host(root);
        RunListFiles files(host, c.profile);
        const QString source = files.sourcePath(2);
        ASSERT_TRUE(RunListFiles::writeFile({{"fileName", source}, {"bakupsetContents", "/whole\n/list"}}));
        double limit = 4;
        EXPECT_TRUE(files.updateTransferFilesForEngine(2, &limit)) << c.name;
        EXPECT_EQ(readText(source), "/whole\n/list") << c.name << ": nothing to choose from";

        const QString small = root.path("data/small.bin");
        const QString large = root.path("data/large.bin");
        ASSERT_TRUE(RunListFiles::writeFile(
            {{"fileName", small}, {"bakupsetContents", QString(2 * 1048576 + 10, 'x')}}));
        ASSERT_TRUE(
            RunListFiles::writeFile({{"fileName", large}, {"bakupsetContents", QString(3 * 1048576, 'x')}}));
        tessaryExtension::saveToFile(small.mid(1) + "\n" + large,
                                     host.runFilePath(c.profile.files.requestList[1]));
        tessaryExtension::saveToFile("/changed\n", host.runFilePath(c.profile.files.incrementList[1]));
        EXPECT_TRUE(files.updateTransferFilesForEngine(2, &limit)) << c.name;
        EXPECT_EQ(readText(source), "/changed\n" + small) << c.name;
        EXPECT_DOUBLE_EQ(limit, 2 - 10 / 1048576.0) << c.name;
        EXPECT_EQ(host.stops, 0) << c.name;

        blockWriting(source);
        EXPECT_FALSE(files.updateTransferFilesForEngine(2, &limit)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(source)) << c.name;
        EXPECT_EQ(host.stops, 1) << c.name;
        EXPECT_EQ(host.lines.size(), 1) << c.name;
    }
}

// Files under a megabyte cost what they hold: counted in whole megabytes they would cost nothing
// and every one of them would be kept. What the first engine keeps is gone for the second.
TEST(RunListFiles, TheQuotaTrimCountsBytesInTheRequestedOrderAcrossBothEngines) {
    constexpr qint64 kTenthOfMegabyte = 1048576 / 10;
    struct Case {
        const char* name;
        double free;
        QList<int> tenthsOne;
        QList<int> tenthsTwo;
        QList<int> keptOne;
        QList<int> keptTwo;
    };
    const Case cases[] = {
        {"three of 0.6 against 1", 10 / 10.0, {6, 6, 6}, {}, {0}, {}},
        {"a later small one still fits", 10 / 10.0, {6, 6, 3}, {}, {0, 2}, {}},
        {"the first alone is too large", 5 / 10.0, {6, 2, 2}, {}, {1, 2}, {}},
        {"the second engine gets what is left", 15 / 10.0, {6, 6}, {4, 3}, {0, 1}, {1}},
        {"the second engine fills the rest", 18 / 10.0, {6, 6}, {4, 3}, {0, 1}, {0}},
    };
    for (const ProfileCase& profile : kProfiles) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + ": " + c.name);
            TempRoot root;
            RecordingHost host(root);
            RunListFiles files(host, profile.profile);
            double free = c.free;
            for (int engine : {1, 2}) {
                const QList<int>& tenths = engine == 1 ? c.tenthsOne : c.tenthsTwo;
                QStringList requested;
                for (qsizetype i = 0; i < tenths.size(); ++i) {
                    const QString path = root.path(QString("data/%1/%2.bin").arg(engine).arg(i));
                    ASSERT_TRUE(RunListFiles::writeFile(
                        {{"fileName", path},
                         {"bakupsetContents", QByteArray(tenths[i] * kTenthOfMegabyte, 'x')}}));
                    requested << path.mid(1);
                }
                const int index = engine - 1;
                writeText(host.runFilePath(profile.profile.files.requestList[index]), requested.join('\r'));
                writeText(host.runFilePath(profile.profile.files.incrementList[index]), "");
                ASSERT_TRUE(files.updateTransferFilesForEngine(engine, &free));
                QStringList expected;
                for (int kept : engine == 1 ? c.keptOne : c.keptTwo)
                    expected << "/" + requested[kept];
                EXPECT_EQ(readText(files.sourcePath(engine)), expected.join('\n')) << "engine " << engine;
            }
            EXPECT_GE(free, 0);
        }
    }
}

// The decision before an engine starts, by the size run's byte count against the free quota
// rounded as the run's start rounded it: a list that fits lowers what is left; one that takes all
// of it marks the limit; a larger one is cut to what fits, and the free figure drops by what
// the cut list keeps, not by the whole list.
TEST(RunListFiles, TheQuotaCheckBeforeAStartLowersTheFreeQuotaOrCutsTheList) {
    struct Case {
        const char* name;
        double free;
        qint64 listBytes;
        double left;
        bool limit;
        bool cut;
    };
    const Case cases[] = {
        {"fits", 10, 4 * 1048576, 6, false, false},
        {"takes all that is free", 10, 10 * 1048576, 0, true, false},
        {"takes all of the rounded figure", 10.4, 10 * 1048576, 0.4, true, false},
        {"larger: cut to what fits", 3, 8 * 1048576, 1, true, true},
    };
    for (const ProfileCase& profile : kProfiles) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + ": " + c.name);
            TempRoot root;
            RecordingHost host(root);
            RunListFiles files(host, profile.profile);
            const QString small = root.path("data/small.bin");
            ASSERT_TRUE(RunListFiles::writeFile(
                {{"fileName", small}, {"bakupsetContents", QByteArray(2 * 1048576, 'x')}}));
            writeText(files.sourcePath(1), "/whole");
            writeText(host.runFilePath(profile.profile.files.requestSize[0]), QString::number(c.listBytes));
            writeText(host.runFilePath(profile.profile.files.requestList[0]), small.mid(1));
            writeText(host.runFilePath(profile.profile.files.incrementList[0]), "/changed");
            double free = c.free;
            bool limit = false;
            files.checkforBackupQuotaLimitForEngine(1, &free, &limit);
            EXPECT_NEAR(free, c.left, 1e-9);
            EXPECT_EQ(limit, c.limit);
            EXPECT_EQ(readText(files.sourcePath(1)), c.cut ? "/changed\n" + small : QString("/whole"));
        }
    }
}

// The size run's files tell what the trim may choose from; without them the list is not cut to
// nothing but sent as it is, and the trace says why.
TEST(RunListFiles, WithoutTheSizeRunsFilesTheListStaysWholeAndTheTraceSaysSo) {
    enum class Damage { Missing, Unreadable };
    struct Case {
        const char* name;
        int file; // 0 request list, 1 increment list, 2 size file
        Damage damage;
    };
    const Case cases[] = {
        {"no request list", 0, Damage::Missing},   {"unreadable request list", 0, Damage::Unreadable},
        {"no increment list", 1, Damage::Missing}, {"unreadable increment list", 1, Damage::Unreadable},
        {"no size file", 2, Damage::Missing},      {"unreadable size file", 2, Damage::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        TraceCapture trace;
        RecordingHost host(root);
        const RunProfile profile = RunProfile::application();
        RunListFiles files(host, profile);
        const QString source = files.sourcePath(1);
        ASSERT_TRUE(RunListFiles::writeFile({{"fileName", source}, {"bakupsetContents", "/whole\n/list"}}));
        const QString big = root.path("data/big.bin");
        ASSERT_TRUE(
            RunListFiles::writeFile({{"fileName", big}, {"bakupsetContents", QByteArray(2048, 'x')}}));
        const QString paths[] = {host.runFilePath(profile.files.requestList[0]),
                                 host.runFilePath(profile.files.incrementList[0]),
                                 host.runFilePath(profile.files.requestSize[0])};
        const QString texts[] = {big, "", "2048"};
        for (int i = 0; i < 3; ++i) {
            if (i != c.file)
                writeText(paths[i], texts[i]);
        }
        // A folder in the file's place: no reader gets text from it, whoever runs the test.
        if (c.damage == Damage::Unreadable)
            QDir().mkpath(paths[c.file]);

        if (c.file == 2) {
            EXPECT_EQ(files.getBackupsetSize(1), 0.0);
        } else {
            double free = 0.001;
            ASSERT_TRUE(files.updateTransferFilesForEngine(1, &free));
            EXPECT_EQ(readText(source), "/whole\n/list");
            EXPECT_EQ(free, 0.001);
        }
        EXPECT_TRUE(trace.contains(paths[c.file])) << trace.lines().join("\n").toStdString();
    }
}

} // namespace
