#include "MultipleMacController.h"

#include "AccountSession.h"
#include "ComputerName.h"
#include "MainWindowState.h"
#include "MultipleMacServices.h"
#include "MultipleMacState.h"
#include "RemoteBrowser.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "TSLocalizedString.h"

MultipleMacController::MultipleMacController(MultipleMacServices& services, const AccountSession& session,
                                             ShellFlags& flags, MainWindowState& window,
                                             const RemoteBrowser& browser)
    : mServices(services), mSession(session), mFlags(flags), mWindow(window), mBrowser(browser) {}

MultipleMacChoice MultipleMacController::rule() const {
    return MultipleMacChoice(mServices.isNorvaneApplication() ? FolderNameRule::Brand::Norvane
                                                              : FolderNameRule::Brand::Tessary,
                             isNewerKindAccount(), mSession.mIsOrkaUser);
}

bool MultipleMacController::isNewerKindAccount() const {
    return mSession.mIsNewUser && !mSession.mIsNewUserError;
}

void MultipleMacController::configureMultipleMac() {
    const MultipleMacState::Entry entry =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName);
    if (entry.choice == MultipleMacState::Choice::On && entry.folderName.isEmpty()) {
        if (mWindows)
            mWindows->showFolderNameWindow();
        return;
    }
    onMultiplePCSelection();
}

// The main window's switch: a folder in use is given up only when the user says so; an undecided
// or switched-off account chooses its folder in the multiple-computer window.
void MultipleMacController::onMultiplePCSelection() {
    const MultipleMacState state(MultipleMacState::path());
    mServices.changeMultipleMacState(
        QStringLiteral("The multiple-computer state was not made"),
        [](QString* error) { return MultipleMacState(MultipleMacState::path()).tryCreateWhenMissing(error); },
        {});
    const MultipleMacState::Entry entry = state.entryFor(mSession.gNorvaneUserName);
    if (entry.choice != MultipleMacState::Choice::On) {
        if (mWindows)
            mWindows->showMultipleMacWindow(rule().folderName(ComputerName::name()),
                                            rule().machinesList(mBrowser.rootNames()));
        return;
    }
    if (!entry.folderName.isEmpty() &&
        (!mWindows || !mWindows->askYesNo(mServices.applicationName(),
                                          MultipleMacChoice::disablingQuestion(entry.folderName))))
        return;
    switchOff(QStringLiteral("Multiple Computer Backup was not switched off"));
}

void MultipleMacController::switchOff(const QString& notDone) {
    mServices.changeMultipleMacState(
        notDone,
        [user = mSession.gNorvaneUserName](QString* error) {
            return MultipleMacState(MultipleMacState::path())
                .trySetDisabled(user, DictionaryFile::Damaged::StartAfresh, error);
        },
        [this](bool stored) {
            if (stored)
                mFlags.multipleMacEnabled = false;
            mServices.setupToolbar();
        });
}

// The computer's folder, or, when its name cleans to nothing, the name the user typed before.
void MultipleMacController::multiplePCProceed() {
    QString name = ComputerName::name();
    const QString typed =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName).userEnteredFolderName;
    if (rule().folderName(name).isEmpty() && !typed.isEmpty())
        name = typed;
    createFolderForMultiplePCBackup(name);
}

// A folder of the machines list is taken as it is named there; a typed name is checked and kept
// as the folder-name window checks and keeps it.
QString MultipleMacController::multiplePCProceed(MultipleMacChoice::Source source, const QString& name) {
    switch (source) {
    case MultipleMacChoice::MachinesList: {
        const QString folder = rule().listedFolderName(name);
        if (folder.isEmpty())
            return TSLocalizedString(QStringLiteral("Folder name cannot be empty."));
        useFolderForMultiplePCBackup(folder);
        return QString();
    }
    case MultipleMacChoice::OtherName:
        return validateFolderName(name);
    case MultipleMacChoice::ComputerName:
        break;
    }
    multiplePCProceed();
    return QString();
}

void MultipleMacController::createFolderForMultiplePCBackup(const QString& name) {
    useFolderForMultiplePCBackup(rule().folderName(name));
}

// A name that names no folder leaves the feature off and asks for one.
void MultipleMacController::useFolderForMultiplePCBackup(const QString& folder, std::function<void()> then) {
    if (folder.isEmpty()) {
        mFlags.multipleMacEnabled = false;
        if (mWindows)
            mWindows->showFolderNameWindow();
        return;
    }
    mServices.changeMultipleMacState(
        QString("Backups were not switched to the folder '%1'").arg(folder),
        [user = mSession.gNorvaneUserName, folder](QString* error) {
            return MultipleMacState(MultipleMacState::path())
                .trySetEnabled(user, folder, DictionaryFile::Damaged::StartAfresh, error);
        },
        [this, then](bool stored) {
            mFlags.multipleMacEnabled = stored;
            mServices.setupToolbar();
            if (then)
                then();
        });
}

