/*
 * Checks the rules behind the preference panes without opening a window. Sizes, frames and the
 * remembered width are tested on plain values. The General pane tests load values through a
 * controller over property list files, hand them to a GeneralPaneState, work its boxes, and in
 * some cases apply the pane's values and read the files back. A toggle that needs confirming
 * returns its question, and a second call carries the answer.
 */
#include "ApplicationPreferences.h"
#include "DaemonPreferences.h"
#include "GeneralPaneState.h"
#include "PaneGeometry.h"
#include "PreferenceController.h"
#include "PreferenceFixture.h"
#include "PreferenceWindowState.h"
#include "PropertyList.h"
#include "TempRoot.h"
#include "UserDefaults.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

using AP = ApplicationPreferences;
using DP = DaemonPreferences;
using Pane = PaneGeometry::Pane;

// A fixed moment lets the picker's time be compared exactly; it also differs from the 23:30 cutoff
// the test sets, so a reset can be told from a time left alone.
const QDateTime kNow(QDate(2026, 6, 1), QTime(14, 5, 9), Qt::LocalTime);

TEST(PaneGeometry, EachPaneHasItsLimitsAndTheWindowKeepsItsLeftAndTopEdges) {
    const struct {
        Pane pane;
        bool norvane;
        QSize minimum;
        QSize maximum;
    } cases[] = {
        {Pane::Exclude, true, {508, 555}, {10000, 555}},   {Pane::General, true, {500, 475}, {500, 480}},
        {Pane::OrkaGeneral, true, {516, 467}, {516, 467}}, {Pane::OrkaGeneral, false, {515, 422}, {515, 422}},
        {Pane::AutoPause, true, {500, 436}, {500, 436}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(PaneGeometry::minimumSize(test.pane, test.norvane), test.minimum) << int(test.pane);
        EXPECT_EQ(PaneGeometry::maximumSize(test.pane, test.norvane), test.maximum) << int(test.pane);
    }
    // The trailing space is part of the identifier and tells this pane from the other General
    // pane.
    EXPECT_EQ(PaneGeometry::identifier(Pane::OrkaGeneral), "General ");
    // A width that was never stored and a stored zero both fall back to 500, while 640 is taken as
    // it is.
    for (const auto& [stored, width] :
         QList<std::pair<QVariant, double>>{{QVariant(), 500.0}, {0.0, 500.0}, {640.0, 640.0}})
        EXPECT_EQ(PaneGeometry::excludeWidth(stored), width);

    const QRect window(100, 200, 500, 530);
    // The top left corner (100, 200) stays and the width comes from the stored 640, not from the
    // window's current 500.
    EXPECT_EQ(
        PaneGeometry::frameForView(window, 50, PaneGeometry::excludeViewSize(), Pane::Exclude, 640, false),
        QRect(100, 200, 640, 581));
    EXPECT_EQ(
        PaneGeometry::frameForView(window, 50, PaneGeometry::excludeViewSize(), Pane::Exclude, 640, true),
        QRect(100, 200, 483, 581))
        << "the cross-fade uses the view's width";
    // The 50 is added to the view's height, 386 + 50 = 436, and the stored 640 is ignored because
    // it belongs to the Exclude pane only.
    EXPECT_EQ(PaneGeometry::frameForView(window, 50, QSize(500, 386), Pane::AutoPause, 640, false),
              QRect(100, 200, 500, 436));
    // The slow fade needs both flags; either one alone leaves it at 100 milliseconds.
    EXPECT_EQ(PaneGeometry::crossFadeMilliseconds(true, true), 1000);
    EXPECT_EQ(PaneGeometry::crossFadeMilliseconds(true, false), 100);
    EXPECT_EQ(PaneGeometry::crossFadeMilliseconds(false, true), 100);
}

TEST(PreferenceWindowState, ExcludeAgainChangesNothingAndOnlyItsResizesAreItsWidth) {
    PreferenceWindowState state(PaneGeometry::excludeWidth(0.0));
    EXPECT_TRUE(state.showPane(Pane::General));
    // This resize happens while General is shown, so 700 must not replace the Exclude width of
    // 500.
    state.windowResized(700);
    EXPECT_EQ(state.excludeWidth(), 500.0);
    EXPECT_TRUE(state.showPane(Pane::Exclude));
    // The pane is already showing, so the call reports that there is nothing to switch.
    EXPECT_FALSE(state.showPane(Pane::Exclude));
    state.windowResized(720);
    EXPECT_EQ(state.excludeWidth(), 720.0);
}

class GeneralPane : public ::testing::Test {
protected:
    void SetUp() override {
        account = fixtureAccount(root);
        PreferenceController::fetchPreferenceValuesFromFile(account);
        controller = std::make_unique<PreferenceController>(account);
    }
    PreferenceValues load() { return controller->loadPreferences(); }

    // Members are destroyed in reverse order, so the controller goes first and the root its
    // account's paths point into goes last.
    TempRoot root;
    PreferenceAccount account;
    std::unique_ptr<PreferenceController> controller;
};

TEST_F(GeneralPane, ACutOffAnsweredNoIsOffWithThePickerAtNow) {
    GeneralPaneState pane(load(), false);
    pane.setCutoffTime(QDateTime(QDate(2026, 6, 1), QTime(23, 30), Qt::LocalTime));
    // Switching the cutoff on returns a question quoting the time already set, 23:30, in
    // twelve-hour form. The picker is enabled while the question is open; answering no disables it
    // again and moves its time to the moment passed in.
    const std::optional<QString> question = pane.cutoffToggled(true, kNow);
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->contains("'11:30:00 PM'")) << question->toStdString();
    EXPECT_TRUE(question->endsWith("\n\n"));
    EXPECT_TRUE(pane.isCutoffPickerEnabled());
    pane.cutoffAnswered(false, kNow);
    EXPECT_FALSE(pane.isCutoffPickerEnabled());
    EXPECT_EQ(pane.cutoffTime(), kNow);
    // Switching off needs no confirmation, so no question comes back.
    EXPECT_FALSE(pane.cutoffToggled(false, kNow));
}

