#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A tree of test files: folders of subfolders, the files spread evenly over the subfolders and
// numbered in the order they are made.
class TestTree {
public:
    // folderName takes the folder's and the subfolder's number, fileName the file's.
    TestTree(QString root, int folders, int subfolders,
             QString folderName = QStringLiteral("Folder %1/Sub_%2"),
             QString fileName = QStringLiteral("file %1.txt"));

    // Makes the files; content gives each one's bytes, in the order of the files.
    void make(int files, const std::function<QByteArray(int index, const QString& path)>& content) const;

private:
    QString mRoot;
    int mFolders;
    int mSubfolders;
    QString mFolderName;
    QString mFileName;
};
