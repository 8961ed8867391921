#pragma once

#include "RemoteTarget.h"
#include "ToolCommandLine.h"

#include <QByteArray>
#include <QStringList>

// One listing through the real rsync client against the rsync daemon, run to its end: what it
// printed on each stream and its exit status (-1 when it did not exit by itself). A stop signal
// to the tool stops the child.
struct RsyncListing {
    QByteArray output;
    QByteArray errors;
    int exitCode = -1;

    // The client's arguments for a listing of the target folder: the tool's time-out and port, then
    // the options given, then the folder.
    static QStringList arguments(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                 const QStringList& options = {});
    static RsyncListing run(const QStringList& arguments, const QString& password);
};
