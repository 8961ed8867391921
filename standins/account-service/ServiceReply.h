#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// What an endpoint answers: the body, its type and, rarely, more header fields. The callers read only the
// body; the status tells a person with a browser that a path is unknown or a method is wrong.
struct ServiceReply {
    enum class Status { Ok = 200, BadRequest = 400, NotFound = 404, MethodNotAllowed = 405 };

    QByteArray body;
    QByteArray mimeType = "text/plain; charset=utf-8";
    Status status = Status::Ok;
    // Header fields besides the type and length (a session cookie).
    QList<QPair<QByteArray, QByteArray>> headers = {};

    static ServiceReply text(const QByteArray& body) {
        return {body, "text/plain; charset=utf-8", Status::Ok};
    }
    static ServiceReply xml(const QByteArray& body) { return {body, "text/xml; charset=utf-8", Status::Ok}; }
    static ServiceReply html(const QByteArray& body) {
        return {body, "text/html; charset=utf-8", Status::Ok};
    }
};
