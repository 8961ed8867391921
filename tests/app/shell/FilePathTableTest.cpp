/*
 * Checks the table that turns an index into a file path. An index leads to a key, the key to a
 * template in the localizable table, and the template is filled in with folders, the desktop user
 * and the logged-in account. The tests pin the filled paths, the key behind each listed constant,
 * the agreement with the daemon's own table, and the answers for missing keys or files. The
 * account is taken from the session when a path is asked for, so it has to be set before the
 * lookup.
 */
#include "ShellWorld.h"

#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"

#include <QDir>

namespace {

using FilePathTable = ShellWorld;

// One lookup: the index, the account logged in at that moment and the path it must give. An empty
// expected path means that the index has no file or that the account name is refused.
struct PathCase {
    const char* name;
    unsigned index;
    QString account;
    // "<data>" and "<home>" stand for the folders of the temporary machine, "<me>" for the
    // desktop user.
    QString expected;
};

// Fills the placeholders from HostPaths, so the expected paths hold whatever folders and desktop
// user the test runs with. The text is taken by value because replace() edits in place.
QString expand(QString text) {
    return text.replace("<data>", HostPaths::applicationSupportFolder())
        .replace("<home>", HostPaths::homeFolder())
        .replace("<me>", HostPaths::userName());
}

TEST_F(FilePathTable, EachIndexNamesItsFileForTheLoggedInAccount) {
    // Index 10 shows the account's part: alice and bob get different folders. A name with a slash,
    // ".." or a NUL gives an empty path instead of one outside the account's folder, while index
    // 11 has no place for an account and so stays valid even for "..". The %d in the progress
    // file's name stays in the result unfilled.
    const QList<PathCase> cases = {
        {"past the table", 69, "alice", ""},
        {"an empty entry", 54, "alice", ""},
        {"the other empty entry", 55, "alice", ""},
        {"the last entry", 68, "alice", "<data>/alice/ContinuousProtection.plist"},
        {"the progress file keeps its number's place", 23, "alice",
         "<data>/alice/Processfiles/interactive/Progress%d.txt"},
        {"one account", 10, "alice", "<data>/alice/backupReferenceFile.plist"},
        {"the private key where the runs read it", 67, "alice", "<data>/alice/K7M3Q9T2W5X1Z4B8"},
        {"another account", 10, "bob", "<data>/bob/backupReferenceFile.plist"},
        {"the desktop user's tunnel", 36, "alice", "<data>/Users/<me>/Tunnel"},
        {"desktop user, then account", 32, "alice", "<data>/Users/<me>/alice"},
        {"home, then account", 19, "alice", "<home>/.config/norvane/LoginDetails-alice.plist"},
        {"a name with a slash", 10, "a/b", ""},
        {"a name that climbs", 19, "..", ""},
        {"a name with NUL", 58, QString("a") + QChar(0), ""},
        {"a shared path takes no account", 11, "..", "<data>/Status/OperationStatus.plist"},
    };
    for (const PathCase& test : cases) {
        controller().session().gNorvaneUserName = test.account;
        EXPECT_EQ(controller().pathForApplicationFile(test.index), expand(test.expected)) << test.name;
        // A null QString also equals "", so the comparison above cannot tell the two apart. This
        // one does: a lookup without a result has to give empty text, not null.
        EXPECT_FALSE(controller().pathForApplicationFile(test.index).isNull()) << test.name;
    }
}

// Code names the files it reads by these indexes: each must be the row of its key, or the file is
// read and written nowhere (the proxy window once saved into an empty path).
TEST_F(FilePathTable, EveryNamedIndexIsTheRowOfItsKey) {
    const QList<std::pair<unsigned, QString>> named = {
        {NorvaneforMacController::kDeamonPreferencePath, "DeamonPreferencePath"},
        {NorvaneforMacController::kShortcutPreferencePath, "ShortcutPreferencePath"},
        {NorvaneforMacController::kShortcutPath, "ShortcutPath"},
        {NorvaneforMacController::kNodeChecklistPath, "NodeChecklistPath"},
        {NorvaneforMacController::kBackupsetPath, "BackupsetPath"},
        {NorvaneforMacController::kApplicationStatusPath, "ApplicationStatusPath"},
        {NorvaneforMacController::kInteractiveSessionLog, "InteractiveSessionLog"},
        {NorvaneforMacController::kScheduledBackupLog, "ScheduledBackupLog"},
        {NorvaneforMacController::kUserDetailsPath, "UserDetailsPath"},
        {NorvaneforMacController::kLoginDetailsFilePath, "LoginDetailsFilePath"},
        {NorvaneforMacController::kSessionLogsFolderPath, "SessionLogsFolderPath"},
        {NorvaneforMacController::kInteractiveBackupFolderPath, "InteractiveBackupFolderPath"},
        {NorvaneforMacController::kLoginCheckilePath, "LoginCheckilePath"},
        {NorvaneforMacController::kLastUserLoginDetailsFilePath, "LastUserLoginDetailsFilePath"},
        {NorvaneforMacController::kUserFolder, "UserFolder"},
        {NorvaneforMacController::kRootUserFolder, "RootUserFolder"},
        {NorvaneforMacController::kBandwidthThrottleFilePath, "BandwidthThrottleFilePath"},
        {NorvaneforMacController::kSTunnelConfName, "STunnelConfName"},
        {NorvaneforMacController::kSTunnelPIDName, "STunnelPIDName"},
        {NorvaneforMacController::kBandwidthThrottleFilePathForOrka, "BandwidthThrottleFilePathForOrka"},
        {NorvaneforMacController::kSchedulerState, "SchedulerState"},
        {NorvaneforMacController::kLDBFolder, "LDBFolder"},
        {NorvaneforMacController::kLDBDetailsFilePath, "LDBDetailsFilePath"},
        {NorvaneforMacController::kLDBTempFolderPath, "LDBTempFolderPath"},
        {NorvaneforMacController::kProxySetting, "ProxySetting"},
        {NorvaneforMacController::kBGFilePath, "BGFilePath"},
        {NorvaneforMacController::kBackupsetSizePath, "BackupsetSizePath"},
        {NorvaneforMacController::kBackupsetSizeFlagPath, "BackupsetSizeFlagPath"},
        {NorvaneforMacController::kLoggedInUserNamesListPath, "LoggedInUserNamesListPath"},
        {NorvaneforMacController::kEncryptionKeyPath, "EncryptionKeyPath"},
        {NorvaneforMacController::kDefaultKeyPath, "DefaultKeyPath"},
        {NorvaneforMacController::kTempEncryptionKeyPath, "TempEncryptionKeyPath"},
        {NorvaneforMacController::kOrkaUserDetails, "OrkaUserDetails"},
        {NorvaneforMacController::kRSyncCancelFilePath, "RSyncCancelFilePath"},
        {NorvaneforMacController::kEncPrefKeyPath, "EncPrefKeyPath"},
        {NorvaneforMacController::kEncKeyPath, "EncKeyPath"},
        {NorvaneforMacController::kCDPFilePath, "CDPFilePath"},
    };
    for (const auto& [index, key] : named)
        EXPECT_EQ(NorvaneforMacController::keyForApplicationFile(index), key) << index;
}

// The key is the contract with the daemon: each key both tables hold names one file.
TEST_F(FilePathTable, EveryKeyTheDaemonAlsoHoldsNamesTheDaemonsFile) {
    // Set before the daemon controller is made, so that both sides name the same desktop user, and
    // unset at the end so that later tests in the process do not inherit it.
    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    NorvaneDaemonController daemon;
    daemon.gNorvaneUserName = "alice";
    controller().session().gNorvaneUserName = "alice";
    int compared = 0;
    // The end of the daemon's table shows as a null key. An empty key is a row without a file,
    // which the inner loop skips without ending the walk.
    for (unsigned daemonIndex = 0; !NorvaneDaemonController::keyForApplicationFile(daemonIndex).isNull();
         ++daemonIndex) {
        const QString key = NorvaneDaemonController::keyForApplicationFile(daemonIndex);
        // Indexes 0 to 68 are the application's rows; 69 is already past the table.
        for (unsigned index = 0; index < 69; ++index) {
            if (key.isEmpty() || NorvaneforMacController::keyForApplicationFile(index) != key)
                continue;
            // The daemon keeps the account's place of some keys for a later fill.
            const QString daemonPath =
                PathTemplate::fill(daemon.pathForApplicationFile(daemonIndex), {"alice"});
            // Cleaned on both sides, so a doubled or trailing slash does not count as a
            // difference.
            EXPECT_EQ(QDir::cleanPath(controller().pathForApplicationFile(index)),
                      QDir::cleanPath(daemonPath))
                << key.toStdString();
            ++compared;
        }
    }
    // Guards against passing with nothing compared: if the keys of the two tables drifted apart,
    // the loops would skip the pairs and check no path at all.
    EXPECT_GT(compared, 40);
    qunsetenv("NORVANE_CONSOLE_USER");
}

TEST_F(FilePathTable, AKeyMissingFromTheTableIsNeverWrittenToItsOwnName) {
    // The row is taken out of the table on disk before this test first calls controller(), so its
    // lookups meet a key that has no template.
    QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
    table.remove("CDPFilePath");
    ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));
    controller().session().gNorvaneUserName = "alice";
    // A key without a row comes back as its own name, which looks like a relative path. The
    // writable lookup turns that case into empty text, so a write has no file to go to.
    EXPECT_EQ(controller().pathForApplicationFile(NorvaneforMacController::kCDPFilePath), "CDPFilePath");
    EXPECT_EQ(controller().writablePathForApplicationFile(NorvaneforMacController::kCDPFilePath), "");
    // Were the plain lookup's answer used here, this would leave a file called CDPFilePath in the
    // working folder.
    controller().updateCdpFileWithSelectionState(true);
    EXPECT_FALSE(QFileInfo::exists("CDPFilePath"));
}

// Two ways to find nothing are covered: no file at all, then a file that holds Username but not
// Password. Both must give empty text, and the first is also checked for not being null.
TEST_F(FilePathTable, ALoginDetailIsEmptyTextWhenTheFileOrTheKeyIsMissing) {
    EXPECT_EQ(controller().loginDetailForKey("Username"), "");
    EXPECT_FALSE(controller().loginDetailForKey("Username").isNull());
    const QString details = controller().pathForApplicationFile(31);
    QDir().mkpath(QFileInfo(details).path());
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"Username", "alice"}}));
    EXPECT_EQ(controller().loginDetailForKey("Username"), "alice");
    EXPECT_EQ(controller().loginDetailForKey("Password"), "");
}

} // namespace
