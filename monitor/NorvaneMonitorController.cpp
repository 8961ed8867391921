/*
 * Runs the core of the tray monitor: it looks up configured paths, starts the 10-second tick and
 * turns menu actions and notifications into calls. Paths come from pathForApplicationFile, and
 * userFile fills an account's name into those that need one. start has to run before the first
 * tick, because it records the user that followLastLogin compares with. The tick then brings the
 * menu model, icon and tool tip into line with the shared files. The restore flag is shared by the
 * notification handlers and setHide, which together decide whether the progress item stays.
 */
#include "NorvaneMonitorController.h"

#include "BrandIdentity.h"
#include "DaemonInterface.h"
#include "DistributedNotificationCenter.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "LoginItemRegistry.h"
#include "NorvaneSchedulerController.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QDir>
#include <QNetworkAccessManager>

#include <map>

namespace {

const QString kDaemonService = QStringLiteral("org.norvane.Daemon");
const QString kDaemonPath = QStringLiteral("/Daemon");

// Index -> configuration key: the key, not the index, is what the programs share.
const std::map<int, QString>& pathTable() {
    // Built once, at the first call, and returned by reference: pathForApplicationFile compares an
    // iterator from one call with end() from another, which is valid only because both belong to
    // this same object.
    static const std::map<int, QString> table{
        {NorvaneMonitorController::kUserDetailsPath, "UserDetailsPath"},
        {NorvaneMonitorController::kLastUserLoginDetailsFilePath, "LastUserLoginDetailsFilePath"},
        {NorvaneMonitorController::kSessionLogsFolderPath, "SessionLogsFolderPath"},
        {NorvaneMonitorController::kSchedulerState, "SchedulerState"},
        {NorvaneMonitorController::kApplicationStatusPath, "ApplicationStatusPath"},
        {NorvaneMonitorController::kApplicationExecName, "ApplicationExecName"},
        {NorvaneMonitorController::kApplicationExecPath, "ApplicationExecPath"},
        {NorvaneMonitorController::kSchedulerSettingsFile, "SchedulerSettingsFile"},
        {NorvaneMonitorController::kSchedulerProgress, "SchedulerProgress"},
        {NorvaneMonitorController::kBackupFailCountFilePath, "BackupFailCountFilePath"},
        {NorvaneMonitorController::kApplicationPreferenceFile, "ApplicationPreferenceFile"},
        {NorvaneMonitorController::kCDPFilePath, "CDPFilePath"},
    };
    return table;
}

} // namespace

QString NorvaneMonitorController::pathForApplicationFile(int index) {
    const auto found = pathTable().find(index);
    if (found == pathTable().end())
        return QString();
    const QString value = TSLocalizedString(found->second);
    // The last login's details and the preferences are the desktop user's, in his home.
    if (index == kLastUserLoginDetailsFilePath)
        return QDir::cleanPath(PathTemplate::fill(value, {HostPaths::homeFolder()}));
    if (index == kApplicationPreferenceFile)
        return PathTemplate::fill(value, {HostPaths::homeFolder()});
    // The other entries leave as configured, some with the place for an account's name still open.
    // Code that needs a user's own file goes through userFile, which fills it.
    return value;
}

bool NorvaneMonitorController::canNameFiles(const QString& user) {
    // Nobody logged in is an ordinary state, so an empty name is refused without a trace.
    if (user.isEmpty())
        return false;
    if (PathTemplate::isPlainName(user))
        return true;
    // A zero character is written out as a backslash and 0 in a copy, so it shows in the log while
    // the name itself stays unchanged.
    TSLogger::logMonitorTrace(QString("The account name %1 cannot name a file; its step is skipped")
                                  .arg(QString(user).replace(QChar(0), "\\0")));
    return false;
}

QString NorvaneMonitorController::userFile(int index, const QString& user) {
    // The name is checked before it enters the path, so one like "a/b" cannot lead into another
    // folder. Callers have to test the result for empty before they open it, as updateQuotaDisplay
    // does.
    if (!canNameFiles(user))
        return QString();
    return QDir::cleanPath(PathTemplate::fill(pathForApplicationFile(index), {user}));
}

bool NorvaneMonitorController::isNorvaneApplication() {
    return BrandIdentity::isNorvaneApplication();
}

