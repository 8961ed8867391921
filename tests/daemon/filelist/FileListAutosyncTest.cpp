#include "FileListWorld.h"

#include "Clock.h"
#include "EngineFileJournal.h"
#include "FileListService.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Alice's master and backup set; no service is reachable, so nothing may be deleted here.
class AutosyncWithoutDeletion : public testing::Test {
protected:
    AutosyncWithoutDeletion() {
        Clock::setFixedNow(kNow);
        world.writeDetails("alice", {{"Account Type", false}, {"WebDAVServer", "127.0.0.1:1"}});
        world.controller().fileListService().setLDBUserName("alice");
        entry = world.root().path("home/alice/Docs");
        QDir().mkpath(entry);
        PropertyList::write(TSLocalizedString("BackupsetPath").replace("%@", "alice"), QStringList{entry});
    }

    FileListWorld world;
    QString entry;
};

} // namespace

TEST_F(AutosyncWithoutDeletion, TimeMachineDataIsLeftAloneWithoutABackupRequestNamingIt) {
    world.makeMaster("alice", {EngineFileJournal::databasePath(entry + "/Backups.backupdb/m/f", QString())});
    PropertyList::write(
        world.requestPath(),
        QVariantMap{{"Users", QVariantList{"alice"}},
                    {"alice", QVariantMap{{"OpCode", "bckp"}, {"backupset", QVariantList{entry}}}}});
    const QList<QStringList> before = world.masterRows("alice");

    world.controller().fileListService().performAutosyncForTimeMachine();

    EXPECT_TRUE(world.traceText().contains("Not Backup Operation"));
    EXPECT_EQ(world.masterRows("alice"), before);
}
