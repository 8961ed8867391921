/*
 * Finds the type and the last component of a path by scanning its bytes backwards, without copying
 * them.
 */
#include "FileRef.h"

void FileRef::File(const char* file, int length) {
    mFile = file;
    mLength = file ? length : 0;
    mFileTypeLocation = LocateFileType(mFile, mLength);
}

char FileRef::characterAtIndex(int index) const {
    return index >= 0 && index < mLength ? mFile[index] : '\0';
}

int FileRef::LocateFileType(const char* file, int length) {
    // "/a/b.txt" gives 4 and "/a/b" gives -1. Index 0 is left to the last line, so "name" and
    // ".txt" both give 0.
    for (int index = length - 1; index > 0; --index) {
        if (file[index] == '/')
            return -1;
        if (file[index] == '.')
            return index;
    }
    return length <= 0 || file[0] == '/' ? -1 : 0;
}

int FileRef::LocateLastComponent(const FileRef& file) {
    for (int index = file.length() - 1; index >= 0; --index)
        if (file.CString()[index] == '/')
            return index + 1;
    return 0;
}
