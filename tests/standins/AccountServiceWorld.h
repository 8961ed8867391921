#pragma once

#include "StandinServices.h"
#include "TempRoot.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QVariantMap>

#include <memory>

// The account service of standins/start over a fresh storage folder, with a client that trusts
// the folder's test CA (and only it). The stand-ins are stopped when the world is destroyed.
class AccountServiceWorld {
public:
    struct Answer {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        int status = 0;
        QByteArray setCookie;
    };
    // Plain HTTP and HTTPS to their own ports, and plain HTTP to the HTTPS port: the web host the
    // accounts name as their servers, which answers both schemes.
    enum class Scheme { Http, Https, HttpToWebHost };

    AccountServiceWorld();
    ~AccountServiceWorld();

    bool started() const;
    QString storage() const { return mStorage; }
    QByteArray startOutput() const;
    int httpPort() const;
    int httpsPort() const;

    // Adds or replaces an entry of the accounts table.
    void putAccount(const QString& user, const QVariantMap& values) const;
    void changeAccount(const QString& user, const QString& key, const QVariant& value) const;

    // A GET of "<path>?<query>" exactly as given (the query is sent as encoded here).
    Answer get(Scheme scheme, const QString& path, const QByteArray& query) const;
    Answer post(Scheme scheme, const QString& pathAndQuery, const QByteArray& contentType,
                const QByteArray& body, const QByteArray& userAgent = "Norvane For Mac") const;
    // Any request over HTTPS with the given header fields (Content-Length is added for a body).
    Answer send(const QByteArray& method, const QString& pathAndQuery,
                const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body = {}) const;
    // A GET over HTTPS with the given TLS configuration.
    Answer getWith(const QSslConfiguration& configuration, const QString& path) const;

    QSslConfiguration trustingTestCa() const;
    // The recorded mails, oldest first.
    QList<QVariantMap> mails() const;

    static QString program();

private:
    QString url(Scheme scheme, const QString& pathAndQuery) const;

    TempRoot mRoot;
    QString mStorage;
    std::unique_ptr<StandinServices> mServices;
};

QString httpsName(AccountServiceWorld::Scheme scheme);
