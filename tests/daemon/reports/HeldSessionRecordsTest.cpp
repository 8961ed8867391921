#include "HeldSessionRecords.h"

#include "OnlineLogController.h"
#include "StandinWorld.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kAccountFolder = QStringLiteral("/backup_restore_logs_do_not_delete/MYMAC/");

QString dayFileText(const QString& folder) {
    QString text;
    for (const QString& name : QDir(folder).entryList({"*.xml"}, QDir::Files))
        text += QString::fromUtf8(fileContents(folder + name));
    return text;
}

// The records folder is kept from being made by a plain file where its parent should be; taking
// that file away is space returning. No transfer tool is configured, so the uploads fail and the
// day file stays to be read.
TEST(HeldSessionRecords, RecordsTheDiskHadNoRoomForAreStoredOnceAndInOrderWhenItHasRoom) {
    TempRoot root;
    const QString folder = root.path("SessionUpload/MYMAC/");
    writeText(root.path("SessionUpload"), "in the way");
    OnlineLogController online;
    HeldSessionRecords held;

    held.send(online,
              {"<record><content>first run</content></record>", folder, kAccountFolder, "first time"});
    held.send(online,
              {"<record><content>second run</content></record>", folder, kAccountFolder, "second time"});
    EXPECT_FALSE(held.isEmpty());
    EXPECT_FALSE(held.sendHeld(online)) << "there is still no room";

    ASSERT_TRUE(QFile::remove(root.path("SessionUpload")));
    EXPECT_TRUE(held.sendHeld(online));
    EXPECT_TRUE(held.isEmpty());
    EXPECT_TRUE(held.sendHeld(online)) << "nothing is sent twice";
    ASSERT_TRUE(online.waitForUploads(60000));
    const QString text = dayFileText(folder);
    EXPECT_EQ(text.count("first run"), 1) << text.toStdString();
    EXPECT_EQ(text.count("second run"), 1) << text.toStdString();
    EXPECT_LT(text.indexOf("first run"), text.indexOf("second run")) << text.toStdString();
    EXPECT_EQ(fileContents(folder + "BackupTime.txt"), "second time");
}

} // namespace
