/*
 * Fills one subfolder after another until the wanted number of files is reached. The counter made
 * runs on across all three loops: it numbers the files, is the index given to content, and ends
 * the loops.
 */
#include "TestTree.h"

#include <QDir>
#include <QFile>

TestTree::TestTree(QString root, int folders, int subfolders, QString folderName, QString fileName)
    : mRoot(std::move(root)), mFolders(folders), mSubfolders(subfolders), mFolderName(std::move(folderName)),
      mFileName(std::move(fileName)) {}

void TestTree::make(int files,
                    const std::function<QByteArray(int index, const QString& path)>& content) const {
    // Rounded up so that the subfolders can hold all files: 1000 files in 20 by 20 give 1399 / 400
    // = 3. The first 333 subfolders then get 3, the next gets 1, and the rest are not made.
    // Neither folder count may be zero.
    const int perFolder = (files + mFolders * mSubfolders - 1) / (mFolders * mSubfolders);
    int made = 0;
    for (int f = 0; f < mFolders && made < files; ++f) {
        for (int s = 0; s < mSubfolders && made < files; ++s) {
            const QString folder = mRoot + "/" + mFolderName.arg(f).arg(s);
            // mkpath also makes the missing parents, the root among them.
            QDir().mkpath(folder);
            for (int i = 0; i < perFolder && made < files; ++i, ++made) {
                const QString path = folder + "/" + mFileName.arg(made);
                QFile file(path);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(content(made, path));
            }
        }
    }
}
