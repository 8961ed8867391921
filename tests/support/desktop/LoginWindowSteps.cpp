/*
 * Drives the login window by polling: for its title, then for a place in its shot listing, and
 * then clicks there.
 */
#include "LoginWindowSteps.h"

#include "DaemonWorld.h"
#include "HostPaths.h"
#include "PathTemplate.h"
#include "ShotPlaces.h"
#include "TSLocalizedString.h"

#include <QDir>

#include <optional>

QString loginWindow(int seconds) {
    QString window;
    // The title includes the version, so a program built with another one is not found. The result
    // of waitFor() can be ignored, as window stays empty on a timeout.
    waitFor([&] { return !(window = visibleWindow(QStringLiteral("Norvane v" NORVANE_VERSION))).isEmpty(); },
            seconds);
    return window;
}

bool clickShotPlace(const QString& window, const QString& listing, const QString& place, int seconds) {
    std::optional<QPoint> point;
    if (!waitFor([&] { return (point = placeOf(listing, place)).has_value(); }, seconds))
        return false;
    clickAt(window, *point);
    return true;
}

QString pressLogin(const QString& shots, int seconds) {
    // Each of the two waits gets the full limit, so this can take twice the seconds given.
    const QString window = loginWindow(seconds);
    if (window.isEmpty() ||
        !clickShotPlace(window, shots + "/login-window.txt", QStringLiteral("mLoginButton"), seconds))
        return QString();
    return window;
}

QString loginDetailsPath(const QString& user) {
    return QDir::cleanPath(PathTemplate::fill(TSLocalizedString(QStringLiteral("LoginDetailsFilePath")),
                                              {HostPaths::homeFolder(), user}));
}
