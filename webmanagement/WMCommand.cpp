#include "WMCommand.h"

std::unique_ptr<WMCommand> WMCommand::handlerFor(const WMUser&, const WMGetCGIData&) {
    return nullptr;
}

QString WMCommand::envelope(const WMGetCGIData& data, const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"%1\">%2</RESULT>")
        .arg(data.mRequestDetails.value(QStringLiteral("request_id")).toHtmlEscaped(), body);
}
