/*
 * One running schedule record is written to an archive, reset through ScheduleReset, and then
 * compared in two places: the returned items must show status 0, while the file must keep both its
 * bytes and its status of 1.
 */
#include "ScheduleReset.h"
#include "KeyedArchive.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty instead of failing the test, so the asserted write
// comes before the first call.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The older record the uninstaller's own class wrote: 17 keys, SSL as "YES"/"NO".
TEST(ScheduleReset, ARunningOlderRecordIsResetInMemoryAndTheArchiveStaysAsItWas) {
    TempRoot root;
    const ArchivedObject older{{"TSScheduleItem", "NSObject"},
                               {{"scheduleType", 1},
                                {"scheduleTime", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC)},
                                {"frequency", 2},
                                {"status", 1},
                                {"destination", "MyTessary"},
                                {"username", "alice"},
                                {"emailids", "a@b.c"},
                                {"displayDesktopNotification", true},
                                {"sendEmailNotification", false},
                                {"userAtServer", "alice@s"},
                                {"serverName", "s"},
                                {"password", "p"},
                                {"processReferenceFile", "/ref"},
                                {"isUseSSL", "YES"},
                                {"scheduleTimeSettings", 1},
                                {"selectedDaysForSchedule", QVariantList{2, 4}},
                                {"quotaServerName", "q"}}};
    // A field added to or dropped from the record above stops the test here, before anything is
    // stored.
    ASSERT_EQ(older.fields.size(), 17);
    const QString path = SchedulesArchive::path();
    ASSERT_TRUE(KeyedArchive::writeArray(path, "Schedules", {QVariant::fromValue(older)}));
    // Taken after the write and before the reset, so that even a rewrite with the same meaning but
    // other bytes would show.
    const QByteArray stored = contentsOf(path);

    const QList<NorvaneScheduleItem> items = ScheduleReset::resetInProgressSchedulesState();

    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].status(), 0);
    EXPECT_EQ(items[0].username(), "alice");
    // The text "YES" has to arrive as a true bool.
    EXPECT_TRUE(items[0].isUseSSL());
    EXPECT_EQ(contentsOf(path), stored);
    // Read anew from disk: status 1 here beside 0 above shows that the reset lives in the returned
    // items alone.
    EXPECT_EQ(SchedulesArchive::read().first().status(), 1);
}
