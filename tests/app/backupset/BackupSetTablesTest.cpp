/*
 * Checks the two tables beside the outline: the backup set with its sizes, dates and colours, and
 * the list of local places with their pictures and names. The fixture fills a BackupSet, and the
 * table model reads from it when reloaded or when told that one size has changed. A change in the
 * mount table passes through the watcher to BackupSetTables, which relists the places and reloads
 * the set later, from the event loop. Model testers watch both models throughout.
 */
#include "BackupSetTables.h"
#include "BackupSet.h"
#include "DiskUsage.h"
#include "Extention.h"
#include "HostPaths.h"
#include "MountWatcher.h"
#include "QuietBackupSetServices.h"
#include "RunSizeCalculation.h"
#include "ShellWorld.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using DiskUsage::writeFile;

// A fixed moment, so that the date column has a known text, "05/Mar/26 14:30".
const QDateTime kMarch5 = QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC);

void setModified(const QString& path, const QDateTime& when) {
    // Setting a file's time needs an open file, and ReadWrite opens it without cutting off its
    // content. A failed ASSERT leaves only this function; the caller goes on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// One account's backup set over a few files of the home, one of them excluded by the user.
class BackupSetTablesTest : public ::testing::Test {
protected:
    // The account is set before the exclusion, which is stored under its name in the preferences
    // file. The sizes follow the selection, and the reload comes last so that the table sees all
    // of it.
    void SetUp() override {
        appCoreTestApp();
        BackupSetPaths paths;
        paths.preferencesFile = root.path("home/preferences.plist");
        set.setAccount(paths, "alice", "alice");
        writeFile(home("notes.txt"), 2048);
        setModified(home("notes.txt"), kMarch5);
        ASSERT_TRUE(QFile::link(home("notes.txt"), home("link")));
        writeFile(home("Measuring/a.txt"), 10);
        writeFile(home("Unmeasured/a.txt"), 10);
        writeFile(home("Excluded/a.txt"), 10);
        ASSERT_EQ(set.excludeSelected(home("Excluded"), true), LockAttempt::Done);
        set.setSelectedFilePaths({home("notes.txt"), home("link"), home("gone.txt"), home("Measuring"),
                                  home("Unmeasured"), home("Excluded")});
        // gone.txt is never created but does get a size, so the "--" in its row comes from the
        // missing file and not from a missing figure. Excluded gets 2048 as well, though its row
        // must say "0 bytes". Unmeasured is left without any size on purpose.
        for (const char* name : {"notes.txt", "link", "gone.txt", "Excluded"})
            set.setSize(home(name), 2048);
        set.setSize(home("Measuring"), quint64(RunSizeCalculation::kSizeCalculation));
        tables.backupSetModel().reloadData();
    }

    QString home(const QString& name) const { return HostPaths::homeFolder() + "/" + name; }
    int rowOf(const QString& name) {
        const BackupSetTableModel& model = tables.backupSetModel();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, BackupSetTableModel::kPathColumn).data() == home(name))
                return row;
        // With -1 the index made from it is invalid and cell() yields an empty value, so tests
        // should assert the row first where an empty text is a possible answer.
        return -1;
    }
    QVariant cell(const QString& name, int column, int role = Qt::DisplayRole) {
        return tables.backupSetModel().index(rowOf(name), column).data(role);
    }

    TempRoot root;
    ShellFlags flags;
    QuietBackupSetServices services;
    // The order of the members matters: the set is built on the services and flags, the tables on
    // the set, and the testers on the models of the tables. They are destroyed in reverse, so each
    // one goes before what it uses.
    BackupSet set{services, flags};
    BackupSetTables tables{set};
    QAbstractItemModelTester backupSetTester{&tables.backupSetModel()};
    QAbstractItemModelTester localFilesTester{&tables.localFilesModel()};
};

