#pragma once

#include <QString>

// The guard every remote delete passes its paths through before they reach the account service
// or the transfer tool: a path that names the whole account, steps out of a folder or would split
// into two lines of a list is never asked to be deleted.
class DeletablePath {
public:
    // False for "", "/" and any path without a name in it, for any "." or ".." component, and for
    // a path holding ";", NUL, a line feed or a carriage return.
    static bool canDeleteFile(const QString& path);
};
