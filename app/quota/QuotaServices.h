#pragma once

#include <QString>
#include <QVariant>

// What the account's quota (QuotaController) asks of the rest of the application: the account's
// files and login, the daemon's database and request file, the main window and its alerts.
class QuotaServices {
public:
    virtual ~QuotaServices() = default;

    virtual QString pathForApplicationFile(unsigned index) const = 0;
    virtual QString writablePathForApplicationFile(unsigned index) const = 0;
    virtual QString currentTessaryUserName() const = 0;
    virtual QString currentTessaryUserPassword() const = 0;
    virtual bool isNorvaneApplication() const = 0;
    virtual QString applicationName() const = 0;
    virtual bool isJobsInProgress() const = 0;
    virtual bool shouldUseLDB() const = 0;
    virtual QVariant ldbDetailForKey(const QString& key) const = 0;
    virtual void setLDBDetail(const QVariant& value, const QString& key) = 0;
    virtual void updateQuotaDetailsFromLDB() = 0;
    virtual void notifyDaemonWithOpCode(const QString& code) = 0;
    virtual void renderMainWindow() = 0;
    virtual void pollBackupSetChange() = 0;
    virtual void showAlertSheet(const QString& context, const QString& text) = 0;
};
