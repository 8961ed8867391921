/*
 * Plays through the multiple-computer switch of the main window with a controller in a test world
 * and windows that record calls instead of opening. A test sets the account's stored state or the
 * computer's name, triggers an action, and then reads the stored entry, the recorded calls and the
 * main window's state. The stored entry goes from undecided to on or off, and refused names leave
 * it as it was. Names take the older or the newer form depending on the account in the session.
 */
#include "MultipleMacController.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "MultipleMacState.h"
#include "SharedFileChecks.h"

namespace {

using Choice = MultipleMacState::Choice;

// The main window's multiple-computer switch, its window and its folder-name window, for Alice's
// older classic account.
class MultipleMacMainWindow : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        fillSession("alice", false);
        controller().setWindows(&windows);
    }
    // The controller holds a plain pointer to this fixture's windows, so it is taken back before
    // the world is torn down and the member destroyed.
    void TearDown() override {
        controller().setWindows(nullptr);
        ShellWorld::TearDown();
    }

    // Sets the computer's name through the machine-info file under the test root. The name is
    // placed between quotes as it is, so it must not contain a quote itself.
    void nameComputer(const QByteArray& name) {
        writeBytes(root.path("etc/machine-info"), "PRETTY_HOSTNAME=\"" + name + "\"\n");
    }
    // A new object is made over the same path for each call, so a check does not lean on an object
    // that an earlier step has used.
    static MultipleMacState state() { return MultipleMacState(MultipleMacState::path()); }

    RecordingWindows windows;
};

