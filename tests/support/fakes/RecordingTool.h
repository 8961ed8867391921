#pragma once

#include <QString>
#include <QStringList>

// A stand-in for an outside command (systemctl, ...) that a test puts first on a child's PATH: each
// call writes its arguments as one line of a log the test reads back, then the given shell lines
// run (none: the call succeeds), so a test can check exactly what was asked of the command.
namespace RecordingTool {

// Writes the program at path (0755); false when it could not be written.
bool write(const QString& path, const QString& log, const QString& then = QString());
// Each call's arguments joined by blanks, oldest first; none when the program was never called.
QStringList calls(const QString& log);

} // namespace RecordingTool
