#include "LogWritter.h"
#include "TerminationSignals.h"
#include "TraceSink.h"
#include "WMController.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The session's end stops the worker in order, from the first moment on.
    TerminationSignals termination;
    WMController controller;
    // The handlers' answers to the site and their refusals go through the trace sink: they belong
    // in the agent's trace log, which the controller has just located, not on standard error.
    TraceSink::setWriter(
        [](const QString& message) { LogWritter::SharedLogWritter().WriteLogMessage(message, true); });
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
