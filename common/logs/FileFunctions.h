#pragma once

#include <QString>

// The three small file functions that every log of the system is written through. A log that
// cannot be written never stops a run; writeToFile says so, for a caller whose lines are records
// that a run must not lose without a word.

// Appends the text, UTF-8 encoded, to the file. The text goes out in one write() on a
// descriptor opened with O_APPEND, so lines of several processes or threads appending to one
// file never mix within a line. A new file is created with mode 0600 (its missing folders with
// 0700); the mode of an existing file is left as it is. A symbolic link at the path is not
// followed. Nothing happens for an empty path or an empty text. False when the text could not be
// written whole (a full disk, a file-size limit, a folder that cannot be made); the part of it
// that was written is then taken back, so no torn line stays.
bool writeToFile(const QString& path, const QString& text);

// The first byte of the file (0-255); EOF (-1) for an empty file; 0 when it cannot be opened.
int readFile(const QString& path);

// Opens the file for appending, creating it as writeToFile does when it is missing, and closes
// it without writing.
void flushFileData(const QString& path);
