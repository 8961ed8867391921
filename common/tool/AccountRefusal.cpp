/*
 * Recognises a refusal in the transfer tool's text, words it for the user and removes the
 * account's traces from the shared files. The kind returned by of() is the input of the other two
 * functions, and both do nothing for None.
 */
#include "AccountRefusal.h"

#include "LoggedInUserList.h"
#include "PathTemplate.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"

// The match is case-sensitive and the first hit wins, so a text naming both a cancelled and an
// expired account counts as cancelled.
AccountRefusal::Kind AccountRefusal::of(const QString& toolText) {
    if (toolText.contains(QLatin1String("@ERROR: account has been cancelled")))
        return Kind::Cancelled;
    if (toolText.contains(QLatin1String("@ERROR: account has been expired")))
        return Kind::Expired;
    if (toolText.contains(QLatin1String("password mismatch")))
        return Kind::PasswordMismatch;
    return Kind::None;
}

QString AccountRefusal::message(Kind kind, const QString& accountName) {
    QString key;
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::Cancelled:
        key = QStringLiteral("Unable to connect to the server.\nReason: account '%@' has been canceled");
        break;
    case Kind::Expired:
        key = QStringLiteral("Unable to connect to the server.\nReason: account '%@' has been expired");
        break;
    case Kind::PasswordMismatch:
        key = QStringLiteral("Unable to login to account '%@'.\nReason: password mismatch");
        break;
    }
    // The lookup sees the text with its '%@' still in place; the account name is put in
    // afterwards.
    return PathTemplate::fill(TSLocalizedString(key), {accountName});
}

// The whole list is filtered under the archive's lock: removing items one by one while stepping
// through them would pass over the item that moves into a removed one's place.
QStringList AccountRefusal::handleCancelAccount(Kind kind, const QString& storageUser,
                                                const QString& accountName, const QString& loggedInListPath) {
    QStringList problems;
    if (kind == Kind::None)
        return problems;
    QString error;
    // A wrong password leaves the jobs alone. An empty storage user is skipped, as it would match
    // every job that has no user name.
    if (kind != Kind::PasswordMismatch && !storageUser.isEmpty()) {
        SchedulesArchive::update(
            [&storageUser](QList<NorvaneScheduleItem>& items) {
                return items.removeIf([&storageUser](const NorvaneScheduleItem& item) {
                    // The outer lambda returns true only when at least one job was removed.
                    return item.username() == storageUser;
                }) > 0;
            },
            &error);
        if (!error.isEmpty())
            problems << "The refused account's jobs were not removed: " + error;
    }
    // Cleared so that a failure with the jobs does not show up in the message about the list,
    // which is attempted in either case.
    error.clear();
    if (!LoggedInUserList(loggedInListPath).remove(accountName, &error))
        problems << "The list of logged-in accounts was not changed: " + error;
    return problems;
}
