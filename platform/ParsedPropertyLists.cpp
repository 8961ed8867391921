#include "ParsedPropertyLists.h"

ParsedPropertyLists& ParsedPropertyLists::shared() {
    // Never destroyed: threads may still read a list while the process exits.
    static ParsedPropertyLists* const lists = new ParsedPropertyLists;
    return *lists;
}

std::optional<QVariant> ParsedPropertyLists::find(const QByteArray& bytes) const {
    QMutexLocker locker(&mLock);
    const auto kept = mValues.constFind(bytes);
    if (kept == mValues.cend())
        return std::nullopt;
    return *kept;
}

void ParsedPropertyLists::keep(const QByteArray& bytes, const QVariant& value) {
    if (bytes.size() > kLargestKept)
        return;
    QMutexLocker locker(&mLock);
    if (mValues.contains(bytes))
        return;
    if (mOrder.size() >= kMostKept)
        mValues.remove(mOrder.takeFirst());
    mValues.insert(bytes, value);
    mOrder.append(bytes);
}
