/*
 * Runs fontconfig's FcInit on a thread started at construction.
 */
#include "FontConfigurationReader.h"

#include <fontconfig/fontconfig.h>

FontConfigurationReader::FontConfigurationReader() : mWorker([] { FcInit(); }) {}

// Destroying a std::thread that is still joinable would end the program.
FontConfigurationReader::~FontConfigurationReader() {
    waitUntilRead();
}

void FontConfigurationReader::waitUntilRead() {
    if (mWorker.joinable())
        mWorker.join();
}
