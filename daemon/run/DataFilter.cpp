/*
 * Decides whether a changed path is wanted, by running it through up to six lists and rejecting it
 * at the first one that fails. The setters turn texts into folder lists, type trees and patterns,
 * and FileChangeEvent reads whichever are set. Setting a list again replaces the earlier one.
 */
#include "DataFilter.h"

#include "FileTypeNode.h"

namespace {

std::optional<FolderPath> folderList(const QStringList& folders) {
    // No entries means no list, so FileChangeEvent skips the test instead of comparing each path
    // with an empty list.
    if (folders.isEmpty())
        return std::nullopt;
    FolderPath list;
    list.SetFolders(folders);
    return list;
}

} // namespace

void DataFilter::SetFolderWatchList(const QStringList& folders) {
    mFolderWatchList = folderList(folders);
}

void DataFilter::SetExcludeAbsPathList(const QStringList& folders) {
    mExcludeAbsPathList = folderList(folders);
}

void DataFilter::SetIncludeFileTypes(const QStringList& endings) {
    mFileWatchList = FileTypeNode::CreateTree(endings);
}

void DataFilter::SetExcludeFiles(const QStringList& endings) {
    mExcludeFiles = FileTypeNode::CreateTree(endings);
}

void DataFilter::SetExcludeFileNamePattern(const QStringList& patterns) {
    mFileNamePatternEx = ExcludePathBasic(patterns, false);
}

void DataFilter::SetExcludeFolderPattern(const QStringList& patterns) {
    mFolderPatternEx = ExcludePathBasic(patterns, false);
}

QList<BasicRegex> DataFilter::ExcludePathBasic(const QStringList& patterns, bool upperCase) {
    QList<BasicRegex> list;
    for (const QString& pattern : patterns) {
        BasicRegex regex((upperCase ? pattern.toUpper() : pattern).toUtf8());
        regex.SetCaseInsensitiveL(!upperCase);
        list.append(regex);
    }
    return list;
}

// Compare and TreeLookUp answer 0 for a match, so the wanted lists reject on non-zero and the
// excluding lists on 0.
int DataFilter::FileChangeEvent(const FileRef& path, int) {
    bool anyList = false;
    if (mFolderWatchList) {
        anyList = true;
        int found = 0;
        if (mFolderWatchList->Compare(path, &found) != 0)
            return -1;
    }
    if (mFileWatchList) {
        anyList = true;
        if (Node::TreeLookUp(mFileWatchList.get(), path, path.FileTypeLocation()) != 0)
            return -1;
    }
    if (mExcludeAbsPathList) {
        anyList = true;
        int found = 0;
        if (mExcludeAbsPathList->Compare(path, &found) == 0)
            return -1;
    }
    if (mExcludeFiles) {
        anyList = true;
        if (Node::TreeLookUp(mExcludeFiles.get(), path, path.FileTypeLocation()) == 0)
            return -1;
    }
    if (!mFileNamePatternEx.isEmpty()) {
        anyList = true;
        // Matching starts at the last component here; the folder patterns below start at 0, the
        // beginning of the path.
        if (BasicRegex::MatchList(mFileNamePatternEx, path, FileRef::LocateLastComponent(path)))
            return -1;
    }
    if (!mFolderPatternEx.isEmpty()) {
        anyList = true;
        if (BasicRegex::MatchList(mFolderPatternEx, path, 0))
            return -1;
    }
    // A path that passed its tests is wanted only if a list was set. With just an excluded folder
    // set, a path outside it gives 1; with nothing set, the answer is -1.
    return anyList ? 1 : -1;
}
