#pragma once

#include <QString>

#include <optional>

// The file "/ipAddress.txt" (under the root) that points the programs at a local test server:
// absent, or holding exactly "tessary" or "orka" (ends trimmed), the service's own servers are
// used over port 443; any other text, an empty file included, names a local server reached
// over port 873. A file that is not UTF-8 text is left aside with a trace line. The daemon and
// the application read it alike.
class ServerOverride {
public:
    static bool isLocalServer();
    // The file's text, ends trimmed; none when there is no file or it is not UTF-8 text.
    static std::optional<QString> text();
    // The transfer tool's port option for the choice.
    static QString portOption(bool localServer);
};
