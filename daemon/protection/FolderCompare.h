#pragma once

#include <QString>

// The string comparison of the watcher's events and queue: equal texts only.
namespace FolderCompare {

// 0 when both have the same length and the same characters (two empty texts included), else -1.
// Paths of one folder share their beginnings, so the characters are compared last to first.
int FolderCompare(const QString& text, const QString& other);

} // namespace FolderCompare