// Members are initialised in the order the header declares them, so mBrandA must stay declared
// above mMenu, whose first items depend on it. The timer gets its interval here but runs only
// after start.
NorvaneMonitorController::NorvaneMonitorController(DistributedNotificationCenter& center,
                                                   const QDBusConnection& bus, QObject* parent)
    : QObject(parent), mCenter(center), mBrandA(isNorvaneApplication()),
      mMenu(MonitorMenuModel::initialItems(mBrandA)),
      mScheduler(std::make_unique<NorvaneSchedulerController>()),
      mDaemon(std::make_unique<OrgNorvaneDaemonInterface>(kDaemonService, kDaemonPath, bus)),
      mNetwork(new QNetworkAccessManager(this)) {
    // The lambda keeps a plain pointer to this controller, which holds because the controller owns
    // the scheduler and destroys it with itself.
    mScheduler->setShouldExecuteBackup([this] { return shouldExecuteBackup(); });
    mTick.setInterval(kTickInterval);
    connect(&mTick, &QTimer::timeout, this, &NorvaneMonitorController::tick);
    connect(&mWebManagementWrite, &SharedFileChange::finished, this,
            [this](bool written, const QString& error) {
                // The callback is taken out of the member before it runs. It may therefore ask for
                // another change itself, and the callback stored for that one is not wiped
                // afterwards.
                if (const auto told = std::exchange(mWebManagementWritten, nullptr))
                    told(written, error);
            });
}

// Defaulted here and not in the header: the unique_ptr members need the complete scheduler and
// daemon types to delete them, and the header only forward-declares both.
NorvaneMonitorController::~NorvaneMonitorController() = default;

void NorvaneMonitorController::start(const QString& programPath) {
    TSLogger::logMonitorTrace(QStringLiteral("Start of awakeFromNib"));
    setIcon(TSLocalizedString("ApplicationIcon"));
    setToolTip(brandToolTip());
    // Remembering the user now keeps the first tick from taking the same user for a new login.
    mPreviouslyLoggedInUser = setWebManagementState();
    // Cleared before setHide(true), which would leave the progress item in place while a restore
    // counts as running.
    mIsRestoreProgress = false;
    setHide(true);
    // Comes after the normal icon is set, since a pause found on disk replaces it with the pause
    // icon.
    readPauseStateAtStart();
    // A failure is only traced: the monitor goes on working in this session without the login
    // item.
    if (!LoginItemRegistry::addLoginItemWithPath(programPath, false))
        TSLogger::logMonitorTrace(QString("The monitor could not be made a login item: %1").arg(programPath));
    TSLogger::logMonitorTrace(QStringLiteral("Exit of awakeFromNib"));
    checkWebmanagementState();
    mTick.start();
    observeNotifications();
}

void NorvaneMonitorController::observeNotifications() {
    mCenter.addObserver(this, "AddCDPItem", [this](const QString&) { addCdpItem(); });
    mCenter.addObserver(this, "RemoveCDPItem", [this](const QString&) { removeCdpItem(); });
    mCenter.addObserver(this, "ShowRestoreProgress", [this](const QString&) { enableShowProgress(); });
    mCenter.addObserver(this, "HideRestoreProgress", [this](const QString&) { hideShowProgress(); });
}

// followLastLogin comes before checkAndUpdateCDPState because it may replace
// mPreviouslyLoggedInUser, whose protection file that step reads. When the login goes from "ann"
// to "ben", the same tick already looks at ben's file.
void NorvaneMonitorController::tick() {
    updateQuotaDisplay();
    displayScheduleDetails();
    followLastLogin();
    checkWebmanagementState();
    triggerCutOffBackup();
    checkAndUpdateCDPState();
    updatePauseStatus();
    updateLaunchItem();
}

// While a change of the web-management state waits for the file's lock, the file does not yet
// say what was asked: the next tick looks again.
void NorvaneMonitorController::followLastLogin() {
    const QString user = setWebManagementState();
    // An empty name is no change, and the last user stays remembered: for "ann", nobody, "ann"
    // this is false throughout. For "ann", "ben", "ben" it is true once, as ben is stored straight
    // away.
    const bool changed = !user.isEmpty() && user != mPreviouslyLoggedInUser;
    if (changed)
        mPreviouslyLoggedInUser = user;
    if ((user.isEmpty() || changed) && !mWebManagementWrite.isWaiting())
        webManagementQuit(true, false);
}

void NorvaneMonitorController::trigger(const QString& action) {
    // The keys must match the action names the menu items carry. The quit entry points to a
    // signal, which is a member function like the others, so calling it emits it.
    static const std::map<QString, void (NorvaneMonitorController::*)()> commands{
        {"manageSchedules", &NorvaneMonitorController::manageSchedules},
        {"backupNow", &NorvaneMonitorController::backupNow},
        {"showErrorReport", &NorvaneMonitorController::showErrorReport},
        {"showProgress", &NorvaneMonitorController::showProgress},
        {"pauseResume", &NorvaneMonitorController::pauseResume},
        {"cancelBackup", &NorvaneMonitorController::cancelBackup},
        {"viewLog", &NorvaneMonitorController::viewLog},
        {"launchApplication", &NorvaneMonitorController::launchApplication},
        {"launchHelpForApp", &NorvaneMonitorController::launchHelpForApp},
        {"upgradeAccount", &NorvaneMonitorController::upgradeAccount},
        {"updateSoftware", &NorvaneMonitorController::updateSoftware},
        {"webManagement", &NorvaneMonitorController::webManagement},
        {"ContinuousDataProtectionSelected", &NorvaneMonitorController::continuousDataProtectionSelected},
        {"quit", &NorvaneMonitorController::quitRequested},
    };
    const auto found = commands.find(action);
    if (found == commands.end()) {
        TSLogger::logMonitorTrace(QString("No menu command %1").arg(action));
        return;
    }
    (this->*found->second)();
}

