// Every dictionary the programs share is refused unread when it is larger than any such file, as
// the Schedules archive is: a damaged one of 50 MB reads as a damaged file of its kind, with the
// refusal in the trace, and is never loaded into memory.
#include "ApplicationPreferences.h"
#include "DaemonPreferences.h"
#include "DaemonRequestFile.h"
#include "FileSizeLimit.h"
#include "LoginDetails.h"
#include "PropertyList.h"
#include "ProxyController.h"
#include "QuotaFile.h"
#include "SizeBoundCase.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One kind of shared file: what a sound one holds, and whether its typed reader sees that.
struct SharedKind {
    const char* name;
    QVariantMap sound;
    std::function<bool(const QString& path)> readsSound;
};

const QList<SharedKind>& sharedKinds() {
    static const QList<SharedKind> kinds = {
        {"daemon preferences",
         {{DaemonPreferences::kUseSSL, false}},
         [](const QString& path) {
             const auto settings = DaemonPreferences(path).read();
             return settings && !settings->useSSL();
         }},
        {"application preferences",
         {{"alice", QVariantMap{{ApplicationPreferences::kAutomaticSync, true}}}},
         [](const QString& path) {
             const auto settings = ApplicationPreferences(path).read();
             return settings && settings->user("alice").isAutomaticSyncEnabled();
         }},
        {"file-list request file",
         {{"Users", QVariantList{"alice"}}},
         [](const QString& path) { return DaemonRequestFile(path).pendingUsers() == QStringList{"alice"}; }},
        {"login details",
         {{LoginDetails::kServerName, "storage.example"}},
         [](const QString& path) { return LoginDetails(path).read().serverName() == "storage.example"; }},
        {"quota file",
         {{QuotaFile::kTotalQuotaSize, "2048"}},
         [](const QString& path) { return QuotaFile(path).read().total == 2048; }},
        {"proxy settings",
         {{"ProxyEnable", 1}},
         [](const QString& path) {
             return ProxyController::initWithProxySettingFilePath(path).ProxySetting().has_value();
         }},
    };
    return kinds;
}

TEST(SharedFileSizeLimit, EveryKindOfSharedDictionaryIsRefusedUnreadPastItsBound) {
    for (const SharedKind& kind : sharedKinds()) {
        for (const SizeBoundCase& c : SizeBoundCase::around(FileSizeLimit::kSharedFile)) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            TempRoot root;
            const QString path = root.path("Shared.plist");
            ASSERT_TRUE(PropertyList::write(path, kind.sound));
            ASSERT_TRUE(c.grow(path));

            TraceCapture trace;
            EXPECT_EQ(kind.readsSound(path), c.read);
            const QString refusal =
                QString("The file %1 is of %2 bytes, larger than any such file: it is not read")
                    .arg(path)
                    .arg(c.size);
            EXPECT_EQ(trace.contains(refusal), !c.read) << trace.lines().join('\n').toStdString();
            EXPECT_EQ(QFileInfo(path).size(), c.size) << "the file is never written over";
        }
    }
}

} // namespace
