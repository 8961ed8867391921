#pragma once

#include <QByteArray>

// What an endpoint answers: the body and its type. The callers read only the body; the status
// tells a person with a browser that a path is unknown or a method is wrong.
struct ServiceReply {
    enum class Status { Ok = 200, BadRequest = 400, NotFound = 404, MethodNotAllowed = 405 };

    QByteArray body;
    QByteArray mimeType = "text/plain; charset=utf-8";
    Status status = Status::Ok;

    static ServiceReply text(const QByteArray& body) {
        return {body, "text/plain; charset=utf-8", Status::Ok};
    }
    static ServiceReply xml(const QByteArray& body) { return {body, "text/xml; charset=utf-8", Status::Ok}; }
    static ServiceReply html(const QByteArray& body) {
        return {body, "text/html; charset=utf-8", Status::Ok};
    }
};
