#pragma once

#include "BackupSetFiles.h"
#include "BackupSetModel.h"
#include "BackupSetServices.h"
#include "BackupSetTotals.h"
#include "ExclusionRules.h"
#include "ShellFlags.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The files of one account's backup set, named by the application's file-path table.
struct BackupSetPaths {
    QString referenceFile;
    QString checkStateFile;
    QString firstLoginMarker;
    QString loggedInList;
    QString sizeFile;
    // The application's preferences, with the account's exclusion lists.
    QString preferencesFile;
};

// The account's backup set in the application: the selected paths and the tick states of the
// tree, loaded from their files at login (with the default set built at the account's first
// login), saved after an edit and read back when the web-management agent changed them.
//
// The set in memory is emptied at a disconnect because nobody is logged in, not because the
// user emptied it: while the shell's flag says so, an empty set never reaches the files. A
// backup of dragged files is no change of the set, so only the tick states are saved then.
// The set, its tick states and its table's sizes live in one BackupSetModel, which the local
// tree edits in place; nothing here holds a second copy. Everything here runs on the main thread.
class BackupSet {
public:
    BackupSet(BackupSetServices& services, ShellFlags& flags);

    // The account the set belongs to: the brand's account name (the one of the logged-in list)
    // and the Norvane account name (the one of the web-management state).
    void setAccount(const BackupSetPaths& paths, const QString& accountName, const QString& norvaneUserName);
    const BackupSetPaths& paths() const { return mPaths; }

    void loadUsersBackupSet();
    // Writes both files when the set changed; whether a backup has something to back up.
    bool saveBackupSet();
    // Writes the set unless it was emptied by a disconnect, and names the file a schedule runs.
    QString currentTessaryProcessReferenceFile();
    // The web-management agent changed the files: the set and the tick states are read again.
    void updateBackupSetFromWeb();
    void loadCheckState();
    void refreshLocalFiles();
    void emptyOnDisconnect();

    // The account's exclusion lists, read again after a change of the preferences.
    void loadExclusions();
    const ExclusionRules& exclusions() const { return mExclusions; }
    // The tree's exclude toggle on a path: the choice is stored with the account's lists, without
    // waiting for their file's lock (Busy while another program holds it); an excluded path counts
    // 0 bytes at once, an included one keeps its size until it is measured.
    LockAttempt excludeSelected(const QString& path, bool excluded, QString* error = nullptr);

    // Whether the reference file, read afresh, lists exactly the path.
    bool hasFileInBackupSet(const QString& path) const;
    // The paths whose calculated size is not 0; a path without a size is kept.
    QStringList backupsetWithout0Bytes(const QStringList& paths) const;

    // Edits of the set and its tick states (the tree's), each marking the set changed.
    void setSelectedFilePaths(const QStringList& paths);
    void setCheckState(const QString& path, const QString& state);
    // The tick states of the whole tree, replaced.
    void setLocalNodeCheckList(const QVariantMap& states);
    // The local tree edited the set in place: it is to be saved, and what it took in is told.
    void treeEdited();
    // The set as the local tree shows and edits it.
    BackupSetModel& tree() { return mModel; }
    void setSize(const QString& path, quint64 bytes);
    // A measured size: kept only while the path is selected, so a late one for a removed path
    // changes nothing. A path measured again keeps its last size until the new one comes.
    void sizeMeasured(const QString& path, quint64 bytes);
    // The total and the quota level of the selection's sizes so far.
    BackupSetTotals totals(double quotaMegabytes) const;
    // A backup of dragged files runs with these paths; none when it ended.
    void setDraggedFilePaths(const QStringList& paths);
    // The first-login notice's choice to edit the schedule at once.

    QStringList selectedFilePaths() const { return mModel.selectedFilePaths(); }
    QVariantMap localNodeCheckList() const { return mModel.checkList(); }
    const QVariantMap& backupsetTableDict() const { return mModel.tableSizes(); }
    bool isModified() const { return mBackupSetModified; }

    // Empties the size flag file at quit, trying three times with a pause after each failure;
    // whether it was emptied. Without an account there is no file to empty.
    static bool resetSizeCalcuationSettings(const QString& flagFile,
                                            const std::function<void()>& pauseAfterFailure);
    bool isOkButtonEnabled() const { return mOkButtonEnabled; }

private:
    // Reads the set (and the check states when asked) as one pair; false when nothing was read.
    bool loadFiles(bool withCheckStates);
    // Writes what is given as one pair; whether it was written.
    bool writeFiles(const std::optional<QStringList>& set, const std::optional<QVariantMap>& states);
    BackupSetFiles files() const;
    QString readFirstLoginMarker();
    void buildDefaultBackupSet();
    // The default folders the set did not hold, added; the ones added.
    QStringList addDefaultFolders();
    void clearSelection();

    BackupSetServices& mServices;
    ShellFlags& mFlags;
    BackupSetPaths mPaths;
    QString mAccountName;
    QString mNorvaneUserName;
    BackupSetModel mModel{LocalTreeRules(false, QString(), {}), {}};
    ExclusionRules mExclusions;
    QStringList mDraggedFilePaths;
    bool mBackupSetModified = false;
    bool mOkButtonEnabled = false;
};
