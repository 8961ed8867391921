/*
 * Checks the rules for folder names when several computers back up into one account, mostly
 * without any stored state. The kind of account decides the form of a name: an older one gets
 * capitals and a _MAC ending, a newer or Orka one keeps its letters' case. The same object
 * validates typed names, filters a server listing down to machine folders and picks the folder for
 * a first listing. Static functions supply the texts shown for the result.
 */
#include "MultipleMacChoice.h"
#include "TSUtility.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

using Brand = FolderNameRule::Brand;

// The apostrophe, the blanks and the "(2)" are dropped for each kind of account. What remains is
// JohnsMacBookPro, which the older kind turns into JOHNSMACBOOKPRO_MAC.
TEST(MultipleMacChoice, TypedNamesAreRefusedWithThePartsMessagesAndNeverLeaveTheAccountRoot) {
    TempRoot root;
    const MultipleMacChoice older(Brand::Norvane, false, false);
    const MultipleMacChoice newer(Brand::Norvane, true, false);
    const MultipleMacChoice orka(Brand::Norvane, false, true);
    EXPECT_EQ(older.folderName("John's MacBook Pro (2)"), "JOHNSMACBOOKPRO_MAC");
    EXPECT_EQ(newer.folderName("John's MacBook Pro (2)"), "JohnsMacBookPro");
    EXPECT_EQ(orka.folderName("John's MacBook Pro (2)"), "JohnsMacBookPro");
    // A result has either a folder or a refusal, with the other left empty. A slash inside a name
    // becomes an underscore, so "a/b" stays one folder, and "../x" loses its way upward and ends
    // as X_MAC. Length is no reason to refuse: 255 letters become a name of 259 characters.
    const struct {
        QString typed;
        QString folder;
        QString refusal;
    } cases[] = {
        {"", "", "Folder name cannot be empty."},
        {"$%^ !#", "", "The folder name cannot contain special characters."},
        {"\U0001F600\U0001F680", "", "The folder name cannot contain special characters."},
        {"..", "", "The folder name cannot contain special characters."},
        {"../x", "X_MAC", ""},
        {"a/b", "A_B_MAC", ""},
        {QString(255, 'd'), QString(255, 'D') + "_MAC", ""},
    };
    for (const auto& test : cases) {
        const MultipleMacChoice::Validation result = older.validateFolderName(test.typed);
        EXPECT_EQ(result.folder, test.folder) << test.typed.toStdString();
        EXPECT_EQ(result.refusal, test.refusal) << test.typed.toStdString();
    }
}

TEST(MultipleMacChoice, TheMachinesListOfAnOlderAccountHoldsItsComputerFoldersAndOfANewerOneEveryFolder) {
    TempRoot root;
    // The listing teaches the remote table which names are folders.
    QStringList listing;
    // Each record holds name, size, time and mode. Mode 40755 marks a directory and 100644 a plain
    // file, so notes.txt is the one entry here that is no folder.
    for (const RemoteEntry& entry : TSUtility::collectServerEntriesOfFolder(
             "//OFFICE_MAC|4096|2012-01-05 10:00:00|40755||//Documents|4096|2012-01-05 10:00:00|40755||"
             "//notes.txt|12|2012-01-05 10:00:00|100644||//BackUp_nightly.1_alice|4096|2012-01-05 "
             "10:00:00|40755||",
             "/", nullptr))
        listing << entry.name;
    EXPECT_EQ(MultipleMacChoice(Brand::Norvane, false, false).machinesList(listing),
              QStringList{"OFFICE_MAC"});
    // The plain file is left out, and so is BackUp_nightly.1_alice, although it is a folder.
    EXPECT_EQ(MultipleMacChoice(Brand::Norvane, true, false).machinesList(listing),
              (QStringList{"OFFICE_MAC", "Documents"}));
    // The computer's name is cleaned before the search: "Office" becomes OFFICE_MAC, which is
    // listed, whereas "Home" would need HOME_MAC.
    EXPECT_TRUE(MultipleMacChoice(Brand::Norvane, false, false).holdsComputerFolder(listing, "Office"));
    EXPECT_FALSE(MultipleMacChoice(Brand::Norvane, false, false).holdsComputerFolder(listing, "Home"));
}

TEST(MultipleMacChoice, AnAccountOfThePerComputerLayoutTakesThisComputersFolderUntilItBacksUpIntoOne) {
    using Choice = MultipleMacState::Choice;
    struct Case {
        const char* label;
        bool newerKind, orka;
        MultipleMacState::Entry entry;
        const char* computer;
        QString folder;
    };
    // An empty result means that no computer folder is taken. This happens for an older account,
    // for one already backing up into "Studio", and for "(*)", of which nothing is left after
    // cleaning.
    const QList<Case> cases{
        {"newer, undecided", true, false, {}, "Office Mac (2)", "OfficeMac"},
        {"newer, switched off", true, false, {true, Choice::Off, {}, {}}, "Office Mac (2)", "OfficeMac"},
        {"newer, on without a folder", true, false, {true, Choice::On, {}, {}}, "Office Mac", "OfficeMac"},
        {"newer, into a folder", true, false, {true, Choice::On, "Studio", {}}, "Office Mac", ""},
        {"Orka, undecided", false, true, {}, "Office Mac", "OfficeMac"},
        {"older, undecided", false, false, {}, "Office Mac", ""},
        {"newer, a name of signs only", true, false, {}, "(*)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            MultipleMacChoice(Brand::Norvane, c.newerKind, c.orka).firstListingFolder(c.entry, c.computer),
            c.folder)
            << c.label;
}

TEST(MultipleMacChoice, TheMessageAreaAndTheQuestionNameTheFolder) {
    EXPECT_EQ(MultipleMacChoice::message(true, "DESK_MAC").text, "Your computer is configured to backup to");
    EXPECT_EQ(MultipleMacChoice::message(true, "DESK_MAC").folder, "'DESK_MAC' folder");
    EXPECT_FALSE(MultipleMacChoice::message(true, "DESK_MAC").configureButtonShown);
    EXPECT_EQ(MultipleMacChoice::message(true, "").text, "Multiple Computer Backup is not configured");
    // The first argument says whether the feature is on. When it is off the configure button is
    // offered even though a folder name is passed.
    EXPECT_TRUE(MultipleMacChoice::message(false, "DESK_MAC").configureButtonShown);
    EXPECT_TRUE(MultipleMacChoice::disablingQuestion("DESK_MAC").contains("to the 'DESK_MAC' folder."));
}

} // namespace
