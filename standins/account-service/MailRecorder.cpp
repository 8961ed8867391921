#include "MailRecorder.h"

#include "PrivateFolder.h"
#include "PropertyList.h"

#include <QDir>
#include <QLockFile>

MailRecorder::MailRecorder(const StandinStorage& storage) : mStorage(storage) {}

QString MailRecorder::folder() const {
    return mStorage.root() + "/mail";
}

QString MailRecorder::record(const QVariantMap& mail) const {
    if (!PrivateFolder::ensure(folder()))
        return QString();
    QLockFile lock(folder() + "/mail.lock");
    if (!lock.lock())
        return QString();
    int last = 0;
    for (const QString& name : QDir(folder()).entryList({"*.plist"}, QDir::Files))
        last = qMax(last, name.chopped(6).toInt());
    const QString path = folder() + "/" + QString::number(last + 1) + ".plist";
    return PropertyList::write(path, mail) ? path : QString();
}
