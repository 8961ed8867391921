#pragma once

#include "ServiceReply.h"
#include "ServiceRequest.h"

#include <QHash>
#include <QString>

#include <functional>

// Hands each request to the endpoint registered for its exact path and method. An unknown
// path is answered "Not Found", a known path with another method "Method Not Allowed", so a
// caller that sends the wrong request fails visibly instead of getting a made-up answer.
class RequestRouter {
public:
    using Handler = std::function<ServiceReply(const ServiceRequest&)>;
    enum class Methods { GetOnly, PostOnly, GetOrPost };

    void add(const QString& path, Methods methods, Handler handler);
    ServiceReply route(const ServiceRequest& request) const;
    QStringList paths() const { return mRoutes.keys(); }

private:
    struct Route {
        Methods methods;
        Handler handler;
    };
    QHash<QString, Route> mRoutes;
};
