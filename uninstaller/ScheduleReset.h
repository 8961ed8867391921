#pragma once

#include "NorvaneScheduleItem.h"

#include <QList>

// The scheduled jobs with the ones that were in progress (status 1) set back to waiting (0).
// Only the list in memory changes: the Schedules archive on disk stays as it was, as the
// uninstaller leaves the jobs to the removal of the user's folders.
class ScheduleReset {
public:
    static QList<NorvaneScheduleItem> resetInProgressSchedulesState();
};
