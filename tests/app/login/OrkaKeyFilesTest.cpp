/*
 * Checks the files an encryption key is kept in between logins: the scrambled key the runs read,
 * the dictionary of remembered keys by user, and the dictionary of key types. Each test asks the
 * controller for OrkaKeyFiles and for the paths, lets it store, restore or move a key, then reads
 * the files directly. Contents are compared after unscrambling, and permissions are compared
 * exactly, since these files hold secrets.
 */
#include "ShellWorld.h"

#include "ClearKeyFile.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kUser = "alice";
const auto kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
const auto kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

class OrkaKeyFilesTest : public ShellWorld {
protected:
    // The base fixture comes first, because the user name is written into the session of the
    // controller it provides.
    void SetUp() override {
        ShellWorld::SetUp();
        controller().session().gNorvaneUserName = kUser;
    }

    OrkaKeyFiles files() { return controller().orkaKeyFiles(); }
    QString path(NorvaneforMacController::FileIndex index) {
        return controller().pathForApplicationFile(index);
    }
    QString storedKey() {
        return tessaryExtension::decryptedString(
            tessaryExtension::loadStringFromFile(path(NorvaneforMacController::kEncKeyPath)));
    }
    QVariantMap remembered() {
        return PropertyList::readDictionary(path(NorvaneforMacController::kEncPrefKeyPath));
    }

    // Qt reports the current user's rights next to the owner's, so a 0600 file has ReadUser and
    // WriteUser set as well. They are masked out to allow an exact comparison, while any group or
    // other bit stays and fails it.
    static QFile::Permissions modeOf(const QString& file) {
        return QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }
};

// Keys of any characters come back whole from the files they are kept in, the runs' file first.
TEST_F(OrkaKeyFilesTest, TheTypedKeyIsStoredWhereTheRunsReadItScrambledAndPrivate) {
    // The shortest key has four characters and the longest 255; the others mix two-, three- and
    // four-byte UTF-8 characters and control characters. The dash after "\x7F" also ends the
    // escape, which would otherwise take in the "e" of "end".
    const QStringList keys = {"abcd", QString(255, 'k'),
                              QString::fromUtf8("cl\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x94\x91"),
                              QString::fromUtf8("tab\there\x01\x7F-end")};
    for (const QString& key : keys) {
        // A remembered key is not overwritten by a later one, so without this removal the second
        // key would be compared with "abcd".
        QFile::remove(path(NorvaneforMacController::kEncPrefKeyPath));
        ASSERT_TRUE(files().storeKey(kUser, key));
        EXPECT_EQ(storedKey(), key);
        EXPECT_EQ(tessaryExtension::decryptedString(remembered().value(kUser).toString()), key);
        const QString onDisk =
            tessaryExtension::loadStringFromFile(path(NorvaneforMacController::kEncKeyPath));
        EXPECT_FALSE(onDisk.contains(key));
        // The tool gets the key in clear through a file of its own, made from the stored key that
        // storeKey has just written.
        const ClearKeyFile forTool = ClearKeyFile::forStoredKey(kUser, ClearKeyFile::Owner::Application);
        EXPECT_EQ(tessaryExtension::loadStringFromFile(forTool.path()), key);
    }
    for (const QString& file :
         {path(NorvaneforMacController::kEncKeyPath), path(NorvaneforMacController::kEncPrefKeyPath)}) {
        // The folder needs the execute bit to be entered, so its expected mode differs from the
        // file's.
        EXPECT_EQ(modeOf(file), kPrivateFile) << file.toStdString();
        EXPECT_EQ(modeOf(QFileInfo(file).path()), kPrivateFolder) << file.toStdString();
    }
}

// A second login with another key: the remembered one stays, the runs' key is the new one.
TEST_F(OrkaKeyFilesTest, ASecondKeyReplacesTheStoredKeyButNotTheRememberedOne) {
    ASSERT_TRUE(files().storeKey(kUser, "first-key"));
    ASSERT_TRUE(files().storeKey(kUser, "second-key"));
    EXPECT_EQ(storedKey(), "second-key");
    EXPECT_EQ(tessaryExtension::decryptedString(remembered().value(kUser).toString()), "first-key");
    // An empty key reports success and changes nothing: the second key is still the stored one.
    EXPECT_TRUE(files().storeKey(kUser, ""));
    EXPECT_EQ(storedKey(), "second-key");
}

TEST_F(OrkaKeyFilesTest, AMissingStoredKeyComesBackFromTheRememberedOne) {
    EXPECT_FALSE(files().hasStoredKey());
    // With nothing remembered for the user, restoring must not leave an empty key file behind.
    files().restoreRememberedKey(kUser);
    EXPECT_FALSE(QFileInfo::exists(path(NorvaneforMacController::kEncKeyPath)));

    ASSERT_TRUE(files().storeKey(kUser, "remembered"));
    // Deleting just the stored file leaves the remembered entry as the one source the key can come
    // back from.
    ASSERT_TRUE(QFile::remove(path(NorvaneforMacController::kEncKeyPath)));
    files().restoreRememberedKey(kUser);
    EXPECT_TRUE(files().hasStoredKey());
    EXPECT_EQ(storedKey(), "remembered");

    // An empty stored key is no key: the key windows are shown for it.
    ASSERT_TRUE(tessaryExtension::saveToFile("", path(NorvaneforMacController::kEncKeyPath)));
    // Restoring acts on a missing file, not on an empty one. The key "remembered" is still in the
    // dictionary here, yet the file is left as it is.
    files().restoreRememberedKey(kUser);
    EXPECT_FALSE(files().hasStoredKey());
}

TEST_F(OrkaKeyFilesTest, TheKeyTypeOfEachUserIsKept) {
    ASSERT_TRUE(files().writeEncType("DEFAULT", kUser));
    ASSERT_TRUE(files().writeEncType("PRIVATE", "bob"));
    const QVariantMap types = PropertyList::readDictionary(path(NorvaneforMacController::kDefaultKeyPath));
    // Comparing the whole map shows that writing bob's type kept the entry already there.
    EXPECT_EQ(types, (QVariantMap{{kUser, "DEFAULT"}, {"bob", "PRIVATE"}}));
    EXPECT_EQ(modeOf(path(NorvaneforMacController::kDefaultKeyPath)), kPrivateFile);
}

// The older layout's key file is moved, never copied: no second copy of the key stays.
TEST_F(OrkaKeyFilesTest, TheOlderKeyFileIsMovedIntoPlace) {
    const QString folder = QFileInfo(path(NorvaneforMacController::kEncKeyPath)).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The old file is given scrambled text, since storedKey unscrambles whatever the move puts in
    // place.
    const QString scrambled = tessaryExtension::encryptedString("older-key");
    ASSERT_TRUE(tessaryExtension::saveToFile(scrambled, folder + "/TSKey.txt"));
    files().moveEncDetailsForUser(kUser);
    EXPECT_FALSE(QFileInfo::exists(folder + "/TSKey.txt"));
    EXPECT_EQ(storedKey(), "older-key");
    // The file came from saveToFile and not from storeKey, so its mode is checked after the move
    // too.
    EXPECT_EQ(modeOf(path(NorvaneforMacController::kEncKeyPath)), kPrivateFile);
}

} // namespace
