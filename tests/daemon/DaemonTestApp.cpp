#include "DaemonTestApp.h"

#include <QCoreApplication>

QCoreApplication& daemonTestApp() {
    static int argc = 1;
    static char name[] = "test_daemon";
    static char* argv[] = {name, nullptr};
    // Never destroyed: an application torn down among the program's static objects can outlive
    // what it loaded.
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}
