#pragma once

#include "AccountChangeJob.h"

#include <QStringList>

// Moves items of the Orka trash back to where they were: the paths go into "MoveFiles.txt" in the
// user's folder (a name with a line break is left out and named), the tool runs once with
// "--moveto-original" on a worker and writes its errors into "errorM.txt" beside the list. Both
// files are the user's alone (0600) and are removed on every way out of the run. The tool's error
// text is its standard error, or that file's text when it wrote none there. Success means every
// requested item was said moved and no error was given; fewer moved is no success, and a quota
// error still reports the items that did move.
class MoveBackJob : public AccountChangeJob {
    Q_OBJECT
public:
    static const QString kMaintenanceAlert;
    static const QString kUploadInProgressAlert;
    static const QString kQuotaAlert;
    static const QString kFailureAlert;

    MoveBackJob(const RemoteAccount& account, const QStringList& paths, const QString& userFolder,
                QObject* parent = nullptr);

    static QStringList arguments(const RemoteAccount& account, const QString& listPath,
                                 const QString& errorPath, const QString& keyPath);
    // The result of one run from the tool's output and error text, for the count of items asked.
    static AccountChangeResult resultOf(const QStringList& requested, const QByteArray& output,
                                        const QString& error);

    void start() override;

private:
    QStringList mPaths;
    QString mUserFolder;
};
