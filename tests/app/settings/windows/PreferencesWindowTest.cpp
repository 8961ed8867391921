/*
 * Drives the real preferences window through its widgets and compares what it shows with what it
 * stores. Each test prepares the account, its files and the root listing, calls open() to build a
 * controller and a window over them, then finds controls by object name and clicks them. Dialogs
 * opened by a click are found as children of the window while it stays responsive. Choices and the
 * remembered width are checked in the property list files after the window has closed.
 */
#include "PreferencesWindow.h"
#include "AppTestApp.h"
#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "CDPSettings.h"
#include "DictionaryFile.h"
#include "ExcludePaneView.h"
#include "ExclusionEditorModel.h"
#include "ExclusionPathDialog.h"
#include "HostPaths.h"
#include "MultipleMacState.h"
#include "MultipleMacWindow.h"
#include "PreferenceController.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "Shots.h"
#include "TSUtility.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using AP = ApplicationPreferences;
using Pane = PaneGeometry::Pane;

class PreferencesWindowTest : public ::testing::Test {
protected:
    // The application object comes first because Qt widgets cannot be created without one. The
    // preference files are fetched last, once the account's paths are filled in.
    void SetUp() override {
        appTestApp();
        account.user = "alice";
        account.applicationFile = root.path("prefs/application.plist");
        account.daemonFile = root.path("prefs/daemon.plist");
        account.multipleMacFile = root.path("prefs/multiple.plist");
        account.protectionFile = root.path("prefs/alice/protection.plist");
        account.programPath = root.path("bin/norvane");
        PreferenceController::fetchPreferenceValuesFromFile(account);
    }

    // Writes a key at the top level of the application file. A failed ASSERT_TRUE leaves only this
    // helper, and the calling test carries on.
    void store(const QString& key, const QVariant& value) const {
        ASSERT_TRUE(DictionaryFile(account.applicationFile).change([&](QVariantMap& values) {
            values.insert(key, value);
            return true;
        }));
    }
    // Writes a key inside alice's own dictionary. The dictionary is read, extended and put back
    // whole so her other keys survive, and if she has none yet it starts out empty.
    void storeForAlice(const QString& key, const QVariant& value) const {
        ASSERT_TRUE(DictionaryFile(account.applicationFile).change([&](QVariantMap& values) {
            QVariantMap alice = values.value("alice").toMap();
            alice.insert(key, value);
            values.insert("alice", alice);
            return true;
        }));
    }

    // Account fields, files and rootListing have to be set before this call, which hands them to a
    // new controller before the window is built. Assigning that controller destroys the previous
    // one, so a window made on the previous one must be gone first.
    std::unique_ptr<PreferencesWindow> open() {
        controller = std::make_unique<PreferenceController>(account);
        controller->setRootListing(rootListing);
        auto window = std::make_unique<PreferencesWindow>(*controller, true);
        window->showWindow();
        return window;
    }

    // The root is declared first and so destroyed last, after the controller; a window held by a
    // test body is gone before either.
    TempRoot root;
    PreferenceAccount account;
    std::unique_ptr<PreferenceController> controller;
    QStringList rootListing;
};

