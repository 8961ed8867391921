#pragma once

#include <QWidget>

struct BackupSetInfo;
class QLabel;

// The content of the backup set's information window: the sizes the default and the user's
// exclusions keep out of the backups, and the way to the exclusion settings.
class BackupSetInfoView : public QWidget {
    Q_OBJECT
public:
    explicit BackupSetInfoView(QWidget* parent = nullptr);

    void render(const BackupSetInfo& info);

signals:
    void viewExcludedFilesRequested();

private:
    QLabel* mDefaults;
    QLabel* mUser;
};
