/*
 * Serves size requests that arrive through a flag file. Each call of backupSetDidChange reads the
 * flag, collects the user's entries of unknown size and starts the background calculator on them,
 * after marking the flag with ".progress". A marked flag found by a later call is blanked while
 * the measuring goes on. An empty flag stops the calculator.
 */
#include "BackgroundSizeRequests.h"

#include "BackupSetSizeList.h"
#include "Clock.h"
#include "NVSizeCalculator.h"
#include "TSSizeCalculationDelegate.h"
#include "tessaryExtension.h"

namespace {

constexpr qint64 kRequestSpacingSeconds = 4;

// Blocks the caller until the worker has ended; the stop request comes first so that the wait is
// short.
void stopCalculation(NVSizeCalculator& calculator) {
    calculator.setShouldStopSizeCalculation(true);
    calculator.waitUntilDone();
}

} // namespace

BackgroundSizeRequests::BackgroundSizeRequests() = default;

BackgroundSizeRequests::~BackgroundSizeRequests() = default;

// The delegate is made before the calculator, which takes a plain pointer to it.
NVSizeCalculator& BackgroundSizeRequests::backgroundSizeCalculator() {
    if (!mCalculator) {
        mDelegate = std::make_unique<TSSizeCalculationDelegate>();
        mCalculator = std::make_unique<NVSizeCalculator>(mDelegate.get());
        mCalculator->setIsBackground(true);
        mCalculator->setEnvStr("/bin/sh");
        mCalculator->setLaunchPath(NVSizeCalculator::filemanagerPath());
    }
    return *mCalculator;
}

void BackgroundSizeRequests::backupSetDidChange() {
    const QString flag = tessaryExtension::loadStringFromFile(BackupSetSizeList::flagFilePath());
    if (flag.isEmpty()) {
        // Tested directly, so that an empty flag does not create a calculator just to stop it.
        if (mCalculator)
            stopCalculation(*mCalculator);
        return;
    }
    if (flag.endsWith(QLatin1String(".progress"))) {
        unscheduleSizeCalculation();
        return;
    }
    const QString user = flag.trimmed();
    const BackupSetSizeList sizes = BackupSetSizeList::forUser(user);
    const QVariantMap list = sizes.read();
    QStringList unknown;
    for (auto entry = list.cbegin(); entry != list.cend(); ++entry) {
        if (entry.value().toString() == BackupSetSizeList::kUnknown)
            unknown << entry.key();
    }
    if (unknown.isEmpty()) {
        unscheduleSizeCalculation();
        return;
    }
    // Requests close together are served every other time, so that none is refused twice.
    if (mPreviousSizeCalculatedTime.isValid()) {
        const qint64 elapsed = mPreviousSizeCalculatedTime.secsTo(Clock::now());
        // Cleared before the test, so a request refused after 4 seconds leaves no time behind and
        // the next one skips this check. After 5 seconds the request is served at once.
        mPreviousSizeCalculatedTime = QDateTime();
        if (elapsed <= kRequestSpacingSeconds)
            return;
    }
    NVSizeCalculator& calculator = backgroundSizeCalculator();
    if (calculator.isCalculatingSize())
        stopCalculation(calculator);
    calculator.waitUntilDone();
    sizes.writeFlag(user + ".progress");
    // The user changes only after the wait above, when no earlier calculation can still be using
    // the delegate.
    mDelegate->setUserName(user);
    calculator.calculateSizeForFilePaths(unknown);
    mPreviousSizeCalculatedTime = Clock::now();
}

void BackgroundSizeRequests::unscheduleSizeCalculation() {
    BackupSetSizeList::forUser(QString()).writeFlag(" ");
}

void BackgroundSizeRequests::reStartSizeCalacualtion() {
    const QString flag = tessaryExtension::loadStringFromFile(BackupSetSizeList::flagFilePath());
    // Nine characters is the length of ".progress": "ann.progress" goes back to "ann", which the
    // next backupSetDidChange takes as a new request.
    if (flag.endsWith(QLatin1String(".progress")))
        BackupSetSizeList::forUser(QString()).writeFlag(flag.chopped(9));
}
