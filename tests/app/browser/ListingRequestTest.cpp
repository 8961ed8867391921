#include "ShellWorld.h"

#include "DaemonRequestFile.h"
#include "DictionaryFile.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class ListingRequest : public ShellWorld {
protected:
    QString detailsPath() {
        return controller().pathForApplicationFile(NorvaneforMacController::kLDBDetailsFilePath);
    }
    QString requestPath() {
        return controller().pathForApplicationFile(NorvaneforMacController::kBGFilePath);
    }
};

// At login the details the daemon lists the account with are written whole, private, with the
// password scrambled and the listing for the recalculation asked for again; then the "list"
// request is filed. The key file of an Orka account is named only when it is the user's own.
TEST_F(ListingRequest, TheDetailsAreWrittenBeforeTheListIsRequested) {
    const struct {
        const char* name;
        bool orka;
        bool defaultKey;
        QVariant encryptionKey;
    } cases[] = {
        {"classic", false, true, QVariant()},
        {"Orka with the default key", true, true, "NA"},
        {"Orka with a private key", true, false, "key path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(detailsPath());
        QFile::remove(requestPath());
        fillSession("alice", c.orka);
        controller().setCurrentTessaryUserPassword("pass word");
        controller().session().isDefaultKeySet = c.defaultKey;
        controller().session().gQuotaServerName = "quota.example";
        controller().session().gWebDAVServerName = "webdav.example";
        static_cast<BackupSetServices&>(controller()).initializeListing();

        const QVariantMap details = PropertyList::readDictionary(detailsPath());
        EXPECT_EQ(details.value("User Name"), "alice-storage");
        EXPECT_NE(details.value("Password"), "pass word");
        EXPECT_EQ(tessaryExtension::decryptedString(details.value("Password").toString()), "pass word");
        EXPECT_EQ(details.value("Server Address"), "quota.example");
        EXPECT_EQ(details.value("WebDAVServer"), "webdav.example");
        EXPECT_EQ(details.value("Server IP"), "storage.example");
        EXPECT_EQ(details.value("Account Type"), c.orka);
        const QVariant key =
            c.encryptionKey == QVariant("key path")
                ? QVariant(controller().pathForApplicationFile(NorvaneforMacController::kEncryptionKeyPath))
                : c.encryptionKey;
        EXPECT_EQ(details.value("Encryption Key"), key);
        EXPECT_EQ(details.value("Should perform listing for recalculate"), true);
        EXPECT_EQ(details.value("Is listing done for recalculate"), false);
        EXPECT_FALSE(details.contains("Subaccount Path"));
        EXPECT_EQ(QFileInfo(detailsPath()).permissions() &
                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner);
        DaemonRequestFile requests(requestPath());
        EXPECT_EQ(requests.pendingUsers(), QStringList{"alice"}) << "the daemon's name for the account";
        EXPECT_EQ(requests.entryForUser("alice").opCode, QString()) << "a listing carries no set";
    }
}

// The daemon's own keys survive a later login, a known sub-account root is kept, and a damaged
// details file is set aside rather than lost.
TEST_F(ListingRequest, ALaterLoginKeepsTheDaemonsKeysAndSetsADamagedFileAside) {
    fillSession("alice", false);
    ASSERT_TRUE(PrivateFolder::ensureParentOf(detailsPath()));
    ASSERT_TRUE(DictionaryFile(detailsPath()).change([](QVariantMap& values) {
        values.insert("Login Date", "2026-12-01");
        values.insert("Is listing done for recalculate", true);
        return true;
    }));
    static_cast<BackupSetServices&>(controller()).initializeListing();
    QVariantMap details = PropertyList::readDictionary(detailsPath());
    EXPECT_EQ(details.value("Login Date"), "2026-12-01");
    EXPECT_EQ(details.value("Is listing done for recalculate"), false);

    writeBytes(detailsPath(), "<plist><dict><key>User");
    static_cast<BackupSetServices&>(controller()).initializeListing();
    details = PropertyList::readDictionary(detailsPath());
    EXPECT_EQ(details.value("User Name"), "alice-storage");
    EXPECT_TRUE(QFileInfo::exists(detailsPath() + ".damaged"));
}

} // namespace

namespace {

// The details are written at every login, so they tell nothing of a database: the daemon's master
// does, and an Orka account never reads one.
TEST_F(ListingRequest, OnlyAClassicAccountsMasterPutsTheDatabaseInUse) {
    const struct {
        const char* name;
        bool orka;
        bool master;
        bool used;
    } cases[] = {
        {"classic, details only", false, false, false},
        {"classic with its master", false, true, true},
        {"Orka with a master", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillSession("alice", c.orka);
        static_cast<BackupSetServices&>(controller()).initializeListing();
        const QString master = QDir(controller().pathForApplicationFile(NorvaneforMacController::kLDBFolder))
                                   .filePath(controller().ldbUserName() + ".ib");
        QFile::remove(master);
        if (c.master) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(master).path()));
            writeBytes(master, QByteArray());
        }
        EXPECT_EQ(controller().shouldUseLDB(), c.used);
    }
}

} // namespace
