#pragma once

// What the file-list service needs of the daemon it serves, and nothing of its runs: the brand,
// which decides whether a sub-account's root begins the stored paths, and the clean-up of old
// session logs before automatic sync opens one of its own. Both are safe on the update run's
// worker thread.
class FileListHost {
public:
    virtual ~FileListHost() = default;

    virtual bool isNorvaneApplication() const = 0;
    virtual void cleanupLogFiles() = 0;
};
