/*
 * Checks the property list that holds a size for each entry of a backup set, and the flag file
 * that asks a daemon to measure it. writeForSet() merges the current set with the list on disk,
 * measures files itself, leaves folders at their known size or "--", and writes the flag only once
 * the list is stored. storeSize() fills in a folder's size later, and read(), hasUnknownSize() and
 * knownSizes() interpret what is stored. Since both sides change the same file, the later tests
 * run them in parallel and kill a writer in mid-save.
 */
#include "BackupSetSizeList.h"
#include "CheckStateFile.h"
#include "PropertyList.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The mask drops the file type and keeps the permission bits, so 0100600 becomes 0600. A failed
// stat() gives -1, which no real mode can equal.
int modeOf(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

void writeBytes(const QString& path, int count) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(count, 'x'));
}

class SizeList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"set/known", "set/new", "set/app.app"})
            QDir().mkpath(root.path(folder));
        writeBytes(root.path("set/notes.txt"), 321);
        writeBytes(root.path("set/a.bin"), 4000);
    }
    QString path(const char* relative) const { return root.path(relative); }
    // Builds a new object on each call, so what a test reads back cannot come from the members of
    // the object that wrote it; the files carry the state.
    BackupSetSizeList list() const {
        return BackupSetSizeList(path("sizes/alice.plist"), path("sizes/Request.txt"));
    }

    TempRoot root;
};

// A folder keeps the size the daemon found for it (or waits for one); a file is measured here.
TEST_F(SizeList, TheSetsFilesAreMeasuredAndItsFoldersKeepWhatTheListKnew) {
    // The entry for set/dropped is not in the set below, so it has to vanish from the list, while
    // set/known keeps its 777.
    ASSERT_TRUE(PropertyList::write(list().listPath(),
                                    QVariantMap{{path("set/known"), "777"}, {path("set/dropped"), "5"}}));
    const QStringList set{path("set/known"),     path("set/new"),   path("set/app.app"),
                          path("set/notes.txt"), path("set/a.bin"), path("set/vanished.txt")};
    int pauses = 0;
    const BackupSetSizeList::Result kept = list().writeForSet(set, false, "alice", [&] { ++pauses; });
    EXPECT_TRUE(kept.written);
    EXPECT_EQ(pauses, 0);
    // Only files count: 321 + 4000, and 0 for the file that does not exist. The 777 of the known
    // folder is not part of the total.
    EXPECT_EQ(kept.filesTotal, 4321u);
    const QVariantMap expected{{path("set/known"), "777"},  {path("set/new"), "--"},
                               {path("set/app.app"), "--"}, {path("set/notes.txt"), "321"},
                               {path("set/a.bin"), "4000"}, {path("set/vanished.txt"), "0"}};
    EXPECT_EQ(PropertyList::readDictionary(list().listPath()), expected);
    EXPECT_EQ(modeOf(list().listPath()), 0600);
    EXPECT_EQ(tessaryExtension::loadStringFromFile(list().flagPath()), "alice");

    // With the second argument true, a folder's known size is not carried over: 777 goes back to
    // "--" and has to be measured again.
    const BackupSetSizeList::Result duringBackup = list().writeForSet(set, true, "alice", [] {});
    EXPECT_EQ(duringBackup.sizes.value(path("set/known")).toString(), "--");
}

// The flag sends the daemon to measure the list: without a list written there is nothing to ask.
TEST_F(SizeList, AListThatCannotBeWrittenLeavesNoFlag) {
    // A directory now stands where the list file should go, so each attempt to write it fails. The
    // callback runs three times before writeForSet() gives up.
    QDir().mkpath(list().listPath());
    int pauses = 0;
    const BackupSetSizeList::Result result =
        list().writeForSet({path("set/new"), path("set/notes.txt")}, false, "alice", [&] { ++pauses; });
    EXPECT_FALSE(result.written);
    EXPECT_EQ(pauses, 3);
    EXPECT_FALSE(QFile::exists(list().flagPath()));
}

TEST_F(SizeList, ValuesThatAreNoSizeReadAsUnknown) {
    ASSERT_TRUE(PropertyList::write(
        list().listPath(),
        QVariantMap{
            {"/a", "12"}, {"/b", "abc"}, {"/c", "-5"}, {"/d", "--"}, {"/e", " 9"}, {"/f", QVariantList{}}}));
    const QVariantMap sizes = list().read();
    // An unreadable value turns into "--" whatever its form: letters, a minus sign, a leading
    // space, or a list in place of text.
    for (const char* unknown : {"/b", "/c", "/d", "/e", "/f"})
        EXPECT_EQ(sizes.value(unknown).toString(), "--") << unknown;
    EXPECT_EQ(sizes.value("/a").toString(), "12");
    EXPECT_TRUE(list().hasUnknownSize());
    // Entries of unknown size are left out, not reported as 0, and so is /x, which the list does
    // not contain.
    const QMap<QString, quint64> known = list().knownSizes({"/a", "/b", "/c", "/x"});
    EXPECT_EQ(known, (QMap<QString, quint64>{{"/a", 12}}));
}

