/*
 * Reads preference dictionaries and remembers the last good one per path, so a file that turns
 * unreadable does not lose its settings while the process runs. read() updates that memory; look()
 * leaves it alone but may still be answered from it.
 */
#include "PreferenceFile.h"

#include "PropertyList.h"
#include "TraceSink.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex& memoryLock() {
    static QMutex lock;
    return lock;
}

// The dictionary last read from each path.
QHash<QString, QVariantMap>& lastRead() {
    static QHash<QString, QVariantMap> memory;
    return memory;
}

} // namespace

namespace {

enum class Memory { Remember, Keep };

std::optional<QVariantMap> readFrom(const QString& path, Memory memory) {
    const PropertyList::Contents contents = PropertyList::load(path);
    // A missing file is an answer, not a failure: the values remembered from before its removal do
    // not come back.
    const bool readable =
        contents.status == PropertyList::Status::Missing ||
        (contents.status == PropertyList::Status::Read && contents.value.typeId() == QMetaType::QVariantMap);
    if (readable && memory == Memory::Keep)
        return contents.value.toMap();
    // The memory is shared by all callers, so the lock is held until the return, where the
    // remembered dictionary is copied out.
    QMutexLocker locker(&memoryLock());
    if (readable) {
        const QVariantMap values = contents.value.toMap();
        lastRead().insert(path, values);
        return values;
    }
    const auto earlier = lastRead().constFind(path);
    if (earlier == lastRead().cend()) {
        TraceSink::trace("The preference file cannot be read and none was read before: " + path);
        return std::nullopt;
    }
    TraceSink::trace("The preference file cannot be read; the values last read from it stay in force: " +
                     path);
    return *earlier;
}

} // namespace

std::optional<QVariantMap> PreferenceFile::read(const QString& path) {
    return readFrom(path, Memory::Remember);
}

QVariantMap PreferenceFile::look(const QString& path) {
    // With nothing remembered, an unreadable file looks the same as an empty one here; read()
    // tells them apart.
    return readFrom(path, Memory::Keep).value_or(QVariantMap());
}
