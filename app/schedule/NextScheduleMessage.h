#pragma once

#include "NextRunRules.h"
#include "NorvaneScheduleItem.h"

#include <QString>

#include <optional>

// The line the main window's schedule strip shows under the backup set: when the logged-in
// account's next scheduled backup runs. An item that is running, or that runs once, shows its own
// time; any other shows when its frequency brings it round next, at the rules' "now".
class NextScheduleMessage {
public:
    static QString text(const std::optional<NorvaneScheduleItem>& next, const NextRunRules& rules);
};
