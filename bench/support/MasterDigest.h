#pragma once

#include <QByteArray>
#include <QString>

// The rows of a master's FILE_TABLE and a digest of every column, in path order: two masters
// with equal digests hold the same rows.
class MasterDigest {
public:
    static MasterDigest of(const QString& path);

    bool operator==(const MasterDigest& other) const {
        return mRows == other.mRows && mDigest == other.mDigest;
    }
    qint64 rows() const { return mRows; }

private:
    qint64 mRows = 0;
    QByteArray mDigest;
};
