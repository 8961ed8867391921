#pragma once

#include <QString>
#include <QStringList>

// The system's background programs are systemd units: user units of each desktop user, enabled
// for every user by the install (systemctl --global). systemctl always gets its arguments as a
// list, never a command line.
class ServiceJobs {
public:
    // True for a unit name systemctl cannot take for an option or a path: a plain file name that
    // does not start with "-".
    static bool isUnitName(const QString& unit);
    // Stops the running user's unit and keeps it from starting at the next login.
    static QStringList userDisableArguments(const QString& unit);
    // Drops the links that start the unit for every user; the users' own settings stay.
    static QStringList globalDisableArguments(const QString& unit);

    // Runs systemctl (found on PATH) with the user-disable arguments and waits for it; false with
    // the reason (systemctl's own words when it says why, as for a unit that is not installed).
    static bool disableUserUnit(const QString& unit, QString* error = nullptr);
};
