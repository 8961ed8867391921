#include "StopSignal.h"
#include "TransferTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    StopSignal::install();
    // The variant is the name the program was started by (argv[0] as the caller gave it,
    // not the file it resolves to), so the copies under each configured name differ.
    const QString programName = QString::fromLocal8Bit(argv[0]);
    QCoreApplication application(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return TransferTool(programName, arguments).run();
}
