#include "AccountServiceWorld.h"

#include "PropertyList.h"
#include "StandinWorld.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

namespace {

// Turns an asynchronous reply into a plain value. The reply belongs to the caller's manager, so
// this must return before that manager goes out of scope.
AccountServiceWorld::Answer finish(QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Gives up after 20 seconds, and the answer then holds what has arrived, with status 0 if
    // there was no status line. The loop is the timer's context, so a reply that ends sooner
    // leaves no late call on a destroyed loop.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // A reply that has already finished will not signal again, and waiting for it would last until
    // the timer.
    if (!reply->isFinished())
        loop.exec();
    AccountServiceWorld::Answer answer{reply->error(), reply->readAll(),
                                       reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                       reply->rawHeader("Set-Cookie")};
    reply->deleteLater();
    return answer;
}

} // namespace

QString httpsName(AccountServiceWorld::Scheme scheme) {
    return scheme == AccountServiceWorld::Scheme::Https ? "https" : "http";
}

AccountServiceWorld::AccountServiceWorld() {
    // The network client needs an event loop, and so an application object.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to these arguments, so they must live as long as it
        // does.
        static int argc = 1;
        static char name[] = "test_standins";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    mStorage = mRoot.path("storage");
    mServices = std::make_unique<StandinServices>(mStorage);
}

// Members are destroyed in reverse order of declaration, so the services go before mRoot, which
// gave them their storage path.
AccountServiceWorld::~AccountServiceWorld() = default;

bool AccountServiceWorld::started() const {
    return mServices->httpPort() > 0 && mServices->httpsPort() > 0;
}

QByteArray AccountServiceWorld::startOutput() const {
    return mServices->startOutput();
}

int AccountServiceWorld::httpPort() const {
    return mServices->httpPort();
}

int AccountServiceWorld::httpsPort() const {
    return mServices->httpsPort();
}

QString AccountServiceWorld::program() {
    return StandinWorld::builtToolFolder() + "/norvane-account-service";
}

void AccountServiceWorld::putAccount(const QString& user, const QVariantMap& values) const {
    QVariantMap table = PropertyList::readDictionary(mStorage + "/accounts.plist");
    table.insert(user, values);
    PropertyList::write(mStorage + "/accounts.plist", table);
    QDir().mkpath(mStorage + "/data/" + user);
}

// Changes one key and keeps the rest of the entry, where putAccount replaces it whole. The map
// taken from the table is a copy and has to be inserted again. An unknown user gets an entry with
// this key alone and no data folder.
void AccountServiceWorld::changeAccount(const QString& user, const QString& key,
                                        const QVariant& value) const {
    QVariantMap table = PropertyList::readDictionary(mStorage + "/accounts.plist");
    QVariantMap account = table.value(user).toMap();
    account.insert(key, value);
    table.insert(user, account);
    PropertyList::write(mStorage + "/accounts.plist", table);
}

QString AccountServiceWorld::url(Scheme scheme, const QString& pathAndQuery) const {
    // HttpToWebHost falls to the HTTPS port here while httpsName gives it "http", which makes it
    // plain HTTP to that port.
    const int port = scheme == Scheme::Http ? httpPort() : httpsPort();
    // The path goes in last, because arg would take an escape in it such as %26 for a place
    // marker.
    return QString("%1://127.0.0.1:%2%3").arg(httpsName(scheme)).arg(port).arg(pathAndQuery);
}

QSslConfiguration AccountServiceWorld::trustingTestCa() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list instead of adding to it. The file is read at each call.
    configuration.setCaCertificates(QSslCertificate::fromPath(mStorage + "/tls/ca.pem"));
    return configuration;
}

AccountServiceWorld::Answer AccountServiceWorld::get(Scheme scheme, const QString& path,
                                                     const QByteArray& query) const {
    // A manager for each call means that no cookie or open connection carries over from an earlier
    // request.
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl::fromEncoded(url(scheme, path).toUtf8() + (query.isEmpty() ? "" : "?" + query)));
    request.setSslConfiguration(trustingTestCa());
    return finish(manager.get(request));
}

AccountServiceWorld::Answer AccountServiceWorld::post(Scheme scheme, const QString& pathAndQuery,
                                                      const QByteArray& contentType, const QByteArray& body,
                                                      const QByteArray& userAgent) const {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(url(scheme, pathAndQuery).toUtf8()));
    request.setSslConfiguration(trustingTestCa());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("User-Agent", userAgent);
    return finish(manager.post(request, body));
}

AccountServiceWorld::Answer AccountServiceWorld::send(const QByteArray& method, const QString& pathAndQuery,
                                                      const QList<QPair<QByteArray, QByteArray>>& headers,
                                                      const QByteArray& body) const {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(url(Scheme::Https, pathAndQuery).toUtf8()));
    request.setSslConfiguration(trustingTestCa());
    // A name given twice keeps only its last value, since setRawHeader replaces.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return finish(manager.sendCustomRequest(request, method, body));
}

AccountServiceWorld::Answer AccountServiceWorld::getWith(const QSslConfiguration& configuration,
                                                         const QString& path) const {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url(Scheme::Https, path)));
    request.setSslConfiguration(configuration);
    return finish(manager.get(request));
}

// Reads 1.plist, 2.plist and so on up to the first number without a file, so a gap hides what
// follows: with 1, 2 and 4 present, two mails are returned.
QList<QVariantMap> AccountServiceWorld::mails() const {
    QList<QVariantMap> mails;
    for (int number = 1; QFileInfo::exists(QString("%1/mail/%2.plist").arg(mStorage).arg(number)); ++number)
        mails += PropertyList::readDictionary(QString("%1/mail/%2.plist").arg(mStorage).arg(number));
    return mails;
}
