#pragma once

namespace backupbench {

struct Scene;

// Prints the ratios and where the daemon's time went; the program's exit status, 0 when both
// sides finished and stored every file.
int printReport(const Scene& s);

} // namespace backupbench