TEST_F(PreferencesWindowTest, TheGeneralPaneOfAClassicAccountHasNoProtectionAndAnOrkaOneShowsRealTime) {
    {
        // This block ends before the account becomes an Orka one, so the classic window is
        // destroyed before the second open() replaces its controller.
        auto window = open();
        EXPECT_EQ(window->windowTitle(), "General");
        EXPECT_EQ(window->objectName(), "Preferences");
        QStringList labels;
        for (QAction* action : window->toolBar()->actions())
            labels << action->text();
        EXPECT_EQ(labels, (QStringList{"General", "Auto-Pause", "Exclude"}));
        // A null result means that the box was never created for this account, not merely hidden.
        EXPECT_EQ(window->findChild<QCheckBox*>("ContinuousProtection"), nullptr);
        EXPECT_NE(window->findChild<QCheckBox*>("ShowSnapshotsKey"), nullptr);
        EXPECT_EQ(window->size(), QSize(500, 475));
        const QImage shot = Shots::grab(*window, "preferences-general-classic");
        EXPECT_EQ(shot.size(), window->size());
        // A pixel three in from the bottom right corner must be within 8 of the palette's window
        // colour, which shows that the background is painted right to the edge.
        EXPECT_TRUE(Shots::near(shot.pixelColor(shot.width() - 3, shot.height() - 3),
                                window->palette().color(QPalette::Window), 8));
    }
    account.isOrka = true;
    // Protection is stored as off with a frequency of 30. The pop-up still reads "Real time" and
    // is disabled, so the stored 30 must not show while protection is off.
    ASSERT_TRUE(PropertyList::write(
        account.protectionFile, QVariantMap{{CDPSettings::kEnabled, "0"}, {CDPSettings::kFrequency, "30"}}));
    auto window = open();
    EXPECT_EQ(window->toolBar()->actions().first()->text(), "General ");
    QComboBox* frequency = window->findChild<QComboBox*>("ProtectionFrequency");
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->currentText(), "Real time");
    EXPECT_FALSE(frequency->isEnabled());
    EXPECT_EQ(window->findChild<QCheckBox*>("ShowSnapshotsKey"), nullptr);
    EXPECT_EQ(window->size(), QSize(516, 467));
    Shots::grab(*window, "preferences-general-orka");
}

// The snapshot switch follows the runs while the window is open, and a window opened during a
// run shows it off from the start.
TEST_F(PreferencesWindowTest, TheSnapshotSwitchIsOffWhileARunGoesOn) {
    {
        auto window = open();
        QCheckBox* snapshots = window->findChild<QCheckBox*>("ShowSnapshotsKey");
        ASSERT_NE(snapshots, nullptr);
        EXPECT_TRUE(snapshots->isEnabled());
        // The switch is changed on the controller while the window is open, so the box has to
        // follow without the window being reopened.
        controller->setSnapshotSwitchEnabled(false);
        EXPECT_FALSE(snapshots->isEnabled());
        controller->setSnapshotSwitchEnabled(true);
        EXPECT_TRUE(snapshots->isEnabled());
    }
    // The state is set before the second window exists, and that window is built directly on this
    // controller; open() would make a new controller that had not been told of the run.
    controller->setSnapshotSwitchEnabled(false);
    PreferencesWindow window(*controller, true);
    window.showWindow();
    ASSERT_NE(window.findChild<QCheckBox*>("ShowSnapshotsKey"), nullptr);
    EXPECT_FALSE(window.findChild<QCheckBox*>("ShowSnapshotsKey")->isEnabled());
}

TEST_F(PreferencesWindowTest, TheAutoPauseAndExcludePanesShowTheirState) {
    storeForAlice(AP::kUserSpecifiedExclusion, QVariantMap{{HostPaths::homeFolder() + "/Videos", true}});
    QVariantMap defaults;
    // Every default path is switched on except those ending in "/usr". That mixture is what gives
    // the select-all button its "norvane_Mixed" image further down.
    for (const QString& path : BackupExclusions::defaultExclusionList())
        defaults.insert(path, !path.endsWith("/usr"));
    storeForAlice(AP::kDefaultExclusion, defaults);
    auto window = open();
    // Passing false switches without animation, so the size can be checked at once.
    window->selectPane(Pane::AutoPause, false);
    EXPECT_EQ(window->windowTitle(), "Auto-Pause");
    EXPECT_EQ(window->size(), QSize(500, 436));
    Shots::grab(*window, "preferences-auto-pause");

    window->selectPane(Pane::Exclude, false);
    EXPECT_EQ(window->windowTitle(), "Exclude");
    ExclusionEditorModel* outline = window->exclusionModel();
    EXPECT_EQ(outline->rowCount(), 2);
    EXPECT_EQ(window->excludePane()->selectAllButton()->property("imageName").toString(), "norvane_Mixed");
    const QImage shot = Shots::grab(*window, "preferences-exclude");
    const QRect tree = window->excludePane()->outlineView()->viewport()->geometry();
    const QPoint inside =
        window->excludePane()->outlineView()->viewport()->mapTo(window.get(), tree.center());
    // The sampled point lies a third of the width right of the centre and nearly a third of the
    // height below it, where the list's base colour should show; the tolerance of 40 is wider than
    // for the plain window background.
    EXPECT_TRUE(
        Shots::near(shot.pixelColor(inside.x() + tree.width() / 3, inside.y() + tree.height() / 3 - 2),
                    window->excludePane()->outlineView()->palette().color(QPalette::Base), 40));
}

