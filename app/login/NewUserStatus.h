#pragma once

#include "AccountRequests.h"
#include "AccountSession.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Whether the account counts as new: one created on or after 24 June 2010, midnight of the
// computer's own time zone. The status is kept as "New User" in the login-details file; once
// "YES" it is not asked again. The login asks it in three steps so that the requests, which may
// wait two minutes, run off the window's thread.
class NewUserStatus {
public:
    // From the user-status answer: "<user> <state> <yyyy-MM-dd> <HH:mm:ss> [more]", the time in
    // UTC. None for an answer of another shape or an unreadable date.
    static std::optional<bool> fromReply(const QByteArray& reply);

    // What the login-details file already says: true when the session's flags are settled
    // without asking (a missing file skips the whole check; "YES" is not asked again).
    static bool knownWithoutAsking(AccountSession& session, const QString& loginDetailsPath);
    // The status asked of the main server, at most twice; none when no answer could be read.
    // Touches nothing but the requests, so that it can run on a worker.
    static std::optional<bool> ask(AccountRequests& requests, const QString& mainServer,
                                   const QString& storageUser);
    // Sets the session's new-user flags from the answer and records a readable one in the
    // login-details file.
    static void record(AccountSession& session, const QString& loginDetailsPath, std::optional<bool> isNew);
};
