#pragma once

#include "AccountRequests.h"
#include "AccountSession.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Whether the account counts as new: one created on or after 24 June 2010, midnight of the
// computer's own time zone. The status is kept as "New User" in the login-details file; once
// "YES" it is not asked again.
class NewUserStatus {
public:
    // From the user-status answer: "<user> <state> <yyyy-MM-dd> <HH:mm:ss> [more]", the time in
    // UTC. None for an answer of another shape or an unreadable date.
    static std::optional<bool> fromReply(const QByteArray& reply);

    // Sets the session's new-user flags for the storage user, asking the main server (at most
    // twice) unless the file already knows; records the answer in the login-details file. A
    // missing file skips the whole check.
    static void determine(AccountRequests& requests, AccountSession& session, const QString& loginDetailsPath,
                          const QString& mainServer, const QString& storageUser);
};
