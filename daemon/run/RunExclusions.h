#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>

// The exclusion rules of one run, loaded by the file-list writer as the run starts and asked one
// path at a time from the writer's thread (see BackupExclusions for what each rule covers). The
// lock keeps a reload from being seen half done.
class RunExclusions {
public:
    struct Rules {
        QVariantMap defaults;
        QVariantMap user;
        // Partial names, matched without regard to case.
        QVariantMap partialNames;
        bool excludeHidden = true;
        QStringList mountRoots;
    };

    // The partial names are made into patterns once, here.
    void setRules(const Rules& rules);

    bool shouldExcludeUserFile(const QString& path) const;
    bool shouldExcludeHiddenFile(const QString& path) const;
    bool shouldExcludeDefaultFile(const QString& path) const;
    // The backup-set entries the walk starts from: an entry named by an exclusion is dropped, and
    // an exclusion of everything ("/" or "*") keeps only the entries on mounted volumes.
    QStringList topLevelEntries(const QStringList& backupSet) const;

private:
    mutable std::mutex mLock;
    Rules mRules;
    QStringList mPartialPatterns;
};
