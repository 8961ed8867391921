/*
 * Takes an Orka login from a fresh start to the point where its key is settled. validateOrkaUser
 * clears what an earlier attempt left, then either goes straight to
 * validateUserAfterGettingPrivateKey, for a default or stored key, or shows a key window. The
 * window's OK reaches confirmPrivateKey, where KeyChoice::confirm picks the next step from the
 * session and the selected option. That step may ask the platform in a job, whose answer comes
 * back through configurationAnswered. mKeyWindow holds what the window shows, so a change to it is
 * followed by keyWindowChanged.
 */
#include "LoginController.h"

#include "NorvaneforMacController.h"
#include "OrkaKeyFiles.h"
#include "PrivateFolder.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

// The key set-up of an Orka login: the key windows, the checks of their OK and the platform's
// configuration of the account. The key the user typed stays in memory; it reaches the disk in
// clear only for the tool call of the completion, and scrambled in the key files after it.

namespace {

bool isPrivateKeyAccount(const AccountSession& session) {
    return session.keyType == QLatin1String("PRIVATE");
}

} // namespace

bool LoginController::isDefaultKeySet() const {
    return mMain.session().isDefaultKeySet;
}

// The account's main server, kept in the user's root folder for the programs that reach it
// outside a login.
void LoginController::writeMainServerFile() const {
    const QString root = mMain.writablePathForApplicationFile(NorvaneforMacController::kRootUserFolder);
    const QString users = mMain.writablePathForApplicationFile(NorvaneforMacController::kUserFolder);
    // The tests run left to right and stop at the first failure, so nothing is written unless both
    // folders are in place. A failure is traced and the login goes on without the file.
    if (root.isEmpty() || users.isEmpty() || !PrivateFolder::ensure(users) || !PrivateFolder::ensure(root) ||
        !tessaryExtension::saveToFile(mMain.session().gMainServerName, root + QStringLiteral("/jspserver")))
        TSLogger::logInteractiveTrace(QStringLiteral("The main server's file could not be written"));
}

void LoginController::validateOrkaUser() {
    AccountSession& session = mMain.session();
    isEncKeyConfigured = false;
    isEncFileCreated = false;
    mShouldVerifyKey = false;
    mTypedKey.clear();
    mKeyWindow = KeyWindowState();
    mMain.setOrkaUserStatus(true, false);
    writeMainServerFile();
    const OrkaKeyFiles keys = mMain.orkaKeyFiles();
    // An empty key type is not written, so it cannot replace a type recorded earlier.
    if (!session.keyType.isEmpty())
        keys.writeEncType(session.keyType, mMain.currentTessaryUserName());
    // The restore comes before hasStoredKey() is asked, so that a remembered key it brings back
    // can spare the user the key window.
    if (!session.isDefaultKeySet)
        keys.restoreRememberedKey(mState.user);
    if (session.isDefaultKeySet || keys.hasStoredKey()) {
        validateUserAfterGettingPrivateKey();
        return;
    }
    displayEncryptionWindow();
}

void LoginController::displayEncryptionWindow() {
    const AccountSession& session = mMain.session();
    mState.checking = false;
    isEncFileCreated = false;
    KeyWindowState window;
    // This is a count, not a flag, so the rebuild carries it over. With 2 before, a key-entry
    // window ends at 3 and a key-choice window stays at 2.
    window.fieldsCleared = mKeyWindow.fieldsCleared;
    // Just one option stays open: an account with the default key cannot pick Custom here, and
    // another account cannot pick Default.
    if (session.isDefaultKeySet) {
        window.selected = KeyChoice::Option::Default;
        window.customEnabled = false;
        window.privateTextsGrey = true;
    } else {
        window.selected = KeyChoice::Option::Custom;
        window.defaultEnabled = false;
        window.fieldsEnabled = true;
        window.defaultTextGrey = true;
    }
    window.window =
        isPrivateKeyAccount(session) ? KeyWindowState::Window::KeyEntry : KeyWindowState::Window::KeyChoice;
    if (window.window == KeyWindowState::Window::KeyEntry)
        ++window.fieldsCleared;
    mKeyWindow = window;
    render();
    emit keyWindowChanged();
}

void LoginController::customPrivateKeySelected() {
    mKeyWindow.selected = KeyChoice::Option::Custom;
    mKeyWindow.fieldsEnabled = true;
    emit keyWindowChanged();
}

void LoginController::defaultPrivateKeySelected() {
    mKeyWindow.selected = KeyChoice::Option::Default;
    mKeyWindow.fieldsEnabled = false;
    emit keyWindowChanged();
}

// The key-entry window has a single field, so the key serves as its own confirmation and both
// windows share the same checks.
void LoginController::newEncKeyClickedOKButton(const QString& key) {
    confirmPrivateKey(key, key);
}

// A closed key window ends the login there: the login window stays, and no key was kept.
void LoginController::keyWindowClosed() {
    // The job is stopped before the key and the window go, so that a late answer does not carry on
    // a login the user has ended.
    mConfigurationJob.stop();
    mTypedKey.clear();
    mKeyWindow.window = KeyWindowState::Window::None;
    emit keyWindowChanged();
    setChecking(false);
    makeLoginWindowVisible();
}

