#pragma once

#include <QByteArray>

// A light view of one path's bytes as the file-system watcher read them: it owns nothing, so the
// path filter can answer about a path without copying it. It also finds where the path's file
// type begins and where its last component begins.
class FileRef {
public:
    FileRef() = default;
    FileRef(const char* file, int length) { File(file, length); }

    // Points the view at the bytes and finds the type location.
    void File(const char* file, int length);
    const char* CString() const { return mFile; }
    int length() const { return mLength; }
    int FileTypeLocation() const { return mFileTypeLocation; }
    // The byte at the index; 0 at or past the end (callers compare lengths first).
    char characterAtIndex(int index) const;

    // Scanning from the last byte back: -1 at a '/' met first, the index of a '.', else 0.
    static int LocateFileType(const char* file, int length);
    // The index just after the last '/', 0 without one.
    static int LocateLastComponent(const FileRef& file);

private:
    const char* mFile = nullptr;
    int mLength = 0;
    int mFileTypeLocation = -1;
};
