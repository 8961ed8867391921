/*
 * Checks how a backup set is turned into numbered list files for two engines. The
 * FileListWriterWalk tests run the walk alone: a recording delegate answers its questions about
 * state and rules and keeps its reports, which are compared with the lists on disk. The
 * FileListWriterRun tests go through the controller, so that preferences, engine starts, the
 * session log and the end of the run are covered too. Each test builds its files below a temporary
 * root before the walk begins, and delegate answers must be set by then as well.
 */
#include "FileListWalk.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "NorvaneProcessLib.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "SmallDisk.h"
#include "TempRoot.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void makeFile(const QString& path, const QByteArray& contents = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// A file whose name is the given bytes, made below the folder.
void makeFileNamedByBytes(const QString& folder, const QByteArray& name) {
    QDir().mkpath(folder);
    // The name is joined as raw bytes and handed to fopen, since a QString could not carry bytes
    // that are not valid UTF-8 to the disk unchanged.
    const QByteArray path = QFile::encodeName(folder) + "/" + name;
    FILE* file = ::fopen(path.constData(), "w");
    ASSERT_NE(file, nullptr);
    ::fclose(file);
}

QStringList listLines(const QString& path) {
    // Splitting an empty string would give one empty line, so a missing or empty list is turned
    // into no lines and the size checks can count on it.
    const QString text = tessaryExtension::loadStringFromFile(path);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Records what the walk tells the run and answers with the state and rules the test sets.
class RecordingDelegate : public FileListWalk::Delegate {
public:
    struct Written {
        QString path;
        int engine;
        bool first;
        int fileCount;
    };

    FileListWalk::RunState runState(bool withQuota) override {
        ++stateCalls;
        // With stateAfterCalls at 1 the first call answers firstState and the second and later
        // ones laterState; at -1 the switch never happens.
        FileListWalk::RunState state =
            stateAfterCalls >= 0 && stateCalls > stateAfterCalls ? laterState : firstState;
        // The quota is reported as exceeded only to a caller that asked for it, so a quota stop
        // also shows that the walk asked.
        if (!withQuota)
            state.quotaExceeded = false;
        return state;
    }
    bool excludes(const QString& path) override {
        // Noted before the rules are tried, so that a test can tell a path that was asked about
        // and excluded from one the walk never reached.
        asked << path;
        // At 2 ms a question, a folder of 120 files takes at least 240 ms, time enough for the
        // walk to look at the run's state again inside it.
        if (slowRules)
            QThread::msleep(2);
        for (const QString& rule : excludedPaths) {
            // The added slash keeps the rule to whole names: a rule for "/set/sub2" covers
            // "/set/sub2/file2.txt" but not "/set/sub20".
            if (path == rule || path.startsWith(rule + "/"))
                return true;
        }
        return false;
    }
    // Matches the folder's own path exactly and is kept apart from excludes, so a test can tell
    // which of the two questions left a folder out.
    bool excludesFolderItself(const QString& path) override { return excludedFolders.contains(path); }
    void excluded(const QString& path) override { excludedSeen << path; }
    void unreadableFolder(const QString& path) override { unreadable << path; }
    void unlistablePath(const QString& path) override { unlistable << path; }
    void linkLeftOut(const QString& path) override { links << path; }
    void specialFileLeftOut(const QString& path) override { specialFiles << path; }
    void enumerationDone() override { ++doneCalls; }
    void listWritten(const QString& path, int engine, bool first, int fileCount, bool) override {
        written.append({path, engine, first, fileCount});
    }
    void listNotWritten(int files) override { notWritten << files; }

    FileListWalk::RunState firstState;
    FileListWalk::RunState laterState;
    int stateAfterCalls = -1;
    int stateCalls = 0;
    bool slowRules = false;
    QStringList excludedPaths;
    QStringList excludedFolders;
    QStringList asked;
    QStringList excludedSeen;
    QStringList unreadable;
    QStringList unlistable;
    QStringList links;
    QStringList specialFiles;
    // A count rather than a flag, because the tests tell no call, exactly one and several apart.
    int doneCalls = 0;
    QList<Written> written;
    // One entry for each list that could not be written, holding the number of files that list
    // had.
    QList<int> notWritten;
};

class FileListWriterWalk : public ::testing::Test {
protected:
    QString listTemplate() const { return root.path("lists/Progress%d.txt"); }
    FileListWalk::Outcome walk(const QStringList& entries) {
        // Each call makes a new walker, but the delegate keeps adding to its records; a test that
        // walks more than once has to reset it. The count is copied out because the walker ends
        // with this function.
        FileListWalk walker(delegate, listTemplate());
        const FileListWalk::Outcome outcome = walker.walk(entries);
        fileCount = walker.fileCount();
        return outcome;
    }
    QString folderWithFiles(const QString& name, int files) {
        const QString folder = root.path(name);
        // Files are spread over sub0 to sub6 by their number modulo 7, so file 9 lies in sub2. The
        // walk thus has to go into subfolders, and the tests can work out where a file is.
        for (int i = 0; i < files; ++i)
            makeFile(QString("%1/sub%2/file%3.txt").arg(folder).arg(i % 7).arg(i));
        return folder;
    }

    TempRoot root;
    RecordingDelegate delegate;
    int fileCount = 0;
};

TEST_F(FileListWriterWalk, FilesAreDealtAlternatelyIntoListsOf950NumberedAcrossBothEngines) {
    // 1901 is two full lists and one file. Dealt in turn, the first engine's list is full at file
    // 1899 and the second's at file 1900; file 1901 starts the third list, for engine one again.
    const QString folder = folderWithFiles("set", 1901);
    ASSERT_EQ(walk({folder}), FileListWalk::Outcome::Completed);

    ASSERT_EQ(delegate.written.size(), 3);
    const struct {
        int engine;
        bool first;
        int size;
    } expected[] = {{1, true, 950}, {2, true, 950}, {1, false, 1}};
    // A set drops duplicates, so its size of 1901, together with list sizes adding up to 1901,
    // shows that no file was listed twice.
    QSet<QString> listed;
    for (int number = 0; number < 3; ++number) {
        const RecordingDelegate::Written& list = delegate.written[number];
        EXPECT_EQ(list.path, root.path(QString("lists/Progress%1.txt").arg(number)));
        EXPECT_EQ(list.engine, expected[number].engine) << number;
        EXPECT_EQ(list.first, expected[number].first) << number;
        const QStringList lines = listLines(list.path);
        EXPECT_EQ(lines.size(), expected[number].size) << number;
        // Read straight from the file, since a closing line feed would give whoever splits the
        // list an empty last path.
        EXPECT_FALSE(tessaryExtension::loadStringFromFile(list.path).endsWith('\n'));
        for (const QString& line : lines)
            listed.insert(line);
        // In Qt's permission flags 0x0070 stands for the group and 0x0007 for others, so the mask
        // must find no bit set.
        EXPECT_EQ(QFileInfo(list.path).permissions() & 0x0077, 0) << "lists are the user's own";
    }
    EXPECT_EQ(listed.size(), 1901) << "every file once, no folder";
    // 1900 leaves 3 when divided by 7, hence sub3.
    EXPECT_TRUE(listed.contains(folder + "/sub3/file1900.txt"));
    EXPECT_EQ(fileCount, 1901);
    // The count passed with a list is the one at the time of writing: the second list was full
    // before the last file had been dealt.
    EXPECT_EQ(delegate.written[1].fileCount, 1900);
    EXPECT_EQ(delegate.doneCalls, 1);
}

TEST_F(FileListWriterWalk, ASingleFileGivesOneListForEngineOneOnly) {
    const QString file = root.path("one/report.odt");
    makeFile(file);
    // The missing entry neither fails the walk nor takes a place in a list, and the engine left
    // without files gets no empty list.
    ASSERT_EQ(walk({file, root.path("missing.txt")}), FileListWalk::Outcome::Completed);
    ASSERT_EQ(delegate.written.size(), 1);
    EXPECT_EQ(delegate.written[0].engine, 1);
    EXPECT_TRUE(delegate.written[0].first);
    EXPECT_EQ(listLines(delegate.written[0].path), QStringList{file});
}

// The engines make a folder only on the way to something they send: every folder from which
// nothing is sent is listed by itself, at any depth, also after an exclusion earlier in the run,
// and a folder holding something listed is not.
TEST_F(FileListWriterWalk, EveryFolderThatSendsNothingIsListedByItselfAtAnyDepth) {
    const QString other = root.path("other.txt");
    makeFile(other);
    const QString empty = root.path("empty");
    QDir().mkpath(empty);
    const QString set = root.path("set");
    makeFile(set + "/kept.txt");
    makeFile(set + "/only excluded/excluded.txt");
    // "only excluded" already exists with a file in it, which mkpath leaves alone; it belongs here
    // because its one file is excluded and so nothing of it is sent.
    const QStringList emptyFolders = {set + "/one", set + "/a/two", set + "/a/b/c/three",
                                      set + "/only excluded", set + "/only a link"};
    for (const QString& folder : emptyFolders)
        QDir().mkpath(folder);
    // Links are not sent, so a folder holding nothing but a link counts as one that sends nothing.
    ASSERT_TRUE(QFile::link(set + "/kept.txt", set + "/only a link/link"));
    makeFile(set + "/a/b/file.txt");
    // This folder sends nothing either, but its name has a line feed, so no list can carry it and
    // it must not turn up below.
    makeFileNamedByBytes(set + "/line\nfeed folder", "inside.txt");
    // other.txt is excluded and is also the first entry walked, so an exclusion has already
    // happened when the empty folders are reached.
    delegate.excludedPaths = {other, set + "/only excluded/excluded.txt"};
    ASSERT_EQ(walk({other, empty, set}), FileListWalk::Outcome::Completed);

    QStringList listed;
    for (const RecordingDelegate::Written& list : delegate.written)
        listed << listLines(list.path);
    listed.sort();
    // set, a, b and c are absent: each is on the way to a listed path, c for instance to the empty
    // folder three. The lists hold eight lines, two files and six folders.
    QStringList expected = QStringList{empty, set + "/kept.txt", set + "/a/b/file.txt"} + emptyFolders;
    expected.sort();
    EXPECT_EQ(listed, expected) << "no folder on the way to a listed path, none a list cannot carry";
    EXPECT_EQ(fileCount, 2) << "folders are not files";
}

TEST_F(FileListWriterWalk, NamesAListCannotCarryAreNamedAndNeverListed) {
    const QString folder = root.path("names");
    makeFile(folder + "/plain.txt");
    makeFileNamedByBytes(folder, "line\nfeed.txt");
    makeFileNamedByBytes(folder, "carriage\rreturn.txt");
    // The byte 0xE9 is a letter in Latin-1 but not valid UTF-8 where it stands here, so the name
    // cannot be written to a list and read back as the same bytes.
    makeFileNamedByBytes(folder, "latin1-\xe9t\xe9.txt");
    makeFileNamedByBytes(folder + "/bad\nfolder", "inside.txt");
    ASSERT_EQ(walk({folder}), FileListWalk::Outcome::Completed);

    ASSERT_EQ(delegate.written.size(), 1);
    EXPECT_EQ(listLines(delegate.written[0].path), QStringList{folder + "/plain.txt"});
    // Three files with such names, the folder with the line feed and the file inside it, whose own
    // name is harmless but whose path is not.
    EXPECT_EQ(delegate.unlistable.size(), 5) << delegate.unlistable.join(" | ").toStdString();
    EXPECT_TRUE(delegate.unlistable.contains(folder + "/line\nfeed.txt"));
    EXPECT_TRUE(delegate.unlistable.contains(folder + "/bad\nfolder/inside.txt"));
}

// The engines send regular files only; the links, pipes and sockets among what is left out are
// named, so that the run can say they were not backed up, unless a rule excludes them.
TEST_F(FileListWriterWalk, OnlyRegularFilesAreListedAndLinksAreNotFollowedButNamed) {
    const QString folder = root.path("set");
    makeFile(folder + "/real.txt");
    const QString outside = folderWithFiles("outside", 3);
    ASSERT_TRUE(QFile::link(folder + "/real.txt", folder + "/link to file"));
    ASSERT_TRUE(QFile::link(outside, folder + "/link to folder"));
    // Nothing is ever made at the target, so this link has to be recognised as one without looking
    // at what it points to.
    ASSERT_TRUE(QFile::link(folder + "/nowhere", folder + "/dangling"));
    ASSERT_TRUE(QFile::link(folder + "/real.txt", folder + "/excluded link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/excluded pipe").constData(), 0600), 0);
    const QString socketPath = folder + "/socket";
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    // sun_path is a short fixed array, so a long temporary root must fail here rather than run
    // past it in the copy. Strictly less also keeps a zero byte at the end, as the address starts
    // out zeroed.
    ASSERT_LT(size_t(socketName.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    // Binding creates the socket's entry in the file system, and that entry stays after the
    // descriptor is closed, so the walk finds it.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(socket);
    const QString topLink = root.path("top link.txt");
    ASSERT_TRUE(QFile::link(folder + "/real.txt", topLink));
    const QString topDangling = root.path("top dangling");
    ASSERT_TRUE(QFile::link(root.path("gone"), topDangling));
    delegate.excludedPaths = {folder + "/excluded link", folder + "/excluded pipe"};
    ASSERT_EQ(walk({folder, topLink, topDangling, root.path("missing")}), FileListWalk::Outcome::Completed);

    ASSERT_EQ(delegate.written.size(), 1);
    EXPECT_EQ(listLines(delegate.written[0].path), QStringList{folder + "/real.txt"})
        << "the transfer tool would pass over the others without a word";
    EXPECT_EQ(fileCount, 1);
    EXPECT_TRUE(delegate.unlistable.isEmpty());
    // The excluded link and pipe are reported here alone; the lists of links and special files
    // checked below do not have them. Both sides are sorted because a folder's entries come in no
    // promised order.
    QStringList excluded = delegate.excludedSeen;
    excluded.sort();
    EXPECT_EQ(excluded, (QStringList{folder + "/excluded link", folder + "/excluded pipe"}));
    QStringList special = delegate.specialFiles;
    special.sort();
    EXPECT_EQ(special, (QStringList{folder + "/pipe", socketPath}));
    QStringList links = delegate.links;
    links.sort();
    // Links given as entries of the set are treated like those found inside a folder: named and
    // not followed. The one whose target is missing is still a link, while the plain missing entry
    // appears nowhere.
    EXPECT_EQ(links, (QStringList{folder + "/dangling", folder + "/link to file", folder + "/link to folder",
                                  topDangling, topLink}));
}

TEST_F(FileListWriterWalk, AnExcludedFolderIsNotEnteredAndAnExcludedTopFolderIsPassedOver) {
    const QString folder = folderWithFiles("set", 20);
    // sub2 is left out through excludes and the whole second entry through excludesFolderItself,
    // so both ways are covered in one walk.
    delegate.excludedPaths = {folder + "/sub2"};
    const QString skippedTop = folderWithFiles("skipped", 3);
    delegate.excludedFolders = {skippedTop};
    ASSERT_EQ(walk({folder, skippedTop}), FileListWalk::Outcome::Completed);

    // sub2 itself may be asked about but nothing below it, and the second entry was passed over
    // before excludes was asked about it at all.
    for (const QString& asked : delegate.asked)
        EXPECT_FALSE(asked.startsWith(folder + "/sub2/") || asked.startsWith(skippedTop))
            << asked.toStdString();
    EXPECT_TRUE(delegate.excludedSeen.contains(skippedTop));
    EXPECT_EQ(fileCount, 17) << "files 2, 9 and 16 lie in the excluded folder";
}

TEST_F(FileListWriterWalk, TheRunsStateStopsTheWalkAtTopLevelEntriesAndInsideFolders) {
    FileListWalk::RunState cancelled;
    cancelled.cancelled = true;
    FileListWalk::RunState stopped;
    stopped.running = false;
    FileListWalk::RunState overQuota;
    // Both flags are set here, the stop being armed and the quota being exceeded.
    overQuota.quotaStopArmed = overQuota.quotaExceeded = true;
    const QString first = folderWithFiles("first", 120);
    const QString second = folderWithFiles("second", 5);

    // afterCalls is 1 throughout: the first entry starts with a normal state and the next look
    // finds the stop. Whether that look comes at the second entry or inside the first folder
    // depends only on the slow rules.
    const struct {
        const char* name;
        FileListWalk::RunState later;
        int afterCalls;
        FileListWalk::Outcome outcome;
    } cases[] = {
        {"cancel at the second entry", cancelled, 1, FileListWalk::Outcome::CancelledAtEntry},
        {"quota at the second entry", overQuota, 1, FileListWalk::Outcome::QuotaStop},
        {"run stopped at the second entry", stopped, 1, FileListWalk::Outcome::Abandoned},
        {"cancel inside the first folder", cancelled, 1, FileListWalk::Outcome::CancelledInFolder},
        {"run stopped inside the first folder", stopped, 1, FileListWalk::Outcome::Abandoned},
    };
    for (const auto& check : cases) {
        // Clears the records and the switch count of the previous case. It is assigned to the same
        // object because walk() uses the fixture's delegate, and it has to come before the
        // settings below.
        delegate = RecordingDelegate();
        delegate.laterState = check.later;
        delegate.stateAfterCalls = check.afterCalls;
        // Inside a folder the state is read again only after a while; slow rules let that time pass.
        delegate.slowRules = QByteArray(check.name).contains("inside");
        EXPECT_EQ(walk({first, second}), check.outcome) << check.name;
        // A walk stopped by the run's state does not report its enumeration as done, unlike one
        // that ends on a full disk.
        EXPECT_EQ(delegate.doneCalls, 0) << check.name;
        // A stop at the second entry leaves all 120 files of the first folder counted and none of
        // the second's five; a stop inside the folder must come before its last file.
        if (!delegate.slowRules)
            EXPECT_EQ(fileCount, 120) << check.name;
        else
            EXPECT_LT(fileCount, 120) << check.name;
    }
}

TEST_F(FileListWriterWalk, NoFurtherListIsAwaitedOnceBothEnginesHaveGivenUpButTheWalkGoesOn) {
    const QString folder = folderWithFiles("set", 30);
    delegate.firstState.retriesExhausted = true;
    ASSERT_EQ(walk({folder}), FileListWalk::Outcome::Completed);
    // With the retries exhausted the walk reports the end early and again later, so the delegate
    // must stand more than one such call. The files are still counted to the last.
    EXPECT_GT(delegate.doneCalls, 1);
    EXPECT_EQ(fileCount, 30);
}

TEST_F(FileListWriterWalk, AListThatCannotBeWrittenIsReportedAndTheNumbersStayContiguous) {
    // A regular file stands where the folder of the lists would have to be, so neither the folder
    // nor a list in it can be made.
    makeFile(root.path("blocker"));
    const QString folder = folderWithFiles("set", 3);
    FileListWalk walker(delegate, root.path("blocker/Progress%d.txt"));
    ASSERT_EQ(walker.walk({folder}), FileListWalk::Outcome::Completed);
    // Of three files engine one is dealt two and engine two one. Both lists are tried and both are
    // reported, since this failure, unlike a full disk, does not stop the walk.
    EXPECT_EQ(delegate.notWritten, (QList<int>{2, 1}));
    EXPECT_TRUE(delegate.written.isEmpty());
    // A failed list does not use up a number, which keeps the written lists readable from 0 up to
    // the count without a gap.
    EXPECT_EQ(walker.listsWritten(), 0);
}

// No later list would fit on a full disk either: the walk stops at the first list it could not
// write, says so once, and tells the run that no more lists come.
TEST_F(FileListWriterWalk, AFullDiskStopsTheWalkAtItsFirstListThatCannotBeWritten) {
    const struct {
        const char* name;
        int files;
        QList<int> notWritten;
        // Files the walk had dealt when it stopped.
        int walked;
    } cases[] = {{"a list filled in the middle of the walk", 2000, {950}, 1899},
                 {"the last list of a small set", 3, {2}, 3}};
    // With 2000 files the first list is full at file 1899 and the walk ends there. With three
    // files no list fills up, so all are dealt and the failure comes at the end, with engine one's
    // two files; engine two's list is then not tried.
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        const QString lists = root.path(QString("full %1").arg(check.files));
        SmallDisk disk(lists, 64 << 10);
        // The skip returns from the whole test, so the remaining case is not run either.
        if (!disk.mounted())
            GTEST_SKIP() << disk.problem().toStdString();
        // Only the lists lie on the small disk. The files to be walked are made afterwards,
        // elsewhere below the root, where there is still room.
        ASSERT_TRUE(disk.fill());
        RecordingDelegate recorded;
        const QString folder = folderWithFiles(QString("set %1").arg(check.files), check.files);
        FileListWalk walker(recorded, lists + "/Progress%d.txt");

        EXPECT_EQ(walker.walk({folder}), FileListWalk::Outcome::DiskFull);
        EXPECT_EQ(recorded.notWritten, check.notWritten);
        EXPECT_TRUE(recorded.written.isEmpty());
        // Here the end is reported exactly once although the walk did not complete, so that nobody
        // goes on waiting for another list.
        EXPECT_EQ(recorded.doneCalls, 1);
        EXPECT_EQ(walker.fileCount(), check.walked);
        EXPECT_TRUE(FileListWalk::diskFullReason(lists + "/Progress0.txt").contains("(" + lists + ")"));
    }
}

TEST_F(FileListWriterWalk, AnUnreadableFolderIsReportedAndTheWalkGoesOn) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "every folder is readable for the superuser";
    const QString folder = folderWithFiles("set", 4);
    const QString closed = folder + "/closed";
    makeFile(closed + "/secret.txt");
    QFile::setPermissions(closed, QFileDevice::Permissions());
    ASSERT_EQ(walk({folder}), FileListWalk::Outcome::Completed);
    // Without the owner's access nobody but the superuser could delete the file inside, so it is
    // given back as soon as the walk is over and before the checks.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(delegate.unreadable, QStringList{closed});
    // The file in the closed folder is not counted, and the four around it are.
    EXPECT_EQ(fileCount, 4);
}

