#pragma once

#include <QString>

// The name this computer shows its user: hostnamed's pretty name when the system bus gives one,
// else the host name. Run reports and session records carry it.
class ComputerName {
public:
    static QString name();
};