TEST_F(BackupSetTablesTest, TheBackupSetTableAnswersEachColumnByRole) {
    struct Case {
        const char* name;
        QString size;
        // Not checked where the file was just written.
        const char* date;
        bool lightRed;
    };
    for (const Case& test : QList<Case>{
             {"notes.txt", "2 KB", "05/Mar/26 14:30", false},
             // A symbolic link shows its target's date.
             {"link", "2 KB", "05/Mar/26 14:30", false},
             {"gone.txt", "--", "", false},
             {"Measuring", "--", nullptr, false},
             {"Unmeasured", "--", nullptr, false},
             {"Excluded", "0 bytes", nullptr, true},
         }) {
        ASSERT_GE(rowOf(test.name), 0) << test.name;
        EXPECT_EQ(cell(test.name, BackupSetTableModel::kSizeColumn).toString(), test.size) << test.name;
        // A null date means that the column is not checked, while an empty string demands an empty
        // cell, as for gone.txt.
        if (test.date) {
            EXPECT_EQ(cell(test.name, BackupSetTableModel::kDateColumn).toString(), test.date) << test.name;
        }
        EXPECT_EQ(cell(test.name, BackupSetTableModel::kPathColumn, Qt::ForegroundRole).value<QColor>(),
                  test.lightRed ? Extention::lightRedColor() : QColor(Qt::white))
            << test.name;
    }
    EXPECT_EQ(Extention::lightRedColor(), QColor::fromRgbF(1.0f, 0.5f, 0.09f));
    EXPECT_EQ(tables.backupSetModel().columnCount(), 4);
    EXPECT_EQ(BackupSetTableModel::columnIdentifier(BackupSetTableModel::kDateColumn),
              "backup set Modified Date");
}

// What a row shows of its file is read once it is first drawn after the table was reloaded, not
// each time it is drawn.
TEST_F(BackupSetTablesTest, AFileIsReadAgainOnlyWhenTheTableIsReloaded) {
    // This first drawing is what reads the file. Without it the removal would come first, and the
    // row would have nothing to remember.
    EXPECT_EQ(cell("notes.txt", BackupSetTableModel::kSizeColumn).toString(), "2 KB");
    ASSERT_TRUE(QFile::remove(home("notes.txt")));
    EXPECT_EQ(cell("notes.txt", BackupSetTableModel::kSizeColumn).toString(), "2 KB");
    EXPECT_EQ(cell("notes.txt", BackupSetTableModel::kDateColumn).toString(), "05/Mar/26 14:30");
    tables.backupSetModel().reloadData();
    // The set still holds 2048 for the path; the row shows "--" because the reload made it look
    // for the file again.
    EXPECT_EQ(cell("notes.txt", BackupSetTableModel::kSizeColumn).toString(), "--");
    EXPECT_EQ(cell("notes.txt", BackupSetTableModel::kDateColumn).toString(), "");
}

TEST_F(BackupSetTablesTest, AMeasuredSizeChangesOnlyItsCell) {
    QSignalSpy changed(&tables.backupSetModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&tables.backupSetModel(), &QAbstractItemModel::modelReset);
    set.sizeMeasured(home("Measuring"), 3 * 1024 * 1024);
    // The set is given the new size first and the model is told afterwards, because the cell takes
    // its text from the set: 3 * 1024 * 1024 bytes read as "3 MB".
    tables.backupSetModel().sizeChanged(home("Measuring"));
    ASSERT_EQ(changed.size(), 1);
    const QModelIndex cellChanged = changed.first().at(0).toModelIndex();
    EXPECT_EQ(cellChanged.row(), rowOf("Measuring"));
    EXPECT_EQ(cellChanged.column(), int(BackupSetTableModel::kSizeColumn));
    EXPECT_EQ(cell("Measuring", BackupSetTableModel::kSizeColumn).toString(), "3 MB");
    // A reset would make an attached view drop its selection, which is too much for one new size.
    EXPECT_EQ(reset.size(), 0);
}

