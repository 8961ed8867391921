/*
 * Keeps a table from path to handler and looks each request up in it, path first and method
 * second. The add() calls fill the table and route() only reads it, so a path must be added before
 * its first request.
 */
#include "RequestRouter.h"

namespace {

bool allows(RequestRouter::Methods methods, ServiceRequest::Method method) {
    switch (methods) {
    case RequestRouter::Methods::GetOnly:
        return method == ServiceRequest::Method::Get;
    case RequestRouter::Methods::PostOnly:
        return method == ServiceRequest::Method::Post;
    case RequestRouter::Methods::GetOrPost:
        return method == ServiceRequest::Method::Get || method == ServiceRequest::Method::Post;
    }
    return false;
}

} // namespace

void RequestRouter::add(const QString& path, Methods methods, Handler handler) {
    // A second insert for the same path replaces the first, so one handler has to serve both GET
    // and POST.
    mRoutes.insert(path, {methods, std::move(handler)});
}

ServiceReply RequestRouter::route(const ServiceRequest& request) const {
    const auto route = mRoutes.constFind(request.path());
    if (route == mRoutes.cend())
        return {"Not Found\n", "text/plain; charset=utf-8", ServiceReply::Status::NotFound};
    if (!allows(route->methods, request.method()))
        return {"Method Not Allowed\n", "text/plain; charset=utf-8", ServiceReply::Status::MethodNotAllowed};
    return route->handler(request);
}
