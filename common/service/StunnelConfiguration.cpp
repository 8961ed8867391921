/*
 * Builds the configuration as a list of lines, checks every line and joins them, or returns
 * nothing along with the problem. Nothing is written to disk here. With a proxy the text may hold
 * its decrypted password, so callers must keep it private.
 */
#include "StunnelConfiguration.h"

#include "tessaryExtension.h"

#include <QHostAddress>

namespace {

constexpr const char* kSystemAuthorities = "/etc/ssl/certs";

bool fitsOnALine(const QString& value) {
    return !value.contains('\n') && !value.contains('\r') && !value.contains(QChar(0));
}

bool proxyIsOn(const QVariantMap& proxy) {
    return !proxy.isEmpty() && proxy.value("ProxyEnable").toInt() == 1;
}

} // namespace

std::optional<QString> StunnelConfiguration::text(const Settings& settings, QString* problem) {
    const auto refuse = [problem](const QString& why) -> std::optional<QString> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (settings.server.isEmpty())
        return refuse("no storage server");
    // Order matters: options above the bracketed name are global, those added below it belong to
    // that service.
    QStringList lines{"pid=" + settings.pidFile, "foreground=yes", "client=yes", "socket = r:TCP_NODELAY=1",
                      settings.brandA ? "[Norvane]" : "[Tessary]"};
    if (settings.caFile.isEmpty())
        lines << QString("CApath = %1").arg(kSystemAuthorities);
    else
        lines << "CAfile = " + settings.caFile;
    lines << "verifyChain = yes";
    lines << (QHostAddress(settings.server).isNull() ? "checkHost = " : "checkIP = ") + settings.server;
    lines << "accept  = 127.0.0.1:" + settings.acceptPort;
    const bool proxy = proxyIsOn(settings.proxy);
    if (proxy) {
        // Through a proxy, "connect" names the proxy, and the storage server moves to
        // "protocolHost" below.
        lines << QString("connect = %1:%2")
                     .arg(settings.proxy.value("ProxyAddress").toString(),
                          settings.proxy.value("ProxyPort").toString());
        lines << "protocol=connect";
        if (settings.proxy.contains("ProxyPassword") &&
            settings.proxy.value("ProxyAuthEnable").toInt() == 1) {
            lines << "protocolPassword = " +
                         tessaryExtension::decryptedString(settings.proxy.value("ProxyPassword").toString());
            lines << "protocolUsername = " + settings.proxy.value("ProxyUserName").toString();
        }
    }
    lines << QString("%1 = %2:%3")
                 .arg(proxy ? "protocolHost" : "connect", settings.server, settings.serverPort);
    // The check runs on finished lines, so it covers values from the settings and the decrypted
    // password alike; a line break in one would otherwise add an option.
    for (const QString& line : lines)
        if (!fitsOnALine(line))
            return refuse("a value holds a line break");
    return lines.join('\n') + '\n';
}
