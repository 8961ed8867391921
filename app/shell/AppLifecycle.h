#pragma once

#include "AccountSession.h"
#include "LifecycleServices.h"
#include "MainWindowState.h"
#include "ShellFlags.h"

#include <QStringList>

// The road from a successful login to the open main window, as decisions over the session and
// the brand and a sequence of calls on the services: the controller runs it with the real
// services, a test with fakes. It keeps no state of its own.
class AppLifecycle {
public:
    AppLifecycle(LifecycleServices& services, const AccountSession& session, ShellFlags& flags,
                 MainWindowState& window);

    // The account quota text (bytes) as megabytes with two decimals; "0.00" for no number.
    static QString totalQuotaMegabytes(const QString& bytes);
    static QString multipleComputerNote(bool newAccount);

    // brandA: the configured application is brand A; applicationName: its configured name.
    void onLoginSuccess(bool brandA, const QString& applicationName);
    void launchTessaryWindow(bool brandA, const QString& applicationName);

    // The two bandwidth-file arguments of the storage-platform tool, built at an Orka login.
    QStringList orkaBandwidthArguments() const { return mOrkaBandwidthArguments; }
    void setOrkaThrottlePath(const QString& path) { mOrkaThrottlePath = path; }

private:
    QString storageUser(bool brandA) const;
    void showMultipleComputerMessage();

    LifecycleServices& mServices;
    const AccountSession& mSession;
    ShellFlags& mFlags;
    MainWindowState& mWindow;
    QString mOrkaThrottlePath;
    QStringList mOrkaBandwidthArguments;
};
