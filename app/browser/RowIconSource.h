#pragma once

#include <QIcon>
#include <QString>

// What picture a row of a browser tree shows, decided without a screen; the windows draw it.
struct RowIcon {
    enum class Kind { Folder, Computer, File };
    Kind kind = Kind::File;
    // The row's name: a file's picture follows its extension.
    QString name;
};

// Turns a row's picture into an icon; the windows give the tree model one.
class RowIconSource {
public:
    virtual ~RowIconSource() = default;
    virtual QIcon icon(const RowIcon& rowIcon) const = 0;
};
