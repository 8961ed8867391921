#pragma once

#include <QCoreApplication>

// The one application object of a test program whose tests need an event loop but no windows:
// made on the first call and kept until the program ends.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "norvane-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}
