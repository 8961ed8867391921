/*
 * Makes one QApplication whose argc and argv are static because Qt keeps using them.
 */
#include "AppTestApp.h"

#include <QApplication>

QApplication& appTestApp() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}
