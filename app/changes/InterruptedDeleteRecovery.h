#pragma once

#include "AccountChangeJob.h"

#include <QStringList>

// Completes an Orka delete the application never saw to its end: killed, or quit, while the
// transfer tool ran, it left the tool's list and the output the tool gave until then in the
// user's folder (DeleteRunFiles), while the items the tool had moved kept their rows in the
// file-list database. At the login the controller runs this job: on its worker the saved output
// is read as the delete's own end reads it, and only what the tool said it deleted and the list
// asked for (a path on it, or under a folder on it; never the account's root) is reported
// deleted, for the controller to record and hand to the daemon as the delete's own end does. The
// session lines name the items and say that the delete was completed. Both files go once the
// result has been taken; with neither there, the job reports nothing.
class InterruptedDeleteRecovery : public AccountChangeJob {
    Q_OBJECT
public:
    static const QString kCompletedLine;

    InterruptedDeleteRecovery(const QString& userFolder, QObject* parent = nullptr);

    // The paths the user asked to delete, from the tool's list: an image's two thumbnails, which
    // the list carries beside it, are the delete's own and no request of the user's.
    static QStringList requestedPaths(const QStringList& listed);
    // The result of the files left in the folder. Its session lines are written by the job's end,
    // whose writer makes the session file's folder private.
    static AccountChangeResult recover(const QString& userFolder);

    void start() override;

protected:
    std::function<void()> keptFilesRemoval() const override;

private:
    QString mUserFolder;
};
