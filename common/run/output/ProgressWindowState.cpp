/*
 * Moves the progress window's stored fields through run start, retry and close; the retry texts
 * double as state, because they are recognised later by comparing fields with these same strings.
 */
#include "ProgressWindowState.h"

#include <algorithm>

const QString ProgressWindowState::kEngineOneRetrying = QStringLiteral("Retrying...");
const QString ProgressWindowState::kEngineTwoRetrying = QStringLiteral("Retrying....");

void ProgressWindowState::resetForRun() {
    throttleControlsEnabled = true;
    engineOne.name = engineTwo.name = engineOne.mode = engineTwo.mode = estimatedTime = QStringLiteral(" ");
    engineOne.tip.clear();
    engineTwo.tip.clear();
    engineOneRetry.clear();
    engineOne.size.clear();
    engineTwo.size.clear();
    transferStatus = QStringLiteral(" Calculating ...");
    level = 0;
}

void ProgressWindowState::resetAfterClose() {
    page = Page::Enumeration;
    enumerating = false;
    level = 0;
    progressText.clear();
}

void ProgressWindowState::showThrottle(bool enabled, int rate) {
    throttleEnabled = enabled;
    // A rate of 150 is kept as 100, and -5 as 0.
    throttleRate = std::clamp(rate, kLowestRate, kHighestRate);
    autopauseNoteShown = enabled;
}

void ProgressWindowState::showEngineTwoRetry() {
    engineTwo = {kEngineTwoRetrying, kEngineTwoRetrying, QString(), QString()};
}

void ProgressWindowState::showRetryOnCurrentFileLine() {
    // engineOneRetry is not touched, so this call alone does not make isEngineOneRetryShown true.
    engineOne = {kEngineOneRetrying, kEngineOneRetrying, QString(), QString()};
}

void ProgressWindowState::clearRetryTexts() {
    // Only an exact match is blanked, so a file name that has since replaced the retry text stays.
    if (engineOne.name == kEngineOneRetrying)
        engineOne.name.clear();
    if (engineOneRetry == kEngineOneRetrying)
        engineOneRetry.clear();
    if (engineTwo.name == kEngineTwoRetrying)
        engineTwo.name.clear();
}
