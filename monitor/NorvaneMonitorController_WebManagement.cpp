/*
 * Switches web management and continuous protection for the logged-in user from the monitor's
 * menu, and keeps the two check marks in step with the files that hold these settings. The files
 * are read again on each query, so changes by other programs show up at the next check. A change
 * is handed to an asynchronous write, and its callback then corrects the mark, alerts the user or
 * posts a notification. The user name is copied when the write starts, because the callback may
 * run after the function has returned.
 */
#include "NorvaneMonitorController.h"

#include "CDPSettings.h"
#include "DictionaryFile.h"
#include "DistributedNotificationCenter.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "WebManagementState.h"

#include <QDir>

namespace {

const QString kOn = QStringLiteral("1");
const QString kWebManagementNotChanged =
    QStringLiteral("Web Management could not be changed. Try again later.");
const QString kProtectionNotChanged =
    QStringLiteral("Continuous Data Protection could not be changed. Try again later.");
const QString kUserState = QStringLiteral("User_State");

void trace(const QString& message) {
    TSLogger::logMonitorTrace(message);
}

QString stateFilePath() {
    // The path is looked up by key and then normalised, so that a//b/../c becomes a/c.
    return QDir::cleanPath(TSLocalizedString("WebmanagementFilePath"));
}

QString errorFilePath() {
    return QDir::cleanPath(TSLocalizedString("WebmanagementFilePathTemp"));
}

QString storedState(const QString& user) {
    // A user without an entry yields an empty string, which the callers below take as switched
    // off.
    return DictionaryFile(stateFilePath()).read().value(user).toString();
}

} // namespace

// The menu item is usable only while somebody is logged in to the web side; the name is returned
// even when it is empty.
QString NorvaneMonitorController::setWebManagementState() {
    const QString user = loginUsers().web;
    mMenu.setEnabled(MonitorMenuModel::kWebManagementTag, !user.isEmpty());
    return user;
}

// Under the lock, on the file as it is then: the application and the agent change other users'
// entries in the same file.
void NorvaneMonitorController::writeWebManagementState(bool enable, const QString& user,
                                                       std::function<void(bool written)> written) {
    if (user.isEmpty()) {
        // Without a user there is no entry to change, so the callback hears false at once, before
        // this function returns, and no write is started.
        if (written)
            written(false);
        return;
    }
    // Both values are captured by copy since the outcome arrives later. A failure without an error
    // text is passed on but not traced.
    mWebManagementWritten = [user, written](bool done, const QString& error) {
        if (!done && !error.isEmpty())
            trace(QString("The web management state of %1 is not changed: %2").arg(user, error));
        if (written)
            written(done);
    };
    const WebManagementState state(stateFilePath(), errorFilePath());
    mWebManagementWrite.start(
        [state, user, enable](QString* error) { return state.trySetEnabled(user, enable, error); });
}

// The agent reports in its error file why the account cannot be used any more.
bool NorvaneMonitorController::webManagementQuit(bool, bool launch) {
    const QString user = mPreviouslyLoggedInUser;
    // The error file maps each user to a map of its own. A user who is not in it gives an empty
    // string here, matches no case below and gets launch back unchanged.
    const QString state =
        DictionaryFile(errorFilePath()).read().value(user).toMap().value(kUserState).toString();
    // These two states switch the entry off whatever it holds now, and without an alert.
    if (state == QLatin1String("3") || state == QLatin1String("4")) {
        writeWebManagementState(false, user);
        return false;
    }
    // This state counts only while the stored entry is still on, so the alert does not come back
    // at later checks once the entry has been switched off.
    if (state == QLatin1String("2") && storedState(user) == kOn) {
        writeWebManagementState(false, user);
        alert(QStringLiteral("Authentication failed. Login to %1 with your updated credentials.")
                  .arg(brandTitle()));
        return false;
    }
    return launch;
}

void NorvaneMonitorController::checkWebmanagementState() {
    // While a change waits for the file's lock, the entry does not yet say what was asked.
    const bool waiting = mWebManagementWrite.isWaiting();
    const QString entry = storedState(mPreviouslyLoggedInUser);
    // An entry that is neither empty nor "1" leaves the mark as it stands, and so does a pending
    // change.
    if (!waiting && entry.isEmpty()) {
        webManagementQuit(true, false);
        mMenu.setChecked(MonitorMenuModel::kWebManagementTag, false);
    } else if (!waiting && entry == kOn) {
        // The mark follows the agent's report: with an entry of "1" and no reported state the call
        // returns true and the mark is set, while a state of "3" returns false and clears it.
        mMenu.setChecked(MonitorMenuModel::kWebManagementTag, webManagementQuit(false, true));
    }
    mMenu.setChecked(MonitorMenuModel::kContinuousProtectionTag,
                     isProtectionEnabledFor(mPreviouslyLoggedInUser));
}