QString MultipleMacController::validateFolderName(const QString& typed) {
    const MultipleMacChoice::Validation validation = rule().validateFolderName(typed);
    if (!validation.refusal.isEmpty())
        return validation.refusal;
    const QString cleaned = FolderNameRule::folderName(typed, rule().brand(), false);
    mServices.changeMultipleMacState(QString("The folder name '%1' was not stored").arg(cleaned),
                                     [user = mSession.gNorvaneUserName, cleaned](QString* error) {
                                         return MultipleMacState(MultipleMacState::path())
                                             .trySetUserEnteredFolderName(user, cleaned, error);
                                     },
                                     {});
    useFolderForMultiplePCBackup(rule().folderName(typed),
                                 [this] { markCustomMachineName(isNewerKindAccount()); });
    return QString();
}

void MultipleMacController::cancelFolderNameWindow() {
    mFlags.multipleMacEnabled = false;
    switchOff(QStringLiteral("Multiple Computer Backup was not switched off"));
}

// The top folder tells whether this computer's folder is there.
void MultipleMacController::rootListed(const QStringList& rootNames) {
    const QString computer = ComputerName::name();
    const MultipleMacState state(MultipleMacState::path());
    if (!rule().firstListingFolder(state.entryFor(mSession.gNorvaneUserName), computer).isEmpty())
        createFolderForMultiplePCBackup(computer);
    checkForMultiplePCFlag(rootNames);
}

// An account that has not chosen yet may be switched on by what its top folder holds.
void MultipleMacController::checkForMultiplePCFlag(const QStringList& rootNames) {
    if (MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName).choice ==
        MultipleMacState::Choice::Undecided)
        setMultilpleMacBackupFlag(rootNames);
    mServices.setupToolbar();
}

// An older account (or one whose kind is unknown) whose top folder holds this computer's folder
// backs up into it from now on, without a question.
void MultipleMacController::setMultilpleMacBackupFlag(const QStringList& rootNames) {
    const bool olderKind = !mSession.mIsNewUser || mSession.mIsNewUserError;
    if (!mServices.isNorvaneApplication() || !olderKind)
        return;
    const MultipleMacChoice choice(FolderNameRule::Brand::Norvane, false, false);
    if (!choice.holdsComputerFolder(rootNames, ComputerName::name()))
        return;
    const QString folder = choice.folderName(ComputerName::name());
    mServices.changeMultipleMacState(
        QString("Backups were not switched to the folder '%1'").arg(folder),
        [user = mSession.gNorvaneUserName, folder](QString* error) {
            return MultipleMacState(MultipleMacState::path())
                .trySetEnabled(user, folder, DictionaryFile::Damaged::Refuse, error);
        },
        [this, folder](bool stored) {
            if (!stored)
                return;
            mFlags.multipleMacEnabled = true;
            mServices.trace("The account holds this computer's folder: backups go into " + folder);
            mServices.setupToolbar();
        });
}

// The message area's collapsed state lives with the window's other state, so that the toolbar
// item and the area's heading flip the same thing.
void MultipleMacController::toggleMultipleMacDetails() {
    mWindow.multipleMacDetailsHidden = !mWindow.multipleMacDetailsHidden;
    mServices.renderMainWindow();
}

// The area says which folder the computer backs up into, read from the state the choice was
// written to, so that it follows every way the choice is made.
void MultipleMacController::setMultipleMacMsgView() {
    const MultipleMacState::Entry entry =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName);
    mWindow.multipleMacMessage =
        MultipleMacChoice::message(entry.choice == MultipleMacState::Choice::On, entry.folderName);
}

// A newer account backing up into a folder of the user's own naming needs no reminder of it: the
// area folds up under its heading once, and the user may unfold it again.
void MultipleMacController::markCustomMachineName(bool custom) {
    mFlags.customMachineName = custom;
    if (custom && mFlags.multipleMacEnabled && isNewerKindAccount()) {
        mWindow.multipleMacDetailsHidden = true;
        mServices.renderMainWindow();
    }
}

// The preferences wrote the choice: backups and the main window go by what they wrote.
// A folder other than the computer's own is a name the user chose.
void MultipleMacController::followMultipleMacState() {
    const MultipleMacState::Entry entry =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName);
    mFlags.multipleMacEnabled = entry.choice == MultipleMacState::Choice::On;
    mServices.setupToolbar();
    markCustomMachineName(mFlags.multipleMacEnabled &&
                          entry.folderName != rule().folderName(ComputerName::name()));
}
