/*
 * Brings the application's core into its state after a login, without any windows. The setters
 * return the object so that calls can be chained, and they have to come before logIn(), which
 * fills the session, writes the files and ends the login through onLoginSuccess(). jobsEnded()
 * then runs the event loop until the controller reports no jobs in progress.
 */
#include "CoreLogin.h"

#include "BackupSet.h"
#include "ClearKeyFile.h"
#include "DaemonPreferences.h"
#include "MultipleMacState.h"
#include "NorvaneforMacController.h"
#include "SharedFileChecks.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QTest>

CoreLogin::CoreLogin(const QString& user, const QString& password) : mUser(user), mPassword(password) {}

CoreLogin& CoreLogin::orka(bool on) {
    mOrka = on;
    return *this;
}

CoreLogin& CoreLogin::privateKey(const QString& key) {
    mPrivateKey = key;
    return *this;
}

CoreLogin& CoreLogin::tunnel(bool on) {
    mTunnel = on;
    return *this;
}

NorvaneforMacController* CoreLogin::logIn(DistributedNotificationCenter& center, QObject* owner) const {
    // The user answered the computer's folder question before; a run asks nothing about it.
    MultipleMacState(MultipleMacState::path()).setDisabled(mUser);
    NorvaneforMacController* shell = NorvaneforMacController::init(center, owner);
    AccountSession& session = shell->session();
    session.gNorvaneUserName = mUser;
    session.gNorvanePassword = mPassword;
    session.gServerName = QStringLiteral("127.0.0.1");
    // Follows from the key alone: with none given, the flag is true and no key file is written
    // below.
    session.isDefaultKeySet = mPrivateKey.isEmpty();
    shell->setCurrentTessaryUserName(mUser);
    shell->setCurrentTessaryUserPassword(mPassword);
    shell->setOrkaUserStatus(mOrka, false);
    if (!mPrivateKey.isEmpty())
        writeBytes(ClearKeyFile::storedKeyPath(mUser),
                   tessaryExtension::encryptedString(mPrivateKey).toUtf8());
    // Not the first login: that one would build the default backup set and its schedule first.
    writeBytes(shell->backupSetPaths().firstLoginMarker, "");
    // On a refusal the files written above stay, and the tunnel preference is not touched.
    if (!shell->onLoginSuccess())
        return nullptr;
    // Set for both values, so that a choice left by an earlier login does not carry over.
    DaemonPreferences(shell->pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath))
        .setUseSSL(mTunnel);
    return shell;
}

bool CoreLogin::jobsEnded(const NorvaneforMacController& shell, int milliseconds) {
    return QTest::qWaitFor([&shell] { return !shell.isJobsInProgress(); }, TestTime::scaled(milliseconds));
}
