#include "ProcessCommandRunner.h"
#include "UninstallHelper.h"
#include "UninstallHelperLoop.h"

// Runs as root under pkexec. Everything it acts on is fixed here, when it is built: the manifest's
// path, the tools' folder and the tools' environment; nothing comes from the caller's environment.
int main() {
    QProcessEnvironment environment;
    environment.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
    environment.insert("LC_ALL", "C.UTF-8");
    ProcessCommandRunner runner("/usr/bin", environment);
    UninstallHelper helper(QStringLiteral(NORVANE_INSTALL_MANIFEST), runner);
    return UninstallHelperLoop::serve(helper);
}
