#pragma once

#include <QString>
#include <QStringList>

// Fixture files of a given length, and du's count of a tree: the size tests measure against
// what du says of the same files.
namespace DiskUsage {

// A file of the given length, with its folders; the test fails when it cannot be written.
void writeFile(const QString& path, qint64 bytes);

// du's count of the path with the given arguments, in bytes (du still prints its count when it
// could not read everything).
quint64 du(const QStringList& arguments, const QString& path);

} // namespace DiskUsage
