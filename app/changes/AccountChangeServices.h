#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class DeletionJournalJob;
struct RemoteAccount;

// What the changes of the account and the sync (AccountChangeController, SyncController) ask of the
// rest of the application: the account's files and login, the remote browser's busy sheet and
// listing, the database's record of deletions, the quota and the operation records.
class AccountChangeServices {
public:
    virtual ~AccountChangeServices() = default;

    virtual QString writablePathForApplicationFile(unsigned index) const = 0;
    virtual RemoteAccount remoteAccount() const = 0;
    virtual QString currentTessaryUserName() const = 0;
    virtual QString applicationName() const = 0;
    virtual bool isJobsInProgress() const = 0;
    // The remote item the user chose, as the remote tree selects it.
    virtual QString selectedRemotePath() const = 0;
    virtual void cleanupLogFiles() = 0;
    virtual void setRemoteBusySheet(const QString& title, const QString& cancelAction = {},
                                    const QString& detail = {}) = 0;
    virtual void showAlertSheet(const QString& context, const QString& text) = 0;
    virtual void startRemoteListing(const QString& path, bool refresh) = 0;
    virtual DeletionJournalJob* recordDeletedPaths(const QStringList& accountPaths) = 0;
    virtual void sessionLogsUploadWithOperationsDetails(const QVariantMap& details) = 0;
    // The search panel's ticked rows, once the change they asked for was fully done.
    virtual void removeTickedSearchRows() = 0;
    virtual void reloadQuotaDetails() = 0;
    virtual void recalculateOrkaQuota() = 0;
};
