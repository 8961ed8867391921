#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Creates and opens for writing a new file named base + suffix + "." + extension in the folder: the
// suffix is empty at first and "-1", "-2", ... after each name that already exists. The file is
// created exclusively (never an existing file, never through a symbolic link), readable by its user
// alone. The handle closes the file when released. Null on any other failure, and for a base name
// or an extension that would leave the folder (holding "/" or NUL). The out-parameter gets the full
// path, or an empty string on failure.
std::unique_ptr<QFile> NewFileHandleForWritingFile(const QString& folder, const QString& baseName,
                                                   const QString& extension, QString* path = nullptr);
