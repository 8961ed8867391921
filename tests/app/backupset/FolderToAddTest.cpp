#include "FolderToAdd.h"
#include "BackupSet.h"
#include "BackupSetTables.h"
#include "HostPaths.h"
#include "QuietBackupSetServices.h"
#include "ShellWorld.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A folder chosen in the add-folder chooser is listed as the folder it really is, or refused with
// its reason; nothing chosen ever reaches the table unchecked.
TEST(FolderToAdd, AChosenFolderIsListedAsItIsOrRefusedWithItsReason) {
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    ASSERT_TRUE(QDir().mkpath(home + "/Projects/deep"));
    ASSERT_TRUE(QDir().mkpath(home + "/Locked"));
    ASSERT_TRUE(QFile::link(home + "/Projects", home + "/ToProjects"));
    ASSERT_TRUE(QFile::link("/", home + "/ToRoot"));
    ASSERT_TRUE(QFile::link(home + "/Nowhere", home + "/Dangling"));
    QFile file(home + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A volume's folder in the mount place with nothing mounted on it: it lies on the same device.
    const QString stick = HostPaths::mapMacPath("/Volumes") + "/Stick";
    ASSERT_TRUE(QDir().mkpath(stick + "/Photos"));
    ASSERT_TRUE(QFile::setPermissions(home + "/Locked", QFileDevice::WriteOwner));

    struct Case {
        QString chosen;
        QString path;
        QString refusal;
    };
    const QList<Case> cases{
        {home + "/Projects", home + "/Projects", {}},
        {home + "/Projects/deep/..", home + "/Projects", {}},
        {home + "/ToProjects", home + "/Projects", {}},
        {home + "/ToRoot", "/", {}},
        {home + "/Dangling", {}, "The folder \"" + home + "/Dangling\" is not available."},
        {home + "/Gone", {}, "The folder \"" + home + "/Gone\" is not available."},
        {home + "/notes.txt", {}, "The folder \"" + home + "/notes.txt\" is not available."},
        {stick + "/Photos", {}, "The volume of the folder \"" + stick + "/Photos\" is not mounted."},
        {stick, {}, "The volume of the folder \"" + stick + "\" is not mounted."},
    };
    for (const Case& c : cases) {
        const FolderToAdd folder = FolderToAdd::check(c.chosen);
        EXPECT_EQ(folder.path, c.path) << c.chosen.toStdString();
        EXPECT_EQ(folder.refusal, c.refusal) << c.chosen.toStdString();
    }
    // The owner reads every folder of his; only another user is refused.
    if (::geteuid() != 0) {
        const FolderToAdd locked = FolderToAdd::check(home + "/Locked");
        EXPECT_TRUE(locked.path.isEmpty());
        EXPECT_EQ(locked.refusal, "The folder \"" + home + "/Locked\" cannot be read.");
    }
    QFile::setPermissions(home + "/Locked",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A root with a "Projects" folder in its home, and the local files table listing its places.
struct ListedPlaces {
    ListedPlaces() {
        places.volumes = {"/"};
        places.home = home;
        tables.setPlacesSource([this] { return places; });
        tables.listHomeDirectory();
        listed = tables.localFilesModel().files();
    }

    QCoreApplication& application = appCoreTestApp();
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    const bool made = QDir().mkpath(home + "/Projects");
    QuietBackupSetServices services;
    ShellFlags flags;
    BackupSet set{services, flags};
    BackupSetTables tables{set};
    LocalFilesList::Places places;
    QStringList listed;
};

// An added folder comes after the places, once, and stays through a relist while it exists.
TEST(FolderToAdd, AnAddedFolderStaysInTheLocalFilesTableWhileItExists) {
    ListedPlaces fixture;
    ASSERT_TRUE(fixture.made);
    const QString& home = fixture.home;
    BackupSetTables& tables = fixture.tables;
    const QStringList& listed = fixture.listed;

    tables.addFolder(home + "/Projects");
    tables.addFolder(home + "/Projects");
    tables.addFolder(home);
    EXPECT_EQ(tables.localFilesModel().files(), listed + QStringList{home + "/Projects"});
    tables.changeTableViewAfterMountUnmount();
    EXPECT_EQ(tables.localFilesModel().files(), listed + QStringList{home + "/Projects"});
    ASSERT_TRUE(QDir(home + "/Projects").removeRecursively());
    tables.changeTableViewAfterMountUnmount();
    EXPECT_EQ(tables.localFilesModel().files(), listed);
}

// The delete key takes a row out of the table: an added folder for good, a place until the places
// are listed again; a path the table does not list changes nothing.
TEST(FolderToAdd, ARemovedRowLeavesTheLocalFilesTable) {
    ListedPlaces fixture;
    ASSERT_TRUE(fixture.made);
    const QString& home = fixture.home;
    BackupSetTables& tables = fixture.tables;
    const QStringList& listed = fixture.listed;
    ASSERT_TRUE(listed.contains(home));
    tables.addFolder(home + "/Projects");

    tables.removeFolder(home + "/Elsewhere");
    EXPECT_EQ(tables.localFilesModel().files(), listed + QStringList{home + "/Projects"});
    tables.removeFolder(home + "/Projects");
    tables.removeFolder(home);
    QStringList left = listed;
    left.removeAll(home);
    EXPECT_EQ(tables.localFilesModel().files(), left);
    tables.changeTableViewAfterMountUnmount();
    EXPECT_EQ(tables.localFilesModel().files(), listed) << "the place comes back, the added folder does not";
}

} // namespace
