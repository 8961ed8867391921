#pragma once

// The data of one row of a browser tree. Trees sort their children by it; data that knows no
// order of its own sorts every row before the other.
class TreeNodeData {
public:
    virtual ~TreeNodeData() = default;
    virtual int compare(const TreeNodeData&) const { return -1; }
};
