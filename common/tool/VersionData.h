#pragma once

#include "DataHandler.h"
#include "NVVersion.h"

// The record of one line of the Orka tool's version history (column option 3): the version's
// time ("mod_time") and number ("ver") as text, and its size ("size") read as a number of bytes.
// The file name, the size text and the version number are not in the line; the version history
// sets them from its own data. It holds the fields of a row of the version table, but as a
// record it starts out, and is cleared, to nothing rather than to empty texts.
class VersionData : public DataHandler, public NVVersion {
public:
    VersionData() { VersionData::ClearData(); }

    void ClearData() override;
    void Data(const QString& value, const QString& key) override;
};
