/*
 * Sends a run's lines to standard output, standard error and the error file. Lines for the streams
 * go through writeAll() straight to the descriptor, so none waits in a buffer of the process. The
 * error file is optional: until openErrorLog() has succeeded, lines meant for it are dropped.
 */
#include "ToolOutput.h"

#include <cerrno>
#include <unistd.h>

bool ToolOutput::openErrorLog(const QString& path) {
    mErrorLog.setFileName(path);
    // This must be asked before open(), which creates the file; only a file new to this run gets
    // owner-only permissions.
    const bool existed = mErrorLog.exists();
    if (!mErrorLog.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    if (!existed)
        mErrorLog.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void ToolOutput::record(const QString& line) {
    writeAll(STDOUT_FILENO, line.toUtf8() + '\n');
}

void ToolOutput::records(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    writeAll(STDOUT_FILENO, bytes);
}

void ToolOutput::error(const QString& line) {
    mWroteErrors = true;
    const QByteArray bytes = line.toUtf8() + '\n';
    writeAll(mErrorsToStdout ? STDOUT_FILENO : STDERR_FILENO, bytes);
    if (mErrorLog.isOpen())
        mErrorLog.write(bytes);
}

// Leaves mWroteErrors alone, so wroteErrors() does not tell of lines that went to the file only.
void ToolOutput::errorFileLine(const QString& line) {
    if (mErrorLog.isOpen())
        mErrorLog.write(line.toUtf8() + '\n');
}

void ToolOutput::errorOutputLine(const QString& line) {
    mWroteErrors = true;
    writeAll(mErrorsToStdout ? STDOUT_FILENO : STDERR_FILENO, line.toUtf8() + '\n');
}

void ToolOutput::writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the bytes, so the loop goes on from done; a failure
        // other than an interruption drops the rest without telling the caller.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}
