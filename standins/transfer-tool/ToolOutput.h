#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// Where a run's lines go. Records go to standard output, each ended by "\n" and flushed at
// once (the caller only hands on complete lines). Error lines go to standard error and to the
// "--errlog-from" file, which is emptied when the run starts so that a rerun never counts old
// failures again. Nothing is ever written to standard error on a successful run. The login
// check's caller keeps only standard output, so in that mode error lines go there instead.
class ToolOutput {
public:
    ToolOutput() = default;
    ToolOutput(const ToolOutput&) = delete;
    ToolOutput& operator=(const ToolOutput&) = delete;

    // Opens (and truncates) the error file; false when it cannot be written.
    bool openErrorLog(const QString& path);
    void setErrorsToStandardOutput(bool yes) { mErrorsToStdout = yes; }

    void record(const QString& line);
    // The records rsync reported in one piece of output, in one write.
    void records(const QStringList& lines);
    void error(const QString& line);
    // A line for the error file alone, as the tool writes some of its failures.
    void errorFileLine(const QString& line);
    // A line for standard error alone, as a tool that lies about its failures writes it.
    void errorOutputLine(const QString& line);
    bool wroteErrors() const { return mWroteErrors; }

private:
    static void writeAll(int fd, const QByteArray& bytes);

    QFile mErrorLog;
    bool mErrorsToStdout = false;
    bool mWroteErrors = false;
};
