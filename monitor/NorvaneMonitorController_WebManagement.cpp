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
const QString kUserState = QStringLiteral("User_State");

void trace(const QString& message) {
    TSLogger::logMonitorTrace(message);
}

QString stateFilePath() {
    return QDir::cleanPath(TSLocalizedString("WebmanagementFilePath"));
}

QString errorFilePath() {
    return QDir::cleanPath(TSLocalizedString("WebmanagementFilePathTemp"));
}

QString storedState(const QString& user) {
    return DictionaryFile(stateFilePath()).read().value(user).toString();
}

} // namespace

QString NorvaneMonitorController::setWebManagementState() {
    const QString user = loginUsers().web;
    mMenu.setEnabled(MonitorMenuModel::kWebManagementTag, !user.isEmpty());
    return user;
}

// Under the lock, on the file as it is then: the application and the agent change other users'
// entries in the same file.
bool NorvaneMonitorController::writeWebManagementState(bool enable, const QString& user) {
    if (user.isEmpty())
        return false;
    QString error;
    const bool written =
        WebManagementState(stateFilePath(), errorFilePath()).setEnabled(user, enable, &error);
    if (!written && !error.isEmpty())
        trace(QString("The web management state of %1 is not changed: %2").arg(user, error));
    return written;
}

// The agent reports in its error file why the account cannot be used any more.
bool NorvaneMonitorController::webManagementQuit(bool, bool launch) {
    const QString user = mPreviouslyLoggedInUser;
    const QString state =
        DictionaryFile(errorFilePath()).read().value(user).toMap().value(kUserState).toString();
    if (state == QLatin1String("3") || state == QLatin1String("4")) {
        writeWebManagementState(false, user);
        return false;
    }
    if (state == QLatin1String("2") && storedState(user) == kOn) {
        writeWebManagementState(false, user);
        alert(QStringLiteral("Authentication failed. Login to %1 with your updated credentials.")
                  .arg(brandTitle()));
        return false;
    }
    return launch;
}

void NorvaneMonitorController::checkWebmanagementState() {
    const QString entry = storedState(mPreviouslyLoggedInUser);
    if (entry.isEmpty()) {
        webManagementQuit(true, false);
        mMenu.setChecked(MonitorMenuModel::kWebManagementTag, false);
    } else if (entry == kOn) {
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
    return settings.value("Username").toString() == user &&
           settings.value(CDPSettings::kEnabled).toString() == kOn;
}

void NorvaneMonitorController::webManagement() {
    if (mPreviouslyLoggedInUser.isEmpty()) {
        alert(QStringLiteral("Login to the %1 application and enable the Web Management feature.")
                  .arg(brandTitle()));
        return;
    }
    const bool checked = mMenu.item(mMenu.indexOfTag(MonitorMenuModel::kWebManagementTag)).checked;
    if (!checked) {
        if (!webManagementQuit(false, true))
            return;
        if (writeWebManagementState(true, mPreviouslyLoggedInUser) ||
            storedState(mPreviouslyLoggedInUser) == kOn)
            mMenu.setChecked(MonitorMenuModel::kWebManagementTag, true);
        return;
    }
    webManagementQuit(true, false);
    mMenu.setChecked(MonitorMenuModel::kWebManagementTag, false);
    writeWebManagementState(false, mPreviouslyLoggedInUser);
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
// daemon and the application are told nothing.
void NorvaneMonitorController::onCDPYesButton() {
    const QString user = mPreviouslyLoggedInUser;
    const QString path = userFile(kCDPFilePath, user);
    const bool on = mProtectionSwitchOn;
    QString error;
    const bool written =
        !path.isEmpty() && DictionaryFile(path).change(
                               [&](QVariantMap& values) {
                                   values.insert(CDPSettings::kEnabled, on ? kOn : QStringLiteral("0"));
                                   values.insert("Username", user);
                                   return true;
                               },
                               DictionaryFile::Damaged::Refuse, &error);
    if (!written) {
        trace(QString("Continuous protection of %1 is not switched: %2").arg(user, error));
        alert(QStringLiteral("Continuous Data Protection could not be changed. Try again later."));
        return;
    }
    mMenu.setChecked(MonitorMenuModel::kContinuousProtectionTag, on);
    mCenter.postNotificationName(QStringLiteral("CDPStateModified"));
}
