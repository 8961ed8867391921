#pragma once

#include "FailedFileLines.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class RunErrorHost;

// The end-of-run report of the engines' kept error text: the failed files and the verification
// warnings are counted and named in the session logs, with the folders that could not be read.
class RunErrorReport {
public:
    explicit RunErrorReport(RunErrorHost& host) : mHost(host) {}

    void write();

private:
    QString wholeText(const FailedFileLines::ReportForm& form);
    void readLine(const QString& line, const FailedFileLines::ReportForm& form);
    void name(const FailedFileLines::FailedFile& file, const FailedFileLines::ReportForm& form);

    RunErrorHost& mHost;
    QStringList mSession;
    std::vector<FailedFileLines::FailedFile> mNamedOnce;
    QSet<QString> mNamedPaths;
};
