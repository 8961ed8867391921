/*
 * Writes each record to its own numbered file, holding the folder's lock from the search for the
 * highest number until the file is written.
 */
#include "MailRecorder.h"

#include "PrivateFolder.h"
#include "PropertyList.h"

#include <QDir>
#include <QLockFile>

MailRecorder::MailRecorder(const StandinStorage& storage, const QString& folderName)
    : mStorage(storage), mFolderName(folderName) {}

QString MailRecorder::folder() const {
    return mStorage.root() + "/" + mFolderName;
}

QString MailRecorder::record(const QVariantMap& mail) const {
    if (!PrivateFolder::ensure(folder()))
        return QString();
    QLockFile lock(folder() + "/" + mFolderName + ".lock");
    if (!lock.lock())
        return QString();
    int last = 0;
    // Dropping the six characters of ".plist" turns "12.plist" into 12; a name that is no number
    // counts as 0.
    for (const QString& name : QDir(folder()).entryList({"*.plist"}, QDir::Files))
        last = qMax(last, name.chopped(6).toInt());
    const QString path = folder() + "/" + QString::number(last + 1) + ".plist";
    return PropertyList::write(path, mail) ? path : QString();
}
