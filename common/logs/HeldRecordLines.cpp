/*
 * Queues text by file and retries the whole queue on each write, so new text joins whatever its
 * file still waits for.
 */
#include "HeldRecordLines.h"

#include "FileFunctions.h"

#include <algorithm>

void HeldRecordLines::write(const QString& path, const QString& text) {
    const auto held =
        std::find_if(mHeld.begin(), mHeld.end(), [&](const auto& entry) { return entry.first == path; });
    if (held == mHeld.end())
        mHeld.append({path, text});
    else
        held->second += text;
    writeHeld();
}

bool HeldRecordLines::writeHeld() {
    // A failed entry keeps its place.
    mHeld.removeIf(
        [](const std::pair<QString, QString>& entry) { return writeToFile(entry.first, entry.second); });
    return mHeld.isEmpty();
}
