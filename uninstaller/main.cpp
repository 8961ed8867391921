#include "TSUninstaller.h"
#include "TerminationSignals.h"
#include "UninstallExecutor.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &QApplication::quit);
    UninstallExecutor executor;
    TSUninstaller window(executor, QStringLiteral(NORVANE_UNINSTALL_HELPER));
    QObject::connect(&window, &TSUninstaller::terminateRequested, &application, &QApplication::quit);
    window.show();
    window.raise();
    window.activateWindow();
    return application.exec();
}
