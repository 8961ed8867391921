/*
 * Keeps a state code per user in one dictionary file and an error entry per user in another.
 * Changes are callbacks that DictionaryFile runs on the current values, and their result says
 * whether anything was altered. A "2" becomes "3" in handOverAtLogin(), and
 * takeCredentialsToReread() turns that "3" into "1" and removes the error entry.
 */
#include "WebManagementState.h"

#include "TSLocalizedString.h"

#include <QDir>

QString WebManagementState::statePath() {
    return QDir::cleanPath(TSLocalizedString(QStringLiteral("WebmanagementFilePath")));
}

QString WebManagementState::errorPath() {
    return QDir::cleanPath(TSLocalizedString(QStringLiteral("WebmanagementFilePathTemp")));
}

WebManagementState::WebManagementState(const QString& statePath, const QString& errorPath)
    : mState(statePath), mErrors(errorPath) {}

QString WebManagementState::state(const QString& user) const {
    return mState.read().value(user).toString();
}

namespace {

// The user and the flag are captured by value, so the callback stays usable after this returns.
// Switching off removes the entry whatever its code; switching on puts "1" over any other code and
// reports no change when "1" is there already.
DictionaryFile::Change switchTo(const QString& user, bool on) {
    return [user, on](QVariantMap& values) {
        if (!on)
            return values.remove(user) > 0;
        if (values.value(user) == WebManagementState::kOn)
            return false;
        values.insert(user, WebManagementState::kOn);
        return true;
    };
}

} // namespace

bool WebManagementState::setEnabled(const QString& user, bool on, QString* error) const {
    if (user.isEmpty())
        return false;
    return mState.change(switchTo(user, on), DictionaryFile::Damaged::Refuse, error);
}

LockAttempt WebManagementState::trySetEnabled(const QString& user, bool on, QString* error) const {
    if (user.isEmpty())
        return LockAttempt::Failed;
    return mState.tryChange(switchTo(user, on), DictionaryFile::Damaged::Refuse, error);
}

bool WebManagementState::handOverAtLogin(const QString& user) const {
    if (user.isEmpty())
        return false;
    bool changed = false;
    if (mState.exists())
        mState.change([&](QVariantMap& values) {
            // Decided inside the callback, on the values as they are while the change is made; an
            // earlier look through state() could be outdated by then.
            changed = values.value(user) == kCredentialsChanged;
            if (changed)
                values.insert(user, kCredentialsToReread);
            return changed;
        });
    // After a hand-over the error entry stays for now: takeCredentialsToReread() removes it once
    // the "3" is taken.
    if (changed || !mErrors.exists())
        return changed;
    mErrors.change([&](QVariantMap& values) { return (changed = values.remove(user) > 0); });
    return changed;
}

bool WebManagementState::takeCredentialsToReread(const QString& user, QString* error) const {
    if (user.isEmpty())
        return false;
    bool changed = false;
    const bool written = mState.change(
        [&](QVariantMap& values) {
            changed = values.value(user) == kCredentialsToReread;
            if (changed)
                values.insert(user, kOn);
            return changed;
        },
        DictionaryFile::Damaged::Refuse, error);
    // Both are needed: changed alone is also true when the write failed, and written does not tell
    // whether there was a "3" to take.
    if (!written || !changed)
        return false;
    // The error entry goes after the state is stored, and the return value rests on the state file
    // alone.
    if (mErrors.exists())
        mErrors.change([&](QVariantMap& values) { return values.remove(user) > 0; });
    return true;
}

QVariantMap WebManagementState::errorEntry(const QString& user) const {
    return mErrors.read().value(user).toMap();
}

bool WebManagementState::errorsReadable() const {
    // A missing file passes, since it holds no errors; just an unreadable one gives false.
    return mErrors.load().status != DictionaryFile::Status::Unreadable;
}

bool WebManagementState::setError(const QString& user, const QString& state, const QString& message,
                                  bool keepExisting, QString* error) const {
    if (user.isEmpty())
        return false;
    return mErrors.change(
        [&](QVariantMap& values) {
            // With keepExisting the first error stays: a second call for the same user reports no
            // change and its message is dropped.
            if (keepExisting && values.contains(user))
                return false;
            values.insert(user, QVariantMap{{"User_State", state}, {"User_Message", message}});
            return true;
        },
        DictionaryFile::Damaged::StartAfresh, error);
}
