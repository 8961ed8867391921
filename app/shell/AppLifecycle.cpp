/*
 * Carries a successful login through to the open main window. onLoginSuccess first deals with the
 * stored account data and the quota, then sets the session flags and the multiple-computer state,
 * and hands over to launchTessaryWindow, which fills the window state, shows the window and asks
 * for its contents. The session is only read; results go into the ShellFlags and MainWindowState
 * given to the constructor. These are held by reference, as are the services, so they must outlive
 * this object.
 */
#include "AppLifecycle.h"

#include <QFileInfo>

namespace {

// This is exactly 1/1048576, a power of two, so the scaling itself adds no rounding before the two
// decimals are printed.
constexpr double kMegabytesPerByte = 9.5367431640625e-07;
const QString kRemoteFileVersion = QStringLiteral("RemoteFileVersion");
constexpr int kClassicColumnsWithVersion = 5;

} // namespace

AppLifecycle::AppLifecycle(LifecycleServices& services, const AccountSession& session, ShellFlags& flags,
                           MainWindowState& window)
    : mServices(services), mSession(session), mFlags(flags), mWindow(window) {}

QString AppLifecycle::totalQuotaMegabytes(const QString& bytes) {
    return QString::asprintf("%0.2lf", bytes.toDouble() * kMegabytesPerByte);
}

QString AppLifecycle::multipleComputerNote(bool newAccount) {
    if (newAccount)
        return QStringLiteral("Data from multiple computers can be backed up to a single Norvane account.");
    return QStringLiteral(
        "Note: Data from multiple computers can be backed up to a single Norvane account. On "
        "enabling this option, your data is backed up to the selected folder, to prevent "
        "data overlap.");
}

// Brand B keeps no separate storage account: its storage user is the account user.
QString AppLifecycle::storageUser(bool brandA) const {
    return brandA ? mSession.guserName : mSession.gNorvaneUserName;
}

void AppLifecycle::onLoginSuccess(bool brandA, const QString& applicationName) {
    if (!brandA && !mSession.mIsOrkaUser)
        mServices.fetchSubaccountPath();
    mServices.deleteProcessFilesForAllAccounts(storageUser(brandA));
    mServices.moveEncDetailsForUser(storageUser(brandA));
    mServices.clearInteractiveBackupStatus();
    mServices.postNotification(QStringLiteral("HideRestoreProgress"));

    const QString total = totalQuotaMegabytes(mSession.gNorvaneQuota);
    mServices.storeTotalQuota(total);
    mServices.trace(QString("In validateUser -- total Quota Size is %1 MB").arg(total));
    mServices.loadQuotaDetails();

    mServices.startNextScheduleTimer();
    mFlags.userLoggedIn = true;
    mServices.refreshLocalFiles();

    mServices.fetchPreferenceValuesFromFile();
    mFlags.multipleMacEnabled = mServices.isMultipleMacEnabled();
    // DisconnectSequence raises this flag when it empties a selection. It ends here, so a step
    // that needs to know of it must run above this line.
    mFlags.backupSetDeletedOnDisconnect = false;
    mFlags.totalBackupSetHidden = true;
    mFlags.onLogin = true;
    showMultipleComputerMessage();
    mServices.setupToolbar();

    if (mSession.mIsOrkaUser) {
        mServices.writeOrkaStatusToFile();
        // Both arguments come from the path set by setOrkaThrottlePath before this login:
        // "/a/b/x.txt" gives "--bw-file=/a/b/x.txt" and "--bw-file=/a/b/NVThrottleB.txt". A path
        // set later has no effect on them until the next Orka login.
        mOrkaBandwidthArguments = {
            QString("--bw-file=%1").arg(mOrkaThrottlePath),
            QString("--bw-file=%1/NVThrottleB.txt").arg(QFileInfo(mOrkaThrottlePath).path())};
    }
    mServices.initialiseWebManagement();
    launchTessaryWindow(brandA, applicationName);
    mServices.updateSearchMenu();
    // launchTessaryWindow has just set mainWindowLaunched, so this must stay below that call.
    if (brandA && mSession.mIsOrkaUser && mFlags.mainWindowLaunched && !mFlags.syncCleanupSelected &&
        !mFlags.snapshotSelectedForRestore)
        mServices.displayQuotaExceedOnLogin();
}

