/*
 * Sets up what a desktop application needs under test: an X session rooted in the world's folder,
 * a screenshot folder passed through the environment, and a remembered login on disk. The session
 * and the variable last until leave or destruction.
 */
#include "ApplicationDesktop.h"

#include "HostPaths.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ApplicationDesktop::ApplicationDesktop(const StandinWorld& world)
    : mSession(std::make_unique<XDesktopSession>(world.root())), mShots(world.path("shots")) {
    qputenv("NORVANE_SHOT_FOLDER", mShots.toUtf8());
}

ApplicationDesktop::~ApplicationDesktop() {
    leave();
}

// May be called before destruction; the destructor's second call then finds nothing left to undo.
// The variable is process-wide, so it would otherwise outlive this object.
void ApplicationDesktop::leave() {
    qunsetenv("NORVANE_SHOT_FOLDER");
    mSession.reset();
}

QString ApplicationDesktop::lastLoginFile() {
    return QDir::cleanPath(PathTemplate::fill(TSLocalizedString("LastUserLoginDetailsFilePath"),
                                              {HostPaths::homeFolder(), QString()}));
}

bool ApplicationDesktop::rememberLogin(const QVariantMap& details) {
    const QString path = lastLoginFile();
    // The folder must exist first; if that fails, nothing is written.
    return PrivateFolder::ensure(QFileInfo(path).path()) && PropertyList::write(path, details);
}

bool ApplicationDesktop::rememberClassicAccount(StandinWorld& world, const QString& user,
                                                const QVariantMap& extra) {
    QVariantMap account = world.classicAccount("store-pw");
    account.insert("serviceUser", user);
    account.insert("servicePassword", "secret");
    // Goes in last, so extra overrides the defaults above. A different servicePassword there no
    // longer matches the "secret" in the login file.
    account.insert(extra);
    world.putAccount(user + "_c", account);
    return rememberLogin(QVariantMap{{"NorvaneUsername", user},
                                     {"NorvanePassword", tessaryExtension::encryptedString("secret")},
                                     {"RememberDetails", 1},
                                     {"ConnectOnLogin", 1}});
}

// Returns the first tool not found on the PATH, or an empty string when all are present.
QString ApplicationDesktop::missingTool() {
    for (const char* tool : {"dbus-daemon", "Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}
