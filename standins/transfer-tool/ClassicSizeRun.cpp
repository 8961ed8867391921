/*
 * Works out what an upload would send by an rsync dry run against the account. run() gathers the
 * sendable names and lets a child compare them, readOutput() sorts the files to be sent into new
 * and changed ones and sums their lengths, and writeResults() leaves both lists and the sum beside
 * the "--files-from" file. With no sendable name the child is skipped, and empty lists and a size
 * of 0 are still written.
 */
#include "ClassicSizeRun.h"

#include "RsyncChild.h"
#include "ToolFailure.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

const ToolVariant& classic() {
    static const ToolVariant variant = ToolVariant::fromProgramName("rsync");
    return variant;
}

bool writeWhole(const QString& path, const QByteArray& contents) {
    // QSaveFile replaces the target only on commit, so a failure on the way leaves an earlier file
    // as it was. The permissions are narrowed before any content is written.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
           file.write(contents) == contents.size() && file.commit();
}

} // namespace

ClassicSizeRun::ClassicSizeRun(const ToolCommandLine& commandLine, const RemoteTarget& target,
                               const FileList& list, const ToolProxy& proxy, ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mList(list), mRsyncProxy(proxy.rsyncProxy()),
      mOutput(output) {}

int ClassicSizeRun::run() {
    QByteArray names;
    for (const FileList::Entry& entry : mList.entries()) {
        if (!entry.escapes && entry.exists && entry.isRegularFile)
            names += entry.relative.toUtf8() + '\0';
    }
    int code = 0;
    if (!names.isEmpty()) {
        // Lives until the end of this block, past the event loop, because the child reads the list
        // by its name.
        QTemporaryFile namesFile(QDir::tempPath() + "/norvane-transfer-tool-size-XXXXXX");
        if (!namesFile.open() || namesFile.write(names) != names.size() || !namesFile.flush()) {
            mOutput.error(ToolFailure::tail(classic(), 11));
            return 11;
        }
        QEventLoop loop;
        RsyncChild child;
        connect(&child, &RsyncChild::outputArrived, this, &ClassicSizeRun::readOutput);
        connect(&child, &RsyncChild::errorArrived, this,
                [this](const QByteArray& bytes) { mErrors += bytes; });
        connect(&child, &RsyncChild::ended, &loop, [&loop, &code](int exitCode) {
            code = exitCode < 0 ? 20 : exitCode;
            loop.quit();
        });
        child.start(rsyncArguments(namesFile.fileName()), qEnvironmentVariable("RSYNC_PASSWORD"),
                    mRsyncProxy);
        loop.exec();
    }
    // A file that vanished since the list was made is not sent, so it costs nothing.
    if (code != 0 && code != 23 && code != 24) {
        for (const QString& line : QString::fromUtf8(mErrors).split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith("rsync error:"))
                mOutput.error(line);
        }
        mOutput.error(ToolFailure::tail(classic(), code));
        return code;
    }
    // Codes 23 and 24 come through here as well, so such a run still writes its results and
    // returns 0.
    if (!writeResults()) {
        mOutput.error("rsync: the size run's files cannot be written beside " +
                      mCommandLine.value("--files-from"));
        mOutput.error(ToolFailure::tail(classic(), 11));
        return 11;
    }
    return 0;
}

QStringList ClassicSizeRun::rsyncArguments(const QString& namesFile) const {
    // The doubled "i" also lists unchanged files, which readOutput() has to drop. "--relative"
    // keeps each listed path below the target folder instead of its last name only.
    QStringList arguments{"-8",        "-ii",
                          "--dry-run", "--out-format=" + RsyncOutputReader::outFormat(),
                          "--from0",   "--files-from=" + namesFile,
                          "--relative"};
    if (mCommandLine.count('t') > 0)
        arguments << "-t";
    for (const char* option : {"--timeout", "--port"}) {
        if (mCommandLine.hasValue(option))
            arguments << QString::fromLatin1(option) + "=" + mCommandLine.value(option);
    }
    const QString source = mCommandLine.operands().at(0);
    // The "--" ends the options, so a source path that starts with a dash is not read as one.
    arguments << "--" << (source.endsWith('/') ? source : source + "/")
              << mTarget.user() + "@" + mTarget.host() + "::" + mTarget.module() + mTarget.path() + "/";
    return arguments;
}

void ClassicSizeRun::readOutput(const QByteArray& bytes) {
    for (const RsyncOutputReader::Event& event : mReader.feed(bytes)) {
        // "<" marks a file going to the remote side: "<f+++++++++" and "<f.st......" pass, an
        // unchanged ".f" entry or a folder does not.
        if (event.type != RsyncOutputReader::Event::Type::ItemDone || event.itemized.size() < 2 ||
            event.itemized.at(0) != '<' || event.itemized.at(1) != 'f')
            continue;
        // Nine plus signs after the type mean the account has no such file yet; other patterns
        // mean a changed one.
        const bool isNew = event.itemized.mid(2).startsWith("+++++++++");
        (isNew ? mRequests : mIncrements) << event.name;
        // New and changed files add their length alike, so a new one of 100 and a changed one of
        // 50 give 150.
        mBytes += event.length;
    }
}

bool ClassicSizeRun::writeResults() const {
    const QString folder = QFileInfo(mCommandLine.value("--files-from")).path();
    // A "J" flag selects the "B" names, so runs with and without it can share a folder.
    const QString side = mCommandLine.count('J') > 0 ? "B" : "A";
    // The names are joined by carriage returns, with none after the last. The first write that
    // fails stops the rest, and files written before it stay.
    return writeWhole(folder + "/List" + side, mRequests.join('\r').toUtf8()) &&
           writeWhole(folder + "/IncrementList" + side, mIncrements.join('\r').toUtf8()) &&
           writeWhole(folder + "/Size" + side, QByteArray::number(mBytes));
}
