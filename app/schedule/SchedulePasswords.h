#pragma once

#include <QString>

// Brings the stored password of the user's scheduled jobs up to the one of the login. Every job
// of the user gets it: the daemon removes a job whose login fails, so a job left with the old
// password would be lost at its next run. The archive is changed under its lock, so a status
// the daemon writes meanwhile stays.
class SchedulePasswords {
public:
    // True when the archive was rewritten.
    static bool update(const QString& storageUser, const QString& password);
};
