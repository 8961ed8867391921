// Stands in for the application that the monitor's "Launch" item starts: it writes its process id
// to "application-started" in the test's root, so the test sees it was started and can stop it, and
// then runs until it is stopped, so that the monitor sees it running.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

int main() {
    const char* root = std::getenv("NORVANE_ROOT");
    if (!root)
        return 1;
    const std::string started = std::string(root) + "/application-started";
    const std::string writing = started + ".part";
    {
        std::ofstream file(writing);
        file << ::getpid() << '\n';
    }
    // Whole or not at all: the test reads the id as soon as the file is there.
    if (std::rename(writing.c_str(), started.c_str()) != 0)
        return 1;
    for (;;)
        ::pause();
}
