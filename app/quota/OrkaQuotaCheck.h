#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class NVCommandExcecuter;

// The Orka tool's key check ("--auth-list2") and quota ("--calc-quota") of an account, as the
// login and the quota display ask for them. The two commands take their arguments in different
// orders for a private-key and a default-key account, each as the tool expects it. The storage
// password and the proxy password reach the tool in its environment only; the key file is the
// caller's, who removes it after the call.
class OrkaQuotaCheck {
public:
    struct Account {
        QString toolPath;
        QString user;
        QString password;
        QString server;
        // The port option, "--port=443" or "--port=873".
        QString port;
        QString proxyArgument;
        bool privateKey = false;
    };

    struct Result {
        // "encryption verification failed", "account is under maintenance" or the tool's
        // other error text; empty when the tool wrote none.
        QString error;
        std::optional<qint64> usedBytes;
        std::optional<qint64> filesCount;
        bool protocolMismatch = false;
    };

    static const QString kKeyFailure;
    static const QString kMaintenance;

    static QStringList keyCheckArguments(const Account& account, const QString& keyFile);
    static QStringList quotaArguments(const Account& account, const QString& keyFile);
    // The figures of the tool's output: each line that parses as a quota record and carries a
    // number sets its figure; anything else leaves them as they are.
    static void readFigures(const QString& output, Result& result);

    // One run of the tool for the account: the passwords go into its environment only.
    static QString runTool(NVCommandExcecuter& command, const Account& account, const QStringList& arguments,
                           QString* error);

    // The key check first when asked for (a refused key ends the check there), then the quota.
    // Both run on the command given, so that another thread can stop them; without one, on a
    // runner of their own.
    static Result run(const Account& account, const QString& keyFile, bool verifyKey,
                      NVCommandExcecuter* command = nullptr);
};
