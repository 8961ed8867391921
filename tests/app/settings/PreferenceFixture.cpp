/*
 * Builds the record for one account, alice, with its files and program path composed from the
 * caller's root, so what a test writes stays with the root it passed in.
 */
#include "PreferenceFixture.h"

#include "TempRoot.h"

PreferenceAccount fixtureAccount(const TempRoot& root) {
    PreferenceAccount account;
    account.user = "alice";
    account.applicationFile = root.path("prefs/application.plist");
    account.daemonFile = root.path("prefs/daemon.plist");
    account.multipleMacFile = root.path("prefs/multiple.plist");
    account.protectionFile = root.path("prefs/alice/protection.plist");
    account.programPath = root.path("bin/norvane");
    account.lastLoginFile = root.path("prefs/LastLoginDetails.plist");
    return account;
}
