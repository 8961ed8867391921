#include "NorvaneDaemonController.h"

#include "FileLock.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace {

constexpr int kFullRate = 100;

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains('/') && !name.contains(QChar(0));
}

QString secondEngineFile(const QString& throttleFile) {
    return QFileInfo(throttleFile).dir().filePath("NVThrottleB.txt");
}

void makePrivateFolder(const QString& folder) {
    if (QFileInfo::exists(folder) || !PrivateFolder::ensure(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void NorvaneDaemonController::setOrkaBandwidthFileForUser(const QString& user) {
    if (!isPlainName(user)) {
        mBandwidthFilePath1.clear();
        mBandwidthFilePath2.clear();
        return;
    }
    const QString file =
        QDir::cleanPath(fillTemplate(TSLocalizedString("BandwidthThrottleFilePathForOrka"), {user}));
    mBandwidthFilePath1 = "--bw-file=" + file;
    mBandwidthFilePath2 = "--bw-file=" + secondEngineFile(file);
}

// While the machine is in use with throttling on, the in-use rate applies; otherwise the other
// one (the keys read the other way round, which is how they are stored).
int NorvaneDaemonController::bandwidthThrottleValue() const {
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kDeamonPreferencePath));
    const bool throttled = preferences.value("EnableBandwidthThrottleKey").toBool() && !mIsSystemInIdleState;
    return preferences.value(throttled ? "BandwidthThrottleForIdleKey" : "BandwidthThrottleKey").toInt();
}

// The Orka tool reads the share of the line it may use, the classic tool what it leaves free;
// engine two reads the copy beside the file. A paused run keeps its "-1" until it resumes.
void NorvaneDaemonController::bandwidthThrottingValueWriteToFile() {
    if (isPause)
        return;
    makePrivateFolder(pathForApplicationFile(kScheduleBackupFolderPath));
    const int value = bandwidthThrottleValue();
    const QString text = QString::number(mIsOrkaUser ? value : kFullRate - value);
    const QString file = pathForApplicationFile(mIsOrkaUser ? kBandwidthThrottleFilePathForOrka
                                                            : kSchedulerBandwidthThrottleFilePath);
    // Engine two's copy is checked too: the Orka and the classic file share its folder.
    if (QFileInfo::exists(file) && tessaryExtension::loadStringFromFile(file) == text &&
        tessaryExtension::loadStringFromFile(secondEngineFile(file)) == text)
        return;
    makePrivateFolder(QFileInfo(file).path());
    tessaryExtension::saveToFile(text, file);
    tessaryExtension::saveToFile(text, secondEngineFile(file));
}

namespace {

void writeBoth(const QString& file, const QString& text) {
    makePrivateFolder(QFileInfo(file).path());
    tessaryExtension::saveToFile(text, file);
    tessaryExtension::saveToFile(text, secondEngineFile(file));
}

} // namespace

int NorvaneDaemonController::getThroutingValue() const {
    return mProgressState.throttleRate;
}

// The files are kept in step only where they already exist: the run's start writes them.
void NorvaneDaemonController::updateBandwidthThrottleInfo() {
    if (isPause)
        return;
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kDeamonPreferencePath));
    const bool enabled = preferences.value("EnableBandwidthThrottleKey").toBool();
    const int value = bandwidthThrottleValue();
    mProgressState.showThrottle(enabled, value);
    mProgressState.autopauseNoteShown = enabled && !mIsSystemInIdleState;
    renderProgressWindow();
    const QString orkaFile = pathForApplicationFile(kBandwidthThrottleFilePathForOrka);
    const QString classicFile = pathForApplicationFile(kSchedulerBandwidthThrottleFilePath);
    if (mIsOrkaUser) {
        const QString text = QString::number(value);
        if (QFileInfo::exists(orkaFile) && tessaryExtension::loadStringFromFile(orkaFile) != text)
            writeBoth(orkaFile, text);
        return;
    }
    const QString text = QString::number(kFullRate - value);
    const QString user = isNorvaneApplication() ? gNorvaneUserName : guserName;
    if (QFileInfo::exists(classicFile) && tessaryExtension::loadStringFromFile(classicFile) != text &&
        !user.isEmpty())
        writeBoth(classicFile, text);
}