// The application saves the set while the daemon stores folder sizes: each change is made on
// what the other wrote, so neither the daemon's sizes nor the set's files get lost.
TEST_F(SizeList, ASaveWhileTheDaemonStoresSizesLosesNeither) {
    QStringList folders;
    QVariantMap unknown;
    for (int i = 0; i < 40; ++i) {
        folders << path("set/known") + QString("/f%1").arg(i);
        QDir().mkpath(folders.last());
        unknown.insert(folders.last(), "--");
    }
    ASSERT_TRUE(PropertyList::write(list().listPath(), unknown));
    const QStringList set = folders + QStringList{path("set/notes.txt")};
    // The thread and the main loop each build their own list objects, so whatever keeps their
    // changes apart has to work between objects, not just within one.
    std::thread daemon([&] {
        for (int i = 0; i < folders.size(); ++i)
            list().storeSize(folders[i], quint64(1000 + i));
    });
    for (int round = 0; round < 40; ++round)
        list().writeForSet(set, false, "alice", [] {});
    // The list is read only after the thread has ended, so all forty sizes have been stored by
    // then.
    daemon.join();
    const QVariantMap stored = PropertyList::readDictionary(list().listPath());
    for (int i = 0; i < folders.size(); ++i)
        EXPECT_EQ(stored.value(folders[i]).toString(), QString::number(1000 + i)) << i;
    EXPECT_EQ(stored.value(path("set/notes.txt")).toString(), "321");
}

// A save killed at any moment leaves the lists of before or the ones being saved, never a part.
TEST_F(SizeList, AKillDuringRepeatedSavesLeavesTheOldOrTheNewLists) {
    const CheckStateFile checks(path("sizes/checks.plist"));
    QStringList older;
    QStringList newer;
    QVariantMap olderChecks;
    QVariantMap newerChecks;
    // Both lists have 400 entries but share no path. A complete list can thus be told by its size
    // and its first entry, and a cut-off one by its smaller count.
    for (int i = 0; i < 400; ++i) {
        older << path("set") + QString("/old%1").arg(i);
        newer << path("set") + QString("/new%1").arg(i);
        olderChecks.insert(older.last(), "1");
        newerChecks.insert(newer.last(), "0");
    }
    ASSERT_TRUE(list().writeForSet(older, false, "alice", [] {}).written);
    // Both files start out complete, so even a kill during the very first save has an intact older
    // state to fall back on.
    ASSERT_TRUE(checks.write(olderChecks));
    const QVariantMap olderSizes = PropertyList::readDictionary(list().listPath());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QByteArray before = PropertyList::toData(PropertyList::read(list().listPath()));
        const pid_t child = fork();
        // This must come before kill(): a failed fork() returns -1, and kill(-1, SIGKILL) would
        // hit every process the test may signal.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the rest of the test;
            // only the signal ends it. Round 0 saves the newer lists and round 1 the older ones,
            // so the file changes within two rounds whichever it held before.
            for (int round = 0;; ++round) {
                list().writeForSet(round % 2 ? older : newer, false, "alice", [] {});
                checks.write(round % 2 ? olderChecks : newerChecks);
            }
        }
        // Waits until the child has visibly replaced the list, checking about every millisecond
        // for at most 10000 turns, so that the kill falls among running saves and not before the
        // first.
        for (int wait = 0;
             wait < 10000 && PropertyList::toData(PropertyList::read(list().listPath())) == before; ++wait)
            usleep(1000);
        // Shifts the kill by 0 to 3000 microseconds in steps of 500, so it meets different stages
        // of a save: attempt 5 waits 2500, attempt 7 waits 0 again.
        usleep(500 * (attempt % 7));
        kill(child, SIGKILL);
        int status = 0;
        // Reaps the child and makes sure it is gone before the files are read.
        waitpid(child, &status, 0);
        const QVariantMap sizes = PropertyList::readDictionary(list().listPath());
        EXPECT_TRUE(sizes.size() == 400 && (sizes.contains(older.first()) || sizes.contains(newer.first())))
            << "entries: " << sizes.size();
        // The check states are saved after the sizes, so a kill between the two leaves them from
        // different rounds. Each file is therefore judged by itself.
        const QVariantMap states = checks.read();
        EXPECT_TRUE(states == olderChecks || states == newerChecks) << "entries: " << states.size();
    }
}

} // namespace
