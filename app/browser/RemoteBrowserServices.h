#pragma once

#include <QString>
#include <QStringList>

class LocalFileList;
struct MenuState;
struct RemoteAccount;

// What the remote browser (RemoteBrowser) asks of the rest of the application: the account's
// files and login, whether a job keeps the account busy, the database it may read instead of the
// server, the main window's busy sheet, menus and alerts, and the restore of what its search panel
// ticked.
class RemoteBrowserServices {
public:
    virtual ~RemoteBrowserServices() = default;

    virtual QString pathForApplicationFile(unsigned index) const = 0;
    virtual QString writablePathForApplicationFile(unsigned index) const = 0;
    virtual RemoteAccount remoteAccount() const = 0;
    virtual QString currentTessaryUserName() const = 0;
    virtual QString currentTessaryUserPassword() const = 0;
    virtual QString applicationName() const = 0;
    virtual bool isNorvaneApplication() const = 0;
    virtual bool isJobsInProgress() const = 0;
    // The remote item the user chose, as the remote tree selects it.
    virtual QString selectedRemotePath() const = 0;
    virtual bool shouldUseLDB() const = 0;
    virtual LocalFileList localFileList() const = 0;
    virtual void trace(const QString& line) = 0;
    virtual void showAlertSheet(const QString& context, const QString& text) = 0;
    virtual void showFolderSizeMessage(const QString& text) = 0;
    virtual void setRemoteBusySheet(const QString& title, const QString& cancelAction = {},
                                    const QString& detail = {}) = 0;
    virtual void displayQuotaExceedOnLogin() = 0;
    virtual void setupToolbar() = 0;
    virtual void renderMainWindow() = 0;
    virtual void renderMenus() = 0;
    virtual MenuState menuState() const = 0;
    // The restore button on a set; true when the window is to ask for the folder.
    virtual bool OnRestoreButton(const QStringList& restoreSet, bool fromSearchPanel) = 0;
};
