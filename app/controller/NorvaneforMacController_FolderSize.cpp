#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "BackupSetInfo.h"
#include "FolderSizeAlert.h"
#include "TSLocalizedString.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

// The exclusions are edited on the preferences' exclusion pane; a running job keeps them as they
// are until it ends.
void NorvaneforMacController::viewExcludedFiles() {
    if (isJobsInProgress() || !mWindows)
        return;
    closeInfoWindow();
    showPreferencesWindow();
    mWindows->selectExcludeTab();
}

// A folder's walk can take long: it runs on a thread of its own and the message comes back here.
void NorvaneforMacController::showFolderSize(FolderSizeAlert::From from) {
    const QString path =
        from == FolderSizeAlert::From::BackupSetRow ? mSelectedBackupSetPath : mSelectedLocalPath;
    if (path.isEmpty())
        return;
    const bool excluded = mBackupSet->exclusions().shouldExcludeUserFile(path);
    QPointer<NorvaneforMacController> self(this);
    QThread* walk = QThread::create([self, path, from, excluded] {
        const std::optional<QString> message = FolderSizeAlert::message(path, from, excluded);
        if (!message)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text = *message] {
                if (self)
                    self->showFolderSizeMessage(text);
            },
            Qt::QueuedConnection);
    });
    connect(walk, &QThread::finished, walk, &QObject::deleteLater);
    walk->start();
}

void NorvaneforMacController::showFolderSizeMessage(const QString& text) {
    if (!mWindows)
        return;
    SheetRequest request;
    request.context = QStringLiteral("Folder Size");
    request.title = applicationName();
    request.text = text;
    request.defaultButton = TSLocalizedString(QStringLiteral("OK"));
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

// The sizes walk the excluded folders: the window opens at once and shows them when the worker is
// done, unless it was closed or opened again meanwhile.
void NorvaneforMacController::showBackupSetInfo() {
    if (!mWindows)
        return;
    mInfoWindowOpen = true;
    const int generation = ++mInfoGeneration;
    mWindows->showInfoWindow(BackupSetInfo());
    QPointer<NorvaneforMacController> self(this);
    QThread* walk = QThread::create([self, generation, rules = mBackupSet->exclusions()] {
        const BackupSetInfo measured = BackupSetInfo::measure(rules);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, measured] {
                if (self && self->mInfoWindowOpen && generation == self->mInfoGeneration && self->mWindows)
                    self->mWindows->showInfoWindow(measured);
            },
            Qt::QueuedConnection);
    });
    connect(walk, &QThread::finished, walk, &QObject::deleteLater);
    walk->start();
}

void NorvaneforMacController::closeInfoWindow() {
    if (!mInfoWindowOpen)
        return;
    mInfoWindowOpen = false;
    if (mWindows)
        mWindows->closeInfoWindow();
}
