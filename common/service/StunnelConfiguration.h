#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The configuration of the client tunnel of an SSL run: stunnel4 in the foreground, accepting
// plain connections on the loopback interface only and carrying them over TLS to the storage
// server, directly or through an HTTP proxy (the proxy settings dictionary of the user). The
// server's certificate is verified against the configured authority (or the system's) and its
// name. Values from outside that would break a line of the file are refused.
class StunnelConfiguration {
public:
    struct Settings {
        QString pidFile;
        bool brandA = true;
        QString acceptPort;
        QString server;
        QString serverPort;
        QVariantMap proxy;
        // The authority file to trust; empty: the system's authorities.
        QString caFile;
    };

    // The file's text; none when a value holds a line break, a NUL or the server is empty.
    static std::optional<QString> text(const Settings& settings, QString* problem = nullptr);
};
