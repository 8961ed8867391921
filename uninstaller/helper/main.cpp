#include "ProcessCommandRunner.h"
#include "UninstallHelper.h"
#include "UninstallHelperLoop.h"

// Runs as root under pkexec. Nothing it acts on comes from the caller's environment: the manifest
// is the one of the tree this program lies in, and the tools' folder and environment are fixed.
int main() {
    QProcessEnvironment environment;
    environment.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
    environment.insert("LC_ALL", "C.UTF-8");
    ProcessCommandRunner runner("/usr/bin", environment);
    UninstallHelper helper = UninstallHelper::forRunningProgram(runner);
    return UninstallHelperLoop::serve(helper);
}
