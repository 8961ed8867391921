#pragma once

// The application's core logged in to an account of the stand-in world, as the restore tests drive
// it: the restore button on remote paths, the run to its end, and the restored trees compared.
#include "InteractiveBackupFixture.h"
#include "TSUtility.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace InteractiveRuns {

// Every entry under the folder by its path inside it: a folder with a trailing "/" and nothing,
// a file with what the function makes of its path.
inline QMap<QString, QByteArray> entriesOf(const QString& folder,
                                           const std::function<QByteArray(const QString&)>& fileValue) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString inside = path.mid(folder.size() + 1);
        if (it.fileInfo().isDir())
            entries.insert(inside + "/", {});
        else
            entries.insert(inside, fileValue(path));
    }
    return entries;
}

// Every file under the folder with its bytes.
inline QMap<QString, QByteArray> treeOf(const QString& folder) {
    return entriesOf(folder, fileContents);
}

// Every file under the folder with its SHA-256, for trees too large to hold.
inline QMap<QString, QByteArray> checksumsOf(const QString& folder) {
    return entriesOf(folder, [](const QString& path) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex()
                                                                     : QByteArray("unreadable");
    });
}

class EachRestore : public InteractiveBackup, public testing::WithParamInterface<Variant> {
protected:
    // The account path a local path was backed up to.
    QString accountPathOf(const QString& path) const {
        const QString folder = shell->interactiveRun().mFolderNameForMultiplePCBackup;
        return folder.isEmpty() ? path : "/" + folder + path;
    }

    // The restore button on the remote folder the tree listed, the folder chosen; the run started.
    // A folder unless told it is a file, as the tree's listing taught.
    TwoEngineRun* restore(const QString& accountPath, const QString& target, bool isFolder = true) {
        TSUtility::setRemoteDirectoryState(isFolder ? "directory" : "not directory", accountPath);
        if (!shell->OnRestoreButton({accountPath}, false))
            return nullptr;
        shell->openPanelForRestoreDidEnd(target);
        // Through the tunnel the restore starts once the tunnel has started.
        TwoEngineRun* run = nullptr;
        waitFor(
            [&] {
                run = shell->interactiveRunHost().run();
                return run && run->isRestore();
            },
            60);
        return run && run->isRestore() ? run : nullptr;
    }

    // Backs the fixture up and waits for the run's end.
    bool backUpFixture(const QString& fixture) {
        TwoEngineRun* run = backUp({fixture});
        if (!run)
            return false;
        QSignalSpy finished(run, &TwoEngineRun::finished);
        return waitFor([&] { return finished.count() > 0; }, 120);
    }

    QString sessionText() const {
        return tessaryExtension::loadStringFromFile(shell->interactiveRun().mSessionFilePath);
    }
};

} // namespace InteractiveRuns
