/*
 * Follows a changed exclusion from the preferences file to the colours and sizes of the backup-set
 * table. The test logs in with a set of two folders, stores an exclusion for one of them and has
 * the controller read it again through setExcludePref().
 */
#include "BackupSet.h"
#include "BackupSetTables.h"
#include "ExclusionRules.h"
#include "Extention.h"
#include "HostPaths.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "UserDefaults.h"

#include <QColor>
#include <QDir>

namespace {

class BackupSetTablesShell : public ShellWorld {
protected:
    QString home(const QString& relative) const { return HostPaths::homeFolder() + "/" + relative; }

    // The path's text colour and size in the controller's backup-set table.
    std::pair<QColor, QString> shown(const QString& path) {
        const BackupSetTableModel& model = controller().backupSetTables().backupSetModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, BackupSetTableModel::kPathColumn).data() != path)
                continue;
            return {
                model.index(row, BackupSetTableModel::kPathColumn).data(Qt::ForegroundRole).value<QColor>(),
                model.index(row, BackupSetTableModel::kSizeColumn).data().toString()};
        }
        // A path without a row gives an invalid colour and an empty text, which match none of the
        // expectations below.
        return {};
    }
};

} // namespace

// The preferences' change of the user's exclusions reaches the table at once: the newly
// excluded path turns light red and counts nothing.
TEST_F(BackupSetTablesShell, AChangedExclusionRecoloursTheBackupSetTable) {
    for (const char* folder : {"Desktop", "Documents"})
        QDir().mkpath(home(folder));
    QDir().mkpath(HostPaths::configHome());
    writeBytes(HostPaths::configHome() + "/user-dirs.dirs",
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    // The user-dirs file written above makes the default set exactly these two folders.
    ASSERT_EQ(controller().backupSetTables().backupSetModel().rowCount(), 2);
    EXPECT_EQ(shown(home("Documents")).first, QColor(Qt::white));

    ASSERT_EQ(ExclusionRules::storeUserExclusion(UserDefaults::path(), "alice", home("Documents"), true),
              LockAttempt::Done);
    // Storing the exclusion changes the preferences file; this call is what carries it into the
    // open table. The cells are read without waiting, so the table must be up to date when it
    // returns.
    controller().setExcludePref();
    EXPECT_EQ(shown(home("Documents")), std::make_pair(Extention::lightRedColor(), QString("0 bytes")));
    // The row that was not excluded keeps its colour, so the change is not applied to the whole
    // table.
    EXPECT_EQ(shown(home("Desktop")).first, QColor(Qt::white));
}
