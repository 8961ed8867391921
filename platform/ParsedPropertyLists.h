#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QVariant>

#include <optional>

// The values of the property lists lately parsed, by their bytes. The programs read the same
// small files again and again (the preferences, the account's state, the schedules), and
// libplist's parse and the conversion of its tree cost far more than the file's read. Only the
// bytes decide: a file whose bytes changed in any way is parsed anew, however quickly, and by
// whatever writer, it changed. Any thread may ask.
class ParsedPropertyLists {
public:
    static ParsedPropertyLists& shared();

    std::optional<QVariant> find(const QByteArray& bytes) const;
    // Keeps a small list's value, the oldest going once as many are kept as the programs' own.
    void keep(const QByteArray& bytes, const QVariant& value);

private:
    static constexpr qsizetype kLargestKept = 64 * 1024;
    static constexpr qsizetype kMostKept = 64;

    mutable QMutex mLock;
    QHash<QByteArray, QVariant> mValues;
    // The kept bytes, the oldest first.
    QList<QByteArray> mOrder;
};
