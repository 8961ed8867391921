#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct DaemonRunFields;

// The run's account's storage quota: its stored figures (the user's quota file, in megabytes), their
// refresh from the account service, the test whether the account has room for a run, and the
// report to the user when it has none. The daemon's controller owns it; the run's fields name the
// account and hold what the run has sent.
class AccountQuota {
public:
    // What it asks of the daemon besides the run's fields.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QString
        pathForApplicationFile(unsigned index,
                               const std::optional<QString>& account = std::nullopt) const = 0;
        virtual bool isNorvaneApplication() const = 0;
        // The account service's reply to the URL; empty, with the reason in error, when it fails.
        virtual QByteArray executeAsynchronousScript(const QString& url, QString* error) = 0;
        // [classic user, classic password, total quota in bytes]; empty when the account cannot be
        // mapped.
        virtual QStringList getTessaryUsernamePasswordFromNorvaneUsername(const QString& user,
                                                                          const QString& password) = 0;
        virtual void sendNotificationReports(const QString& message) = 0;
    };

    AccountQuota(Host& host, DaemonRunFields& run);

    // The figures of the run's account, by its kind of account.
    QVariantMap getQuotaDetails() const;
    QVariantMap getQuotaDetailsOfNextScheduledUser() const;
    void updateQuotaDetails(const QVariantMap& details);
    // Keeps the run's used space (mUsedQuota) in the account's quota file; each engine end does.
    void storeUsedQuota();
    void recalculateQuota();
    void checkForTotalQuota();
    bool isQuotaExceededforUser(const QString& user) const;
    // Whether the run's lists are trimmed to the account's free space.
    bool keepsQuota() const;
    // The dispatch's quota refresh (once per account and half hour); true when it refreshed.
    bool refreshQuotaBeforeRun();
    // The dispatch's quota test; a classic account not refreshed just now is refreshed first.
    bool isQuotaExceededAfterRefresh(bool refreshed);
    // The account's upgrade page, from the notice's Upgrade button.
    void upgradeAccount();
    // The user hears once per run that the quota is used up.
    void writeQuotaExcededDetailsToLogSendnotification();
    void writeHardLimitDetailsToLogSendnotification();

private:
    // The user's quota file.
    QString userDetailsPath(const QString& user) const;
    // The user's stored figures; zeros for a name that cannot name his file.
    QVariantMap storedQuotaDetails(const QString& user) const;
    void updateQuota();
    void checkAndUpdateTotalQuota();
    void reportQuotaOnce(const QString& sessionLine);

    Host& mHost;
    DaemonRunFields& mRun;
    // The account refreshed last, and when: another account, or the same after half an hour, is
    // refreshed again.
    QString mLastUser;
    QDateTime mPreviousJobExecutedTime;
};
