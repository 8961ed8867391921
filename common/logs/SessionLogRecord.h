#pragma once

#include <QDateTime>
#include <QString>

// One session log of the session-log list: the file ("Filepath"), the operation word of its
// name ("Description", such as "Backup" or "Continuous_Backup"), the date the rest of its name
// gives ("StartTime") and "Type", which every program's list keeps at NO.
struct SessionLogRecord {
    QString filepath;
    QString description;
    QDateTime startTime;
    bool type = false;

    bool operator==(const SessionLogRecord&) const = default;
};
