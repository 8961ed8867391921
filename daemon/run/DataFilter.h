#pragma once

#include "BasicRegex.h"
#include "FileRef.h"
#include "FolderPath.h"
#include "Node.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

// The question continuous protection asks about each changed path: is it in a watched folder,
// of a wanted type, outside the excluded folders, types and name patterns? Up to six lists, each
// absent until set with an entry; only the watcher's thread asks, on the path's raw bytes.
class DataFilter {
public:
    void SetFolderWatchList(const QStringList& folders);
    void SetExcludeAbsPathList(const QStringList& folders);
    void SetIncludeFileTypes(const QStringList& endings);
    void SetExcludeFiles(const QStringList& endings);
    // Patterns for the last path component and for the whole path.
    void SetExcludeFileNamePattern(const QStringList& patterns);
    void SetExcludeFolderPattern(const QStringList& patterns);

    // One pattern per text, upper-cased first when upperCase is set (and then matched ignoring
    // the case of a to z).
    static QList<BasicRegex> ExcludePathBasic(const QStringList& patterns, bool upperCase);

    // 1 when the path is wanted, -1 otherwise (also when no list is set). The operation is the
    // event type; the answer does not depend on it.
    int FileChangeEvent(const FileRef& path, int operation);

private:
    std::optional<FolderPath> mFolderWatchList;
    std::unique_ptr<Node> mFileWatchList;
    std::unique_ptr<Node> mExcludeFiles;
    std::optional<FolderPath> mExcludeAbsPathList;
    QList<BasicRegex> mFileNamePatternEx;
    QList<BasicRegex> mFolderPatternEx;
};
