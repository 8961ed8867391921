/*
 * Replaces the shell's windows with lists and fields that a test can read. Most requests become
 * one line of text in a common list, the name first and the arguments after it, so a test can
 * count them, filter them or compare their order. Requests that bring an object keep a pointer or
 * a copy of it instead of, or besides, that line. Questions are answered at once from queues
 * filled beforehand, so no test waits for a user.
 */
#pragma once

#include "BackupSetInfo.h"

#include "ShellWindows.h"
#include "UserDefaults.h"

#include <QStringList>

#include <utility>

// The shell's windows as a test sees them: it records what the controller asks of them and
// answers the questions as the test says.
class RecordingWindows : public ShellWindows {
public:
    // One entry for each recorded request, in the order of arrival. Tests compare these strings
    // literally, for example "beginSheet Quota Exceeded", so changing a wording here changes what
    // they must expect. The remote tree, the search panel, the version sheet, the main window's
    // frame and the two kinds of question add no entry.
    QStringList calls;
    // Answers for askYesNo(), used up from the front; once the list is empty the answer is false.
    QList<bool> answers;
    // The texts of both kinds of question in one list, in the order asked; the first argument of
    // the question is not kept.
    QStringList questions;
    // The texts of the sheets begun, in order.
    QStringList sheetTexts;
    // Handed out by mainWindowFrame() and replaced by setMainWindowFrame(), so a test can set the
    // frame beforehand or read what the controller stored. Empty until one of the two happens.
    std::optional<QRect> frame;
    // Points at the controller passed last and does not own it; null until the preferences have
    // been shown.
    PreferenceController* preferences = nullptr;
    // The model the remote outline is given.
    RemoteTreeModel* remoteTree = nullptr;

    void showLoginWindow() override { calls << "showLoginWindow"; }
    void hideLoginWindow() override { calls << "hideLoginWindow"; }
    void fadeInLoginWindow(double seconds) override { calls << QString("fadeInLoginWindow %1").arg(seconds); }
    // The state is dropped here; a test that needs its values reads the controller's
    // mainWindowState().
    void renderMainWindow(const MainWindowState&) override { calls << "renderMainWindow"; }
    void closeMainWindow() override { calls << "closeMainWindow"; }
    void orderFrontProgressWindow() override { calls << "orderFrontProgressWindow"; }
    void closeSessionWindows() override { calls << "closeSessionWindows"; }
    void raiseFrontWindow() override { calls << "raiseFrontWindow"; }
    // The main menu rendered last.
    QList<MenuSection> menus;
    void renderMenus(const QList<MenuSection>& rendered) override {
        calls << "renderMenus";
        menus = rendered;
    }
    void showRemoteTree(RemoteTreeModel& model) override { remoteTree = &model; }
    // The search panel the controller showed last.
    SearchPanel* searchPanel = nullptr;
    void showSearchPanel(SearchPanel& panel) override { searchPanel = &panel; }
    void chooseRestoreFolder() override { calls << "chooseRestoreFolder"; }
    // The version sheet last shown.
    VersionSheet* versionSheet = nullptr;
    void showVersionSheet(VersionSheet& sheet) override { versionSheet = &sheet; }
    // Whole copies of the requests, at the same positions as their texts in sheetTexts.
    QList<SheetRequest> sheets;

    void showRenameSheet(const QString& name) override { calls << "showRenameSheet " + name; }
    void beginSheet(const SheetRequest& request) override {
        calls << "beginSheet " + request.context;
        sheetTexts << request.text;
        sheets << request;
    }
    void endSheets(const QString& context) override { calls << "endSheets " + context; }
    bool askYesNo(const QString&, const QString& text) override {
        questions << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    // The answers to the questions whose default is "No", in order; none left answers "No".
    QList<bool> noOrYesAnswers;
    // Has a queue of its own, so a question of this kind never uses up an answer meant for
    // askYesNo().
    bool askNoOrYes(const QString&, const QString& text) override {
        questions << text;
        return noOrYesAnswers.isEmpty() ? false : noOrYesAnswers.takeFirst();
    }
    // The frame the progress window had when it was closed; none while it is not shown.
    std::optional<QRect> progressFrame;
    // Hands the frame out once and empties it: a second dismissal is still recorded but returns no
    // frame. A test that expects a frame to be saved sets progressFrame anew before each run.
    std::optional<QRect> dismissProgressWindow() override {
        calls << "dismissProgressWindow";
        return std::exchange(progressFrame, std::nullopt);
    }
    QString globalTitle;
    void setGlobalTitle(const QString& title) override {
        calls << "setGlobalTitle " + title;
        globalTitle = title;
    }
    // Each rendered state is kept, so a test can look at the last one or prove by the count that
    // nothing was rendered.
    QList<ProgressWindowState> progressStates;
    void renderProgressWindow(const ProgressWindowState& state) override {
        calls << "renderProgressWindow";
        progressStates << state;
    }
    void openUrl(const QUrl& url) override { calls << "openUrl " + url.toString(); }
    void showAboutWindow(const QString& title, const QString& text) override {
        calls << "showAboutWindow " + title + ": " + text;
    }
    // Without a stored frame the entry ends in "at the centre". Both arguments go into one arg()
    // call, which fills them in a single pass, so a "%2" inside the title is left alone.
    void showProgressWindow(const QString& title, const std::optional<QRect>& stored) override {
        calls << QString("showProgressWindow %1 at %2")
                     .arg(title,
                          stored ? UserDefaults::stringFromRect(*stored) : QStringLiteral("the centre"));
    }
    std::optional<QRect> mainWindowFrame() const override { return frame; }
    void setMainWindowFrame(const QRect& rect) override { frame = rect; }
    // Machines "A" and "B" are recorded as "[A, B]" and an empty list as "[]".
    void showMultipleMacWindow(const QString& computerFolder, const QStringList& machines) override {
        calls << QString("showMultipleMacWindow %1 [%2]").arg(computerFolder, machines.join(", "));
    }
    void showFolderNameWindow() override { calls << "showFolderNameWindow"; }
    // The flag is recorded as a number, 1 for true and 0 for false.
    void showTimeMachineNotice(const QString& icon, bool isNorvaneApplication) override {
        calls << QString("showTimeMachineNotice %1 %2").arg(icon).arg(isNorvaneApplication);
    }
    void renderNextSchedule(const QString& message) override { calls << "renderNextSchedule " + message; }
    void showSessionLogs(const QString& folder) override { calls << "showSessionLogs " + folder; }
    void openLogFile(const QString& path) override { calls << "openLogFile " + path; }
    void showScheduleSheet(NorvaneSchedulerController&) override { calls << "showScheduleSheet"; }
    void selectExcludeTab() override { calls << "selectExcludeTab"; }
    // Records the default exclusions first and the user's after " / "; the separator stays even
    // when either text is empty.
    void showInfoWindow(const BackupSetInfo& info) override {
        calls << "showInfoWindow " + info.defaultExclusionText() + " / " + info.userExclusionText();
    }
    void closeInfoWindow() override { calls << "closeInfoWindow"; }
    void showPreferencesWindow(PreferenceController& controller) override {
        calls << "showPreferencesWindow";
        preferences = &controller;
    }
};