// A new account, or one whose check failed, is offered the multiple-computer folder at once.
void AppLifecycle::showMultipleComputerMessage() {
    // A failed check counts as new for the machine name and the toolbar, but the Cancel button and
    // the note go by mIsNewUser alone. With only mIsNewUserError set, Cancel is visible and the
    // longer note is shown.
    const bool newAccount = mSession.mIsNewUser || mSession.mIsNewUserError;
    if (!newAccount)
        mFlags.customMachineName = false;
    mWindow.multipleComputerCancelVisible = !mSession.mIsNewUser;
    mWindow.multipleComputerNote = multipleComputerNote(mSession.mIsNewUser);
    // The Orka test comes first, so a new Orka account gets WithoutSnapshots, not
    // WithoutMultipleComputers.
    if (mSession.mIsOrkaUser)
        mWindow.toolbar = MainWindowState::Toolbar::WithoutSnapshots;
    else if (newAccount)
        mWindow.toolbar = MainWindowState::Toolbar::WithoutMultipleComputers;
    else
        mWindow.toolbar = MainWindowState::Toolbar::Full;
}

void AppLifecycle::launchTessaryWindow(bool brandA, const QString& applicationName) {
    // Only brand A posts either notification; under brand B the CDP item is left as it is.
    if (brandA)
        mServices.postNotification(mSession.mIsOrkaUser ? QStringLiteral("AddCDPItem")
                                                        : QStringLiteral("RemoveCDPItem"));
    mServices.renewProxySettings();
    mFlags.mainWindowLaunched = true;
    mServices.resetAllScheduleJobs();
    mServices.trace(QStringLiteral("Start of launch_Window  "));
    mServices.loadCheckState();

    mWindow.brandA = brandA;
    mWindow.upgradeToolTip = brandA ? QStringLiteral("Upgrade Account") : QStringLiteral("Firewall Guidance");
    mWindow.shareButtonVisible = !brandA || mSession.mIsOrkaUser;
    mWindow.trashButtonVisible = mSession.mIsOrkaUser;
    // The trash button is hidden for these accounts, so a trash selection left from an earlier
    // Orka session must not carry over.
    if (!mSession.mIsOrkaUser)
        mFlags.trashSelected = false;
    // Only the exact text "1" counts as on. Anything else, an empty text included, clears the
    // check mark, and the file is then written as off so that both agree.
    mWindow.continuousProtectionChecked = mServices.cdpState() == QLatin1String("1");
    if (!mWindow.continuousProtectionChecked)
        mServices.updateCdpFileWithSelectionState(false);
    mWindow.title = mSession.gNorvaneUserName + QString(" : %1").arg(applicationName);
    mWindow.remoteRootTitle = brandA ? QStringLiteral("My Norvane") : QStringLiteral("My Tessary");
    // The titles, buttons and check mark are set before showMainWindow, so the window opens with
    // the right state.
    mWindow.visible = true;
    mServices.showMainWindow();
    mServices.loadUsersBackupSet();
    mServices.replaceQuotaTimer();
    // Only a list of exactly five columns loses the version column; other layouts stay as they
    // are. This happens before the root folder is requested below.
    if (!mSession.mIsOrkaUser && mWindow.remoteColumns.size() == kClassicColumnsWithVersion)
        mWindow.remoteColumns.removeAll(kRemoteFileVersion);
    mServices.fetchFilesFromServer(QStringLiteral("/"));
    mServices.storeSSLFlag(mSession.mIsSSL);
    mServices.trace(QStringLiteral("Exit of launch_Window  "));
}
