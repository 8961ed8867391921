#include "TerminationSignals.h"
#include "WMController.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The session's end stops the worker in order, from the first moment on.
    TerminationSignals termination;
    WMController controller;
    QObject::connect(&termination, &TerminationSignals::received, &application, [&controller] {
        controller.stop();
        QCoreApplication::exit(0);
    });
    // The service manager starts the agent afresh, which then reads every file anew.
    QObject::connect(&controller, &WMController::exitRequested, &application, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    controller.start();
    return application.exec();
}
