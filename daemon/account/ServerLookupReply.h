#pragma once

#include <QByteArray>
#include <QString>

// The account service's answer to the server lookup, read from the attributes of the reply's
// first element: the password refused, the account cancelled, expired or under maintenance, or
// the account's storage server and quota server. Anything else (no element, a missing
// attribute, an account kind the daemon does not know, a server that is not a host name) is
// an unusable reply: the caller keeps the servers it had and runs nothing on guessed values.
class ServerLookupReply {
public:
    enum class Kind { Unusable, PasswordRefused, Cancelled, Expired, Maintenance, Servers };

    static ServerLookupReply parse(const QByteArray& reply);

    Kind kind() const { return mKind; }
    QString storageServer() const { return mStorageServer; }
    QString quotaServer() const { return mQuotaServer; }
    // Why a reply is unusable, for the trace.
    QString problem() const { return mProblem; }

private:
    static ServerLookupReply unusable(const QString& problem);

    Kind mKind = Kind::Unusable;
    QString mStorageServer;
    QString mQuotaServer;
    QString mProblem;
};
