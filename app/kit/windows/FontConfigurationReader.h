#pragma once

#include <thread>

// The first text a window lays out waits for the system's font configuration, dozens of files
// that take longer to read than the rest of the start before the login window. A reader made as
// the program starts reads them on a worker while the application, its bus name and its
// controller are set up; the login window is made once it is done.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    // Before the first widget, so that the font database is filled from what was read here and
    // no two threads read the configuration.
    void waitUntilRead();

private:
    std::thread mWorker;
};
