/*
 * Checks how WMUser turns a machine name into a remote folder name and how it loads the account
 * from the login details file. The loading tests write their files below an AgentFixture's folders
 * first and then call the static loaders, which read them from there. The machine name comes from
 * the stored state if the account has one, else from the computer, and "__MAC" is added after
 * cleaning.
 */
#include "WMUser.h"
#include "AgentFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(WMUserName, CleansANameAsTheWebPageShowsIt) {
    // A number in parentheses is dropped at the end of a name, but at the start only the
    // parentheses go, so "(1) Lab" keeps its 1. Spaces, dots and punctuation vanish, while letters
    // such as ü stay.
    const struct {
        QString stored;
        QString cleaned;
    } cases[] = {
        {"Studio (2)", "Studio"},
        {"Mac Book-Pro.local", "MacBookProlocal"},
        {"a/b\\c|d+e@f", "abcdef"},
        {"(1) Lab", "1Lab"},
        {"  Büro  (3)", "Büro"},
        {QString::fromUtf8("Team\u2019s \"Mac\""), "TeamsMac"},
        {"$%^&*", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WMUser::getRemoteFolderName(c.stored), c.cleaned) << c.stored.toStdString();
    // Null and empty are different answers: null means no name was given, empty means nothing was
    // left of it after cleaning.
    EXPECT_TRUE(WMUser::getRemoteFolderName(QString()).isNull());
    EXPECT_FALSE(WMUser::getRemoteFolderName("$$$").isNull()) << "an empty name is no missing name";
}

class WMUserLoading : public ::testing::Test {
protected:
    // Stores the name under the account's own key, so each call describes one account and writes
    // the file anew.
    void storeMachineName(const QString& account, const QString& name) {
        PropertyList::write(fixture.dataFolder() + "/Status/MultipleComputerState.plist",
                            QVariantMap{{account, QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                                              {"MultipleMacFolderName", name}}}});
    }
    AgentFixture fixture;
};

TEST_F(WMUserLoading, TakesTheAccountOfTheLoginDetailsWithItsFoldersAndMachineName) {
    // The space and the ampersand in the password check that it survives the way through the file
    // unchanged.
    fixture.writeLoginDetails("alice", "pa ss&word", {{"alice", "www5.norvane.test"}});
    storeMachineName("alice", "Studio (2)");
    const std::optional<WMUser> user = WMUser::LoadUserInfo(fixture.loginDetailsPath());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->UserName(), "alice");
    EXPECT_EQ(user->Password(), "pa ss&word");
    // "Studio (2)" is cleaned to "Studio" and then gets the suffix.
    EXPECT_EQ(user->MPCName(), "Studio__MAC");
    EXPECT_EQ(user->RootUserFolder(), fixture.dataFolder() + "/alice");
    EXPECT_EQ(user->UserFolder(), fixture.dataFolder() + "/Users/" + HostPaths::userName() + "/alice");
    EXPECT_EQ(user->UserInfo().value("alice").toString(), "www5.norvane.test");
}

TEST_F(WMUserLoading, AStoredNameOfRemovedCharactersGivesAnEmptyNameNotTheComputers) {
    fixture.writeLoginDetails("alice", "pw");
    storeMachineName("alice", "$$ ..");
    // Nothing of "$$ .." survives cleaning, so only the suffix remains. Falling back to the
    // computer's name here would point the account at a different folder.
    EXPECT_EQ(WMUser::LoadConfigureMPC("alice"), "__MAC");
}

TEST_F(WMUserLoading, WithoutAStoredNameTakesTheComputersName) {
    fixture.writeLoginDetails("alice", "pw");
    // The file lies below the fixture's root, so the name does not depend on the computer that
    // runs the test.
    QFile machineInfo(fixture.root.path("etc/machine-info"));
    QDir().mkpath(fixture.root.path("etc"));
    ASSERT_TRUE(machineInfo.open(QIODevice::WriteOnly));
    machineInfo.write("PRETTY_HOSTNAME=\"Kitchen PC (2)\"\n");
    // QFile buffers what is written; closing puts it on disk before the name is read.
    machineInfo.close();
    EXPECT_EQ(WMUser::LoadConfigureMPC("alice"), "KitchenPC__MAC");
}

TEST_F(WMUserLoading, GivesNoUserForMissingDamagedOrUnsafeDetails) {
    // Must come first, while no login details have been written yet.
    EXPECT_FALSE(WMUser::LoadUserInfo(fixture.loginDetailsPath())) << "missing";
    QDir().mkpath(QFileInfo(fixture.loginDetailsPath()).path());
    QFile damaged(fixture.loginDetailsPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<plist><dict><key>NorvaneUsername");
    damaged.close();
    EXPECT_FALSE(WMUser::LoadUserInfo(fixture.loginDetailsPath())) << "damaged";
    // The account name becomes the last part of the user's folder paths, so an empty name, ".." or
    // a name with a slash would lead to another folder than the account's own.
    for (const char* account : {"", "..", "../bob", "a/b"}) {
        fixture.writeLoginDetails(account, "pw");
        EXPECT_FALSE(WMUser::LoadUserInfo(fixture.loginDetailsPath())) << account;
    }
}

} // namespace
