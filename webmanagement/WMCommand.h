#pragma once

#include "WMGetCGIData.h"
#include "WMUser.h"

#include <QString>

#include <memory>

// A handler of one command of the web site: made for one request, it acts on the shared files and
// answers the whole reply document, envelope included.
class WMCommand {
public:
    virtual ~WMCommand() = default;

    // The whole reply document: the envelope head with the escaped request_id, the body and
    // "</RESULT>".
    virtual QString PostXMLData() = 0;

    // The handler of the request's command, or none for a command the agent does not know.
    static std::unique_ptr<WMCommand> handlerFor(const WMUser& user, const WMGetCGIData& data);

    // The reply document around a body: the request's id is escaped, as the site may send any text.
    static QString envelope(const WMGetCGIData& data, const QString& body);
};
