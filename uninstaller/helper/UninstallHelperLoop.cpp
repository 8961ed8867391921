/*
 * Answers requests strictly one at a time, with the manifest loaded before the first is read. Each
 * answer is flushed at once, since the other side may wait for it before sending more.
 */
#include "UninstallHelperLoop.h"

#include "UninstallHelper.h"

#include <QFile>

#include <cstdio>

namespace {

void say(QFile& out, const QString& line) {
    out.write(line.toUtf8() + '\n');
    out.flush();
}

} // namespace

int UninstallHelperLoop::serve(UninstallHelper& helper) {
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    QString error;
    if (!helper.load(&error)) {
        say(out, "failed " + error);
        return 1;
    }
    say(out, "ready");
    for (;;) {
        const QByteArray line = in.readLine();
        // Only the end of input gives an empty array; a blank line still holds its "\n" and
        // reaches handle() as an empty request.
        if (line.isEmpty())
            return 0;
        say(out, helper.handle(QString::fromUtf8(line.endsWith('\n') ? line.chopped(1) : line)));
    }
}
