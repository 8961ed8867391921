/*
 * Tests whether a path lies in one of a list of folders, comparing bytes and starting at the
 * folder of the last hit.
 */
#include "FolderPath.h"

#include <QFile>

#include <cstring>

void FolderPath::SetFolders(const QStringList& folders) {
    mFolderList.clear();
    for (const QString& folder : folders)
        mFolderList.append(QFile::encodeName(folder));
    mIterateIndex = 0;
}

int FolderPath::Compare(const FileRef& path, int* foundIndex) {
    const int count = int(mFolderList.size());
    int answer = -1;
    for (int step = 0; step < count; ++step) {
        // With three folders and the last hit at 2, the order is 2, 0, 1, so each folder is tried
        // once.
        const int index = (mIterateIndex + step) % count;
        answer = CompareFolder(mFolderList[index], path);
        if (answer == 0) {
            mIterateIndex = index;
            if (foundIndex)
                *foundIndex = index;
            return 0;
        }
    }
    return answer;
}

int FolderPath::CompareFolder(const QByteArray& folder, const FileRef& path) {
    const int length = int(folder.size());
    // The length is checked first so that memcmp never reads past the path's end.
    if (length > path.length() || std::memcmp(folder.constData(), path.CString(), size_t(length)) != 0)
        return -1;
    // A folder such as "/" already ends with the separator, so no further one is required.
    if (length == 0 || length == path.length() || folder.endsWith('/'))
        return 0;
    return path.characterAtIndex(length) == '/' ? 0 : -1;
}
