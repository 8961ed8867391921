#pragma once

#include <QString>

// The steps a user takes in the login window of the built application on a test's display, shared
// by the tests and the benches that log in through it: the window waited for, a named place of its
// shot clicked, and the file the login keeps, which a login that did not go through must not leave.

// The login window, once it is mapped (within the seconds given); empty when it never came.
QString loginWindow(int seconds);

// The named place of a window's shot (its listing "<shots>/<shot>.txt"), clicked once the listing
// places it (within the seconds given); false when it never did.
bool clickShotPlace(const QString& window, const QString& listing, const QString& place, int seconds);

// The login window waited for and its Login button clicked; the window, empty when either step
// did not come within the seconds given.
QString pressLogin(const QString& shots, int seconds);

// Where the application keeps the login details of the user.
QString loginDetailsPath(const QString& user);
