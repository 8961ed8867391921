#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"
#include "WebManagementQueue.h"

#include <optional>

// The account's web site as the web-management agent meets it: the check ("No", or "Yes" with
// a CGISESSID session cookie while requests wait for the machine), the get-command (the next
// waiting request document, or "No service request from webmanager") and the post-result (a
// checked reply document, answered "Success"). Machines are told apart by the account user and
// the host name the agent sends; their queues live in the storage folder (WebManagementQueue).
//
// Every request is checked as the real site would: the account's name and password (against
// the accounts table), a cancelled account, web management switched off for the account
// (account key "webManagementDisabled"), the host a brand-B URL carries in its path (account key
// "webManagementHost", when set), and, on get and post, the session cookie. A refusal is one of
// the texts the agent's error table knows (resources/<brand>/ErrorMessages.plist); both are
// written together. A post is refused unless its Content-Length is its byte length, its fields
// are all there and its document is the reply envelope around the fetched request's id with a
// body of the command's form.
class WebManagementSite {
public:
    static inline const QString kCheckPath = QStringLiteral("/cgi-bin/nvwm_check.cgi");
    static inline const QString kGetPath = QStringLiteral("/cgi-bin/nvwm_get_command.cgi");
    static inline const QString kPostPath = QStringLiteral("/cgi-bin/nvwm_post_result.cgi");

    static inline const QByteArray kInvalidPassword = "ERROR 9: Invalid password";
    static inline const QByteArray kUnknownUser = "ERROR 12: Invalid user name";
    static inline const QByteArray kCancelled = "ERROR 14: The account has been cancelled";
    static inline const QByteArray kDisabled = "ERROR 1: Web management is disabled for this account";
    static inline const QByteArray kSessionNotValid = "ERROR 20: Session not valid";
    static inline const QByteArray kRequestNotValid = "ERROR 22: Request not valid";
    static inline const QByteArray kWrongHost = "ERROR 24: Wrong web-management host";
    static inline const QByteArray kNothingWaits = "No service request from webmanager";

    explicit WebManagementSite(const ServiceAccounts& accounts);

    static bool serves(const QString& path);

    ServiceReply check(const ServiceRequest& request) const;
    ServiceReply getCommand(const ServiceRequest& request) const;
    ServiceReply postResult(const ServiceRequest& request) const;

private:
    struct Caller {
        QString user;
        QString host;
    };
    // The caller's machine, or the refusal of his request.
    std::optional<ServiceReply> refusal(const ServiceRequest& request, Caller* caller) const;
    std::optional<ServiceReply> sessionRefusal(const ServiceRequest& request,
                                               const WebManagementQueue& queue) const;
    static std::optional<ServiceReply> scripted(const WebManagementQueue& queue, const QString& kind);
    static void record(const WebManagementQueue& queue, const QString& kind, const ServiceRequest& request);
    static ServiceReply postChecked(const ServiceRequest& request, const WebManagementQueue& queue);

    const ServiceAccounts& mAccounts;
};
