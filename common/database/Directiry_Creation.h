#pragma once

#include <QString>

// Folder creation shared by the file-list database and the programs: every folder made on the
// way gets mode 0700, so that a folder of the user's own files never opens them to others.
namespace Directiry_Creation {

// For each leading part of the path, from the shortest to the whole path, creates the folder
// when nothing exists there; what exists already is left as it is. True when the whole path is
// a folder afterwards (false for an empty path, or when a file stands in the way).
bool createDirectoryHierarchyAtPath(const QString& path);

} // namespace Directiry_Creation
