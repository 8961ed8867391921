/*
 * Stores each measured size in the user's size list, walking a folder itself when the calculator
 * fails on it, and settles the request flag at the end. The user name is read under a lock for
 * each callback, and mStateMCal lets Cancel reach a walk in progress.
 */
#include "TSSizeCalculationDelegate.h"

#include "BackupSetSizeList.h"
#include "RunSizeCalculation.h"
#include "tessaryExtension.h"

#include <QFile>

#include <sys/stat.h>

void TSSizeCalculationDelegate::setUserName(const QString& user) {
    std::lock_guard<std::mutex> guard(mLock);
    mUserName = user;
}

QString TSSizeCalculationDelegate::userName() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mUserName;
}

void TSSizeCalculationDelegate::didCalculateSize(quint64 size, const QString& folder) {
    BackupSetSizeList::forUser(userName()).storeSize(folder, size);
}

void TSSizeCalculationDelegate::sizeCalculationDidFailForFolder(const QString& folder) {
    didCalculateSize(sizeOfFolder(folder).toULongLong(), folder);
}

QString TSSizeCalculationDelegate::sizeOfFolder(const QString& path) {
    struct stat status;
    // A path that cannot be examined counts as size 0.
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
    // Only a walk in progress can be cancelled: when idle the state stays 0, so the next walk is
    // unaffected.
    mStateMCal.compare_exchange_strong(walking, 2);
}

// A request that still has unknown sizes is asked again (the bare name); a complete one ends.
void TSSizeCalculationDelegate::didFinishSizeCalculation() {
    const QString user = userName();
    const BackupSetSizeList sizes = BackupSetSizeList::forUser(user);
    const QString flag = tessaryExtension::loadStringFromFile(sizes.flagPath());
    // The suffix has 9 characters: "ann.progress" gives "ann". A flag for another user, or without
    // the suffix, is left alone.
    if (!flag.endsWith(QLatin1String(".progress")) || flag.chopped(9) != user)
        return;
    sizes.writeFlag(sizes.hasUnknownSize() ? user : QStringLiteral(" "));
}
