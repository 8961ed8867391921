/*
 * Writes a shell script that takes the place of pkexec and allows a single program, the one a
 * polkit policy file names. write() gets that path from execPath(), puts treeRoot in front and
 * builds the result into the script, so a later change to the policy has no effect until write()
 * runs again.
 */
#include "FakePkexec.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// A value as one word of a shell line.
QString quoted(QString value) {
    // A single quote closes the word, adds an escaped quote and opens the word again: it's becomes
    // 'it'\''s'.
    return "'" + value.replace("'", "'\\''") + "'";
}

} // namespace

QString FakePkexec::execPath(const QString& policyPath) {
    QFile policy(policyPath);
    if (!policy.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression annotation(
        R"(<annotate key="org\.freedesktop\.policykit\.exec\.path">([^<]*)</annotate>)");
    return annotation.match(QString::fromUtf8(policy.readAll())).captured(1).replace("&amp;", "&");
}

bool FakePkexec::write(const QString& fakePath, const QString& policyPath, const QString& treeRoot) {
    const QString path = execPath(policyPath);
    if (path.isEmpty())
        return false;
    QFile fake(fakePath);
    if (!fake.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The last line uses exec, so the program replaces the shell and its exit status reaches the
    // caller unchanged. It runs as the calling user, with no change of rights.
    const QString script = "#!/bin/sh\n"
                           "if [ \"$1\" != " +
                           quoted(treeRoot + path) +
                           " ] || [ ! -f \"$1\" ] || [ ! -x \"$1\" ]; then\n"
                           "    echo \"Error executing command as another user: Not authorized\" >&2\n"
                           "    exit 127\n"
                           "fi\n"
                           "exec \"$@\"\n";
    fake.write(script.toUtf8());
    fake.close();
    return fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}
