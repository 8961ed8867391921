#pragma once

#include "RemoteListingJob.h"
#include "RemoteWorkerState.h"

// The Orka tool's listing of the path, on the calling (worker) thread.
RemoteListingJob::Result orkaListing(const RemoteAccount& account, const QString& path,
                                     RemoteWorkerState& state);
// One trace line per name a listing left out.
void traceRefusedNames(const QStringList& names);
// The root's snapshot folders first, then the computers' folders; inside a snapshot the
// computers' folders first.
void orderForFolder(QVariantList* entries, const QString& folder);