// The writer inside a run: the controller's own rules, hand-over to the engines, and the ends.
class FileListWriterRun : public RunEndFixture {
protected:
    FileListWriterRun() {
        toolKeepsRunning();
        // Tests that call writeBackupsetObjectsToFile directly go past ExecuteBackup, so the flags
        // and the scheduler state of a scheduled run in progress are set by hand. Their end is
        // then seen as mIsRunning being false and the state being "0".
        controller->mIsRunning = controller->mISScheduleBackup = true;
        controller->writeSchedulerState("1");
    }
    void preferUser(const QVariantMap& userEntry, const QVariantMap& topLevel = {}) {
        QVariantMap preferences = topLevel;
        // Set last, so the user's entry wins over one of the same name in topLevel.
        preferences["alice"] = userEntry;
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
            preferences);
    }
    bool writerDone() {
        // Events have to run meanwhile, as the controller does part of its work in its event loop.
        // The result is false if the flag is not set in time.
        return runEventsUntil([this] { return controller->mRun.mFilesEnumerationComplete.load(); });
    }
    QStringList allListedPaths() const {
        QStringList paths;
        // Goes by number from 0 to the count, which works because written lists are numbered
        // without gaps; the paths come out list by list, not in the order walked.
        for (int number = 0; number < controller->mRun.mBackupsetFileCount; ++number)
            paths += listLines(controller->scheduleBackupListPath(number));
        return paths;
    }
};

