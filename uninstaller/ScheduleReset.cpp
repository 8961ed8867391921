/*
 * Reads the archived jobs and returns all of them, changing only those with status 1.
 */
#include "ScheduleReset.h"

#include "SchedulesArchive.h"

QList<NorvaneScheduleItem> ScheduleReset::resetInProgressSchedulesState() {
    QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    for (NorvaneScheduleItem& item : items) {
        if (item.status() == 1)
            item.setStatus(0);
    }
    return items;
}
