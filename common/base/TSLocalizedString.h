#pragma once

#include <QString>

// Configuration lookup by key. The "Localizable" table of the resources folder is read once
// per process; every path, program name and text of the system is found through it. A path
// value starting with a placeholder ("${DATA}/...") is resolved by HostPaths at each lookup.
// Returns the key itself when the table has no value for it (or cannot be read: the next
// lookup then tries again), and an empty string for an empty key.
QString TSLocalizedString(const QString& key);
