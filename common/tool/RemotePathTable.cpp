/*
 * Keeps a process-wide map from remote path to directory state and size, split into shards. Each
 * access hashes the path to its shard and holds only that shard's mutex, so threads on different
 * shards do not wait for each other.
 */
#include "RemotePathTable.h"

#include <vector>

const QString RemotePathTable::kDirectory = QStringLiteral("directory");
const QString RemotePathTable::kNotDirectory = QStringLiteral("not directory");

RemotePathTable& RemotePathTable::shared() {
    static RemotePathTable table;
    return table;
}

// The remainder keeps the index in range: a hash of 35 gives shard 3 of 16.
size_t RemotePathTable::shardIndex(const QString& path) {
    return qHash(path) % kShards;
}

RemotePathTable::Facts RemotePathTable::facts(const QString& path) const {
    const Shard& shard = mShards[shardIndex(path)];
    QMutexLocker locker(&shard.lock);
    return shard.paths.value(path);
}

void RemotePathTable::set(const QString& path, const Facts& facts) {
    Shard& shard = mShards[shardIndex(path)];
    QMutexLocker locker(&shard.lock);
    shard.paths.insert(path, facts);
}

void RemotePathTable::setDirectoryState(const QString& path, const QString& state) {
    Shard& shard = mShards[shardIndex(path)];
    QMutexLocker locker(&shard.lock);
    // For an unknown path, operator[] inserts empty facts first, so the size stays null until it
    // is set.
    shard.paths[path].directoryState = state;
}

void RemotePathTable::setSize(const QString& path, const QString& size) {
    Shard& shard = mShards[shardIndex(path)];
    QMutexLocker locker(&shard.lock);
    shard.paths[path].size = size;
}

void RemotePathTable::learn(const QList<RemoteEntry>& entries) {
    // Grouping happens before any lock is taken. The pointers refer into entries and keep its
    // order, so of two entries with the same path the later wins.
    std::array<std::vector<const RemoteEntry*>, kShards> byShard;
    for (const RemoteEntry& entry : entries)
        byShard[shardIndex(entry.path)].push_back(&entry);
    for (size_t index = 0; index < kShards; ++index) {
        if (byShard[index].empty())
            continue;
        Shard& shard = mShards[index];
        QMutexLocker locker(&shard.lock);
        for (const RemoteEntry* entry : byShard[index]) {
            // Binds to the shared constant, so isSharedWith below compares buffers rather than
            // characters.
            const QString& state = entry->folder ? kDirectory : kNotDirectory;
            const auto known = shard.paths.find(entry->path);
            if (known == shard.paths.end()) {
                shard.paths.insert(entry->path, {state, entry->size});
                continue;
            }
            // A folder listed again mostly says what it said: the texts already held are kept,
            // rather than freed for equal ones that another thread made.
            if (!known->directoryState.isSharedWith(state))
                known->directoryState = state;
            if (known->size != entry->size)
                known->size = entry->size;
        }
    }
}
