#pragma once

#include "FileList.h"
#include "RemoteTarget.h"
#include "RsyncOutputReader.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"
#include "ToolProxy.h"

#include <QObject>
#include <QStringList>

// The classic tool's size run ("-j" for engine one, "-J" for engine two): what an upload of the
// "--files-from" list would send, asked of the account over the real rsync protocol (a dry run
// to the daemon the target names), and nothing sent. Beside the list it writes, for "-j",
// "ListA" (the files the account lacks), "IncrementListA" (the files it holds another version
// of), each entry without its leading "/" and the entries separated by "\r", and "SizeA" (the
// bytes the two hold, as decimal text); "-J" writes the "B" files. A run that fails writes none
// of them.
class ClassicSizeRun : public QObject {
    Q_OBJECT
public:
    ClassicSizeRun(const ToolCommandLine& commandLine, const RemoteTarget& target, const FileList& list,
                   const ToolProxy& proxy, ToolOutput& output);

    // Runs to the end and returns the exit status.
    int run();

private:
    QStringList rsyncArguments(const QString& namesFile) const;
    void readOutput(const QByteArray& bytes);
    bool writeResults() const;

    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    FileList mList;
    QString mRsyncProxy;
    ToolOutput& mOutput;
    RsyncOutputReader mReader;
    QStringList mRequests;
    QStringList mIncrements;
    qint64 mBytes = 0;
    QByteArray mErrors;
};
