#pragma once

#include "FormFields.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class QHttpServerRequest;

// One request to the account service, reduced to what the endpoints read: the path, the
// method, the raw query and body fields and the headers. Built from the HTTP server's request,
// or directly by a test.
class ServiceRequest {
public:
    enum class Method { Get, Post, Other };

    ServiceRequest(const QString& path, Method method, const QByteArray& rawQuery,
                   const QByteArray& body = QByteArray(), const QHash<QByteArray, QByteArray>& headers = {});
    static ServiceRequest fromHttp(const QHttpServerRequest& request);

    QString path() const { return mPath; }
    // The host a brand-B web-management URL carries as its path's first folder, once
    // withoutHostFolder() has taken it off; empty otherwise.
    QString pathHost() const { return mPathHost; }
    // The request with its path's first folder taken off and kept as pathHost(); nothing when
    // the path has no such folder.
    std::optional<ServiceRequest> withoutHostFolder() const;
    Method method() const { return mMethod; }
    QByteArray body() const { return mBody; }
    // Header names are matched without regard to case.
    QByteArray header(const QByteArray& name) const;
    // The host the client asked for, without a port.
    QString host() const;
    bool hasFormBody() const;
    const FormFields& query() const { return mQuery; }
    // The body's fields for a form post, none otherwise.
    const FormFields& form() const { return mForm; }

    // A field of the query, else of a form body, raw.
    std::optional<QByteArray> raw(const QByteArray& key) const;
    // The same, percent-decoded; nothing when the field is missing.
    std::optional<QString> value(const QByteArray& key) const;

private:
    QString mPath;
    QString mPathHost;
    Method mMethod;
    QByteArray mBody;
    QHash<QByteArray, QByteArray> mHeaders;
    FormFields mQuery;
    FormFields mForm;
};
