/*
 * Writes the property lists the web-management agent works from and reads back its state and
 * errors. Paths are asked of HostPaths at each call rather than stored, so they follow the folders
 * in force at that moment.
 */
#pragma once

#include "HostPaths.h"
#include "PropertyList.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QCoreApplication>

// A temporary machine for the agent: the brand's tables, its user's login details naming an
// account, and the web-management files in the places its table names.
class AgentFixture {
public:
    AgentFixture() {
        // A process may have only one QCoreApplication, so an existing one is kept. A new one is
        // static, with its arguments, because it must outlast this fixture.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_webmanagement";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
    }
    // Keeps a console user set by one test from reaching the next.
    ~AgentFixture() { qunsetenv("NORVANE_CONSOLE_USER"); }

    QString dataFolder() const { return HostPaths::applicationSupportFolder(); }
    QString loginDetailsPath() const {
        return HostPaths::homeFolder() + "/.config/norvane/LastLoginDetails.plist";
    }
    QString statePath() const { return dataFolder() + "/WebManagement/State.plist"; }
    QString errorPath() const { return dataFolder() + "/WebManagement/Errors.plist"; }
    QString logPath() const { return dataFolder() + "/Logs/Traces/webmanagement-trace.log"; }

    void writeLoginDetails(const QString& account, const QString& password,
                           const QVariantMap& more = {}) const {
        QVariantMap details{{"NorvaneUsername", account},
                            {"NorvanePassword", tessaryExtension::encryptedString(password)}};
        // Entries in more replace those of the same key, so a test can override even
        // NorvaneUsername.
        details.insert(more);
        PropertyList::write(loginDetailsPath(), details);
    }
    void writeState(const QVariantMap& values) const { PropertyList::write(statePath(), values); }
    QVariantMap state() const { return PropertyList::readDictionary(statePath()); }
    QVariantMap errors() const { return PropertyList::readDictionary(errorPath()); }

    TempRoot root;
};
