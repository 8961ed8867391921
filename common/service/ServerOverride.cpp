/*
 * Reads the override file and reduces its trimmed text to one choice, local or service servers,
 * from which portOption() picks the port.
 */
#include "ServerOverride.h"

#include "HostPaths.h"
#include "TraceSink.h"
#include "tessaryExtension.h"

#include <QFileInfo>

std::optional<QString> ServerOverride::text() {
    const QString path = HostPaths::underRoot(QStringLiteral("/ipAddress.txt"));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString error;
    const QString content = tessaryExtension::loadStringFromFile(path, &error).trimmed();
    // A file that cannot be read counts as absent, not as a local server.
    if (!error.isEmpty()) {
        TraceSink::trace("Server override file not read, the service's servers are used: " + error);
        return std::nullopt;
    }
    return content;
}

bool ServerOverride::isLocalServer() {
    const std::optional<QString> content = text();
    if (!content)
        return false;
    // The comparison is exact and case-sensitive: "Tessary" means a local server.
    const bool local = *content != QLatin1String("tessary") && *content != QLatin1String("orka");
    // The trace tells the length of the text, not the text itself.
    TraceSink::trace(QString("Server override file read (%1 characters): %2")
                         .arg(content->size())
                         .arg(local ? QStringLiteral("local server") : QStringLiteral("service servers")));
    return local;
}

QString ServerOverride::portOption(bool localServer) {
    return localServer ? QStringLiteral("--port=873") : QStringLiteral("--port=443");
}