void NorvaneDaemonController::setPauseState(bool paused) {
    const QVariantMap login =
        PropertyList::readDictionary(pathForApplicationFile(kLastUserLoginDetailsFilePath));
    const QString user = login.value(isNorvaneApplication() ? "NorvaneUsername" : "Username").toString();
    if (!isPlainName(user))
        return;
    const QString throttleFile =
        QDir::cleanPath(fillTemplate(TSLocalizedString("BandwidthThrottleFilePathForOrka"), {user}));
    const QString folder = QFileInfo(throttleFile).path();
    makePrivateFolder(folder);
    tessaryExtension::saveToFile(paused ? "1" : "0", folder + "/pause.txt");
}

namespace {

// A rate a tool reads: its share of the line, 0 to 100. The "-1" of a pause is none.
bool isThrottleRate(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 && value <= kFullRate;
}

} // namespace

// The file the account's tool reads: the Orka file for an Orka account, the scheduler's for a
// classic one.
QString NorvaneDaemonController::pausedThrottleFile() const {
    return pathForApplicationFile(mIsOrkaUser ? kBandwidthThrottleFilePathForOrka
                                              : kSchedulerBandwidthThrottleFilePath);
}

// The tool holds its transfer while its throttle file reads "-1" and goes on when the value
// comes back.
void NorvaneDaemonController::pauseResume() {
    if (isPause)
        resumeTransfers();
    else
        pauseTransfers();
}

// Only a rate is kept for the resume: a "-1" found here is a pause that nothing resumed (a run
// that ended paused, or the application's own pause of the shared Orka file), and writing it
// back would hold the transfers for good.
void NorvaneDaemonController::pauseTransfers() {
    const QString file = pausedThrottleFile();
    isPause = true;
    setPauseState(true);
    mProgressState.paused = true;
    renderProgressWindow();
    const QString found = QFileInfo::exists(file) ? tessaryExtension::loadStringFromFile(file) : QString();
    mCurrentThrottleValue = isThrottleRate(found) ? found : QString();
    writeBoth(file, "-1");
}

// Resuming puts back the rate the pause found; without one, the rate in force.
void NorvaneDaemonController::resumeTransfers() {
    isPause = false;
    setPauseState(false);
    mProgressState.paused = false;
    renderProgressWindow();
    if (mCurrentThrottleValue.isEmpty())
        bandwidthThrottingValueWriteToFile();
    else
        writeBoth(pausedThrottleFile(), mCurrentThrottleValue);
}

// A run starts unpaused, whatever an earlier run left: one that was cancelled or cut off while
// paused, or that ended with the daemon, left "-1" in the account's throttle file, which would
// hold every later transfer. The rate saved by an earlier run's pause is not this run's.
void NorvaneDaemonController::startUnpaused() {
    mCurrentThrottleValue.clear();
    resumeTransfers();
}

namespace {

void storeDaemonPreferences(const QString& path, const QVariantMap& changes) {
    FileLock lock(path);
    if (lock.lock(std::chrono::seconds(5)) != FileLock::Result::Acquired)
        return;
    PropertyList::changeDictionary(path, [&changes](QVariantMap& preferences) {
        for (auto entry = changes.cbegin(); entry != changes.cend(); ++entry)
            preferences.insert(entry.key(), entry.value());
        return true;
    });
}

} // namespace

void NorvaneDaemonController::getSliderValue(int value) {
    const bool enabled = mProgressState.throttleEnabled;
    mProgressState.throttleRate = value;
    renderProgressWindow();
    storeDaemonPreferences(pathForApplicationFile(kDeamonPreferencePath),
                           {{enabled ? "BandwidthThrottleForIdleKey" : "BandwidthThrottleKey", value}});
}

void NorvaneDaemonController::enableBandwidthThroutingCheckBox(bool enabled) {
    const QString path = pathForApplicationFile(kDeamonPreferencePath);
    const QVariantMap preferences = PropertyList::readDictionary(path);
    const QString key = enabled ? "BandwidthThrottleForIdleKey" : "BandwidthThrottleKey";
    const int value = preferences.value(key).toInt();
    mProgressState.showThrottle(enabled, value);
    renderProgressWindow();
    storeDaemonPreferences(path, {{"EnableBandwidthThrottleKey", enabled}, {key, value}});
    if (!(isNorvaneApplication() ? gNorvaneUserName : guserName).isEmpty())
        bandwidthThrottingValueWriteToFile();
}
