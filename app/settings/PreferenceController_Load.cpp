/*
 * Reads the application and daemon preference files, and for some accounts two more, into one
 * PreferenceValues for the window. The stored dictionaries pass through PreferenceKeys::shown,
 * which swaps bad entries for fallbacks and collects their names, and the helpers turn damage and
 * bad entries into notices. The result is also kept in mLoaded as the baseline for later
 * comparison, so it must be complete before that copy is made.
 */
#include "PreferenceController.h"

#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "CDPSettings.h"
#include "Clock.h"
#include "DictionaryFile.h"
#include "MultipleMacState.h"
#include "PreferenceKeys.h"
#include "TraceSink.h"

#include <QFileInfo>

namespace {

using AP = ApplicationPreferences;

QString damagedNotice(const QString& path) {
    return QString("The preference file %1 could not be read: its defaults are shown, and it is kept aside "
                   "when you close the window.")
        .arg(path);
}

// The two-argument arg() fills both places in one pass, so a path that contains "%2" is left as it
// is; the separator supplies the inner quotes, so keys a and b read "a", "b".
QString wrongValuesNotice(const QString& path, const QStringList& keys) {
    return QString("The preference file %1 held wrong values for \"%2\": their defaults are shown.")
        .arg(path, keys.join("\", \""));
}

// Damaged and wrong files are said in the trace log and in the window.
void noteWrongValues(PreferenceValues& values, const QString& path, const QStringList& wrong) {
    if (wrong.isEmpty())
        return;
    const QString notice = wrongValuesNotice(path, wrong);
    TraceSink::trace(notice);
    values.notices << notice;
}

bool noteDamaged(PreferenceValues& values, const DictionaryFile::Contents& contents, const QString& path) {
    if (contents.status != DictionaryFile::Status::Unreadable)
        return false;
    const QString notice = damagedNotice(path);
    TraceSink::trace(notice);
    values.notices << notice;
    return true;
}

// Takes off the millisecond part: 10:15:30.480 becomes 10:15:30.000.
QDateTime nowInWholeSeconds() {
    const QDateTime now = Clock::now();
    return now.addMSecs(-now.time().msec());
}

} // namespace

PreferenceValues PreferenceController::loadPreferences() {
    PreferenceValues values;
    const DictionaryFile::Contents application = DictionaryFile(mAccount.applicationFile).load();
    values.applicationFileDamaged = noteDamaged(values, application, mAccount.applicationFile);
    QStringList wrong;
    values.global = PreferenceKeys::shown(application.values, PreferenceKeys::globalKeys(), &wrong);
    // A missing entry gives an invalid variant and is not reported: toMap() is then empty and the
    // fallbacks are shown. A stored string or number also gives an empty map, but the user's key
    // is listed as wrong.
    const QVariant stored = application.values.value(mAccount.user);
    if (stored.isValid() && stored.typeId() != QMetaType::QVariantMap)
        wrong << mAccount.user;
    values.user = PreferenceKeys::shown(
        stored.toMap(), PreferenceKeys::userKeys(BackupExclusions::defaultExclusionList()), &wrong);
    noteWrongValues(values, mAccount.applicationFile, wrong);
    // The picker shows the stored cut-off only while the cut-off is on.
    if (!values.user.value(AP::kEnableCutoffTime).toBool() || !values.user.value(AP::kCutoffTime).isValid())
        values.user.insert(AP::kCutoffTime, nowInWholeSeconds());

    const DictionaryFile::Contents daemon = DictionaryFile(mAccount.daemonFile).load();
    values.daemonFileDamaged = noteDamaged(values, daemon, mAccount.daemonFile);
    values.daemonFileReadable = !values.daemonFileDamaged;
    // Without this the daemon notice would name the application file's keys again.
    wrong.clear();
    values.daemon = PreferenceKeys::shown(daemon.values, PreferenceKeys::daemonKeys(), &wrong);
    noteWrongValues(values, mAccount.daemonFile, wrong);

    if (mAccount.isOrka)
        loadProtection(values);
    // A new user gets the switch on without the file being read.
    values.multipleMacBackup =
        mAccount.isNewUser || MultipleMacState(mAccount.multipleMacFile).entryFor(mAccount.user).choice ==
                                  MultipleMacState::Choice::On;
    // The cut-off time put in above is part of this copy too, so a picker left alone equals its
    // loaded value and does not count as a change.
    mLoaded = values;
    return values;
}

// On only for a file of this user that says so; the frequency pop-up keeps the stored choice.
void PreferenceController::loadProtection(PreferenceValues& values) const {
    const QVariantMap stored = DictionaryFile(mAccount.protectionFile).read();
    values.continuousProtection = stored.value(CDPSettings::kEnabled).toString() == QLatin1String("1") &&
                                  stored.value(CDPSettings::kUsername).toString() == mAccount.user;
    const QString frequency = stored.value(CDPSettings::kFrequency).toString();
    // Any other stored text, such as "45", gives "1".
    const bool listed = frequency == QLatin1String("10") || frequency == QLatin1String("30") ||
                        frequency == QLatin1String("60");
    values.protectionFrequency = values.continuousProtection && listed ? frequency : QStringLiteral("1");
}
