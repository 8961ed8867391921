/*
 * Checks the record of which user has a run going, one entry for each kind of run. Interactive and
 * Schedule share the file whose path the constructor gets, while Continuous has a file of its own
 * in the same folder. The tests set and clear entries through OperationStatusFile and read the
 * files back with PropertyList, so that the stored keys are checked too. Marking a run gets past a
 * damaged file by setting it aside, whereas clearing refuses to touch it.
 */
#include "OperationStatusFile.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Entry = OperationStatusFile::Entry;

const QByteArray kStoredStatus = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Interactive</key>
	<string>carol</string>
	<key>Schedule</key>
	<string>alice</string>
</dict>
</plist>
)";

// Reads the round back out of a user name such as "u12", which gives 12. No running user gives -1,
// which no round written as "u" and a number from 0 up can give.
int roundOf(const QString& user) {
    return user.isEmpty() ? -1 : user.mid(1).toInt();
}

} // namespace

TEST(OperationStatusFile, FilesInTheStoredFormatNameTheRunningUsers) {
    TempRoot root;
    const QString status = root.path("Status/OperationStatus.plist");
    writeBytes(status, kStoredStatus);
    // The constructor below is given only the first path and must find this file beside it.
    ASSERT_TRUE(PropertyList::write(root.path("Status/CDPbkpstat.plist"), QVariantMap{{"CDP", "bob"}}));

    const OperationStatusFile files(status);

    EXPECT_EQ(files.runningUser(Entry::Interactive), "carol");
    EXPECT_EQ(files.runningUser(Entry::Schedule), "alice");
    EXPECT_EQ(files.filePath(Entry::Continuous), root.path("Status/CDPbkpstat.plist"));
    EXPECT_EQ(files.runningUser(Entry::Continuous), "bob");
}

TEST(OperationStatusFile, AnEntryIsSetAndClearedWithoutTouchingTheOthers) {
    TempRoot root;
    const QString path = root.path("Status/OperationStatus.plist");
    writeBytes(path, kStoredStatus);
    const OperationStatusFile status(path);

    ASSERT_TRUE(status.setRunningUser(Entry::Schedule, "dave"));
    EXPECT_EQ(PropertyList::readDictionary(path),
              (QVariantMap{{"Interactive", "carol"}, {"Schedule", "dave"}}));
    // This entry goes to the second file, which does not exist yet and is created by the call.
    ASSERT_TRUE(status.setRunningUser(Entry::Continuous, "dave"));
    EXPECT_EQ(PropertyList::readDictionary(root.path("Status/CDPbkpstat.plist")),
              (QVariantMap{{"CDP", "dave"}}));
    ASSERT_TRUE(status.clear(Entry::Schedule));
    EXPECT_EQ(PropertyList::readDictionary(path), (QVariantMap{{"Interactive", "carol"}}));
    ASSERT_TRUE(status.clear(Entry::Continuous));
    EXPECT_TRUE(PropertyList::readDictionary(root.path("Status/CDPbkpstat.plist")).isEmpty());
    // Qt's permission flags are hexadecimal digits, not octal: 0x0070 covers the group and 0x0007
    // everyone else. Zero means that neither has any access.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
}

TEST(OperationStatusFile, CreateMakesAnEmptyFileOnlyWhenNoneIsThere) {
    TempRoot root;
    const OperationStatusFile status(root.path("Status/OperationStatus.plist"));
    // Clearing succeeds when there is no file, since nobody is marked then. It must not create the
    // folder either, which the two checks after it show.
    ASSERT_TRUE(status.clear(Entry::Schedule));
    EXPECT_FALSE(status.exists(Entry::Schedule)) << "clearing what is not there writes nothing";
    EXPECT_FALSE(QFileInfo::exists(root.path("Status"))) << "nor locks anything";
    ASSERT_TRUE(status.create());
    EXPECT_EQ(PropertyList::load(status.filePath(Entry::Schedule)).status, PropertyList::Status::Read);
    ASSERT_TRUE(status.setRunningUser(Entry::Interactive, "carol"));
    // A second create() finds the file there and has to leave carol's entry in it.
    ASSERT_TRUE(status.create());
    EXPECT_EQ(status.runningUser(Entry::Interactive), "carol");
}

TEST(OperationStatusFile, ADamagedFileNamesNobodyAndIsSetAsideOnlyToMarkARun) {
    for (const FileDamage& damage : propertyListDamages()) {
        // The pipe is passed over, so the checks below say nothing about how one is treated.
        if (QByteArray(damage.name) == "a pipe")
            continue;
        TempRoot root;
        const QString path = root.path("OperationStatus.plist");
        damage.apply(path);
        // Taken after the damage, this size serves to recognise the damaged file, first at its own
        // path and later under the ".damaged" name.
        const qint64 size = QFileInfo(path).size();
        const OperationStatusFile status(path);

        EXPECT_TRUE(status.runningUser(Entry::Interactive).isEmpty()) << damage.name;
        // Clearing fails and leaves the file alone, but marking a run must succeed. The new file
        // then holds the new entry only, as nothing could be taken over from the damaged one.
        EXPECT_FALSE(status.clear(Entry::Schedule)) << damage.name;
        EXPECT_EQ(QFileInfo(path).size(), size) << damage.name;
        ASSERT_TRUE(status.setRunningUser(Entry::Schedule, "alice")) << damage.name;
        EXPECT_EQ(PropertyList::readDictionary(path), (QVariantMap{{"Schedule", "alice"}})) << damage.name;
        EXPECT_EQ(QFileInfo(path + ".damaged").size(), size) << damage.name;
    }
}

TEST(OperationStatusFile, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    ASSERT_TRUE(PropertyList::write(target, QVariantMap{{"Interactive", "carol"}}));
    const QByteArray before = bytesOf(target);
    const QString path = root.path("OperationStatus.plist");
    ASSERT_TRUE(QFile::link(target, path));

    // The change is refused instead of being written through the link or put in the link's place.
    EXPECT_FALSE(OperationStatusFile(path).setRunningUser(Entry::Schedule, "alice"));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), before);
}

TEST(OperationStatusFile, TheApplicationAndTheDaemonMarkingAtOnceLoseNoEntry) {
    TempRoot root;
    const OperationStatusFile status(root.path("OperationStatus.plist"));
    // Schedule and Interactive lie in the same file, so a writer that saved an outdated copy would
    // wipe out the other's entry. Continuous could not show this, as its file is separate.
    const auto writer = [&status](Entry entry) {
        return EntryWriter{[&status, entry](int round) {
                               return status.setRunningUser(entry, "u" + QString::number(round));
                           },
                           [&status, entry] { return roundOf(status.runningUser(entry)); }};
    };
    EXPECT_EQ(lostUpdatesOfTwoWriters(writer(Entry::Schedule), writer(Entry::Interactive)).toStdString(), "");
}