TEST_F(FileListWriterRun, TheRunsExclusionsApplyAndEachEngineStartsOnItsFirstList) {
    const QString set = root.path("home/alice/set");
    makeFile(set + "/keep/a.txt");
    makeFile(set + "/keep/b.txt");
    makeFile(set + "/keep/c.txt");
    makeFile(set + "/Doc/left-out.txt");
    makeFile(set + "/Documents/kept.txt");
    makeFile(set + "/.hidden/secret.txt");
    makeFile(set + "/scratch.TMP");
    makeFileNamedByBytes(set, "two\nlines.txt");
    // The rule for Doc ends in a slash and must not take in Documents, whose name begins the same
    // way. The partial rule is in small letters and has to match scratch.TMP too. No rule names
    // .hidden, yet its file is left out as well.
    preferUser({{"User specified Exclusion", QVariantMap{{set + "/Doc/", true}}},
                {"Partial File Exclusion", QVariantMap{{".tmp", true}}}});
    controller->mSelectedFilePaths = {set};
    // The lists are complete when this returns: the checks that follow read them without waiting.
    controller->writeBackupsetObjectsToFile(controller->mSelectedFilePaths);

    QStringList listed = allListedPaths();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{set + "/Documents/kept.txt", set + "/keep/a.txt", set + "/keep/b.txt",
                                   set + "/keep/c.txt"}));
    // Four files dealt in turn give each engine one list of two.
    EXPECT_EQ(controller->mRun.mBackupsetFileCount, 2);
    EXPECT_EQ(controller->mRun.mTotalFileCount, 4);
    EXPECT_TRUE(controller->mRun.mISFileExcluded.load());
    EXPECT_TRUE(controller->mRun.mFilesEnumerationDone.load());
    EXPECT_EQ(controller->mSkippedFiles, QStringList{set + "/two\nlines.txt"});
    // The engines' starts come later, through events. A start counts only once its list has been
    // recorded, since the contents are compared below.
    ASSERT_TRUE(runEventsUntil([this] {
        const QList<ToolStart> starts = toolStarts();
        return starts.size() == 2 && !starts[0].list.isEmpty() && !starts[1].list.isEmpty();
    }));
    EXPECT_TRUE(engineRuns(1) && engineRuns(2));
    EXPECT_EQ(controller->mRun.mBackupsetCountOnTheFly, 1);
    QStringList started;
    for (const ToolStart& start : toolStarts())
        started << start.list.split('\n');
    started.sort();
    EXPECT_EQ(started, listed) << "each engine got its list through its source file";
    EXPECT_TRUE(sessionFile().contains("Contents of the Backup set: " + set));
    const QStringList lines = sessionFile().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.trimmed().isEmpty();
    })) << "no blank line in the session log";
}

