#pragma once

#include "RemoteEntry.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <array>

// What the account's listings taught of remote paths: whether each is a folder and its size.
// Every thread of the process shares one table. A listing of a hundred thousand entries is learnt
// by several threads at once while the window's thread asks it, so the table is split into shards
// by path, each under its own lock: one lock for all of it kept the listing's threads waiting on
// each other longer than they worked.
class RemotePathTable {
public:
    // The directory states the listings learn.
    static const QString kDirectory;
    static const QString kNotDirectory;

    struct Facts {
        QString directoryState;
        QString size;
    };

    static RemotePathTable& shared();

    // Empty facts for a path never learnt.
    Facts facts(const QString& path) const;
    void set(const QString& path, const Facts& facts);
    void setDirectoryState(const QString& path, const QString& state);
    void setSize(const QString& path, const QString& size);
    // Each entry's path, kind and size, each shard held once.
    void learn(const QList<RemoteEntry>& entries);

private:
    static constexpr size_t kShards = 16;
    struct Shard {
        mutable QMutex lock;
        QHash<QString, Facts> paths;
    };
    static size_t shardIndex(const QString& path);

    std::array<Shard, kShards> mShards;
};
