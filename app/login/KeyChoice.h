#pragma once

#include "ServiceHosts.h"

#include <QString>
#include <QStringList>

#include <optional>

// The decisions of an Orka account's key set-up, without a window: the checks of the two key
// fields, what the OK of the key-choice window leads to, and the server words the completion of
// the login works with. The login controller holds the state and does what is decided.
class KeyChoice {
public:
    enum class Option { Default, Custom };

    // What the confirmation reads.
    struct State {
        Option selected = Option::Default;
        // The account details name the default key ("enctype" "DEFAULT").
        bool defaultKeyAccount = false;
        // The platform knows the account's key ("cnfgstat" "SET").
        bool keySetOnPlatform = false;
        // The account was configured during this login.
        bool encKeyConfigured = false;
        bool localServer = false;
    };

    enum class Step {
        // An alert; the window stays open.
        Alert,
        // The platform is asked to configure the account first.
        Configure,
        // "DEFAULT" is recorded for the storage user and the login completes.
        RecordDefault,
        // The choice succeeded.
        Succeed,
        // The default key is refused after a private key was configured: an alert, then custom
        // is selected and both key fields are enabled.
        SelectCustom,
    };

    struct Decision {
        Step step = Step::Alert;
        QString alert;
        // The local test server counts the key as configured.
        bool encKeyConfigured = false;
    };

    // The alert for the first field that is refused, in the order the user reads them; nothing
    // when both fields hold the same key of 4 to 255 characters. Characters are counted as
    // UTF-16 units, and the comparison is exact: keys that differ only in case differ.
    static std::optional<QString> fieldProblem(const QString& key, const QString& confirmation);
    // The OK of the key-choice window with the key fields' texts.
    static Decision confirm(const State& state, const QString& key, const QString& confirmation);

    // The server words of the completion. "Missing" and "empty" differ: a missing first entry
    // makes both the storage server, a missing second one becomes the first, an empty second one
    // the storage server.
    struct ServerEntries {
        std::optional<QString> first;
        std::optional<QString> second;
    };
    static QString serverText(const ServerEntries& entries, const QString& storageServer);
    // Nothing for a text that cannot name servers (empty, or the service's "username too long").
    static std::optional<QStringList> serverWords(const QString& text);
    // The session's web-storage and quota servers after the first server word: a main web host
    // of the service names both, any other word leaves them; then the web server the login
    // details name, when they name one, answers the quota.
    static ServiceHosts::StorageServers serversOfFirstWord(const ServiceHosts::StorageServers& session,
                                                           const QString& firstWord,
                                                           const QString& webServerName);

    static const QString kConfiguredReply;
};
