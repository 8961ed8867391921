// After a restore, the attribute lists that came back inside restored Time Machine folders are put
// back on their items: the search starts at each restored path's top folder, goes no deeper than
// five folders below the restore folder, and never follows a link out of the restored tree.
#include "HeldFolder.h"
#include "NVXattrBackupManager.h"
#include "NVXattrWrapper.h"
#include "TempRoot.h"
#include "TimeMachineAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

class TimeMachineAttributesRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(original));
        const QByteArray probe = QFile::encodeName(original);
        if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
        ::removexattr(probe.constData(), "user.probe");
    }

    // A Time Machine folder at the place, as a restore brings it back: its machine folder without
    // attributes (the transfer tool does not carry them) beside the list the backup stored.
    void restoreTimeMachineFolder(const QString& place) {
        const QString machine = original + "/Studio";
        ASSERT_TRUE(QDir().mkpath(machine + "/2024-05-01-101010"));
        ASSERT_EQ(NVXattrWrapper::setData("studio", "user.machine", machine, false), 0);
        ASSERT_EQ(NVXattrWrapper::setData("may", "user.snapshot", machine + "/2024-05-01-101010", false), 0);
        manager.storeXattributesForTimeMachine(original, place);
        ASSERT_TRUE(QDir().mkpath(place + "/Studio/2024-05-01-101010"));
        ASSERT_TRUE(QFileInfo::exists(place + "/.__Studio.idxlist"));
    }

    // The search from the restore folder held open, as a restore holds it.
    void searchIn(const QStringList& restoredPaths) {
        const std::optional<HeldFolder> held = HeldFolder::open(restoreFolder);
        ASSERT_TRUE(held.has_value());
        attributes.searchXattributesIn(restoredPaths, *held, restoreFolder);
    }

    static QVariantMap attributesOf(const QString& path) {
        return NVXattrWrapper::allXattributes(path, false);
    }

    TempRoot root;
    const QString original = root.path("original/Backups.backupdb");
    // The names below it start and end with characters its own path cannot hold, so that the
    // trim of its characters leaves every component of a restored path.
    const QString restoreFolder = root.path("restored");
    NVXattrBackupManager& manager = NVXattrBackupManager::SharedNVXattrBackupManager();
    TimeMachineAttributes attributes{manager};
};

TEST_F(TimeMachineAttributesRestore, AttributesComeBackOnTimeMachineFoldersUpToFiveFoldersDeep) {
    struct Case {
        const char* below;
        bool reapplied;
    };
    const Case cases[] = {
        {"+1", true},
        {"+1/+2/+3/+4/+5", true},
        {"+1/+2/+3/+4/+5/+6", false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.below);
        const QString timeMachine = restoreFolder + "/" + entry.below + "/Backups.backupdb";
        restoreTimeMachineFolder(timeMachine);

        searchIn({"/+1/whatever was restored", "/+1"});

        if (entry.reapplied) {
            EXPECT_EQ(attributesOf(timeMachine + "/Studio"),
                      QVariantMap({{"user.machine", QByteArray("studio")}}));
            EXPECT_EQ(attributesOf(timeMachine + "/Studio/2024-05-01-101010"),
                      QVariantMap({{"user.snapshot", QByteArray("may")}}));
            EXPECT_FALSE(QFileInfo::exists(timeMachine + "/.__Studio.idxlist")) << "an applied list goes";
        } else {
            EXPECT_TRUE(attributesOf(timeMachine + "/Studio").isEmpty());
            EXPECT_TRUE(QFileInfo::exists(timeMachine + "/.__Studio.idxlist"));
        }
    }
}

// A restored tree whose folder is a link to a Time Machine folder elsewhere, or whose Time Machine
// folder is one: nothing outside the restored tree gets attributes, and its lists stay.
TEST_F(TimeMachineAttributesRestore, LinksOutOfTheRestoredTreeAreNotFollowed) {
    const QString outside = root.path("outside/Backups.backupdb");
    restoreTimeMachineFolder(outside);
    ASSERT_TRUE(QDir().mkpath(restoreFolder + "/+1"));
    ASSERT_TRUE(QFile::link(root.path("outside"), restoreFolder + "/+1/+linked"));
    ASSERT_TRUE(QDir().mkpath(restoreFolder + "/+2"));
    ASSERT_TRUE(QFile::link(outside, restoreFolder + "/+2/Backups.backupdb"));
    ASSERT_TRUE(QFile::link(root.path("outside"), restoreFolder + "/+3"));

    searchIn({"/+1", "/+2", "/+3/Backups.backupdb"});

    EXPECT_TRUE(attributesOf(outside + "/Studio").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside + "/.__Studio.idxlist"));
}

TEST_F(TimeMachineAttributesRestore, APathWithoutAFolderBelowTheRootSearchesNothing) {
    restoreTimeMachineFolder(restoreFolder + "/Backups.backupdb");

    searchIn({"/", ""});

    EXPECT_TRUE(QFileInfo::exists(restoreFolder + "/Backups.backupdb/.__Studio.idxlist"));
}

// The restore folder moved away once held, and a link to a folder holding another Time Machine folder
// with its own lists put at its path: the attributes go onto the held folder's items, wherever it
// went, and nothing is written through the link.
TEST_F(TimeMachineAttributesRestore, TheHeldFolderIsWrittenEvenWhenALinkTakesItsPlace) {
    restoreTimeMachineFolder(restoreFolder + "/+1/Backups.backupdb");
    const QString outside = root.path("outside");
    restoreTimeMachineFolder(outside + "/+1/Backups.backupdb");
    const std::optional<HeldFolder> held = HeldFolder::open(restoreFolder);
    ASSERT_TRUE(held.has_value());
    const QString moved = root.path("moved");
    ASSERT_TRUE(QDir().rename(restoreFolder, moved));
    ASSERT_TRUE(QFile::link(outside, restoreFolder));

    attributes.searchXattributesIn({"/+1"}, *held, restoreFolder);

    EXPECT_EQ(attributesOf(moved + "/+1/Backups.backupdb/Studio"),
              QVariantMap({{"user.machine", QByteArray("studio")}}));
    EXPECT_FALSE(QFileInfo::exists(moved + "/+1/Backups.backupdb/.__Studio.idxlist"));
    EXPECT_TRUE(attributesOf(outside + "/+1/Backups.backupdb/Studio").isEmpty())
        << "nothing through the link";
    EXPECT_TRUE(QFileInfo::exists(outside + "/+1/Backups.backupdb/.__Studio.idxlist"));
}

} // namespace