// The walk reads the run's stop state as the main thread last published it: a main thread that
// is busy or blocked holds the walk up at no entry or folder. Here the main thread, as soon as the
// walk has begun, waits for the walk's end without running its event loop.
TEST_F(FileListWriterRun, TheWalkFinishesWhileTheMainThreadIsBlocked) {
    QStringList set;
    // Every entry is a folder with a subfolder, so the walk passes both kinds of place, entry and
    // folder, where it might have waited for the main thread.
    for (int i = 0; i < 60; ++i) {
        const QString entry = root.path(QString("home/alice/set%1").arg(i));
        makeFile(entry + "/inside/a.txt");
        set << entry;
    }
    controller->mSelectedFilePaths = set;
    TwoEngineRun& run = controller->runForAccountKind(true);
    run.start(set);
    QThread* walker = run.walkThread();
    ASSERT_NE(walker, nullptr);
    // Empty until the slot below has run, so that a slot that never ran is told apart from a walk
    // that did not end in time, which gives false.
    std::optional<bool> endedWhileBlocked;
    QObject::connect(
        walker, &QThread::started, controller.get(),
        [&endedWhileBlocked, walker] { endedWhileBlocked = walker->wait(QDeadlineTimer(60000)); },
        Qt::QueuedConnection);
    // The queued slot runs in the controller's thread and blocks it for at most 60 seconds. The
    // limit here is twice that, so a walk that hangs is reported by the check below and not as a
    // missing slot.
    ASSERT_TRUE(runEventsUntil([&endedWhileBlocked] { return endedWhileBlocked.has_value(); }, 120000));
    EXPECT_TRUE(*endedWhileBlocked) << "the walk waited for the main thread";

    ASSERT_TRUE(writerDone());
    EXPECT_EQ(allListedPaths().size(), 60);
    EXPECT_EQ(controller->mRun.mTotalFileCount, 60);
}

