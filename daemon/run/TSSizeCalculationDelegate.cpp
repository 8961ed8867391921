#include "TSSizeCalculationDelegate.h"

#include "FileLock.h"
#include "NorvaneDaemonController.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "RunSizeCalculation.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QFileInfo>

#include <chrono>

#include <sys/stat.h>

namespace {

constexpr std::chrono::seconds kListLockWait{5};
constexpr int kWriteTries = 3;

bool hasUnknownSize(const QVariantMap& list) {
    for (auto entry = list.cbegin(); entry != list.cend(); ++entry) {
        if (entry.value().toString() == QLatin1String("--"))
            return true;
    }
    return false;
}

} // namespace

void TSSizeCalculationDelegate::setUserName(const QString& user) {
    std::lock_guard<std::mutex> guard(mLock);
    mUserName = user;
}

QString TSSizeCalculationDelegate::userName() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mUserName;
}

QString TSSizeCalculationDelegate::flagFilePath() {
    return TSLocalizedString("BackupsetSizeFlagPath");
}

QString TSSizeCalculationDelegate::sizeListPath(const QString& user) {
    if (!PathTemplate::isPlainName(user))
        return {};
    return NorvaneDaemonController::fillTemplate(TSLocalizedString("BackupsetSizePath"), {user});
}

bool TSSizeCalculationDelegate::writeFlag(const QString& text) {
    const QString path = flagFilePath();
    PrivateFolder::ensureParentOf(path);
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        if (tessaryExtension::saveToFile(text, path))
            return true;
    }
    return false;
}

void TSSizeCalculationDelegate::didCalculateSize(quint64 size, const QString& folder) {
    const QString path = sizeListPath(userName());
    if (path.isEmpty() || folder.isEmpty() || !QFileInfo::exists(path))
        return;
    FileLock lock(path);
    if (lock.lock(kListLockWait) != FileLock::Result::Acquired)
        return;
    QVariantMap list = PropertyList::readDictionary(path);
    list.insert(folder, QString::number(size));
    PropertyList::write(path, list);
}

void TSSizeCalculationDelegate::sizeCalculationDidFailForFolder(const QString& folder) {
    didCalculateSize(sizeOfFolder(folder).toULongLong(), folder);
}

QString TSSizeCalculationDelegate::sizeOfFolder(const QString& path) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return "0";
    if (!S_ISDIR(status.st_mode))
        return QString::number(status.st_size);
    mStateMCal = 1;
    const quint64 size = RunSizeCalculation::walkedSize(path, [this] { return mStateMCal == 1; });
    mStateMCal = 0;
    return QString::number(size);
}

void TSSizeCalculationDelegate::Cancel() {
    int walking = 1;
    mStateMCal.compare_exchange_strong(walking, 2);
}

// A request that still has unknown sizes is asked again (the bare name); a complete one ends.
void TSSizeCalculationDelegate::didFinishSizeCalculation() {
    const QString user = userName();
    const QString flag = tessaryExtension::loadStringFromFile(flagFilePath());
    if (!flag.endsWith(QLatin1String(".progress")) || flag.chopped(9) != user)
        return;
    const QString path = sizeListPath(user);
    const bool unknown = !path.isEmpty() && hasUnknownSize(PropertyList::readDictionary(path));
    writeFlag(unknown ? user : QStringLiteral(" "));
}