TEST(LocalFilesTable, TheUsersFoldersGetTheirPicturesByWhatTheyAreNotByTheirNames) {
    appCoreTestApp();
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    // Most of the names are German, and the user-dirs text below says what each one is for. The
    // folder really called Documents is not the configured one, so it must end up without a
    // picture.
    for (const char* folder : {"Desktop", "Dokumente", "Filme", "Documents", "Musik", "Programme"})
        QDir().mkpath(home + "/" + folder);
    // Two volumes with a Time Machine folder: one holds other files too, the other nothing else.
    for (const char* folder :
         {"media/usb/Backups.backupdb", "media/usb/photos", "media/tm/Backups.backupdb", "media/tm/.hidden"})
        QDir().mkpath(root.path(folder));
    LocalFilesList::Places places;
    places.volumes = {"/", root.path("media/usb"), root.path("media/tm")};
    places.home = home;
    places.applications = home + "/Programme";
    places.userDirs = DefaultBackupSet::userDirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                 "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                 "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                                 "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                                 "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
                                                 home);
    places.timeMachineFolders = {root.path("media/usb") + "/Backups.backupdb",
                                 root.path("media/tm") + "/Backups.backupdb"};
    // The pictures folder does not exist; the downloads are no place of the side bar.
    const QStringList list = LocalFilesList::listHomeDirectory(places);
    // The tm volume contains nothing visible but its Time Machine folder, so only that folder is
    // listed, at the end. The usb volume also holds photos and therefore appears both as itself
    // and through its Time Machine folder.
    EXPECT_EQ(list, (QStringList{"/", root.path("media/usb"), home + "/Desktop", home, home + "/Programme",
                                 home + "/Dokumente", home + "/Filme", home + "/Musik",
                                 root.path("media/usb") + "/Backups.backupdb",
                                 root.path("media/tm") + "/Backups.backupdb"}));
    // Shown, the hidden entry is a second one: the volume is listed itself.
    EXPECT_TRUE(LocalFilesList::listHomeDirectory(places, true).contains(root.path("media/tm")));
    // This folder does not exist, so it must not be listed. The setting is put back afterwards for
    // the model checks below.
    places.applications = home + "/Applications";
    EXPECT_FALSE(LocalFilesList::listHomeDirectory(places).contains(home + "/Applications"));
    places.applications = home + "/Programme";
    // The volume and its Time Machine folder are dropped together. That leaves nine places, and
    // with the extra Documents folder the model has ten rows.
    places.volumes.removeLast();
    places.timeMachineFolders.removeLast();

    LocalFilesTableModel model;
    QAbstractItemModelTester tester(&model);
    model.setFiles(LocalFilesList::listHomeDirectory(places) + QStringList{home + "/Documents"}, places);
    // One entry for each row, in listing order: row 5 is Dokumente and gets the Documents picture,
    // while row 9, the folder named Documents, gets none.
    const QStringList expectedImages = {"",          "",       "Desktop", "Home",        "",
                                        "Documents", "Movies", "Music",   "timemachine", ""};
    // An ASSERT, because the loop uses the row number to index the expected names.
    ASSERT_EQ(model.rowCount(), expectedImages.size());
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(
            model.index(row, LocalFilesTableModel::kIconColumn).data(LocalFilesTableModel::kImageNameRole),
            expectedImages.at(row))
            << row;
    const auto name = [&](int row, int role) {
        return model.index(row, LocalFilesTableModel::kFilenameColumn).data(role);
    };
    EXPECT_EQ(name(5, Qt::DisplayRole), "Dokumente");
    EXPECT_EQ(name(5, Qt::ToolTipRole), home + "/Dokumente");
    EXPECT_EQ(name(0, Qt::DisplayRole), "/");
    EXPECT_EQ(name(8, Qt::DisplayRole), "Time Machine backup");
    // The Time Machine row shows a made-up name and offers no tooltip, unlike row 5, whose tooltip
    // is the full path.
    EXPECT_FALSE(name(8, Qt::ToolTipRole).isValid());
}

