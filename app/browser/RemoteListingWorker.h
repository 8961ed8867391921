#pragma once

#include "RemoteListingJob.h"
#include "RemoteWorkerState.h"

// The Orka tool's listing of the path, on the calling (worker) thread.
RemoteListingJob::Result orkaListing(const RemoteAccount& account, const QString& path,
                                     RemoteWorkerState& state);
// One trace line per name a listing left out.
void traceRefusedNames(const QStringList& names);
// For the browser: the rows of the entries and their names, unless the listing made them already;
// the names with the root's snapshot folders first, then the computers' folders, and inside a
// snapshot the computers' folders first. The entries are not kept.
void arrangeForBrowser(RemoteListingJob::Result* result, const QString& folder);