// The throttle sits on the General pane; the auto-pause figure follows it while auto-pause is off.
TEST_F(PreferencesWindowTest, TheThrottleIsOnTheGeneralPaneAndAutoPauseFollowsIt) {
    auto window = open();
    QWidget* general = window->findChild<QWidget*>("GeneralPane");
    QWidget* autoPause = window->findChild<QWidget*>("AutoPausePane");
    ASSERT_NE(general, nullptr);
    ASSERT_NE(autoPause, nullptr);
    // The search starts from one pane, not from the window, so it also proves which pane owns the
    // box; the same search in the other pane has to find nothing.
    QCheckBox* throttle = general->findChild<QCheckBox*>("BandwidthThrottle");
    ASSERT_NE(throttle, nullptr);
    EXPECT_EQ(autoPause->findChild<QCheckBox*>("BandwidthThrottle"), nullptr);
    throttle->click();
    auto* slider = general->findChild<QSlider*>("BandwidthThrottleSlider");
    ASSERT_TRUE(slider->isEnabled());
    // Moving the slider to 60 must update its own label and, with auto-pause off, the figure on
    // the other pane too.
    slider->setValue(60);
    EXPECT_EQ(general->findChild<QLabel*>("BandwidthThrottleValue")->text(), "60");
    EXPECT_EQ(autoPause->findChild<QLabel*>("AutoPauseValue")->text(), "60");
    // The second click switches the throttle off: the slider is disabled and returns to 100, and
    // the auto-pause figure follows from 60 to 100.
    throttle->click();
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(autoPause->findChild<QLabel*>("AutoPauseValue")->text(), "100");
}

// Open with a folder chosen adds the folder; a file is added as before.
TEST_F(PreferencesWindowTest, TheAddDialogTakesFoldersAsWellAsFiles) {
    // The folder and the file are really created, since the dialog selects among what exists on
    // disk.
    ASSERT_TRUE(QDir().mkpath(root.path("home/Projects")));
    writeBytes(root.path("home/notes.txt"), "notes");
    auto window = open();
    window->selectPane(Pane::Exclude, false);
    for (const QString& chosen : {root.path("home/Projects"), root.path("home/notes.txt")}) {
        SCOPED_TRACE(chosen.toStdString());
        QPushButton* add = nullptr;
        // The button is found by its "+" text; if several carried that text, the last one found
        // would be used.
        for (QPushButton* button : window->excludePane()->findChildren<QPushButton*>())
            if (button->text() == "+")
                add = button;
        ASSERT_NE(add, nullptr);
        // The click returns while the dialog is still open, which lets the test find it, choose a
        // path and accept it as a user would.
        add->click();
        auto* dialog = window->findChild<ExclusionPathDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(root.path("home"));
        dialog->selectFile(chosen);
        dialog->accept();
        EXPECT_TRUE(window->exclusionModel()->userExclusion().contains(chosen));
        // The closed dialog goes away only once events run. Without the wait, the second pass
        // could find the first dialog again instead of its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<ExclusionPathDialog*>() == nullptr; },
                                    TestTime::scaled(10000)));
    }
}

