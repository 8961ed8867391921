#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A reference tool run beside our code: started, waited for, and its printed lines counted from
// the file it printed to.
class ReferenceTool {
public:
    // The lines of `output` once the tool ended well; -1 with the tool's complaint in *error
    // otherwise. The caller may have pointed the process's standard output at `output` already.
    static int linesPrinted(QProcess& process, const QString& program, const QStringList& arguments,
                            const QString& output, QString* error);
};
