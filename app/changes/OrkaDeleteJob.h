#pragma once

#include "AccountChangeJob.h"

#include <QStringList>

// The Orka delete: the chosen paths, each image with its two thumbnails, go into "DeleteFiles.txt"
// in the user's folder (a name with a line break is left out and named), and the transfer tool
// runs once over that list on a worker, its output kept beside the list as it arrives; both
// files go once the result has been taken, so that a delete cut short by the application's end
// is completed at the next login (InterruptedDeleteRecovery). The mode comes with each delete, never from a
// flag left by an earlier view: from the browser items go to the account's trash ("--delete-items", session
// "Delete"); only the trash view deletes for good ("--deletefrom-trash", "Delete_Forever") and
// empties the trash ("Empty_Trash"). Only what the tool says it deleted, and the user asked for,
// is reported deleted; an error line that names nothing but thumbnails, which an image need not
// have, is no failure.
class OrkaDeleteJob : public AccountChangeJob {
    Q_OBJECT
public:
    enum class Mode { ToTrash, Forever, EmptyTrash };

    static const QString kMaintenanceAlert;
    static const QString kUploadInProgressAlert;
    static const QString kFailureAlert;

    OrkaDeleteJob(const RemoteAccount& account, const QStringList& paths, Mode mode,
                  const QString& userFolder, QObject* parent = nullptr);

    // The session operation of the mode (constructSessionFileNameforOperarion).
    static int sessionOperation(Mode mode);
    // The tool's arguments for the list file and key file (empty: the default key).
    static QStringList arguments(const RemoteAccount& account, Mode mode, const QString& listPath,
                                 const QString& keyPath);
    // The result of one run from the tool's output and error text.
    static AccountChangeResult resultOf(const QStringList& requested, const QByteArray& output,
                                        const QByteArray& errors);

    void start() override;

protected:
    std::function<void()> keptFilesRemoval() const override;

private:
    QStringList mPaths;
    Mode mMode;
    QString mUserFolder;
};
