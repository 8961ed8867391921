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
    : mBus(std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session)),
      mShots(world.path("shots")) {
    qputenv(mBus->environmentVariable(), mBus->address().toUtf8());
    qputenv("DISPLAY", mXvfb.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("NORVANE_SHOT_FOLDER", mShots.toUtf8());
}

ApplicationDesktop::~ApplicationDesktop() {
    leave();
}

void ApplicationDesktop::leave() const {
    for (const char* name :
         {"DISPLAY", "QT_QPA_PLATFORM", "NORVANE_SHOT_FOLDER", mBus->environmentVariable()})
        qunsetenv(name);
}

bool ApplicationDesktop::started() const {
    return mXvfb.started() && !mBus->address().isEmpty();
}

QString ApplicationDesktop::lastLoginFile() {
    return QDir::cleanPath(PathTemplate::fill(TSLocalizedString("LastUserLoginDetailsFilePath"),
                                              {HostPaths::homeFolder(), QString()}));
}

bool ApplicationDesktop::rememberLogin(const QVariantMap& details) {
    const QString path = lastLoginFile();
    return PrivateFolder::ensure(QFileInfo(path).path()) && PropertyList::write(path, details);
}
