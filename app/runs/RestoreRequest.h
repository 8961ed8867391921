#pragma once

#include <QStringList>

// What the restore button gathered before the folder is chosen: the remote paths to restore and
// whether the search panel, not the tree, picked them. The controller's names are kept.
struct RestoreRequest {
    QStringList mRestoreSelectedFiles;
    bool mIsRestoreFromSearchPanel = false;
};
