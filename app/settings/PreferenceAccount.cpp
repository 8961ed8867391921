/*
 * Gathers the paths of an account's preference files from the classes and configured strings that
 * define them, so callers need only the user and two flags.
 */
#include "PreferenceAccount.h"

#include "ConfiguredPath.h"
#include "DaemonPreferences.h"
#include "HostPaths.h"
#include "MultipleMacState.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"

PreferenceAccount PreferenceAccount::configured(const QString& user, bool isOrka, bool isNewUser) {
    PreferenceAccount account;
    account.user = user;
    account.isOrka = isOrka;
    account.isNewUser = isNewUser;
    account.applicationFile = UserDefaults::path();
    account.daemonFile = DaemonPreferences::path();
    account.multipleMacFile = MultipleMacState::path();
    ConfiguredPath::Fillers fillers;
    // The desktop user is the one running the program, the account the one passed in; the
    // protection path is resolved with both.
    fillers.desktopUser = HostPaths::userName();
    fillers.home = HostPaths::homeFolder();
    fillers.account = user;
    account.protectionFile = ConfiguredPath::resolve(QStringLiteral("CDPFilePath"), fillers);
    account.programPath = TSLocalizedString(QStringLiteral("ApplicationExecPath"));
    return account;
}
