#pragma once

#include "BackupSetFile.h"
#include "CheckStateFile.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

// An account's backup set and the check states of its tree, which the application and the
// web-management agent each read and write as one pair. Every read of the pair and every change
// of it happens under the set's FileLock, so that no program finds one writer's set beside
// another writer's check states, and a change is made on the pair as it is at that moment.
// The daemon, which only reads the set, needs no lock: each file is replaced in one step.
class BackupSetFiles {
public:
    static constexpr std::chrono::milliseconds defaultLockTimeout{5000};

    BackupSetFiles(const QString& setPath, const QString& checkStatePath,
                   std::chrono::milliseconds lockTimeout = defaultLockTimeout);

    struct Pair {
        BackupSetFile::Contents set;
        QVariantMap states;
        // Where a damaged set file was kept aside; empty when it was whole or could not be moved.
        QString setAside;
    };
    // Both files as they are; a damaged set file is kept aside and the usable paths that could be
    // read of it written in its place. None, with the reason, when the lock was not had in time.
    std::optional<Pair> load(QString* error = nullptr) const;

    // Writes the check states and then the set, each when given.
    bool save(const std::optional<QStringList>& set, const std::optional<QVariantMap>& states,
              QString* error = nullptr) const;

    // The set replaced by newSet after adjust brought the stored check states in line with it;
    // adjust may take paths out of newSet, which then holds the set written. A missing check-state file stays
    // missing, and one that cannot be read refuses the change, as it may hold what the user ticked.
    using Adjust = std::function<void(QVariantMap& states, QStringList& newSet)>;
    bool replaceSet(QStringList& newSet, const Adjust& adjust, QString* error = nullptr) const;

private:
    bool underLock(const std::function<bool()>& step, QString* error) const;

    BackupSetFile mSet;
    CheckStateFile mStates;
    std::chrono::milliseconds mLockTimeout;
};
