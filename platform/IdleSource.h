#pragma once

#include <QtGlobal>

// Where the system idle timer learns how long the machine has been left alone. IdleTime asks
// logind; tests feed their own values.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    // Whole seconds since the last user input; 0 when that cannot be known, so that a machine
    // whose idleness is unknown never counts as idle.
    virtual qint64 secondsSinceLastInput() = 0;
};
