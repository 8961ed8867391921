#include "OrkaDownload.h"

#include "StopSignal.h"
#include "ToolFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OrkaDownload::OrkaDownload(const ToolCommandLine& commandLine, const RemoteTarget& source,
                           const StandinAccount& account, const StandinStorage& storage, ToolOutput& output)
    : mCommandLine(commandLine), mSource(source), mAccount(account), mStorage(storage), mOutput(output),
      mControl(commandLine.value("--chk-cancel"), commandLine.value("--bw-file")) {}

int OrkaDownload::run() {
    QFile list(mCommandLine.value("--files-from"));
    if (!list.open(QIODevice::ReadOnly)) {
        mOutput.error("nvorka: failed to open files-from file " + list.fileName() +
                      ": No such file or directory");
        return 1;
    }
    const QString target = mCommandLine.operands().at(1);
    if (!QFileInfo(target).isDir()) {
        mOutput.error("nvorka: change_dir \"" + target + "\" failed: No such file or directory (2)");
        return 23;
    }
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (StopSignal::received() || mControl.cancelRequested()) {
            mOutput.error(ToolFailure::tail(ToolVariant::fromProgramName("orka"), 20));
            return 20;
        }
        if (!line.isEmpty())
            restore(QString::fromUtf8(line));
    }
    return mFailedFiles > 0 ? 23 : 0;
}

void OrkaDownload::restore(const QString& listed) {
    bool escapes = false;
    const QString path = RemoteTarget::normalisedPath(mSource.path() + "/" + listed, &escapes);
    if (escapes || path.size() <= 1) {
        fileError(listed, "Permission denied (13)");
        return;
    }
    const QString stored = mStorage.dataFolder(mAccount.user()) + path;
    const QFileInfo storedInfo(stored);
    if (!storedInfo.isFile()) {
        fileError(path, "No such file or directory (2)");
        return;
    }
    const QString target = mCommandLine.operands().at(1);
    const QString destination =
        target + (mCommandLine.has("--relative") ? path : "/" + QFileInfo(path).fileName());
    const QFileInfo destinationInfo(destination);
    if (!QDir().mkpath(destinationInfo.path())) {
        fileError(path, "Permission denied (13)");
        return;
    }
    const QString temporary = destinationInfo.path() + "/." + destinationInfo.fileName() + ".nvtmp";
    QFile::remove(temporary);
    if (!QFile::copy(stored, temporary)) {
        QFile::remove(temporary);
        fileError(path, "No space left on device (28)");
        return;
    }
    struct stat source {};
    if (stat(QFile::encodeName(stored).constData(), &source) == 0) {
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        utimensat(AT_FDCWD, QFile::encodeName(temporary).constData(), times, 0);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) !=
        0) {
        QFile::remove(temporary);
        fileError(path, "Permission denied (13)");
        return;
    }
    report(mTally.finished(path.mid(1), storedInfo.size(), storedInfo.size(), ProgressTally::Outcome::Full));
}

void OrkaDownload::fileError(const QString& path, const QString& reason) {
    mOutput.error("IOERROR [" + path + "], : " + reason);
    ++mFailedFiles;
}

void OrkaDownload::report(const ProgressRecord& record) {
    if (!mCommandLine.has("--add-progress"))
        return;
    mOutput.record(mCommandLine.has("--xml-output") ? record.attributeLine() : record.columnLine());
}
