#pragma once

#include "ApplicationFileIndex.h"
#include "QuotaRecalculation.h"
#include "QuotaServices.h"

#include <QObject>
#include <QVariantMap>

#include <memory>

class LoginController;
class ShellWindows;
struct AccountSession;
struct MainWindowState;
struct QuotaDisplay;
struct ShellFlags;

// The account's quota as the main window shows it: the figures stored in the user's details file,
// their display, and their recalculation, by the quota server for a classic account (through the
// daemon's database once it keeps one) and by the transfer tool for an Orka account. The
// controller owns it and answers its services.
class QuotaController : public QObject, private ApplicationFileIndex {
    Q_OBJECT
public:
    QuotaController(QuotaServices& services, LoginController& login, const AccountSession& session,
                    ShellFlags& flags, MainWindowState& window);

    void setWindows(ShellWindows* windows) { mWindows = windows; }
    // The stored figures in megabytes: a missing total is 5120, a missing or negative used value 0.
    QVariantMap getQuotaDetails() const;
    QVariantMap updateQuotaDetails(const QVariantMap& details);
    void recalculateQuota(bool askedByUser);
    void recalculateOrkaQuota();
    bool isQuotaScriptRunning() const;
    void loadQuotaDetails();
    void reloadQuotaDetails();
    void updateQuotaUIWithInfo(const QuotaDisplay& display);
    void displayQuotaExceedOnLogin();
    void upgradeAccount();
    // The session ends: the requests still out are dropped.
    void stop() { mQuota->stop(); }

private:
    void exequotacmd();
    QuotaRecalculation::Account quotaAccount() const;
    void recalculateAskedByUser(const QuotaRecalculation::Account& account);
    void recalculateAskedByUserWithLDB(const QuotaRecalculation::Account& account);
    void quotaRecalculationFailed();
    bool isRecalculating() const;

    QuotaServices& mServices;
    LoginController& mLogin;
    const AccountSession& mSession;
    ShellFlags& mFlags;
    MainWindowState& mWindow;
    ShellWindows* mWindows = nullptr;
    std::unique_ptr<QuotaRecalculation> mQuota;
};
