#pragma once

#include "MultipleMacChoice.h"

#include <QString>
#include <QStringList>

#include <functional>

class MultipleMacServices;
class RemoteBrowser;
class ShellWindows;
struct AccountSession;
struct MainWindowState;
struct ShellFlags;

// The multiple-computer backup of the logged-in account: whether this computer backs up into a
// folder of its own in the account, and which. The main window's switch, the multiple-computer and
// folder-name windows, the preferences and the account's top folder decide it; the state file
// holds it for the other programs, and the main window's message area says it. The controller
// owns it and answers its services. Each write of the state file is made in its turn once the
// file's lock is had (MultipleMacServices::changeMultipleMacState): the flags and the toolbar
// follow what was written, when it was.
class MultipleMacController {
public:
    MultipleMacController(MultipleMacServices& services, const AccountSession& session, ShellFlags& flags,
                          MainWindowState& window, const RemoteBrowser& browser);

    void setWindows(ShellWindows* windows) { mWindows = windows; }
    // The rule of the brand and the account's kind for the folder's name.
    MultipleMacChoice rule() const;
    // The account's top folder was listed: an account that has not chosen yet may be switched on
    // by what it holds.
    void rootListed(const QStringList& rootNames);
    void checkForMultiplePCFlag(const QStringList& rootNames);
    void setMultilpleMacBackupFlag(const QStringList& rootNames);
    // The message area's button: a switched-on account without a folder names one; otherwise the
    // feature is switched as onMultiplePCSelection() does.
    void configureMultipleMac();
    void toggleMultipleMacDetails();
    void followMultipleMacState();
    // Switches multiple-computer backup from the main window: off after the user's "Yes", or
    // through the multiple-computer window when it is not on.
    void onMultiplePCSelection();
    // The multiple-computer window's proceed: this computer's folder.
    void multiplePCProceed();
    // The proceed with the way the user chose in the window, and the name of its field: the
    // refusal to show over the window, or empty when the folder is taken.
    QString multiplePCProceed(MultipleMacChoice::Source source, const QString& name);
    // The folder-name window's OK: the refusal to show, or empty when the name was taken.
    QString validateFolderName(const QString& typed);
    void cancelFolderNameWindow();
    void createFolderForMultiplePCBackup(const QString& name);
    // The message area's text, from the state the choice was written to.
    void setMultipleMacMsgView();

private:
    bool isNewerKindAccount() const;
    void markCustomMachineName(bool custom);
    // Switches on into the folder, then runs then.
    void useFolderForMultiplePCBackup(const QString& folder, std::function<void()> then = {});
    void switchOff(const QString& notDone);

    MultipleMacServices& mServices;
    const AccountSession& mSession;
    ShellFlags& mFlags;
    MainWindowState& mWindow;
    const RemoteBrowser& mBrowser;
    ShellWindows* mWindows = nullptr;
};