// Turning off costs the account its folder name, so a question is put when there is one to lose.
// With an empty name the switch goes off without asking.
TEST_F(MultipleMacMainWindow, AFolderInUseIsGivenUpOnlyAfterTheUsersYes) {
    struct Case {
        const char* name;
        QString folder;
        QList<bool> answers;
        int questions;
        Choice after;
        QString folderAfter;
    };
    const QList<Case> cases = {
        {"No keeps the folder", "DESK_MAC", {false}, 1, Choice::On, "DESK_MAC"},
        {"Yes switches off", "DESK_MAC", {true}, 1, Choice::Off, ""},
        {"on without a folder switches off unasked", "", {}, 0, Choice::Off, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(state().setEnabled("alice", test.folder, DictionaryFile::Damaged::StartAfresh));
        windows.questions.clear();
        // The recorder answers the controller's questions from this list. The third case supplies
        // none because it expects no question.
        windows.answers = test.answers;
        controller().multipleMac().onMultiplePCSelection();
        EXPECT_EQ(windows.questions.size(), test.questions);
        if (test.questions > 0) {
            EXPECT_TRUE(windows.questions.first().contains("'DESK_MAC' folder"));
        }
        const MultipleMacState::Entry entry = state().entryFor("alice");
        EXPECT_EQ(entry.choice, test.after);
        EXPECT_EQ(entry.folderName, test.folderAfter);
        // The "No" case ends with the feature still on, so the entry is switched off before the
        // next case sets its own folder.
        ASSERT_TRUE(state().setDisabled("alice"));
    }
}

TEST_F(MultipleMacMainWindow, TheMessageAreasButtonAsksForTheMissingFolderName) {
    ASSERT_TRUE(state().setEnabled("alice", "", DictionaryFile::Damaged::StartAfresh));
    controller().performAction("configureMultipleMac:");
    EXPECT_EQ(windows.calls.filter("showFolderNameWindow").size(), 1);
    // Opening the window decides nothing: the entry stays on, still without a folder, until a name
    // is accepted.
    EXPECT_EQ(state().entryFor("alice").choice, Choice::On);
}

TEST_F(MultipleMacMainWindow, AnUndecidedAccountChoosesInTheWindowAndProceedsIntoItsComputersFolder) {
    nameComputer("Studio Mac (3)");
    // For an undecided account the switch merely opens the window. The recorded call holds the
    // proposed name, "Studio Mac (3)" cleaned to STUDIOMAC_MAC, and an empty list of machines. The
    // entry is written by the Proceed that follows.
    controller().multipleMac().onMultiplePCSelection();
    EXPECT_EQ(windows.calls.filter("showMultipleMacWindow"),
              QStringList{"showMultipleMacWindow STUDIOMAC_MAC []"});
    controller().multipleMac().multiplePCProceed();
    const MultipleMacState::Entry entry = state().entryFor("alice");
    EXPECT_EQ(entry.choice, Choice::On);
    EXPECT_EQ(entry.folderName, "STUDIOMAC_MAC");
}

// A computer name that cleans to nothing asks for a name; a refused one leaves the window open.
TEST_F(MultipleMacMainWindow, AComputerNameOfNoUseAsksForAFolderName) {
    nameComputer("!!!");
    controller().multipleMac().multiplePCProceed();
    EXPECT_EQ(windows.calls.filter("showFolderNameWindow").size(), 1);
    EXPECT_EQ(state().entryFor("alice").choice, Choice::Undecided);
    // The return value is the refusal's text, and an empty string means the name was accepted and
    // stored.
    EXPECT_EQ(controller().multipleMac().validateFolderName(""), "Folder name cannot be empty.");
    EXPECT_EQ(controller().multipleMac().validateFolderName("#$%"),
              "The folder name cannot contain special characters.");
    EXPECT_EQ(state().entryFor("alice").choice, Choice::Undecided);
    EXPECT_EQ(controller().multipleMac().validateFolderName("Home Office"), "");
    MultipleMacState::Entry entry = state().entryFor("alice");
    EXPECT_EQ(entry.choice, Choice::On);
    // Two forms are kept: the folder in the older account's style and the cleaned name as the user
    // wrote it, HomeOffice.
    EXPECT_EQ(entry.folderName, "HOMEOFFICE_MAC");
    EXPECT_EQ(entry.userEnteredFolderName, "HomeOffice");
    // The computer's name is still "!!!", yet Proceed keeps the accepted folder instead of asking
    // again.
    controller().multipleMac().multiplePCProceed();
    EXPECT_EQ(state().entryFor("alice").folderName, "HOMEOFFICE_MAC");
    // Cancelling switches the feature off but leaves the user's name in the entry.
    controller().multipleMac().cancelFolderNameWindow();
    entry = state().entryFor("alice");
    EXPECT_EQ(entry.choice, Choice::Off);
    EXPECT_EQ(entry.userEnteredFolderName, "HomeOffice");
}

// The window's Proceed takes the way the user chose: a folder of the machines list keeps its name,
// a typed name is checked and cleaned as the folder-name window does, the computer's name as ever.
TEST_F(MultipleMacMainWindow, ProceedTakesTheFolderOfTheChosenWay) {
    nameComputer("Studio Mac (3)");
    struct Case {
        const char* name;
        MultipleMacChoice::Source source;
        QString field;
        QString refusal;
        Choice after;
        QString folderAfter;
    };
    // The field's text counts for a listed folder and a typed name; for the computer's name it is
    // passed as "ignored" and has no effect. An empty field means that the list still stands on
    // its heading, which is refused like an empty typed name.
    const QList<Case> cases = {
        {"the computer's name", MultipleMacChoice::ComputerName, "ignored", "", Choice::On, "STUDIOMAC_MAC"},
        {"a listed folder", MultipleMacChoice::MachinesList, "OFFICE_MAC", "", Choice::On, "OFFICE_MAC"},
        {"the list's heading", MultipleMacChoice::MachinesList, "", "Folder name cannot be empty.",
         Choice::Off, ""},
        {"a typed name", MultipleMacChoice::OtherName, "Home Office", "", Choice::On, "HOMEOFFICE_MAC"},
        {"an empty name", MultipleMacChoice::OtherName, "", "Folder name cannot be empty.", Choice::Off, ""},
        {"a name of signs", MultipleMacChoice::OtherName, "#$%",
         "The folder name cannot contain special characters.", Choice::Off, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from a stored Off, so a refused case that ends with Off and no folder
        // shows that nothing was written.
        ASSERT_TRUE(state().setDisabled("alice", DictionaryFile::Damaged::StartAfresh));
        EXPECT_EQ(controller().multipleMac().multiplePCProceed(test.source, test.field), test.refusal);
        const MultipleMacState::Entry entry = state().entryFor("alice");
        EXPECT_EQ(entry.choice, test.after);
        EXPECT_EQ(entry.folderName, test.folderAfter);
    }
}

// A folder of the user's own naming folds the area up for an account of the newer kind (every
// Orka account is one): the area has nothing more to say to it. An older account's area stays open.
TEST_F(MultipleMacMainWindow, ANewerAccountsOwnFolderNameFoldsTheAreaUp) {
    struct Case {
        const char* name;
        QString user;
        bool orka;
        QString folder;
        bool folded;
    };
    const QList<Case> cases = {
        {"an older classic account", "alice", false, "HOMEOFFICE_MAC", false},
        {"an Orka account", "olga", true, "HomeOffice", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fillSession(test.user, test.orka);
        controller().session().mIsNewUser = test.orka;
        // Both cases share one controller, so the area is opened again before each; otherwise a
        // fold left by an earlier case could pass for the result of this one.
        controller().mainWindowState().multipleMacDetailsHidden = false;
        EXPECT_EQ(controller().multipleMac().validateFolderName("Home Office"), "");
        EXPECT_EQ(state().entryFor(test.user).folderName, test.folder);
        EXPECT_EQ(controller().mainWindowState().multipleMacDetailsHidden, test.folded);
        // The message must name the new folder in either case, whether or not the area is folded.
        EXPECT_EQ(controller().mainWindowState().multipleMacMessage.folder, "'" + test.folder + "' folder");
    }
}

// The preferences' choice of folder: the computer's own folder leaves the area open, another folds
// it up; the user can still unfold it from its heading.
TEST_F(MultipleMacMainWindow, ANewerAccountsAreaFoldsWhenThePreferencesChooseAnotherFolder) {
    nameComputer("Studio Mac (3)");
    fillSession("olga", true);
    controller().session().mIsNewUser = true;
    // StudioMac is what this computer's name gives for a newer account, so the stored folder
    // counts as the computer's own and the area stays open.
    ASSERT_TRUE(state().setEnabled("olga", "StudioMac", DictionaryFile::Damaged::StartAfresh));
    controller().multipleMac().followMultipleMacState();
    EXPECT_FALSE(controller().mainWindowState().multipleMacDetailsHidden);

    ASSERT_TRUE(state().setEnabled("olga", "OFFICE", DictionaryFile::Damaged::StartAfresh));
    // The entry was changed directly in the store, as the preferences would do it, so the
    // controller has to be told to take up the new state. OFFICE differs from StudioMac, and the
    // area folds.
    controller().multipleMac().followMultipleMacState();
    EXPECT_TRUE(controller().mainWindowState().multipleMacDetailsHidden);
    EXPECT_EQ(controller().mainWindowState().multipleMacMessage.folder, "'OFFICE' folder");
    controller().performAction("toggleMultipleMacDetails:");
    EXPECT_FALSE(controller().mainWindowState().multipleMacDetailsHidden);
}

} // namespace
