#pragma once

#include "RemoteEntry.h"
#include "TreeNodeData.h"

#include <QString>

#include <memory>

// One file or folder row of a browser tree: its name (a file or folder name, or the full local
// path at the root of a local tree), its kind, its check state and, for a remote entry, the
// size, date and version texts the listing gave.
class SimpleNodeData : public TreeNodeData {
public:
    // The check states of a row's box.
    static constexpr int kChecked = 1;
    static constexpr int kUnchecked = 0;
    static constexpr int kMixed = -1;

    SimpleNodeData(const QString& name, bool isLeaf);
    // A remote listing entry: its name, size, date and, for Orka accounts only, version.
    SimpleNodeData(const RemoteEntry& entry, bool isLeaf);

    static std::shared_ptr<SimpleNodeData> groupDataWithName(const QString& name);
    static std::shared_ptr<SimpleNodeData> leafDataWithName(const QString& name);
    static std::shared_ptr<SimpleNodeData> groupDataWithRemoteFileDict(const RemoteEntry& entry);
    static std::shared_ptr<SimpleNodeData> leafDataWithRemoteFileDict(const RemoteEntry& entry);

    // By name, case-sensitively; against data of another kind, before it.
    int compare(const TreeNodeData& other) const override;

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    bool isLeaf() const { return mIsLeaf; }
    void setIsLeaf(bool isLeaf) { mIsLeaf = isLeaf; }
    bool isGroup() const { return !mIsLeaf; }
    int isChecked() const { return mIsChecked; }
    void setIsCheckValue(int state) { mIsChecked = state; }
    QString size() const { return mSize; }
    void setSize(const QString& size) { mSize = size; }
    QString modDate() const { return mModDate; }
    void setModDate(const QString& date) { mModDate = date; }
    QString fileVersion() const { return mFileVersion; }
    void setFileVersion(const QString& version) { mFileVersion = version; }
    bool isExcluded() const { return mIsExcluded; }
    void setIsExcluded(bool excluded) { mIsExcluded = excluded; }
    QString description() const { return mName; }

private:
    QString mName;
    bool mIsLeaf;
    int mIsChecked = kUnchecked;
    QString mSize;
    QString mModDate;
    QString mFileVersion;
    bool mIsExcluded = false;
};
