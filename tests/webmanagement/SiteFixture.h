#pragma once

#include "AgentFixture.h"
#include "ErrorHandler.h"
#include "ResourceFilePath.h"
#include "StandinWorld.h"
#include "WMConnection.h"
#include "WMSleeper.h"
#include "WMUser.h"
#include "WebManagementQueue.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>

// A pause that does not wait, counting the pauses asked for.
class CountingSleeper : public WMSleeper {
public:
    bool sleep(std::chrono::milliseconds duration) override {
        ++pauses;
        last = duration;
        return !isInterrupted();
    }
    int pauses = 0;
    std::chrono::milliseconds last{0};
};

// The agent's worker side against the stand-in site: an account "alice" on the site, her login
// details naming the server the web-management host comes from, and the agent's tables of the
// test root, read afresh (the process-wide ones are read once).
class SiteFixture {
public:
    static constexpr const char* kPassword = "pa ss&w+rd%";

    explicit SiteFixture(const QString& machineName = "Studio__MAC") {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_webmanagement";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        world.putAccount("alice", world.classicAccount(kPassword));
        user = std::make_unique<WMUser>(
            WMUser::Fields{"alice", kPassword, HostPaths::applicationSupportFolder() + "/alice", QString(),
                           QString(), QVariantMap{{"alice", "www5.norvane.test"}}, machineName});
        resources = std::make_unique<ResourceFilePath>(world.root().webManagementTablePath());
        errors = std::make_unique<ErrorHandler>(world.root().resourcesFolder() + "/ErrorMessages.plist");
    }

    // Brand B's table: the host goes in front of the site's paths.
    void useBrandB() {
        QVariantMap table = PropertyList::readDictionary(world.root().webManagementTablePath());
        table.insert("WMApp", "TessaryForMac");
        for (const char* key : {"WMCheckCGI", "WMGETCGI", "WMPOSTCGI"})
            table.insert(key, table.value(key).toString().replace("/cgi-bin/", "/%@/cgi-bin/"));
        const QString path = world.path("brand-b-Resource.plist");
        PropertyList::write(path, table);
        resources = std::make_unique<ResourceFilePath>(path);
    }

    WebManagementQueue queue() const { return world.webManagementQueue("alice", user->MPCName()); }

    StandinWorld world;
    std::unique_ptr<WMUser> user;
    std::unique_ptr<ResourceFilePath> resources;
    std::unique_ptr<ErrorHandler> errors;
    WMConnection connection;
    CountingSleeper sleeper;
};
