#include "HostPaths.h"
#include "TSUninstaller.h"
#include "TerminationSignals.h"
#include "UninstallExecutor.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &QApplication::quit);
    UninstallExecutor executor;
    // The helper of this install lies beside the uninstaller; pkexec runs it only at the path the
    // polkit action names.
    TSUninstaller window(executor, HostPaths::programsFolder() + "/norvane-uninstall-helper");
    QObject::connect(&window, &TSUninstaller::terminateRequested, &application, &QApplication::quit);
    window.show();
    window.raise();
    window.activateWindow();
    return application.exec();
}
