/*
 * Checks the choice and the folder names that MultipleMacState keeps for each user in one shared
 * property list. Changes go through the setters and are checked by reading the entry back or by
 * comparing the file's bytes. As all users share the file, a setter has to carry the other users'
 * entries over, also when two writers work at once.
 */
#include "MultipleMacState.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

using Choice = MultipleMacState::Choice;

TEST(MultipleMacState, EachChangeReplacesOneUsersEntryAndKeepsTheOthers) {
    TempRoot root;
    const QString path = root.path("state/MultiplePC.plist");
    // Alice's value has the wrong type on purpose: it reads as Undecided, like carol's missing
    // entry, and the first setter replaces it. Bob's entry is there to show that it outlives the
    // changes to alice's.
    ASSERT_TRUE(
        PropertyList::write(path, QVariantMap{{"alice", "not a dictionary"},
                                              {"bob", QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                                                  {"MultipleMacFolderName", "BOB_MAC"}}}}));
    const MultipleMacState state(path);
    EXPECT_EQ(state.entryFor("alice").choice, Choice::Undecided);
    EXPECT_EQ(state.entryFor("carol").choice, Choice::Undecided);

    ASSERT_TRUE(state.setUserEnteredFolderName("alice", "Desk"));
    ASSERT_TRUE(state.setEnabled("alice", "DESK_MAC"));
    MultipleMacState::Entry alice = state.entryFor("alice");
    EXPECT_EQ(alice.choice, Choice::On);
    EXPECT_EQ(alice.folderName, "DESK_MAC");
    EXPECT_EQ(alice.userEnteredFolderName, "Desk");

    // Switching off drops the folder name but keeps the name the user typed.
    ASSERT_TRUE(state.setDisabled("alice"));
    alice = state.entryFor("alice");
    EXPECT_EQ(alice.choice, Choice::Off);
    EXPECT_TRUE(alice.folderName.isEmpty());
    EXPECT_EQ(alice.userEnteredFolderName, "Desk");
    EXPECT_EQ(state.entryFor("bob").folderName, "BOB_MAC");
}

TEST(MultipleMacState, ARunWithoutAFolderStoresTheFallbackOnceAndAnUnchangedEntryIsNotWritten) {
    TempRoot root;
    const QString path = root.path("state/MultiplePC.plist");
    const MultipleMacState state(path);
    EXPECT_TRUE(state.folderNameStoringFallback("alice", "MYMAC_MAC").isEmpty()) << "not switched on";
    // Switched on without a folder is the state in which the fallback gets stored. The first call
    // stores "MYMAC_MAC", so the second returns that and ignores "OTHER_MAC".
    ASSERT_TRUE(state.setEnabled("alice", QString()));
    EXPECT_EQ(state.folderNameStoringFallback("alice", "MYMAC_MAC"), "MYMAC_MAC");
    EXPECT_EQ(state.folderNameStoringFallback("alice", "OTHER_MAC"), "MYMAC_MAC");
    const QByteArray bytes = bytesOf(path);
    ASSERT_TRUE(state.setEnabled("alice", "MYMAC_MAC"));
    EXPECT_EQ(bytesOf(path), bytes);
}

TEST(MultipleMacState, ADamagedFileIsOnlyStartedAfreshWhenTheUserSaysSo) {
    TempRoot root;
    const QString path = root.path("state/MultiplePC.plist");
    writeBytes(path, "<plist><dict><key>alice");
    const MultipleMacState state(path);
    EXPECT_EQ(state.entryFor("alice").choice, Choice::Undecided);
    // By default a damaged file refuses the change and keeps its bytes. With StartAfresh the old
    // bytes end up in the ".damaged" file beside it and a new file takes the change.
    EXPECT_FALSE(state.setEnabled("alice", "A_MAC"));
    EXPECT_EQ(bytesOf(path), "<plist><dict><key>alice");
    EXPECT_TRUE(state.setDisabled("alice", DictionaryFile::Damaged::StartAfresh));
    EXPECT_EQ(state.entryFor("alice").choice, Choice::Off);
    EXPECT_EQ(bytesOf(path + ".damaged"), "<plist><dict><key>alice");
}

TEST(MultipleMacState, TwoProgramsChangingTheirUsersAtOnceLoseNothing) {
    TempRoot root;
    const MultipleMacState state(root.path("state/MultiplePC.plist"));
    // The two functions write a round number for one user and read it back. They hold the user by
    // value because they outlive this lambda's parameter.
    const auto writer = [&state](const QString& user) {
        return EntryWriter{
            [&state, user](int round) { return state.setEnabled(user, QString("F%1_MAC").arg(round)); },
            [&state, user] {
                // Takes the number out of the folder name, where 5 counts the "F" and the "_MAC":
                // "F12_MAC" has 7 characters, so 2 are taken from position 1, giving 12. An empty
                // name, before the first write, gives -1.
                const QString folder = state.entryFor(user).folderName;
                return folder.isEmpty() ? -1 : folder.mid(1, folder.size() - 5).toInt();
            }};
    };
    EXPECT_EQ(lostUpdatesOfTwoWriters(writer("alice"), writer("bob")), QString());
}

} // namespace
