/*
 * Picks the handler for a request by its command name and wraps reply bodies in the XML envelope.
 * handlerFor() walks a table of names and makers, and the caller owns the new handler. The
 * handlers build their replies with envelope().
 */
#include "WMCommand.h"

#include "WMBackupSet.h"
#include "WMCommandAlive.h"
#include "WMDirCommand.h"
#include "WMScheduleJob.h"
#include "WMSessionList.h"

#include <functional>
#include <utility>

namespace {

using Maker = std::function<std::unique_ptr<WMCommand>(const WMUser&, const WMGetCGIData&)>;

template <typename Handler> Maker maker() {
    return [](const WMUser& user, const WMGetCGIData& data) { return std::make_unique<Handler>(user, data); };
}

} // namespace

std::unique_ptr<WMCommand> WMCommand::handlerFor(const WMUser& user, const WMGetCGIData& data) {
    // Built once, on the first call. A class listed under two names must tell them apart by
    // mCommand, as WMBackupSet does.
    static const std::pair<const char*, Maker> handlers[] = {
        {"dir", maker<WMDirCommand>()},
        {"GET_BACKUPSET", maker<WMBackupSet>()},
        {"SET_BACKUPSET", maker<WMBackupSet>()},
        {"GET_SCHEDULEJOB", maker<WMScheduleJob>()},
        {"SET_SCHEDULEJOB", maker<WMScheduleJob>()},
        {"GET_SESSIONLOGNAMES", maker<WMSessionList>()},
        {"GET_SESSIONLOG", maker<WMSessionList>()},
        {"SET_MACHINESTATE", maker<WMCommandAlive>()},
    };
    for (const auto& [command, make] : handlers)
        if (data.mCommand == QLatin1String(command))
            return make(user, data);
    return nullptr;
}

QString WMCommand::envelope(const WMGetCGIData& data, const QString& body) {
    // Both values go into one arg() call: with chained calls, a "%2" inside the request's id would
    // be replaced by the body.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"%1\">%2</RESULT>")
        .arg(data.mRequestDetails.value(QStringLiteral("request_id")).toHtmlEscaped(), body);
}
