#include "ApplicationDesktop.h"

#include "HostPaths.h"
#include "MainThreadWatchdog.h"
#include "MultipleMacState.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

ApplicationDesktop::ApplicationDesktop(const StandinWorld& world, const QString& shotsFolder,
                                       const QSize& screen, bool windowManager)
    : mSession(std::make_unique<XDesktopSession>(world.root(), screen)), mWantsWindowManager(windowManager),
      mShots(shotsFolder.isEmpty() ? world.path("shots") : shotsFolder),
      mGaps(world.path("window-thread-gaps")) {
    if (mSession->started())
        mDisplayLateness = std::make_unique<DisplayLateness>(mSession->display());
    if (mSession->started() && mWantsWindowManager)
        mWindowManager = std::make_unique<WindowManager>(mSession->display());
    // The tests wait for shots to appear: one of an earlier run must not be taken for them.
    QDir(mShots).removeRecursively();
    qputenv("NORVANE_SHOT_FOLDER", mShots.toUtf8());
    // Gaps left by an earlier run must not be read as this one's.
    QFile::remove(mGaps);
    qputenv(MainThreadWatchdog::kRecordVariable, mGaps.toUtf8());
}

ApplicationDesktop::~ApplicationDesktop() {
    leave();
}

void ApplicationDesktop::leave() {
    qunsetenv("NORVANE_SHOT_FOLDER");
    qunsetenv(MainThreadWatchdog::kRecordVariable);
    // The window manager and the lateness watch both work on the session's display, so they end
    // before it does.
    mWindowManager.reset();
    if (mDisplayLateness)
        mDisplayLateness->stop();
    mSession.reset();
}

QString ApplicationDesktop::lastLoginFile() {
    return QDir::cleanPath(PathTemplate::fill(TSLocalizedString("LastUserLoginDetailsFilePath"),
                                              {HostPaths::homeFolder(), QString()}));
}

bool ApplicationDesktop::rememberLogin(const QVariantMap& details) {
    const QString path = lastLoginFile();
    // The folder comes first: when it cannot be made private, no details are written.
    return PrivateFolder::ensure(QFileInfo(path).path()) && PropertyList::write(path, details);
}

bool ApplicationDesktop::remember(StandinWorld& world, const RememberedAccount& account) {
    const bool orka = account.kind == RememberedAccount::Kind::Orka;
    const QString password = !account.password.isEmpty() ? account.password
                             : orka                      ? QStringLiteral("pw")
                                                         : QStringLiteral("secret");
    // An Orka account has one password for storage and login. A classic one keeps "store-pw" for
    // its storage whatever account.password says; the password chosen above goes to the service.
    QVariantMap values = orka ? world.orkaAccount(password) : world.classicAccount("store-pw");
    QVariantMap details{{"NorvaneUsername", account.user},
                        {"NorvanePassword", tessaryExtension::encryptedString(password)},
                        {"RememberDetails", 1},
                        {"ConnectOnLogin", account.connectAtOnce ? 1 : 0}};
    // An Orka login remembers the storage's own login too; a classic one only the service's, which
    // names the storage.
    if (orka) {
        details.insert("Username", account.user);
        details.insert("Password", tessaryExtension::encryptedString(password));
    } else {
        values.insert("serviceUser", account.user);
        values.insert("servicePassword", password);
    }
    values.insert("created", account.created);
    // Inserted after the other fields, so that an entry in extra replaces one of the same name,
    // "created" included.
    values.insert(account.extra);
    const QString storage = !account.storage.isEmpty() ? account.storage
                            : orka                     ? account.user
                                                       : account.user + "_c";
    world.putAccount(storage, values);
    // A failure here returns with the account already in the world but no login remembered.
    if (account.computerFolderOff) {
        if (!PrivateFolder::ensure(QFileInfo(MultipleMacState::path()).path()))
            return false;
        MultipleMacState(MultipleMacState::path()).setDisabled(account.user);
    }
    return rememberLogin(details);
}

QString ApplicationDesktop::missingTool() {
    // Only the first tool not found on the PATH is named, so another may turn up once that one is
    // installed.
    for (const char* tool : {"dbus-daemon", "Xvfb", "xdotool", "openbox"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}
