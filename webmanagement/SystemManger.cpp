/*
 * Compares the user at the console with the user recorded at construction. ManageUserConsol() must
 * be called to refresh the console name, since isAnotherUserAtConsole() looks at the stored names
 * alone. The recorded name is also written to a file under the application root, if there is one.
 */
#include "SystemManger.h"

#include "ConsoleUser.h"
#include "HostPaths.h"
#include "LogWritter.h"
#include "StateTextFile.h"

namespace {

void trace(const QString& message) {
    LogWritter::SharedLogWritter().WriteLogMessage(message, true);
}

} // namespace

SystemManger::SystemManger(const QString& applicationRootFolder)
    : mApplicationRootFolder(applicationRootFolder) {
    SetRecentlyLoggedInUser(HostPaths::userName());
    trace("SystemManger+init " + mRecentlyLoggedInUser);
}

void SystemManger::ManageUserConsol() {
    const QString console = ConsoleUser::name();
    if (console == mPresentConsolName)
        return;
    mPresentConsolName = console;
    // The empty name is stored before this return, so isAnotherUserAtConsole() turns false, and
    // the same user coming back counts as a change.
    if (console.isEmpty())
        return;
    trace("Change in Consol Name " + console);
    trace(QString("[PresentConsolName %1][RecentlyLoggedInUser %2] [Home Drive %3]")
              .arg(console, mRecentlyLoggedInUser, RecentLogedInHomeDirectory()));
}

QString SystemManger::RecentLogedInHomeDirectory() const {
    return HostPaths::homeFolder();
}

bool SystemManger::isAnotherUserAtConsole() const {
    return !mPresentConsolName.isEmpty() && mPresentConsolName != mRecentlyLoggedInUser;
}

void SystemManger::SetRecentlyLoggedInUser(const QString& name) {
    if (name.isEmpty() || name == mRecentlyLoggedInUser)
        return;
    mRecentlyLoggedInUser = name;
    if (mApplicationRootFolder.isEmpty())
        return;
    QString error;
    // A failed write is traced only; the name in memory stays set.
    if (!StateTextFile::write(mApplicationRootFolder + "/LatestConsoluser.txt", name, &error))
        trace("LatestConsoluser.txt not written: " + error);
}
