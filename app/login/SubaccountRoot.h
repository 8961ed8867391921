#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The root of a brand-B sub-account on the server, which its paths in the file-list database
// start with: the service reports the account's folder on the server, whose sixth "/"-separated
// component names the sub-account.
class SubaccountRoot {
public:
    static QUrl url(const QString& webDavServer, const QString& user);
    // "/<sixth component>/" of a reply of more than five components, "/" of a shorter one; empty
    // for "Invalid account." and an empty reply.
    static QString fromReply(const QByteArray& reply);
};