TEST_F(PreferencesWindowTest, TheExcludePaneKeepsItsOwnWidthAndShowingItAgainChangesNothing) {
    // A stored width of zero counts as none, so the pane starts at 500.
    store(AP::kPrefWindowWidth, 0.0);
    auto window = open();
    EXPECT_EQ(window->state().excludeWidth(), 500.0);
    window->selectPane(Pane::Exclude, false);
    const QRect shown = window->geometry();
    // The Exclude pane is already shown, so the geometry must stay the same and the last animation
    // time must still read zero.
    window->selectExcludeTab();
    EXPECT_EQ(window->geometry(), shown);
    EXPECT_EQ(window->lastAnimationMilliseconds(), 0);

    // A resize counts as the Exclude width only while that pane is shown: 640 is remembered here,
    // and the later 500 on General leaves it alone.
    window->resize(640, window->height());
    EXPECT_EQ(window->state().excludeWidth(), 640.0);
    window->selectPane(Pane::General, false);
    window->resize(500, 480);
    EXPECT_EQ(window->state().excludeWidth(), 640.0);
    // Closing writes the remembered 640 to the application file, not the 500 the window has at
    // that moment.
    window->close();
    EXPECT_EQ(PropertyList::readDictionary(account.applicationFile).value(AP::kPrefWindowWidth), 640.0);
}

TEST_F(PreferencesWindowTest, WithShiftHeldACrossFadeLastsASecond) {
    auto window = open();
    // Cross-fading and the Shift slowdown are both switched on explicitly, because the long fade
    // depends on each of them.
    window->setCrossFade(true);
    window->setShiftSlowsAnimation(true);
    // The modifier keys come from a function the test supplies, so the result does not depend on
    // the real keyboard.
    window->setModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    window->selectPane(Pane::AutoPause);
    EXPECT_EQ(window->lastAnimationMilliseconds(), 1000);
    window->setModifierSource([] { return Qt::KeyboardModifiers(Qt::NoModifier); });
    // A different pane is chosen this time, since selecting the current one again would start no
    // fade to measure.
    window->selectPane(Pane::Exclude);
    EXPECT_EQ(window->lastAnimationMilliseconds(), 100);
}

TEST_F(PreferencesWindowTest, ClosingWithoutAChangeLeavesTheFilesAsTheyWere) {
    auto window = open();
    // The bytes are read after opening, so only what switching panes and closing do is measured.
    // Comparing bytes instead of values would also catch a file rewritten with the same settings
    // in another form.
    const QByteArray application = bytesOf(account.applicationFile);
    const QByteArray daemon = bytesOf(account.daemonFile);
    window->selectPane(Pane::Exclude, false);
    window->selectPane(Pane::AutoPause, false);
    // Escape is expected to close the window, and it takes the same route through the unchanged
    // files as any other close.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(bytesOf(account.applicationFile), application);
    EXPECT_EQ(bytesOf(account.daemonFile), daemon);
}

TEST_F(PreferencesWindowTest, TheMultipleComputerBoxOpensItsWindowAndItsChoiceIsStoredAtClose) {
    // The folder name is derived from this host name: the space and the "(3)" go, the rest is put
    // in capitals and "_MAC" is added, giving "STUDIOMAC_MAC".
    writeBytes(root.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Studio Mac (3)\"\n");
    auto window = open();
    window->findChild<QCheckBox*>("MultipleMacBackup")->click();
    auto* choice = window->findChild<MultipleMacWindow*>();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->chosenName(), "STUDIOMAC_MAC");
    // The accepting button is picked as the last one found in the window, so adding a button after
    // it would change what this click does.
    choice->findChildren<QPushButton*>().last()->click();
    window->close();
    const MultipleMacState::Entry entry = MultipleMacState(account.multipleMacFile).entryFor("alice");
    EXPECT_EQ(entry.choice, MultipleMacState::Choice::On);
    EXPECT_EQ(entry.folderName, "STUDIOMAC_MAC");
}

