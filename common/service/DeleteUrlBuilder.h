#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The requests of a classic delete: each carries the account's user and password and a run of
// "path1", "path2", ... parameters. Every value is percent-encoded, so that a "#", "&", "=" or "%"
// in a path or in the password reaches the service as typed instead of cutting the request or
// adding a parameter; "+" and "&" in a path are first written as the service's placeholders
// "plus_encode_mac" and "and_encode_mac". A request carries at most 25 paths, numbered from 1, and
// stays shorter than the length limit. A URL holds the password: it is never written to a trace.
class DeleteUrlBuilder {
public:
    using Acceptor = std::function<bool(const QString&)>;

    struct Requests {
        QStringList urls;
        // Paths left out because not even a request of their own would stay under the limit.
        QStringList tooLong;
    };

    // isW2 picks the script without "_long". A path the acceptor refuses (by default
    // DeletablePath::canDeleteFile) takes no number.
    static Requests build(const QString& user, const QString& password, const QString& server,
                          const QStringList& paths, int maxLength, bool isW2, const Acceptor& accepts = {});
    // The path as a parameter value: placeholders for "+" and "&", then percent-encoded.
    static QString encodedPath(const QString& path);
};