TEST_F(GeneralPane, SyncOffOpensNoSheet) {
    GeneralPaneState pane(load(), false);
    const std::optional<QString> sheet = pane.automaticSyncToggled(true);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->contains("lag of 30-days"));
    EXPECT_TRUE(sheet->contains(" Note: Since this may result"));
    // Answering no must leave the stored value false; the switch off that follows then returns no
    // sheet text.
    pane.automaticSyncAnswered(false);
    EXPECT_FALSE(pane.values().user.value(AP::kAutomaticSync).toBool());
    EXPECT_FALSE(pane.automaticSyncToggled(false));
}

TEST_F(GeneralPane, TheThrottleBoxUncheckedStoresTheFullRateInBothFiles) {
    // With 40 stored in the daemon file the pane loads with its throttle on, so unchecking the box
    // really moves the rate, from 40 to 100.
    ASSERT_TRUE(DictionaryFile(account.daemonFile).change([](QVariantMap& values) {
        values.insert(DP::kBandwidthThrottleOtherwise, qint64(40));
        return true;
    }));
    const PreferenceValues loaded = load();
    GeneralPaneState pane(loaded, false);
    EXPECT_TRUE(pane.isThrottleEnabled());
    pane.throttleToggled(false);
    EXPECT_EQ(pane.throttle(), 100);
    // One apply has to reach both files: the daemon's rate and the application's own copy are
    // stored under different keys and must agree.
    controller->applyPreferences(pane.valuesToApply());
    EXPECT_EQ(PropertyList::readDictionary(account.daemonFile).value(DP::kBandwidthThrottleOtherwise),
              qint64(100));
    EXPECT_EQ(PropertyList::readDictionary(account.applicationFile).value(AP::kBandwidthThrottle),
              qint64(100));
}

