/*
 * Answers account queries by turning one entry of the shared accounts table into XML, plain text
 * or HTML. Most endpoints take the same path: log in with the request's own parameter names,
 * return a refusal in that endpoint's format unless the outcome is LoggedIn, then build the reply
 * from the account in the login. The location lookup and the upgrade page find the account by name
 * alone, without a password. The handler keeps a reference to the table and changes nothing
 * between requests, so the table must outlive it.
 */
#include "AccountDetailsHandler.h"

#include <QXmlStreamWriter>

namespace {

using Outcome = ServiceAccounts::Outcome;

// The whole answer sits in the attributes of one empty element. A list of pairs rather than a map
// keeps them in the order the caller built them, and the stream writer escapes the values.
QByteArray detailsXml(const QList<QPair<QString, QString>>& attributes) {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeEmptyElement("user");
    for (const auto& [name, value] : attributes)
        writer.writeAttribute(name, value);
    writer.writeEndDocument();
    return xml;
}

// An outcome that is neither UnknownUser nor WrongPassword keeps the first text, so callers must
// sort out LoggedIn beforehand. WrongPassword, for example, gives message="FAILURE" and
// desc="passwords do not match".
QByteArray refusalXml(Outcome outcome) {
    QString desc = "missing parameter";
    if (outcome == Outcome::UnknownUser)
        desc = "no such user";
    else if (outcome == Outcome::WrongPassword)
        desc = "passwords do not match";
    return detailsXml({{"message", "FAILURE"}, {"desc", desc}});
}

// The plain-text refusals of the CGIs that answer in one line.
QByteArray refusalText(Outcome outcome) {
    if (outcome == Outcome::MissingParameter)
        return "Missing parameter.\n";
    if (outcome == Outcome::UnknownUser)
        return "Invalid account.\n";
    // Whatever is left ends here, LoggedIn included, so this may be called only after a login has
    // failed.
    return "Invalid password.\n";
}

QString stateLetter(StandinAccount::State state) {
    switch (state) {
    case StandinAccount::State::Cancelled:
        return "C";
    case StandinAccount::State::Expired:
        return "E";
    case StandinAccount::State::Maintenance:
        return "M";
    // Leaving out a default label lets a compiler that checks enum switches point out a state
    // added later; such a state would otherwise be reported as "A".
    case StandinAccount::State::Active:
        break;
    }
    return "A";
}

QByteArray htmlEscaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

AccountDetailsHandler::AccountDetailsHandler(const ServiceAccounts& accounts, const QString& defaultWebHost)
    : mAccounts(accounts), mDefaultWebHost(defaultWebHost) {}

QString AccountDetailsHandler::mainServer(const StandinAccount& account) const {
    return account.mainServer().isEmpty() ? mDefaultWebHost : account.mainServer();
}

QString AccountDetailsHandler::quotaServer(const StandinAccount& account) const {
    return account.quotaServer().isEmpty() ? mDefaultWebHost : account.quotaServer();
}

// The fallback is the bare loopback address without a port, unlike the two servers above, which
// fall back to the configured web host.
QString AccountDetailsHandler::storageServer(const StandinAccount& account) {
    return account.storageServer().isEmpty() ? QStringLiteral("127.0.0.1") : account.storageServer();
}

ServiceReply AccountDetailsHandler::details(const ServiceRequest& request, Brand brand) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("username"), request.value("password"));
    if (login.outcome != Outcome::LoggedIn)
        return ServiceReply::xml(refusalXml(login.outcome));
    const StandinAccount& account = login.account;
    // This comes after the login, so a wrong password is reported as such first. Only the Norvane
    // brand refuses here; the same account asked for through the other brand gets its normal
    // details.
    if (brand == Brand::Norvane && account.windowsUser())
        return ServiceReply::xml(detailsXml({{"message", "FAILURE"}, {"desc", "windows_user"}}));

    const QString type = account.accountType();
    QList<QPair<QString, QString>> attributes{{"acctype", type}, {"accstat", stateLetter(account.state())}};
    const qint64 total = ServiceAccounts::totalBytes(account);
    // The account's type, not the brand of the request, picks the set of attributes, so either
    // brand's path can return either set.
    if (type == "TSSYNC") {
        // A private key alone is enough to count as configured, and it also decides the enctype
        // below.
        const bool configured = account.encryptionConfigured() || account.hasPrivateKey();
        // For quota_used the account's own figure wins over the computed one. The argument of
        // value_or is evaluated in both cases, so usedBytes runs for each request that gets here.
        attributes += {{"orkasrvrip", storageServer(account)},
                       {"orkawebsrvr", quotaServer(account)},
                       {"jspsrvr", mainServer(account)},
                       {"quota", QString::number(total)},
                       {"quota_used",
                        QString::number(account.detailsUsedBytes().value_or(mAccounts.usedBytes(account)))},
                       {"cnfgstat", configured ? "SET" : "NOTSET"}};
        // The key type of an account whose key is not chosen yet is not known.
        if (configured)
            attributes += {{"enctype", account.hasPrivateKey() ? "PRIVATE" : "DEFAULT"}};
        attributes += {{"plan", account.plan()}, {"sub_account", account.subAccount() ? "true" : "false"}};
    } else {
        // The same three servers as above under other names: main is server1, storage is server2
        // and quota is server5. As an example of the quota, a total of 1073741824 bytes is sent as
        // 1048576 for TSWIN and unchanged for the other types.
        attributes += {{"server1", mainServer(account)},
                       {"server2", storageServer(account)},
                       {"server5", quotaServer(account)},
                       {"plan", account.plan()}};
        // The classic account of the other brand reports its quota in kilobytes.
        attributes += {"quota", QString::number(type == "TSWIN" ? total / 1024 : total)};
        // The mapped pair is read from the account that was found, not echoed from the request,
        // and no other type receives it.
        if (type == "NORVANE")
            attributes += {{"mappeduser", account.user()}, {"mappedpassword", account.password()}};
    }
    return ServiceReply::xml(detailsXml(attributes));
}

