#include "NorvaneDaemonController.h"

#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder))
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
    if (QFileInfo::exists(file) && tessaryExtension::loadStringFromFile(file) == text)
        return;
    makePrivateFolder(QFileInfo(file).path());
    tessaryExtension::saveToFile(text, file);
    tessaryExtension::saveToFile(text, secondEngineFile(file));
}
