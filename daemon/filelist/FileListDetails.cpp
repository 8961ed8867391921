#include "FileListDetails.h"

#include "DaemonTrace.h"
#include "FileListPaths.h"
#include "FileLock.h"
#include "PropertyList.h"

#include <QFileInfo>

#include <chrono>

FileListDetails::FileListDetails(const QString& user) : mPath(FileListPaths(user).detailsPath()) {}

QVariant FileListDetails::value(const QString& key) const {
    if (mPath.isEmpty())
        return {};
    const QVariant contents = PropertyList::read(mPath);
    return contents.typeId() == QMetaType::QVariantMap ? contents.toMap().value(key) : QVariant();
}

// The application writes the plist at login as well; each change is made under its lock on what
// it holds at that moment.
void FileListDetails::setValue(const QVariant& value, const QString& key) const {
    if (mPath.isEmpty() || !QFileInfo::exists(mPath))
        return;
    FileLock lock(mPath);
    QString error;
    if (lock.lock(std::chrono::seconds(10), nullptr, &error) != FileLock::Result::Acquired) {
        trace(
            QString("The file-list details %1 stay locked; \"%2\" is not written %3").arg(mPath, key, error));
        return;
    }
    const QVariant contents = PropertyList::read(mPath);
    if (contents.typeId() != QMetaType::QVariantMap) {
        if (QFileInfo::exists(mPath))
            trace(QString("The file-list details %1 cannot be read; \"%2\" is not written").arg(mPath, key));
        return;
    }
    QVariantMap details = contents.toMap();
    if (value.isValid())
        details[key] = value;
    else
        details.remove(key);
    if (!PropertyList::write(mPath, details, PropertyList::Format::Xml, &error))
        trace(QString("The file-list details %1 could not be written: %2").arg(mPath, error));
}