// The refusals use the same words as the XML descriptions, but behind a "FAILURE:" prefix and
// without a line end, so neither refusal helper fits. A change of wording in refusalXml has to be
// repeated here.
ServiceReply AccountDetailsHandler::credentialMapping(const ServiceRequest& request) const {
    const ServiceAccounts::Login login = mAccounts.logIn(request.value("user"), request.value("pass"));
    if (login.outcome == Outcome::MissingParameter)
        return ServiceReply::text("FAILURE:missing parameter");
    if (login.outcome == Outcome::UnknownUser)
        return ServiceReply::text("FAILURE:no such user");
    if (login.outcome == Outcome::WrongPassword)
        return ServiceReply::text("FAILURE:passwords do not match");
    const StandinAccount& account = login.account;
    // This is the bare word without the "FAILURE:" prefix, although it too replaces the field
    // list.
    if (account.windowsUser())
        return ServiceReply::text("windows_user");
    // A quota text kept with the account is passed on unchanged; only without one is the total
    // computed in bytes.
    const QString total = account.quotaText().isEmpty()
                              ? QString::number(ServiceAccounts::totalBytes(account))
                              : account.quotaText();
    // The fields are known by position alone, so their order is the format:
    // "tessary:u:p:5000:basic" stands for user u, password p, quota 5000 and plan basic.
    const QStringList fields{"tessary", account.user(), account.password(), total, account.plan()};
    return ServiceReply::text(fields.join(':').toUtf8());
}

// The parameter names are upper case on this endpoint. A refusal is an HTML page, with the text's
// line end trimmed to fit the body, while success is a single plain-text line.
ServiceReply AccountDetailsHandler::recalculate(const ServiceRequest& request) const {
    const ServiceAccounts::Login login = mAccounts.logIn(request.value("USER"), request.value("PASSWD"));
    if (login.outcome != Outcome::LoggedIn)
        return ServiceReply::html("<HTML><BODY>" + refusalText(login.outcome).trimmed() + "</BODY></HTML>\n");
    const QByteArray totalKB = login.account.quotaText().isEmpty()
                                   ? QByteArray::number(ServiceAccounts::totalBytes(login.account) / 1024)
                                   : login.account.quotaText().toUtf8();
    // Division drops the remainder. With no quota text, a total of 10485760 bytes and 1536 used,
    // the reply is "10240:1", a tab and "ok".
    const qint64 usedKB = mAccounts.usedBytes(login.account) / 1024;
    return ServiceReply::text(totalKB + ':' + QByteArray::number(usedKB) + "\tok\n");
}

