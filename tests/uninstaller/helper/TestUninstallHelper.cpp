#include "ProcessCommandRunner.h"
#include "UninstallHelper.h"
#include "UninstallHelperLoop.h"

// The uninstall helper as the tests run it: the same class and conversation as the installed
// program, over the manifest of the tree it is copied into, but with the tools found on the
// test's PATH (its fake systemctl; no dpkg there).
int main() {
    ProcessCommandRunner runner(QString(), QProcessEnvironment::systemEnvironment());
    UninstallHelper helper = UninstallHelper::forRunningProgram(runner);
    return UninstallHelperLoop::serve(helper);
}
