#include "ClearKeyFile.h"

#include "HostPaths.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utility>

namespace {

const QString kUser = "alice";
// Non-ASCII, an emoji and control characters: the key reaches the tool exactly as typed.
const QString kKey = QString::fromUtf8("k\xC3\xA9y-\xF0\x9F\x94\x91-\t\x01-end");
const auto kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
const auto kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

class ClearKeyFileTest : public ::testing::Test {
protected:
    QString userFolder(const QString& user = kUser) const {
        return HostPaths::applicationSupportFolder() + "/" + user;
    }

    void storeKey(const QString& user = kUser) const {
        QDir().mkpath(userFolder(user));
        ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString(kKey),
                                                 userFolder(user) + "/K7M3Q9T2W5X1Z4B8"));
    }

    static QString configured(const char* key, const QString& user = kUser) {
        return QDir::cleanPath(PathTemplate::fill(TSLocalizedString(QString::fromLatin1(key)), {user}));
    }

    static QString text(const QString& path) { return tessaryExtension::loadStringFromFile(path); }

    static QFile::Permissions modeOf(const QString& path) {
        return QFileInfo(path).permissions() &
               (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }

    TempRoot root;
};

// The login stores the key under EncKeyPath; the runs read it from the stored-key path.
TEST_F(ClearKeyFileTest, TheStoredKeyIsWhereTheLoginWritesIt) {
    EXPECT_EQ(ClearKeyFile::storedKeyPath(kUser), configured("EncKeyPath"));
    for (const QString& user : {QString(""), QString(".."), QString("../bob"), QString("a/b")})
        EXPECT_TRUE(ClearKeyFile::storedKeyPath(user).isEmpty()) << user.toStdString();
}

TEST_F(ClearKeyFileTest, TheStoredKeyInClearIsPrivateUniqueAndGoneWithItsObject) {
    storeKey();
    QString path;
    {
        ClearKeyFile first = ClearKeyFile::forStoredKey(kUser, ClearKeyFile::Owner::Application);
        const ClearKeyFile second = ClearKeyFile::forStoredKey(kUser, ClearKeyFile::Owner::Application);
        path = first.path();
        ASSERT_FALSE(first.isNull());
        EXPECT_NE(path, second.path());
        EXPECT_EQ(QFileInfo(path).path(), userFolder());
        EXPECT_EQ(text(path), kKey);
        EXPECT_EQ(modeOf(path), kPrivateFile);
        EXPECT_EQ(modeOf(userFolder()), kPrivateFolder);

        // A move hands the file on; the object moved from removes nothing.
        ClearKeyFile taken = std::move(first);
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(taken.path(), path);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(userFolder()).entryList({"*_k.txt"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ClearKeyFileTest, NoStoredKeyOrAnEmptyOneGivesNoFile) {
    EXPECT_TRUE(ClearKeyFile::forStoredKey(kUser, ClearKeyFile::Owner::Daemon).isNull());
    QDir().mkpath(userFolder());
    ASSERT_TRUE(tessaryExtension::saveToFile("", userFolder() + "/K7M3Q9T2W5X1Z4B8"));
    EXPECT_TRUE(ClearKeyFile::forStoredKey(kUser, ClearKeyFile::Owner::Daemon).isNull());
    EXPECT_TRUE(ClearKeyFile::forStoredKey("../" + kUser, ClearKeyFile::Owner::Daemon).isNull());
}

// Every way out of the call that wrote the typed key removes it, an early return included.
TEST_F(ClearKeyFileTest, TheTypedKeyIsGoneOnEveryWayOut) {
    const QString path = configured("TempEncryptionKeyPath");
    const auto call = [&](bool failEarly) {
        const ClearKeyFile key = ClearKeyFile::withKey(kKey, path);
        EXPECT_EQ(text(path), kKey);
        EXPECT_EQ(modeOf(path), kPrivateFile);
        EXPECT_EQ(modeOf(QFileInfo(path).path()), kPrivateFolder);
        if (failEarly)
            return false;
        return true;
    };
    for (const bool failEarly : {true, false}) {
        call(failEarly);
        EXPECT_FALSE(QFileInfo::exists(path)) << failEarly;
    }
    EXPECT_TRUE(ClearKeyFile::withKey("", path).isNull());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A crash leaves clear keys behind. The application's start removes its own, while a key file
// of a run the daemon is doing stays where the tool reads it, and the other way round.
TEST_F(ClearKeyFileTest, AtStartEachProgramRemovesOnlyWhatItLeft) {
    for (const QString& user : {kUser, QString("bob")})
        storeKey(user);
    // Kept out of its object's way, so that the file stays as a killed process leaves it.
    const auto leave = [](ClearKeyFile file) {
        const QString path = file.path();
        EXPECT_TRUE(QFile::rename(path, path + ".kept"));
        file.remove();
        EXPECT_TRUE(QFile::rename(path + ".kept", path));
        return path;
    };
    const QString application = leave(ClearKeyFile::forStoredKey(kUser, ClearKeyFile::Owner::Application));
    const QString daemon = leave(ClearKeyFile::forStoredKey("bob", ClearKeyFile::Owner::Daemon));
    const QString typed = leave(ClearKeyFile::withKey(kKey, configured("TempEncryptionKeyPath", "bob")));
    for (const QString& path : {application, daemon, typed})
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    ClearKeyFile::removeLeftovers(ClearKeyFile::Owner::Application);
    EXPECT_FALSE(QFileInfo::exists(application));
    EXPECT_FALSE(QFileInfo::exists(typed));
    EXPECT_TRUE(QFileInfo::exists(daemon));

    ClearKeyFile::removeLeftovers(ClearKeyFile::Owner::Daemon);
    EXPECT_FALSE(QFileInfo::exists(daemon));
    for (const QString& user : {kUser, QString("bob")})
        EXPECT_EQ(text(userFolder(user) + "/K7M3Q9T2W5X1Z4B8"), tessaryExtension::encryptedString(kKey));
}

} // namespace
