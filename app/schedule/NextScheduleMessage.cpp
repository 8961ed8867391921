#include "NextScheduleMessage.h"

QString NextScheduleMessage::text(const std::optional<NorvaneScheduleItem>& next, const NextRunRules& rules) {
    if (!next)
        return QStringLiteral("No scheduled jobs");
    // frequencyString() is "Once" for this frequency alone; asking it for a weekday item would
    // read the Schedules archive on every refresh.
    const bool ownTime =
        next->statusString() == QLatin1String("In progress") || next->frequency() == NextRunRules::Once;
    const QString time = ownTime ? next->scheduleTimeString() : rules.nextTransferTimeString(*next);
    return QString(" Next scheduled transfer time : %1").arg(time);
}
