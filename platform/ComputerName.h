#pragma once

#include <QString>

// The name the user gave this computer: the pretty host name of /etc/machine-info (what
// hostnamed keeps), else the host name of /etc/hostname, else the kernel's; both files are
// read under the system root, so tests name their own computer.
class ComputerName {
public:
    static QString name();
};
