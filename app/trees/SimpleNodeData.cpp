/*
 * Makes the data of a row from a bare name or from a remote entry, and orders rows for the tree's
 * sort. The four factories differ only in the constructor they reach and the leaf flag they pass;
 * rows made from a name alone keep empty size, date and version texts.
 */
#include "SimpleNodeData.h"

SimpleNodeData::SimpleNodeData(const QString& name, bool isLeaf) : mName(name), mIsLeaf(isLeaf) {}

SimpleNodeData::SimpleNodeData(const RemoteEntry& entry, bool isLeaf)
    : mName(entry.name), mIsLeaf(isLeaf), mSize(entry.size), mModDate(entry.date),
      mFileVersion(entry.version) {}

std::shared_ptr<SimpleNodeData> SimpleNodeData::groupDataWithName(const QString& name) {
    return std::make_shared<SimpleNodeData>(name, false);
}

std::shared_ptr<SimpleNodeData> SimpleNodeData::leafDataWithName(const QString& name) {
    return std::make_shared<SimpleNodeData>(name, true);
}

std::shared_ptr<SimpleNodeData> SimpleNodeData::groupDataWithRemoteFileDict(const RemoteEntry& entry) {
    return std::make_shared<SimpleNodeData>(entry, false);
}

std::shared_ptr<SimpleNodeData> SimpleNodeData::leafDataWithRemoteFileDict(const RemoteEntry& entry) {
    return std::make_shared<SimpleNodeData>(entry, true);
}

int SimpleNodeData::compare(const TreeNodeData& other) const {
    const auto* simple = dynamic_cast<const SimpleNodeData*>(&other);
    // The base class answers -1 whatever the other data is.
    if (!simple)
        return TreeNodeData::compare(other);
    const int order = mName.compare(simple->mName);
    // QString::compare promises only a sign, so the result is brought down to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
