#include "ApplicationDesktop.h"

#include "HostPaths.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QFileInfo>

ApplicationDesktop::ApplicationDesktop(const StandinWorld& world)
    : mSession(std::make_unique<XDesktopSession>(world.root())), mShots(world.path("shots")) {
    qputenv("NORVANE_SHOT_FOLDER", mShots.toUtf8());
}

ApplicationDesktop::~ApplicationDesktop() {
    leave();
}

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
    return PrivateFolder::ensure(QFileInfo(path).path()) && PropertyList::write(path, details);
}