TEST_F(FileListWriterRun, ACancelDuringSetUpStopsTheWriterAndEndsTheRunWhenNoEngineRuns) {
    QStringList set;
    // The missing entries keep the walk busy while the cancel arrives. The one real file comes
    // last: a walk that ran on to it would have something to send, so the absence of tool starts
    // below means something.
    for (int i = 0; i < 20000; ++i)
        set << root.path(QString("gone/%1").arg(i));
    makeFile(root.path("home/alice/late.txt"));
    set << root.path("home/alice/late.txt");
    controller->mSelectedFilePaths = set;
    controller->ExecuteBackup();
    ASSERT_TRUE(runEventsUntil([this] { return controller->mIsBackupRunning; }));
    // The cancel takes two steps in this order: state "3" is written, then checkForStopTransfer is
    // called to act on it.
    controller->writeSchedulerState("3");
    controller->checkForStopTransfer();

    ASSERT_TRUE(writerDone());
    // The number in the trace tells the ways of closing apart: 4 for this cancel, 7 for a set with
    // nothing to list.
    EXPECT_TRUE(daemonTrace().contains("Close Progress window.4"));
    EXPECT_TRUE(toolStarts().isEmpty());
    EXPECT_FALSE(controller->mIsRunning);
    EXPECT_FALSE(controller->mIsBackupRunning);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(QFileInfo::exists(
        controller->pathForApplicationFile(NorvaneDaemonController::kScheduleBackupFolderPath)));
}

