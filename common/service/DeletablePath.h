#pragma once

#include <QString>

// The guard every remote delete passes its paths through before they reach the account service
// or the transfer tool: a path that names the whole account, steps out of a folder or would split
// into two lines of a list is never asked to be deleted.
class DeletablePath {
public:
    // Whether "=" is refused too. The daemon's service requests keep refusing it, as the service
    // has always been sent; the application's requests encode every value, and an encoded "="
    // reaches the service as part of the path, so it need not give up such a name.
    enum class EqualsSign { Allowed, Refused };

    // False for "", "/" and any path without a name in it, for any "." or ".." component, and for
    // a path holding ";", NUL, a line feed or a carriage return (or "=" when refused).
    static bool canDeleteFile(const QString& path, EqualsSign equals = EqualsSign::Allowed);
};
