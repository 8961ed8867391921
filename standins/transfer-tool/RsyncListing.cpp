/*
 * Builds the argument list of a daemon listing and runs the client to its end, gathering both of
 * its streams in memory. run() turns the signal-driven child into a blocking call: a local event
 * loop delivers the child's output and a timer's ticks until the child reports that it has ended.
 */
#include "RsyncListing.h"

#include "RsyncChild.h"
#include "StopSignal.h"

#include <QEventLoop>
#include <QTimer>

QStringList RsyncListing::arguments(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                    const QStringList& options) {
    QStringList arguments{"-8", "--no-motd"};
    for (const char* option : {"--timeout", "--port"}) {
        if (commandLine.hasValue(option))
            arguments << QString::fromLatin1(option) + "=" + commandLine.value(option);
    }
    arguments << options;
    // The double colon addresses a daemon module, and the closing slash asks for the folder's
    // contents instead of its own entry.
    arguments << target.user() + "@" + target.host() + "::" + target.module() + target.path() + "/";
    return arguments;
}

RsyncListing RsyncListing::run(const QStringList& arguments, const QString& password) {
    RsyncListing listing;
    RsyncChild child;
    QEventLoop loop;
    QObject::connect(&child, &RsyncChild::outputArrived, &loop,
                     [&](const QByteArray& bytes) { listing.output += bytes; });
    QObject::connect(&child, &RsyncChild::errorArrived, &loop,
                     [&](const QByteArray& bytes) { listing.errors += bytes; });
    QObject::connect(&child, &RsyncChild::ended, &loop, [&](int code) {
        listing.exitCode = code;
        loop.quit();
    });
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
        if (StopSignal::received())
            child.stop();
    });
    // The stop flag is polled every 200 ms; after a stop the loop still runs on until ended
    // arrives.
    stopWatch.start(200);
    child.start(arguments, password);
    loop.exec();
    return listing;
}
