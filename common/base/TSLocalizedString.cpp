#include "TSLocalizedString.h"

#include "HostPaths.h"
#include "PropertyList.h"
#include "TraceSink.h"

#include <QMutex>
#include <QVariantMap>

namespace {

struct Table {
    QMutex lock;
    bool loaded = false;
    QVariantMap values;
};

Table& table() {
    static Table instance;
    return instance;
}

} // namespace

QString TSLocalizedString(const QString& key) {
    if (key.isEmpty())
        return QString();
    Table& shared = table();
    QMutexLocker locker(&shared.lock);
    if (!shared.loaded) {
        // Reading the table may trace, and the trace's writer may look up its own file here:
        // the table is read without the lock, so that lookup cannot wait for itself.
        locker.unlock();
        const QString path = HostPaths::resourcesFolder() + "/Localizable.plist";
        const QVariant contents = PropertyList::read(path);
        if (contents.typeId() != QMetaType::QVariantMap) {
            TraceSink::trace("Configuration table not readable: " + path);
            return key;
        }
        locker.relock();
        if (!shared.loaded) {
            shared.values = contents.toMap();
            shared.loaded = true;
        }
    }
    const auto found = shared.values.constFind(key);
    if (found == shared.values.constEnd())
        return key;
    return HostPaths::expand(found->toString());
}