// The Time Machine folders of two volumes: the first is named alone, the later one by its volume.
TEST(LocalFilesTable, TimeMachineFoldersGetReadableNames) {
    // The last row ends in a slash and must be recognised all the same. Its suffix "tm" is the
    // folder that holds it, and it is needed because row 2 already bears the plain name.
    const QStringList rows{"/", "/media/usb", "/media/usb/Backups.backupdb", "/home/a",
                           "/media/tm/Backups.backupdb/"};
    const QStringList expected{"", "", "Time Machine backup", "", "Time Machine backup - tm"};
    for (int row = 0; row < rows.size(); ++row)
        EXPECT_EQ(LocalFilesList::timeMachineNameDisplay(rows, row), expected.at(row)) << row;
    // Row 9 lies beyond the five rows; the answer is an empty text and not an access past the end.
    EXPECT_EQ(LocalFilesList::timeMachineNameDisplay(rows, 9), "");
}

// A mount table of the fixture's, changed and read again as the kernel's mark would have it read.
TEST_F(BackupSetTablesTest, AMountRelistsTheLocalFilesAndReloadsTheBackupSetKeepingBothSelections) {
    const QString mounts = root.path("mountinfo");
    writeFile(mounts, 0);
    QFile table(mounts);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // A line in the kernel's mountinfo format, whose fifth field is the mount point, here "/".
    table.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    table.close();
    tables.watchMounts(mounts);
    tables.listHomeDirectory();
    LocalFilesTableModel& local = tables.localFilesModel();
    const QStringList before = local.files();
    ASSERT_TRUE(before.contains(HostPaths::homeFolder()));
    // Selection models stand in for the views, which would lose their selected rows when a model
    // is reset unless the tables put them back.
    QItemSelectionModel localSelection(&local);
    localSelection.select(local.index(int(before.indexOf(HostPaths::homeFolder())), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QItemSelectionModel setSelection(&tables.backupSetModel());
    setSelection.select(tables.backupSetModel().index(rowOf("Unmeasured"), 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Set up after the first listing, so the one signal awaited below belongs to the mount.
    QSignalSpy relisted(&tables, &BackupSetTables::localFilesSelectionChanged);
    // The new volume's folder, and a file of the set that appears with it.
    QDir().mkpath(root.path("media/usb"));
    writeFile(home("gone.txt"), 10);

    // Opened for appending, so the root's line stays and the new volume is the only difference the
    // watcher finds.
    ASSERT_TRUE(table.open(QIODevice::Append));
    table.write("40 22 8:17 / " + root.path("media/usb").toUtf8() + " rw - vfat /dev/sdb1 rw\n");
    table.close();
    // Only notices the change. The list must still be the old one on the next line, because the
    // relisting waits for the event loop.
    tables.mountWatcher()->reread();
    EXPECT_FALSE(local.files().contains(root.path("media/usb"))) << "relisted inside the notice";
    ASSERT_TRUE(QTest::qWaitFor([&] { return relisted.size() == 1; }, TestTime::scaled(10000)));

    EXPECT_TRUE(local.files().contains(root.path("media/usb")));
    ASSERT_EQ(localSelection.selectedRows().size(), 1);
    // Volumes are listed ahead of the home folder, so the new one moves it to another row. The
    // selection is therefore compared by path and not by its old row number.
    EXPECT_EQ(local.files().at(localSelection.selectedRows().first().row()), HostPaths::homeFolder());
    ASSERT_EQ(setSelection.selectedRows().size(), 1);
    EXPECT_EQ(setSelection.selectedRows().first().row(), rowOf("Unmeasured"));
    // The file now exists, so the row shows the 2048 bytes the set holds for it and not the 10
    // just written. This proves that the backup-set table was reloaded too.
    EXPECT_EQ(cell("gone.txt", BackupSetTableModel::kSizeColumn).toString(), "2 KB");
}

} // namespace
