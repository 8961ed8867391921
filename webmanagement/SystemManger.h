#pragma once

#include <QString>

// Who sits at the console, for the main thread's user check. The agent is a service of one
// desktop user and serves only that user's account: its recently logged-in user is always that
// user, recorded in "LatestConsoluser.txt" of the application root folder. Another user at the
// console (the active seat0 session) makes it wait; nobody, or a greeter, lets it serve on.
class SystemManger {
public:
    explicit SystemManger(const QString& applicationRootFolder);

    // Follows the console user, with a trace line when it changes.
    void ManageUserConsol();
    QString PresentConsolName() const { return mPresentConsolName; }
    QString RecentlyLoggedInUser() const { return mRecentlyLoggedInUser; }
    QString RecentLogedInHomeDirectory() const;
    // Another user holds the console: the agent must not act for its own user now.
    bool isAnotherUserAtConsole() const;

private:
    void SetRecentlyLoggedInUser(const QString& name);

    QString mApplicationRootFolder;
    QString mRecentlyLoggedInUser;
    QString mPresentConsolName;
};
