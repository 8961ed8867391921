#pragma once

#include <QString>

// A record that TSSYNCParser fills from one output line of the transfer tool. The parser first
// empties the record, then hands it the line's values one by one under their attribute or column
// names. Records are reused line after line by their owner, so ClearData must forget everything
// of the previous line.
class DataHandler {
public:
    virtual ~DataHandler() = default;

    // Sets every field to nothing (a null QString), so that a field the line did not carry can
    // be told from one the line carried empty.
    virtual void ClearData() = 0;
    // Stores the value, as text and exactly as parsed, in the field the key selects; a key the
    // record does not know is ignored.
    virtual void Data(const QString& value, const QString& key) = 0;
};
