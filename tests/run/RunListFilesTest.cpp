#include "RunListFiles.h"
#include "RunHost.h"
#include "RunProfile.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The program's side of a run, as the list files ask it: each path key a file of its own name
// in the root, and what the run logged and whether it was stopped.
class RecordingHost : public RunHost {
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

// The trim keeps what fits in whole megabytes; when its result cannot be written the engine must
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
        EXPECT_EQ(limit, 2) << c.name;
        EXPECT_EQ(host.stops, 0) << c.name;

        blockWriting(source);
        EXPECT_FALSE(files.updateTransferFilesForEngine(2, &limit)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(source)) << c.name;
        EXPECT_EQ(host.stops, 1) << c.name;
        EXPECT_EQ(host.lines.size(), 1) << c.name;
    }
}

} // namespace
