#include "WidgetTestApp.h"

#include <QApplication>

QApplication& widgetTestApp() {
    static int argc = 1;
    static char name[] = "test_widgets";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a QApplication torn down among the program's static objects can outlive
    // the plugins it loaded.
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}
