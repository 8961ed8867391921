#pragma once

class BackupSetTableModel;
class LocalFilesTableModel;
class TSTableView;
class QWidget;

// The main window's local files and backup-set tables, made and bound to the controller's
// models: the highlight cells, the engraved headers, the desktop's icons and the dark ground the
// backup set's white and light red paths are read on.
class BackupSetTableViews {
public:
    static TSTableView* makeLocalFilesTable(QWidget* parent);
    static TSTableView* makeBackupSetTable(QWidget* parent);
    static void showLocalFiles(TSTableView& view, LocalFilesTableModel& model);
    static void showBackupSet(TSTableView& view, BackupSetTableModel& model);
};
