/*
 * Opens the edit sheet over the application's main window for the logged-in account's backup, and
 * serves the error report and the exclusion list trace for that same account. scheduleBackup()
 * reloads the list, refuses while a job of the account runs, then hands prepareSheet() either the
 * stored item that itemToScheduleBackup() picks or the proposed one. The window is asked to show
 * the sheet only after it has been filled. The other two methods start from mSessionItem(), whose
 * account name selects the login details file or the preferences entry to read.
 */
#include "NorvaneSchedulerController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "ConfiguredPath.h"
#include "ErrorReport.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "PathTemplate.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QtGlobal>

#include <algorithm>

namespace {

constexpr int kInProgress = 1;
// A once job this close to its run is about to start: it is not opened for an edit.
constexpr qint64 kAboutToRunSeconds = 300;
const QList<int> kMondayToFriday{1, 2, 3, 4, 5};

} // namespace

// Returns a copy of the first match in list order, so the caller can adjust it without touching
// the model's list.
std::optional<NorvaneScheduleItem>
NorvaneSchedulerController::itemToScheduleBackup(const QString& storageUser) const {
    const QDateTime now = Clock::now();
    for (const NorvaneScheduleItem& item : mModel.configuredSchedules()) {
        if (item.username() != storageUser)
            continue;
        // The distance counts in both directions, so a once job that was due moments ago is passed
        // over too. At 10:00 a once job set for 10:04 (240 s) or 09:58 (120 s) is skipped, as is
        // one exactly 300 s away, while one for 10:06 (360 s) is returned. Repeating jobs qualify
        // whatever their time.
        if (item.frequency() != NextRunRules::Once ||
            qAbs(now.secsTo(item.scheduleTime())) > kAboutToRunSeconds)
            return item;
    }
    return std::nullopt;
}

void NorvaneSchedulerController::scheduleBackup(const NorvaneScheduleItem& proposed) {
    trace(QStringLiteral("Start of scheduleBackup In SchedulerController"));
    // A sheet already open holds the user's unsaved changes.
    if (mIsEditingSchedule)
        return;
    // The status check and the lookup below both read the model, so the reload has to come before
    // them.
    ReloadSchedules();
    const QList<NorvaneScheduleItem>& items = mModel.configuredSchedules();
    // Running jobs are matched by norvaneUserName(), whereas the lookup further down matches by
    // username().
    if (std::any_of(items.cbegin(), items.cend(), [&proposed](const NorvaneScheduleItem& item) {
            return item.status() == kInProgress && item.norvaneUserName() == proposed.norvaneUserName();
        })) {
        emit mainWindowAlertRequested(
            TSLocalizedString("ApplicationName"),
            QStringLiteral("You already have a scheduled job which is in progress. Please try after it "
                           "completes."));
        return;
    }
    if (std::optional<NorvaneScheduleItem> existing = itemToScheduleBackup(proposed.username())) {
        existing->setProcessReferenceFile(proposed.processReferenceFile());
        // A selected-days item without days would open with none chosen; the sheet gets days 1 to
        // 5 instead, and the stored item keeps its empty list.
        if (existing->frequency() == NextRunRules::SelectedDays &&
            existing->selectedDaysForSchedule().isEmpty())
            existing->setSelectedDaysForSchedule(kMondayToFriday);
        prepareSheet(*existing, false);
    } else {
        prepareSheet(proposed, true);
        // Follows prepareSheet() because it changes the sheet just filled: a new schedule starts
        // with all seven days, 0 to 6.
        mSheet.stateDidChange(DaySet::fromDays({0, 1, 2, 3, 4, 5, 6}));
    }
    emit mainWindowSheetRequested();
    trace(QStringLiteral("Exit of scheduleBackup In SchedulerController"));
}

// The logged-in account's login details, named after the account.
QString NorvaneSchedulerController::accountLoginDetailsFile(const QString& account) const {
    // The account becomes part of a file path, so a name that fails this check gives an empty path
    // and is never put into the template.
    if (!PathTemplate::isPlainName(account))
        return QString();
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = HostPaths::userName();
    fillers.home = HostPaths::homeFolder();
    fillers.account = account;
    return QDir::cleanPath(ConfiguredPath::resolve(QStringLiteral("LoginDetailsFilePath"), fillers));
}

// The application is logged in: the form opens for its account without a check.
void NorvaneSchedulerController::showApplicationErrorReport() {
    trace(QStringLiteral("Start of showErrorReport: In SchedulerController"));
    const std::optional<NorvaneScheduleItem> session = mSessionItem();
    const LoginDetails::Details login =
        LoginDetails(accountLoginDetailsFile(session ? session->norvaneUserName() : QString())).read();
    // Only the trace depends on the details being there; the form is requested either way.
    if (!login.isEmpty()) {
        // The prefix may stand in the server name or in the entry stored under the user name; one
        // of them is enough.
        const bool orka = login.serverName().startsWith(QLatin1String("orka")) ||
                          login.entry(login.username()).startsWith(QLatin1String("orka"));
        TSBackupProgressLogger::progressLogger().logInteractiveTrace(
            orka ? QStringLiteral("New Architecture") : QStringLiteral("Old Architecture"), true);
    }
    const bool brandA = NorvaneScheduleItem::isNorvaneApplication();
    emit errorReportRequested(
        brandA ? QStringLiteral("Norvane Username:") : QStringLiteral("Tessary Username:"),
        brandA ? login.norvaneUsername() : login.tessaryUserName(), ErrorReport::subjectFor(brandA));
    trace(QStringLiteral("Exit of showErrorReport: In SchedulerController"));
}

void NorvaneSchedulerController::traceExclusionLists() const {
    const std::optional<NorvaneScheduleItem> session = mSessionItem();
    if (!session)
        return;
    const ApplicationPreferences::Settings settings =
        ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile)).readOrDefaults();
    // An account with no stored entry, or an empty one, stops here, so not even the headings are
    // logged.
    if (settings.values().value(session->norvaneUserName()).toMap().isEmpty())
        return;
    const ApplicationPreferences::UserSettings user = settings.user(session->norvaneUserName());
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    // Logs the keys alone, in the map's sorted order. An empty map still gives its heading and the
    // closing blank entry, the one call here that passes true.
    const auto list = [&logger](const QString& heading, const QVariantMap& entries) {
        logger.logInteractiveTrace(heading, false);
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            logger.logInteractiveTrace(entry.key(), false);
        logger.logInteractiveTrace(QString(), true);
    };
    list(QStringLiteral("User selection exclusion list:"), user.userSpecifiedExclusions());
    list(QStringLiteral("Partial exclusion list:"), user.partialFileExclusions());
}
