#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The preference files a run depends on: the daemon's (SSL, progress, throttle) and the
// application's (the user's exclusions, hidden items, the cut-off). The application writes them
// and the daemon reads them at every run.
//
// A missing file means the defaults. A file that exists but cannot be read (damaged, emptied,
// huge, not a file) must never mean the defaults, which are the least safe settings: no SSL, no
// exclusions, so that a file the user excluded would be uploaded. It means the values this
// program last read from that path, and without any, no values at all, so that the caller
// refuses to go on. Several threads of a program may read at once.
class PreferenceFile {
public:
    // The file's dictionary (empty when the file is missing); when it cannot be read, the one
    // last read from the same path, with a trace line; none when there is none.
    static std::optional<QVariantMap> read(const QString& path);
    // The file's dictionary for a look that decides nothing about a run (a notice, the throttle
    // shown): as read() gives it, but it is not remembered, so that it never makes a file that a
    // run could not read count as read; empty where read() gives none.
    static QVariantMap look(const QString& path);
};
