#pragma once

#include <QByteArray>
#include <QString>

// An absolute path reached one folder at a time from "/", never through a symbolic link: a
// folder on the way that is a link (put there to lead a removal elsewhere) makes the path
// unreachable. The last component is acted on itself, so a link there is removed, not followed.
class NoFollowPath {
public:
    enum class State {
        Present,
        // The path, or a folder on its way, does not exist.
        Gone,
        // A folder on the way is a symbolic link (or no folder at all).
        ThroughLink,
        // A folder on the way cannot be opened (see error()).
        Unreachable
    };

    // path must be absolute and clean, and not "/".
    explicit NoFollowPath(const QString& path);
    ~NoFollowPath();
    NoFollowPath(const NoFollowPath&) = delete;
    NoFollowPath& operator=(const NoFollowPath&) = delete;

    State state() const { return mState; }
    QString error() const { return mError; }
    // Removes the last component: a file, a link or an empty folder.
    bool remove();
    // Removes the last component when it is an empty folder.
    bool removeEmptyFolder();

private:
    bool fail();

    int mParent = -1;
    QByteArray mName;
    bool mIsFolder = false;
    State mState = State::Unreachable;
    QString mError;
};