// A typed name that names no folder is refused over the window, which stays for another name.
TEST_F(PreferencesWindowTest, TheMultipleComputerWindowRefusesATypedNameOfNoUse) {
    auto window = open();
    window->findChild<QCheckBox*>("MultipleMacBackup")->click();
    auto* choice = window->findChild<MultipleMacWindow*>();
    ASSERT_NE(choice, nullptr);
    // The option for another name is chosen first, so that the typed text is what the proceed
    // button judges.
    choice->findChild<QRadioButton*>("chooseOtherNameRadioBtn")->click();
    auto* typed = choice->findChild<QLineEdit*>("enterMultipleMacFolderNameField");
    auto* proceed = choice->findChild<QPushButton*>("proceedButton");
    // Nothing in this text can be part of a folder name, so it is refused and the window stays
    // open.
    typed->setText("#$%");
    proceed->click();
    auto* refusal = choice->findChild<QMessageBox*>("MultipleMacRefusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), "The folder name cannot contain special characters.");
    EXPECT_TRUE(choice->isVisible());
    // The refusal is dismissed before the second try. "Home Office" is then accepted and stored as
    // "HOMEOFFICE_MAC", with the same capitals and ending as a name taken from the host.
    refusal->accept();
    typed->setText("Home Office");
    proceed->click();
    EXPECT_FALSE(choice->isVisible());
    window->close();
    const MultipleMacState::Entry entry = MultipleMacState(account.multipleMacFile).entryFor("alice");
    EXPECT_EQ(entry.choice, MultipleMacState::Choice::On);
    EXPECT_EQ(entry.folderName, "HOMEOFFICE_MAC");
}

// The other computers' folders come from the listing of the account's top folder.
TEST_F(PreferencesWindowTest, TheMultipleComputerWindowOffersTheComputerFoldersOfTheRootListing) {
    // The names are parsed from a server reply by the program's own function, so the window is
    // given names in the form a listing would produce. They must be in rootListing before open(),
    // which passes it on.
    for (const RemoteEntry& entry : TSUtility::collectServerEntriesOfFolder(
             "//OFFICE_MAC|4096|2012-01-05 10:00:00|40755||//Documents|4096|2012-01-05 10:00:00|40755||", "/",
             nullptr))
        rootListing << entry.name;
    auto window = open();
    window->findChild<QCheckBox*>("MultipleMacBackup")->click();
    auto* choice = window->findChild<MultipleMacWindow*>();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->findChild<QRadioButton*>("machineNamesListRadioBtn")->isEnabled());
    auto* machines = choice->findChild<QComboBox*>("machineNamesPopupButton");
    // Until the list's radio button is clicked, the pop-up shows only this general title.
    EXPECT_EQ(machines->currentText(), "Machines list");
    choice->findChild<QRadioButton*>("machineNamesListRadioBtn")->click();
    QStringList offered;
    for (int row = 0; row < machines->count(); ++row)
        offered << machines->itemText(row);
    // Of the two folders listed, the one named like a computer is offered and the ordinary
    // "Documents" is left out.
    EXPECT_TRUE(offered.contains("OFFICE_MAC"));
    EXPECT_FALSE(offered.contains("Documents"));
    // Rejecting closes the inner window without making a choice, before the outer window is
    // destroyed.
    choice->reject();
}

TEST_F(PreferencesWindowTest, ADamagedFileIsSaidInTheWindow) {
    // The file is cut short after the fixture has fetched it, so the damage is first met when the
    // window opens.
    writeBytes(account.daemonFile, "<plist><dict><key>BandwidthThrottleKey");
    auto window = open();
    auto* notice = window->findChild<QMessageBox*>("PreferenceNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(account.daemonFile));
    // The notice blocks only its own window and does not hold up the call that opened it, which is
    // why the test can go on to inspect it.
    EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
}

} // namespace
