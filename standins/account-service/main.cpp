/*
 * Starts the account service and runs its event loop; a failed start prints the reason and exits
 * with 1.
 */
#include "AccountServiceProgram.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    AccountServiceProgram program;
    QString error;
    if (!program.start(application.arguments(), &error)) {
        std::fprintf(stderr, "norvane-account-service: %s\n", qPrintable(error));
        return 1;
    }
    return application.exec();
}
