#include "RunTestApp.h"

#include <QCoreApplication>

QCoreApplication& runTestApp() {
    static int argc = 1;
    static char name[] = "test_run";
    static char* argv[] = {name, nullptr};
    // Never destroyed: an application torn down among the program's static objects can outlive
    // what it loaded.
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}
