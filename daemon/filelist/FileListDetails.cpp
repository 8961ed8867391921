/*
 * Reads or changes one key of a user's details plist, going back to the file on each call since
 * only its path is kept; setValue() tells its caller nothing of a change that was not made.
 */
#include "FileListDetails.h"

#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "FileListPaths.h"
#include "FileLock.h"
#include "PropertyList.h"

#include <QFileInfo>

#include <chrono>

FileListDetails::FileListDetails(const QString& user) : mPath(FileListPaths(user).detailsPath()) {}

QVariant FileListDetails::value(const QString& key) const {
    if (mPath.isEmpty())
        return {};
    return DictionaryFile(mPath).read().value(key);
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
    const DictionaryFile::Contents contents = DictionaryFile(mPath).load();
    // The whole map is written back below, so going on after a failed load would replace the plist
    // with this one key and lose the others.
    if (contents.status != DictionaryFile::Status::Read) {
        // A plist that vanished since the first check is passed over without a trace.
        if (QFileInfo::exists(mPath))
            trace(QString("The file-list details %1 cannot be read; \"%2\" is not written").arg(mPath, key));
        return;
    }
    QVariantMap details = contents.values;
    if (value.isValid())
        details[key] = value;
    else
        details.remove(key);
    if (!PropertyList::write(mPath, details, PropertyList::Format::Xml, &error))
        trace(QString("The file-list details %1 could not be written: %2").arg(mPath, error));
}