void LoginController::closeKeyWindow() {
    mKeyWindow.window = KeyWindowState::Window::None;
    emit keyWindowChanged();
}

// Changes no login state: a caller that ends or restarts a step resets the checking state, the key
// or the window itself.
void LoginController::orkaAlert(const QString& text, std::optional<int> exitStatus) {
    LoginOutcome outcome;
    outcome.alertTitle = mMain.applicationName();
    outcome.alert = text;
    outcome.buttons = {QStringLiteral("OK")};
    outcome.exitStatus = exitStatus;
    emit alertRequested(outcome);
}

void LoginController::confirmPrivateKey(const QString& key, const QString& confirmation) {
    // Asks for the key to be verified by the next quota check. calculateQuota reads this flag once
    // and clears it.
    mShouldVerifyKey = true;
    const AccountSession& session = mMain.session();
    KeyChoice::State state;
    state.selected = mKeyWindow.selected;
    state.defaultKeyAccount = session.isDefaultKeySet;
    state.keySetOnPlatform = session.mIsKeySet;
    state.encKeyConfigured = isEncKeyConfigured;
    state.localServer = LOCALSERVER;
    const KeyChoice::Decision decision = KeyChoice::confirm(state, key, confirmation);
    if (decision.step == KeyChoice::Step::Alert) {
        orkaAlert(decision.alert);
        return;
    }
    // Kept after the alert has returned, so refused input never gets here. With Default selected
    // the typed text is dropped, even if the fields still held some.
    mTypedKey = mKeyWindow.selected == KeyChoice::Option::Custom ? key : QString();
    isEncKeyConfigured = decision.encKeyConfigured;
    switch (decision.step) {
    case KeyChoice::Step::Configure:
        configureOrkaAccount();
        break;
    case KeyChoice::Step::RecordDefault:
        chooseDefaultKey();
        validateUserAfterGettingPrivateKey();
        break;
    // The window stays open: the alert gives the reason, and the custom option is selected with
    // its fields enabled for the user to go on.
    case KeyChoice::Step::SelectCustom:
        orkaAlert(decision.alert);
        customPrivateKeySelected();
        break;
    case KeyChoice::Step::Succeed:
    case KeyChoice::Step::Alert:
        onSuccesfulEncryption();
        break;
    }
}

// The recorded type and the session flag change together. calculateQuota reads the flag to tell
// the tool whether the account has a private key, so a typed key must not outlive this choice.
void LoginController::chooseDefaultKey() {
    mTypedKey.clear();
    mMain.orkaKeyFiles().writeEncType(QStringLiteral("DEFAULT"), mMain.currentTessaryUserName());
    mMain.session().isDefaultKeySet = true;
    closeKeyWindow();
}

// The key window stays while the platform configures the account; its answer goes on from there.
void LoginController::configureOrkaAccount() {
    if (LOCALSERVER)
        return;
    const bool custom = mKeyWindow.selected == KeyChoice::Option::Custom;
    const OrkaAccountConfiguration::Account account{
        mMain.session().gQuotaServerName, mMain.currentTessaryUserName(), mMain.currentTessaryUserPassword()};
    setChecking(true);
    // The account, the key and the choice are copied into the job, so its work does not read the
    // session or the window. The outer function makes the request; the one it returns takes in the
    // result.
    mConfigurationJob.start(
        [this, account, custom, key = custom ? mTypedKey : QString()]() -> AccountServiceJob::Answer {
            const OrkaAccountConfiguration::Result result = mConfiguration.configure(account, key);
            return [this, result, custom] { configurationAnswered(result, custom); };
        });
}

// Configured goes on with the login. The other results leave the key window open with the checking
// state off, so OK can be pressed again. isEncKeyConfigured is part of what the next
// KeyChoice::confirm decides on.
void LoginController::configurationAnswered(OrkaAccountConfiguration::Result result, bool custom) {
    setChecking(false);
    switch (result) {
    case OrkaAccountConfiguration::Result::Configured:
        TSLogger::logInteractiveTrace(QString(custom ? "Account %1 is configured with a private key."
                                                     : "Account %1 is configured with a default key.")
                                          .arg(mMain.currentNorvaneUserName()));
        isEncKeyConfigured = true;
        onSuccesfulEncryption();
        break;
    case OrkaAccountConfiguration::Result::NoAnswer:
        isEncKeyConfigured = false;
        orkaAlert(OrkaAccountConfiguration::kNoAnswerAlert);
        break;
    case OrkaAccountConfiguration::Result::Refused:
        break;
    }
}

// A custom key stays in mTypedKey past this point, because the quota check needs it and
// orkaLoginAccepted stores it afterwards.
void LoginController::onSuccesfulEncryption() {
    if (mKeyWindow.selected == KeyChoice::Option::Custom) {
        closeKeyWindow();
        TSLogger::logInteractiveTrace(
            QString("%1 has selected the private key option.").arg(mMain.currentNorvaneUserName()));
    } else {
        chooseDefaultKey();
        TSLogger::logInteractiveTrace(
            QString("%1 has selected the default key option.").arg(mMain.currentNorvaneUserName()));
    }
    validateUserAfterGettingPrivateKey();
}
