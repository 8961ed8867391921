/*
 * Keeps a list of names as lines of text. Lookups read the file without a lock; add and remove
 * take the lock, read the text again and save it whole, so neither works from an outdated list. A
 * null text stands for a file that gave nothing, which add treats as a fresh start and remove as a
 * failure.
 */
#include "LoggedInUserList.h"

#include "FileLock.h"
#include "PrivateFolder.h"
#include "tessaryExtension.h"

#include <QFileInfo>

namespace {

QStringList linesOf(const QString& text) {
    // Splitting an empty text gives one empty line, which is why names drops empty ones.
    return text.isNull() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

LoggedInUserList::LoggedInUserList(const QString& path, std::chrono::milliseconds lockTimeout)
    : mPath(path), mLockTimeout(lockTimeout) {}

QStringList LoggedInUserList::names() const {
    QStringList names = linesOf(tessaryExtension::loadStringFromFile(mPath));
    names.removeAll(QString());
    return names;
}

bool LoggedInUserList::contains(const QString& name) const {
    return !name.isEmpty() && names().contains(name);
}

bool LoggedInUserList::lock(FileLock& lock, QString* error) const {
    QString reason;
    if (lock.lock(mLockTimeout, nullptr, &reason) == FileLock::Result::Acquired)
        return true;
    if (error)
        *error = QStringLiteral("The list of logged-in accounts is locked: ") + reason;
    return false;
}

bool LoggedInUserList::add(const QString& name, QString* error) const {
    // A line break inside the name would store it as two names.
    if (name.isEmpty() || name.contains(QLatin1Char('\n'))) {
        if (error)
            *error = QStringLiteral("No account name of one line to add");
        return false;
    }
    // Done before locking, as the lock file lies in the same folder.
    if (!PrivateFolder::ensureParentOf(mPath)) {
        if (error)
            *error = QStringLiteral("The folder of the list of logged-in accounts cannot be made");
        return false;
    }
    FileLock held(mPath);
    if (!lock(held, error))
        return false;
    const QString text = tessaryExtension::loadStringFromFile(mPath);
    if (linesOf(text).contains(name))
        return true;
    // "ann" plus "bob" becomes "ann", a line break and "bob".
    return tessaryExtension::saveToFile(text.isNull() ? name : text + QLatin1Char('\n') + name, mPath, error);
}

bool LoggedInUserList::remove(const QString& name, QString* error) const {
    // Answered before the lock is taken: with no file there is nothing to remove.
    if (!QFileInfo::exists(mPath))
        return true;
    FileLock held(mPath);
    if (!lock(held, error))
        return false;
    const QString text = tessaryExtension::loadStringFromFile(mPath, error);
    if (text.isNull())
        return false;
    QStringList lines = linesOf(text);
    // Without a match the file is not saved again.
    if (lines.removeAll(name) == 0)
        return true;
    // The remaining lines keep their order, empty ones included.
    return tessaryExtension::saveToFile(lines.join(QLatin1Char('\n')), mPath, error);
}
