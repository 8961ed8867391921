/*
 * Stores both names in one locked step and hands each out as a copy, the mapped one only while an
 * actual one is set.
 */
#include "UserNamesSnapshot.h"

void UserNamesSnapshot::setNames(const QString& actual, const QString& mapped) {
    QMutexLocker locker(&mLock);
    mActual = actual;
    mMapped = mapped;
}

QString UserNamesSnapshot::currentNorvaneUserName() const {
    QMutexLocker locker(&mLock);
    return mActual;
}

QString UserNamesSnapshot::currentTessaryUserName() const {
    QMutexLocker locker(&mLock);
    return mActual.isEmpty() ? QString() : mMapped;
}
