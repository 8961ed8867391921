/*
 * Loads a preference dictionary and falls back on the last good copy from the same path when the
 * file is unreadable. read() and look() share readFrom() and differ in whether a good load is
 * remembered and in what no values at all look like to the caller. The copies live in one
 * process-wide table, which must be touched only while memoryLock() is held.
 */
#include "PreferenceFile.h"

#include "DictionaryFile.h"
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
    // Read as every shared dictionary is, within the size bound of such files.
    const DictionaryFile::Contents contents = DictionaryFile(path).load();
    const bool readable = contents.status != DictionaryFile::Status::Unreadable;
    if (readable && memory == Memory::Keep)
        return contents.values;
    // Taken after the load, so slow file access in one thread does not hold up the others.
    QMutexLocker locker(&memoryLock());
    if (readable) {
        lastRead().insert(path, contents.values);
        return contents.values;
    }
    const auto earlier = lastRead().constFind(path);
    if (earlier == lastRead().cend()) {
        TraceSink::trace("The preference file cannot be read and none was read before: " + path);
        return std::nullopt;
    }
    TraceSink::trace("The preference file cannot be read; the values last read from it stay in force: " +
                     path);
    // The map is copied into the result before the locker is released, so an insert by another
    // thread cannot disturb it.
    return *earlier;
}

} // namespace

std::optional<QVariantMap> PreferenceFile::read(const QString& path) {
    return readFrom(path, Memory::Remember);
}

QVariantMap PreferenceFile::look(const QString& path) {
    return readFrom(path, Memory::Keep).value_or(QVariantMap());
}