// Reached from the menu and also from the tick, once displayScheduleDetails has cleared the
// daemon's failure flag.
void NorvaneMonitorController::manageSchedules() {
    TSLogger::logMonitorTrace(QStringLiteral("Start of manageSchedules: In MonitorController"));
    mScheduler->manageSchedules();
    TSLogger::logMonitorTrace(QStringLiteral("Exit of manageSchedules: In MonitorController"));
}

void NorvaneMonitorController::showErrorReport() {
    TSLogger::logMonitorTrace(QStringLiteral("Start of showErrorReport: In MonitorController"));
    mScheduler->showErrorReport();
    TSLogger::logMonitorTrace(QStringLiteral("Exit of showErrorReport: In MonitorController"));
}

void NorvaneMonitorController::backupNow() {
    mScheduler->backupNow();
}

void NorvaneMonitorController::viewLog() {
    emit viewLogRequested();
}

void NorvaneMonitorController::activate() {
    TSLogger::logMonitorTrace(QStringLiteral("Activated by a second start of the monitor"));
    emit activated();
}

void NorvaneMonitorController::addCdpItem() {
    // The duplicate test looks at place 5 because the item is inserted there: a repeated
    // notification finds the title and changes nothing.
    if (!mBrandA || mMenu.item(5).title == kContinuousProtectionTitle)
        return;
    mMenu.insert(5,
                 {MonitorMenuModel::kContinuousProtectionTag, kContinuousProtectionTitle,
                  "ContinuousDataProtectionSelected", isProtectionEnabledFor(mPreviouslyLoggedInUser), true});
}

void NorvaneMonitorController::removeCdpItem() {
    if (mBrandA)
        mMenu.removeTag(MonitorMenuModel::kContinuousProtectionTag);
}

void NorvaneMonitorController::enableShowProgress() {
    // Set even when a backup has already put the item in the menu, so that setHide does not remove
    // it when that backup ends before the restore.
    mIsRestoreProgress = true;
    if (!mMenu.hasTag(MonitorMenuModel::kShowProgressTag))
        mMenu.insert(mBrandA ? 7 : 5,
                     {MonitorMenuModel::kShowProgressTag, kShowProgressTitle, "showProgress"});
}

void NorvaneMonitorController::hideShowProgress() {
    mIsRestoreProgress = false;
    // The item goes even if a backup still runs; the next tick then finds that backup and inserts
    // it again through setHide(false).
    mMenu.removeTag(MonitorMenuModel::kShowProgressTag);
}

// A restore of the application keeps the item even while no backup runs; the backup's item goes
// one place further down than the restore's.
void NorvaneMonitorController::setHide(bool hide) {
    // Each tick comes through here, so the presence test is what prevents a second progress item.
    const bool present = mMenu.hasTag(MonitorMenuModel::kShowProgressTag);
    if (hide && present && !mIsRestoreProgress)
        mMenu.removeTag(MonitorMenuModel::kShowProgressTag);
    else if (!hide && !present)
        mMenu.insert(mBrandA ? 8 : 6,
                     {MonitorMenuModel::kShowProgressTag, kShowProgressTitle, "showProgress"});
}

NorvaneMonitorController::LoginUsers NorvaneMonitorController::loginUsers() const {
    // Read again at each call and not cached, so a login made in the application is seen without a
    // restart of the monitor.
    const LoginDetails::Details details =
        LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
    return {details.accountUser(mBrandA), mBrandA ? details.norvaneUsername() : details.tessaryUserName(),
            details.norvaneUsername()};
}

// What a person reads names the product as this system has it; the configured application name
// stays the brand's key.
QString NorvaneMonitorController::brandTitle() const {
    return mBrandA ? QStringLiteral("Norvane for Linux") : QStringLiteral("Tessary for Linux");
}

QString NorvaneMonitorController::brandToolTip() const {
    return mBrandA ? QStringLiteral("Norvane Monitor") : QStringLiteral("Tessary Monitor");
}

void NorvaneMonitorController::alert(const QString& text) {
    emit alertRequested(brandTitle(), text);
}

void NorvaneMonitorController::setIcon(const QString& name) {
    // std::exchange stores the new name and gives back the old one, so the signal leaves only on a
    // real change and not at each tick that sets the same icon.
    if (std::exchange(mIconName, name) != name)
        emit iconChanged(name);
}

void NorvaneMonitorController::setToolTip(const QString& text) {
    if (std::exchange(mToolTip, text) != text)
        emit toolTipChanged(text);
}