TEST_F(FileListWriterRun, ABackupSetWithNothingToListEndsAsAFailure) {
    const QString hidden = root.path("home/alice/.only-hidden.txt");
    makeFile(hidden);
    // One entry does not exist and the other is a hidden file, which is left out without any rule
    // in the preferences, so no list is written.
    controller->mSelectedFilePaths = {root.path("home/alice/missing"), hidden};
    controller->writeBackupsetObjectsToFile(controller->mSelectedFilePaths);

    EXPECT_TRUE(daemonTrace().contains("Close Progress window.7"));
    EXPECT_TRUE(daemonTrace().contains("sendNotificationReports 9"));
    EXPECT_TRUE(controller->isFailureMessage);
    EXPECT_FALSE(controller->mIsRunning);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_TRUE(toolStarts().isEmpty());
    EXPECT_TRUE(controller->mRun.mFilesEnumerationComplete.load());
}

// The disk of the run's lists is full before the first one: the run names the full disk at once
// in a notice, and ends as a failure with its reason and verdict in the session log.
TEST_F(FileListWriterRun, AFullDiskBeforeTheFirstListEndsTheRunAsAFailureThatNamesIt) {
    // Taken from the controller's own path for list 0, so that the small disk is mounted exactly
    // where the run will write.
    const QString lists = QFileInfo(controller->scheduleBackupListPath(0)).path();
    SmallDisk disk(lists, 64 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 5; ++i)
        makeFile(root.path(QString("home/alice/set/file%1.txt").arg(i)));
    controller->mSelectedFilePaths = {root.path("home/alice/set")};
    controller->writeBackupsetObjectsToFile(controller->mSelectedFilePaths);

    const QString reason = FileListWalk::diskFullReason(controller->scheduleBackupListPath(0));
    EXPECT_TRUE(reason.contains("(" + lists + ")"));
    // The log is waited for, and the reason must stand in it exactly once: a second mention would
    // mean the failure was reported twice.
    EXPECT_TRUE(runEventsUntil([&] { return occurrences(sessionFile(), reason) == 1; }))
        << sessionFile().toStdString();
    EXPECT_EQ(occurrences(sessionFile(), "Backup failed."), 1);
    EXPECT_EQ(occurrences(sessionFile(), "Successfully completed backup"), 0);
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_FALSE(windows->notices.shown.isEmpty());
    EXPECT_EQ(windows->notices.shown.first().message, reason);
    EXPECT_TRUE(controller->isFailureMessage);
    EXPECT_FALSE(controller->mIsRunning);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_TRUE(toolStarts().isEmpty());
}

