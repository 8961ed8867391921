/*
 * Turns the server lookup's XML into one outcome, testing in order for a refused password, an
 * account state that rules out a run, and the two servers. Each test returns as soon as it
 * decides, so later attributes are not looked at.
 */
#include "ServerLookupReply.h"

#include "ServiceQuery.h"

#include <QXmlStreamReader>

ServerLookupReply ServerLookupReply::unusable(const QString& problem) {
    ServerLookupReply reply;
    reply.mProblem = problem;
    return reply;
}

ServerLookupReply ServerLookupReply::parse(const QByteArray& data) {
    QXmlStreamReader xml(data);
    // Skips whatever precedes the first element; atEnd is also true after a parse error, so
    // malformed input ends the loop.
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement())
        return unusable(xml.hasError() ? "not XML: " + xml.errorString() : QString("no item"));
    const QXmlStreamAttributes attributes = xml.attributes();
    const auto value = [&attributes](const char* name) {
        return attributes.value(QLatin1String(name)).toString();
    };
    ServerLookupReply reply;
    // Tested before the attributes below are required, so a refusal without them is still reported
    // as one.
    if (value("message") == QLatin1String("FAILURE")) {
        reply.mKind = Kind::PasswordRefused;
        return reply;
    }
    if (!attributes.hasAttribute("accstat") || !attributes.hasAttribute("acctype"))
        return unusable("no account state or kind");
    const QString state = value("accstat");
    if (state == QLatin1String("C") || state == QLatin1String("E") || state == QLatin1String("M")) {
        reply.mKind = state == QLatin1String("C")   ? Kind::Cancelled
                      : state == QLatin1String("E") ? Kind::Expired
                                                    : Kind::Maintenance;
        return reply;
    }
    const QString type = value("acctype");
    // The account kind decides which pair of attributes names the servers.
    const char* storageKey = nullptr;
    const char* quotaKey = nullptr;
    if (type == QLatin1String("TSSYNC")) {
        storageKey = "orkasrvrip";
        quotaKey = "orkawebsrvr";
    } else if (type == QLatin1String("TSWIN") || type == QLatin1String("NORVANE")) {
        storageKey = "server2";
        quotaKey = "server5";
    } else {
        return unusable("unknown account kind (" + type + ")");
    }
    reply.mStorageServer = value(storageKey);
    reply.mQuotaServer = value(quotaKey);
    // unusable builds a fresh reply, so rejected names appear only in the problem text and not in
    // storageServer or quotaServer.
    if (!ServiceQuery::isHostName(reply.mStorageServer) || !ServiceQuery::isHostWithPort(reply.mQuotaServer))
        return unusable(QString("servers that are not host names (%1, %2)")
                            .arg(reply.mStorageServer.left(80), reply.mQuotaServer.left(80)));
    reply.mKind = Kind::Servers;
    return reply;
}
