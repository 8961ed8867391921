#include "ProcessCommandRunner.h"
#include "UninstallHelper.h"
#include "UninstallHelperLoop.h"

#include <cstdio>

// The uninstall helper as the tests run it: the same class and conversation as the installed
// program, over the fixture's manifest given as the argument, with the tools found on the test's
// PATH (its fake systemctl; no dpkg there).
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: norvane-test-uninstall-helper <manifest>\n", stderr);
        return 2;
    }
    ProcessCommandRunner runner(QString(), QProcessEnvironment::systemEnvironment());
    UninstallHelper helper(QString::fromLocal8Bit(argv[1]), runner);
    return UninstallHelperLoop::serve(helper);
}