TEST_F(FileListWriterRun, EverythingExcludedKeepsOnlyTheEntriesOnMountedVolumes) {
    const QString volumeFile = HostPaths::mapMacPath("/Volumes") + "/Stick/photo.jpg";
    const QString homeFile = root.path("home/alice/notes.txt");
    makeFile(volumeFile);
    makeFile(homeFile);
    // A rule for the root covers both files. The volume's file is kept all the same, and being
    // selected twice it must still be listed only once.
    preferUser({{"User specified Exclusion", QVariantMap{{"/", true}}}});
    controller->mSelectedFilePaths = {homeFile, volumeFile, volumeFile};
    controller->writeBackupsetObjectsToFile(controller->mSelectedFilePaths);
    EXPECT_EQ(allListedPaths(), QStringList{volumeFile}) << "listed once, the home entry dropped";
}

TEST_F(FileListWriterRun, AnOrkaRunWritesTheAccountsPrivateKeyForTheTool) {
    controller->mIsOrkaUser = true;
    const QString stored =
        controller->pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath) +
        "/alice/K7M3Q9T2W5X1Z4B8";
    QDir().mkpath(QFileInfo(stored).path());
    // The key is stored encrypted and has to reach the tool in the clear. Its letters outside
    // ASCII, two and three bytes long in UTF-8, would show a wrong text encoding on the way.
    tessaryExtension::saveToFile(tessaryExtension::encryptedString("key-ü-€"), stored);
    const QString file = root.path("home/alice/a.txt");
    makeFile(file);
    controller->mSelectedFilePaths = {file};
    controller->writeBackupsetObjectsToFile(controller->mSelectedFilePaths);

    const QString key =
        controller->pathForApplicationFile(NorvaneDaemonController::kScheduleBackupFolderPath) + "/tskey.txt";
    EXPECT_EQ(controller->mPrivateKeyFilePath, key);
    EXPECT_EQ(tessaryExtension::loadStringFromFile(key), "key-ü-€");
    // The file holds the key in the clear, so neither the group nor others may have any access to
    // it.
    EXPECT_EQ(QFileInfo(key).permissions() & 0x0077, 0);
}

