#include "TransferProcessRecord.h"

#include "PrivateFolder.h"
#include "ProcessTable.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"
#include "tessaryExtension.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace {

// A left-over process is asked to end; one that has not ended after this long is killed.
constexpr int kStopGraceMs = 2000;
constexpr int kLeftOverPollMs = 50;

} // namespace

void TransferProcessRecord::record(const QStringList& pids) const {
    if (pids.isEmpty()) {
        QFile::remove(mPath);
        return;
    }
    PrivateFolder::ensure(QFileInfo(mPath).path());
    tessaryExtension::saveToFile(pids.join('\n'), mPath);
}

// Only a recorded process that is still the user's own and runs one of the program's transfer
// tools is stopped: a pid reused by another program since the crash (the other program's own
// transfers included) is left alone.
void TransferProcessRecord::stopLeftOver(const QStringList& toolKeys) const {
    const QString recorded = tessaryExtension::loadStringFromFile(mPath);
    QFile::remove(mPath);
    QStringList tools;
    for (const QString& key : toolKeys) {
        const QString tool = QFileInfo(TSLocalizedString(key)).canonicalFilePath();
        if (!tool.isEmpty())
            tools << tool;
    }
    const auto runsTool = [&tools](pid_t pid) {
        return std::any_of(tools.cbegin(), tools.cend(),
                           [pid](const QString& tool) { return ProcessTable::isOwnProcess(pid, tool); });
    };
    QList<pid_t> leftOver;
    for (const QString& line : recorded.split('\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        const pid_t pid = line.trimmed().toInt(&ok);
        if (ok && runsTool(pid) && ProcessTable::kill(pid, SIGTERM) == 0)
            leftOver << pid;
    }
    if (leftOver.isEmpty())
        return;
    TraceSink::trace(QString("Stopping %1 transfer process(es) left by an earlier run").arg(leftOver.size()));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStopGraceMs &&
           std::any_of(leftOver.cbegin(), leftOver.cend(), [&runsTool](pid_t pid) { return runsTool(pid); }))
        QThread::msleep(kLeftOverPollMs);
    for (const pid_t pid : leftOver)
        if (runsTool(pid))
            ProcessTable::kill(pid, SIGKILL);
}