ServiceReply AccountDetailsHandler::accountStatus(const ServiceRequest& request) const {
    const ServiceAccounts::Login login = mAccounts.logIn(request.value("user"), request.value("password"));
    if (login.outcome != Outcome::LoggedIn)
        return ServiceReply::text(refusalText(login.outcome));
    // The state is looked at only after a successful login, so a cancelled account with a wrong
    // password is answered "Invalid password."
    switch (login.account.state()) {
    case StandinAccount::State::Expired:
        return ServiceReply::text("Account Expired\n");
    case StandinAccount::State::Cancelled:
        return ServiceReply::text("Account Cancelled\n");
    case StandinAccount::State::Maintenance:
        return ServiceReply::text("Account Under Maintenance\n");
    case StandinAccount::State::Active:
        break;
    }
    return ServiceReply::text("Account Active\n");
}

// Word 0 ends in the service domain: the host the caller asked, which is the brand's main web
// host; word 1 is the storage server and word 4 the web server, as the caller reads them.
ServiceReply AccountDetailsHandler::locationAll(const ServiceRequest& request) const {
    const std::optional<QString> user = request.value("user");
    // An absent parameter and an empty one are treated alike, before the table is searched.
    if (!user || user->isEmpty())
        return ServiceReply::text(refusalText(Outcome::MissingParameter));
    const std::optional<StandinAccount> account = mAccounts.find(*user);
    if (!account)
        return ServiceReply::text(refusalText(Outcome::UnknownUser));
    const QStringList words{account->user() + "." + request.host(), storageServer(*account),
                            mainServer(*account), account->accountType(), quotaServer(*account)};
    return ServiceReply::text(words.join(' ').toUtf8() + "\n");
}

ServiceReply AccountDetailsHandler::orkaServer(const ServiceRequest& request) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("username"), request.value("password"));
    if (login.outcome != Outcome::LoggedIn)
        return ServiceReply::text(refusalText(login.outcome));
    // These are the same two servers that the TSSYNC details send as orkasrvrip and orkawebsrvr.
    return ServiceReply::text("Orka Server Hostname: " + storageServer(login.account).toUtf8() +
                              "\nOrka Web API Hostname: " + quotaServer(login.account).toUtf8() + "\n");
}

ServiceReply AccountDetailsHandler::upgradePage(const ServiceRequest& request) const {
    const std::optional<QString> user = request.value("username");
    const std::optional<QString> quota = request.value("quota");
    bool numeric = false;
    // A missing quota leaves numeric false, so the check below refuses it together with malformed
    // text. Reading a double also admits forms such as "1.5e3", which is 1500.
    const double used = quota ? quota->toDouble(&numeric) : 0.0;
    if (!user || user->isEmpty() || !numeric || used < 0)
        return {"<html><body>Missing or malformed parameter.</body></html>\n", "text/html; charset=utf-8",
                ServiceReply::Status::BadRequest};
    const std::optional<StandinAccount> account = mAccounts.find(*user);
    if (!account)
        return ServiceReply::html("<html><body>Invalid account.</body></html>\n");
    // The user name comes from the request and the plan from the table, so both are escaped before
    // they enter the page. The used figure is the caller's own number cut to whole bytes: 1500.9
    // shows as 1500.
    return ServiceReply::html("<html><head><title>Upgrade your account</title></head><body>"
                              "<h1>Upgrade your account</h1><p>Account: " +
                              htmlEscaped(*user) + "</p><p>Used: " + QByteArray::number(qint64(used)) +
                              " bytes</p><p>Plan: " + htmlEscaped(account->plan()) + "</p></body></html>\n");
}