TEST_F(FileListWriterRun, QuotaTrimmingKeepsWhatFitsAndLeavesTheListWholeWithoutCandidates) {
    NorvaneDaemonController& run = *controller;
    const QString source = sourceList(1);
    QDir().mkpath(QFileInfo(source).path());
    tessaryExtension::saveToFile("/a\n/b", source);
    double limit = 4;
    // No candidates have been written yet, so both the source list and the limit must come back
    // untouched.
    run.updateTransferFilesForEngine(run.engineOne(), &limit, 100);
    EXPECT_EQ(tessaryExtension::loadStringFromFile(source), "/a\n/b") << "nothing to choose from";
    EXPECT_EQ(limit, 4);

    const QString small = root.path("data/small.bin");
    const QString large = root.path("data/large.bin");
    const QString medium = root.path("data/medium.bin");
    // The limit is in units of 1048576 bytes. From 4, small takes 2 and 10 bytes; large needs 3
    // and no longer fits; medium takes 1 and 5 bytes. What remains is 1 less 15 bytes, so one file
    // that is too big does not end the choice.
    makeFile(small, QByteArray(2 * 1048576 + 10, 'x'));
    makeFile(large, QByteArray(3 * 1048576, 'x'));
    makeFile(medium, QByteArray(1048576 + 5, 'x'));
    // The candidates are untidy on purpose: a path without its leading slash, a carriage return as
    // separator, a file that does not exist and a line with only a space. The first must come out
    // with its slash, and the last two must add nothing.
    tessaryExtension::saveToFile(small.mid(1) + "\n" + large + "\r" + root.path("data/none") + "\n \n" +
                                     medium,
                                 run.pathForApplicationFile(39));
    tessaryExtension::saveToFile("/already/changed\n", run.pathForApplicationFile(41));
    run.updateTransferFilesForEngine(run.engineOne(), &limit, 100);
    // The path from file 41 comes first and takes nothing off the limit; the chosen candidates
    // follow in their own order.
    EXPECT_EQ(listLines(source), (QStringList{"/already/changed", small, medium}));
    EXPECT_DOUBLE_EQ(limit, 1 - 15 / 1048576.0) << "every byte kept is counted";
}

// An engine left with its earlier list would send it again, found in sync, and the gone list's
// files not at all: it is left with no source file, which its start reports.
TEST_F(FileListWriterRun, AListThatIsGoneLeavesTheEngineNoEarlierListToSend) {
    NorvaneDaemonController& run = *controller;
    const QString list = writeList(0, {"/x/one", "/x/two"});
    run.setSourceFileContents(list, 2);
    EXPECT_EQ(tessaryExtension::loadStringFromFile(sourceList(2)), "/x/one\n/x/two");
    // List 9 was never written. The call still returns true, and what shows the loss is that
    // engine two's source file, filled just before, has been removed.
    EXPECT_TRUE(run.setSourceFileContents(run.scheduleBackupListPath(9), 2));
    EXPECT_FALSE(QFileInfo::exists(sourceList(2)));
}

} // namespace
