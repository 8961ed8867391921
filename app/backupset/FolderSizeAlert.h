#pragma once

#include <QString>

#include <optional>

// The "size of folder" message of the backup-set table's menu and of the local tree's menu: "/"
// and the volume roots count their used space, any other folder its walk, and the message says
// when the folder is excluded from the backup set. The texts are the configuration table's.
class FolderSizeAlert {
public:
    enum class From { BackupSetRow, TreeNode };

    // The message for the path. The tree's menu shows nothing for a path without a size; the
    // table's shows its message with the size left empty.
    static std::optional<QString> message(const QString& path, From from, bool excluded);
    // The message with the size text given ("%" taken out of the path, as the text is a format).
    static QString text(From from, const QString& path, const QString& size, bool excluded);
};
