#pragma once

#include <QString>

// The run log as the log view shows it: each run adds a section behind a line of 48 dashes, and
// the view puts the newest run on top.
namespace RunLogSections {

QString mostRecentFirst(const QString& log);

} // namespace RunLogSections