TEST_F(GeneralPane, TheAutoPauseFieldMirrorsTheThrottleUntilItIsOnAndThenShowsTheStoredIdleRate) {
    GeneralPaneState pane(load(), false);
    EXPECT_FALSE(pane.isAutoPauseOn());
    // While auto-pause is off its figure copies the throttle, here 60. Switching it on brings up
    // its own rate, 25 for fresh files. Once that is changed to 35, moving the throttle to 70 no
    // longer touches it.
    pane.throttleChanged(60);
    EXPECT_EQ(pane.autoPauseShown(), 60);
    pane.autoPauseToggled(true);
    EXPECT_EQ(pane.autoPauseShown(), 25) << "fresh";
    pane.autoPauseChanged(35);
    pane.throttleChanged(70);
    EXPECT_EQ(pane.autoPauseShown(), 35);
    controller->applyPreferences(pane.valuesToApply());
    const QVariantMap daemon = PropertyList::readDictionary(account.daemonFile);
    EXPECT_EQ(daemon.value(DP::kBandwidthThrottleWhileInUse), qint64(35));
    EXPECT_EQ(daemon.value(DP::kEnableBandwidthThrottle), true);
}

TEST_F(GeneralPane, ANewAccountsMultipleComputerBoxIsOnAndDisabled) {
    account.isNewUser = true;
    // A controller of its own is built after the flag is set, because the fixture's controller was
    // made before it.
    PreferenceController fresh(account);
    GeneralPaneState pane(fresh.loadPreferences(), true);
    EXPECT_TRUE(pane.values().multipleMacBackup);
    EXPECT_FALSE(pane.isMultipleMacBoxEnabled());
    // Closing the dialog must not clear the box here, although it does so for the older account
    // below.
    pane.multipleMacDialogClosed();
    EXPECT_TRUE(pane.values().multipleMacBackup);

    account.isNewUser = false;
    PreferenceController older(account);
    GeneralPaneState classic(older.loadPreferences(), false);
    EXPECT_FALSE(classic.values().multipleMacBackup);
    EXPECT_TRUE(classic.isMultipleMacBoxEnabled());
    EXPECT_TRUE(classic.multipleMacToggled(true));
    // The box was switched on but the dialog closed without a choice, so the box goes back to off
    // and no change is recorded that an apply could write.
    classic.multipleMacDialogClosed();
    EXPECT_FALSE(classic.values().multipleMacBackup);
    EXPECT_FALSE(classic.values().multipleMacOptionChanged);
}

TEST_F(GeneralPane, TheProtectionPopUpIsEnabledWithTheBoxAndNamesItsFrequencies) {
    GeneralPaneState pane(load(), false);
    EXPECT_FALSE(pane.isProtectionFrequencyEnabled());
    pane.protectionToggled(true);
    EXPECT_TRUE(pane.isProtectionFrequencyEnabled());
    // The pop-up hands over its title, and only the number in it is kept: "30 Minutes" becomes
    // "30".
    pane.protectionFrequencyChosen("30 Minutes");
    EXPECT_EQ(pane.values().protectionFrequency, "30");
    EXPECT_EQ(GeneralPaneState::protectionFrequencyTitle("60"), "60 Minutes");
    // A frequency with no title of its own is shown as "Real time" instead of a made-up number of
    // minutes.
    EXPECT_EQ(GeneralPaneState::protectionFrequencyTitle("7"), "Real time");
}

TEST_F(GeneralPane, TheShowProgressBoxIsWrittenAtOnceKeepingTheOtherKeys) {
    // Starting empty tells a callback that never ran from one that reported false. The check right
    // after the call also requires the callback to have run before the save returned.
    std::optional<bool> stored;
    controller->saveShowProgressPreference(false, [&stored](bool done) { stored = done; });
    EXPECT_EQ(stored, true) << "a free lock is had at once";
    const QVariantMap daemon = PropertyList::readDictionary(account.daemonFile);
    EXPECT_EQ(daemon.value(DP::kShowProgressForScheduledJob), false);
    // The idle rate of 25 was not part of this save, so finding it shows that the file was updated
    // key by key and not replaced.
    EXPECT_EQ(daemon.value(DP::kBandwidthThrottleWhileInUse), qint64(25));
}

} // namespace