bool NorvaneMonitorController::isProtectionEnabledFor(const QString& user) const {
    const QString path = userFile(kCDPFilePath, user);
    if (path.isEmpty())
        return false;
    const QVariantMap settings = DictionaryFile(path).read();
    // The file must name this same user; settings left by another account count as switched off
    // even when their enabled value is "1".
    return settings.value("Username").toString() == user &&
           settings.value(CDPSettings::kEnabled).toString() == kOn;
}

void NorvaneMonitorController::webManagement() {
    if (mPreviouslyLoggedInUser.isEmpty()) {
        alert(QStringLiteral("Login to the %1 application and enable the Web Management feature.")
                  .arg(brandTitle()));
        return;
    }
    // The mark on the menu, not the stored entry, decides which way the click switches.
    const bool checked = mMenu.item(mMenu.indexOfTag(MonitorMenuModel::kWebManagementTag)).checked;
    const QString user = mPreviouslyLoggedInUser;
    if (!checked) {
        // False means the agent's report has just caused a switch-off, so no request to enable may
        // follow it.
        if (!webManagementQuit(false, true))
            return;
        writeWebManagementState(true, user, [this, user](bool written) {
            // The mark is set only now. A write that failed is still good enough when the entry
            // already says on, for then the file holds what was asked.
            if (written || storedState(user) == kOn)
                mMenu.setChecked(MonitorMenuModel::kWebManagementTag, true);
            else
                alert(kWebManagementNotChanged);
        });
        return;
    }
    webManagementQuit(true, false);
    // Switching off clears the mark before the write is done, unlike switching on; the callback
    // puts it back if the entry is still there afterwards.
    mMenu.setChecked(MonitorMenuModel::kWebManagementTag, false);
    writeWebManagementState(false, user, [this, user](bool written) {
        if (written || storedState(user).isEmpty())
            return;
        mMenu.setChecked(MonitorMenuModel::kWebManagementTag, true);
        alert(kWebManagementNotChanged);
    });
}

void NorvaneMonitorController::continuousDataProtectionSelected() {
    if (mPreviouslyLoggedInUser.isEmpty()) {
        alert(QStringLiteral("Login to the %1 application and enable Continuous backup feature.")
                  .arg(brandTitle()));
        return;
    }
    const int index = mMenu.indexOfTag(MonitorMenuModel::kContinuousProtectionTag);
    if (index < 0)
        return;
    // The wanted state is the opposite of the mark and is kept until onCDPYesButton reads it: a
    // checked item gives false here and brings up the text about disabling.
    mProtectionSwitchOn = !mMenu.item(index).checked;
    emit protectionQuestionRequested(
        brandTitle(),
        mProtectionSwitchOn
            ? QStringLiteral("On enabling this option, any changes made to the files and folders will "
                             "be backed up in real time.\n\nNote: To limit resources used for CDP, file "
                             "sizes 500 MB or less are picked up for backup.")
            : QStringLiteral("On disabling this option, your files and folders will be backed up only "
                             "at the next scheduled time."));
}

// The check mark shows what the file says: when the file cannot be changed, it stays, and the
// daemon and the application are told nothing. While another program holds the file's lock the
// switch waits for it from the event loop, so the menu stays live.
void NorvaneMonitorController::onCDPYesButton() {
    const QString user = mPreviouslyLoggedInUser;
    const QString path = userFile(kCDPFilePath, user);
    // Taken now, because a later question may change the member while this write still waits for
    // the lock.
    const bool on = mProtectionSwitchOn;
    if (path.isEmpty()) {
        trace(QString("Continuous protection of %1 is not switched: no settings file").arg(user));
        alert(kProtectionNotChanged);
        return;
    }
    // The handler of an earlier switch has to go first, or one finished write would run it as
    // well, with its old user and state.
    disconnect(&mProtectionWrite, &SharedFileChange::finished, this, nullptr);
    connect(&mProtectionWrite, &SharedFileChange::finished, this,
            [this, user, on](bool written, const QString& error) {
                if (!written) {
                    trace(QString("Continuous protection of %1 is not switched: %2").arg(user, error));
                    alert(kProtectionNotChanged);
                    return;
                }
                mMenu.setChecked(MonitorMenuModel::kContinuousProtectionTag, on);
                mCenter.postNotificationName(QStringLiteral("CDPStateModified"));
            });
    // The write's job gets its own copy, since this local is gone by the time a delayed attempt
    // runs.
    const DictionaryFile settings(path);
    mProtectionWrite.start([settings, user, on](QString* error) {
        return settings.tryChange(
            [&](QVariantMap& values) {
                values.insert(CDPSettings::kEnabled, on ? kOn : QStringLiteral("0"));
                // Written along with the switch because isProtectionEnabledFor accepts the file
                // only when this name matches.
                values.insert("Username", user);
                return true;
            },
            DictionaryFile::Damaged::Refuse, error);
    });
}
