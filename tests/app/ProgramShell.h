#pragma once

#include "AccountSession.h"
#include "AppTestApp.h"
#include "AppWindows.h"
#include "ApplicationConnections.h"
#include "DistributedNotificationCenter.h"
#include "MainWindow.h"
#include "NorvaneforMacController.h"
#include "TempRoot.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <memory>

// The application as its start joins it (the windows, the controller and the connections between
// them), with a session filled as the login fills it; the test drives its real widgets.
struct ProgramShell {
    TempRoot root;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller;
    std::unique_ptr<AppWindows> windows;
    std::unique_ptr<ApplicationConnections> connections;
    // Every command that reached the controller with nothing to handle it.
    std::unique_ptr<QSignalSpy> unhandled;

    // The login window of the started application.
    explicit ProgramShell(const QString& brand)
        : root(brand), controller((appTestApp(), NorvaneforMacController::init(center, &owner))) {
        windows = std::make_unique<AppWindows>(controller->applicationName());
        controller->setWindows(windows.get());
        connections = std::make_unique<ApplicationConnections>(*windows, *controller);
        unhandled = std::make_unique<QSignalSpy>(controller, &NorvaneforMacController::actionNotHandled);
        controller->awakeFromNib();
        controller->applicationDidFinishLaunching();
    }
    // Its main window, after the login of "alice".
    ProgramShell(const QString& brand, bool orka, bool newAccount = false) : ProgramShell(brand) {
        logIn(orka, newAccount);
    }
    void logIn(bool orka, bool newAccount = false) {
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "alice";
        session.gNorvaneQuota = "1048576";
        session.mIsNewUser = newAccount;
        controller->setCurrentTessaryUserName("alice");
        controller->setOrkaUserStatus(orka, false);
        controller->onLoginSuccess();
    }
    ~ProgramShell() {
        connections.reset();
        controller->setWindows(nullptr);
    }

    MainWindow& main() { return *windows->mainWindow(); }
    QStringList unhandledActions() const {
        QStringList actions;
        for (const QList<QVariant>& call : *unhandled)
            actions << call.at(0).toString();
        return actions;
    }
};
