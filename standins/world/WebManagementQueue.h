#pragma once

#include "StandinStorage.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// What the web-management site keeps for one machine of an account (its user and host name):
// the request documents waiting for it, the session of the running exchange, the request it
// fetched last, the replies it posted and every request it made. Tests queue documents and
// script odd replies here, and read the posts; the site takes and records them. Each machine
// has one property list under "<storage>/webmanagement/", changed under its lock.
//
// Keys of the file:
//   "requests"  array of text: documents waiting, oldest first
//   "session"   text: the CGISESSID value of the running exchange
//   "pending"   dictionary {"request_id", "command"}: fetched and not yet answered
//   "posts"     array of dictionaries {"username", "hostname", "xmldata", "request_id",
//               "command", "accepted"}, oldest first
//   "log"       array of dictionaries {"kind" ("check", "get", "post"), "host"}
//   "replies"   dictionary from a kind to an array: the next requests of that kind are
//               answered with its entries, in order, instead of the site's own answer; an
//               entry is a text, or a dictionary {"errorPage": text} for a web server's HTML
//               error page or {"bytes": count} for a text of that many bytes
class WebManagementQueue {
public:
    static inline const QString kCheck = QStringLiteral("check");
    static inline const QString kGet = QStringLiteral("get");
    static inline const QString kPost = QStringLiteral("post");

    WebManagementQueue(const StandinStorage& storage, const QString& user, const QString& host);

    QString path() const { return mPath; }
    QVariantMap read() const;
    // Under the file's lock, on what it holds then; written when the change returns true.
    bool change(const std::function<bool(QVariantMap&)>& change) const;

    bool queue(const QString& document) const;
    bool scriptReplies(const QString& kind, const QStringList& replies) const;
    // Any entry form of "replies".
    bool scriptAnswers(const QString& kind, const QVariantList& replies) const;
    QVariantList posts() const;
    QVariantList log() const;
    // The requests of one kind made so far.
    int requestCount(const QString& kind) const;

private:
    QString mPath;
};
