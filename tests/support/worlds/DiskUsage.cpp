/*
 * Writes fixture files of an exact length and runs the du program found on the PATH to count a
 * tree.
 */
#include "DiskUsage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace DiskUsage {

void writeFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 's')) != bytes)
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

quint64 du(const QStringList& arguments, const QString& path) {
    QProcess tool;
    tool.start(QStandardPaths::findExecutable("du"), QStringList(arguments) << path);
    tool.waitForFinished(60000);
    // du prints the count, a tab and the path, so "4096\t/x" gives 4096; output without a leading
    // number gives 0.
    return QString::fromUtf8(tool.readAllStandardOutput()).section('\t', 0, 0).toULongLong();
}

} // namespace DiskUsage
