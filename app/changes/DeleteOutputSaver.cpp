#include "DeleteOutputSaver.h"

#include "TSLogger.h"

DeleteOutputSaver::DeleteOutputSaver(const QString& path) : mFile(path) {
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // An output left by an earlier run was taken care of at the login: this run starts afresh.
    if (mFile.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly) &&
        mFile.setPermissions(kOwnerOnly))
        return;
    TSLogger::logInteractiveTrace("The delete's output cannot be kept: " + mFile.errorString());
    mFile.close();
}

void DeleteOutputSaver::updateProgress(const QString& text, NVCommandExcecuter*) {
    if (text.isEmpty() || !mFile.isOpen())
        return;
    mFile.write(text.toUtf8());
    mFile.flush();
}
