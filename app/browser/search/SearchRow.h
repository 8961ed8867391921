#pragma once

#include <QString>
#include <QtGlobal>

// One file a search found, as the search panel's table shows it: the account path, and the size,
// date and (Orka only) version texts. A search answers up to hundreds of thousands of hits, read
// on a worker thread and handed to the panel's model in batches; they travel as these plain
// records rather than as dictionaries, which cost several allocations each.
struct SearchRow {
    QString path;
    // Null when the search did not learn the size: the size column stays empty.
    QString size;
    QString date;
    QString version;
};
// Each member may be moved by its bytes, so a list of rows grows by moving bytes rather than row
// by row.
Q_DECLARE_TYPEINFO(SearchRow, Q_RELOCATABLE_TYPE);
