#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class VersionSheet;

// The version-history sheet: a window-modal dialog over the main window showing the sheet's
// rows, the file's path and the restore button the selection enables. The restore asks for
// the destination folder and hands it to the sheet; the help button asks for the help page.
class VersionHistoryWindow : public QDialog {
    Q_OBJECT
public:
    VersionHistoryWindow(VersionSheet& sheet, QWidget* parent);

    // Brings the path and the button up to date with the sheet.
    void render();

signals:
    void helpRequested();

private:
    void restore();

    VersionSheet& mSheet;
    QTableView* mTable;
    QLabel* mPath;
    QPushButton* mRestore;
};
