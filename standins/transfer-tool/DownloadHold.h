#pragma once

#include "StandinAccount.h"

// A test's hold on an account's downloads: the accounts table's "downloadHold" names a file, and
// while it is there a download waits before it looks at its local folder at all, so that a test
// can change that folder between the program's start of the tool and the tool's first step in it.
class DownloadHold {
public:
    // False when a stop or the cancel file ended the wait.
    static bool waitUntilLetGo(const StandinAccount& account, const QString& cancelFile);
};
