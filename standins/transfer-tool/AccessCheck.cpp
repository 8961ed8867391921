/*
 * Decides whether a run may touch an account, giving back either that account or a failure with an
 * exit code and text. check() is a ladder that stops at the first test to fail, so the order of
 * its steps decides which refusal a run with several faults reports. The classic and Orka variants
 * climb the same ladder but differ in ports, modules, password variable, wording and the key test.
 * Nothing is remembered between calls.
 */
#include "AccessCheck.h"

#include <QFile>

// The store is held by reference and must outlive this object, while the variant is copied.
AccessCheck::AccessCheck(const ToolVariant& variant, const StandinAccountStore& store)
    : mVariant(variant), mStore(store) {}

ToolFailure AccessCheck::refusal(int code, const QStringList& lines) const {
    return ToolFailure::withTail(mVariant, code, lines);
}

// A host counts as known when some account is stored on it, whichever user the run names; check()
// compares it with the run's own account only after the password.
bool AccessCheck::hostIsKnown(const QString& host) const {
    if (host == "localhost" && !mVariant.isOrka())
        return true;
    for (const StandinAccount& account : mStore.all()) {
        if (account.storageServer() == host)
            return true;
    }
    return false;
}

std::optional<StandinAccount> AccessCheck::check(const RemoteTarget& target,
                                                 const ToolCommandLine& commandLine, Access access,
                                                 ToolFailure* failure) const {
    const QString self = mVariant.selfName();
    const QString port = commandLine.value("--port");
    if (!hostIsKnown(target.host())) {
        *failure = refusal(10, {self + ": getaddrinfo: " + target.host() + " " + port +
                                ": nodename nor servname provided, or not known"});
        return std::nullopt;
    }
    // Only a port given on the command line is tested: an Orka run with "--port=22" ends here with
    // 10, while one with 443, 873 or no port goes on.
    if (mVariant.isOrka() && commandLine.hasValue("--port") && port != "443" && port != "873") {
        *failure =
            refusal(10, {self + ": failed to connect to " + target.host() + ": Connection refused (61)"});
        return std::nullopt;
    }
    // The lookup comes this early because a protocol mismatch must win over module and password
    // refusals. A missing account is not refused yet; it waits for the password step.
    const std::optional<StandinAccount> account = mStore.find(target.user());
    if (account && account->protocolMismatch()) {
        *failure = refusal(5, {"@ERROR: protocol version mismatch"});
        return std::nullopt;
    }
    const bool moduleAllowed =
        target.isLiveModule() || (!mVariant.isOrka() && target.isSnapshotModule() && access == Access::Read);
    if (!moduleAllowed) {
        // For the classic variant a snapshot module gets here only on a write, since reads were
        // allowed above, so the refusal is worded as a failed mkdir.
        if (target.isSnapshotModule() && !mVariant.isOrka())
            *failure = refusal(23, {self + ": mkdir \"" + target.path() + "\" (in " + target.module() +
                                    ") failed: Permission denied (13)"});
        else
            *failure = refusal(5, {"@ERROR: Unknown module '" + target.module() + "'"});
        return std::nullopt;
    }
    const char* variable = mVariant.isOrka() ? "ORKA_PASSWORD" : "RSYNC_PASSWORD";
    // Only an unset variable is refused here; one that is set but empty goes on to the comparison
    // below.
    if (!qEnvironmentVariableIsSet(variable)) {
        *failure = refusal(5, {"@ERROR: auth failed on module " + target.module()});
        return std::nullopt;
    }
    // An unknown user and a wrong password share one text. The test for a missing account must
    // stay ahead of every later use of the pointer-like value.
    if (!account || account->password() != qEnvironmentVariable(variable)) {
        *failure = refusal(5, {"@ERROR: password mismatch"});
        return std::nullopt;
    }
    const bool onThisHost =
        account->storageServer() == target.host() || (target.host() == "localhost" && !mVariant.isOrka());
    const bool rightKind = (account->kind() == StandinAccount::Kind::Orka) == mVariant.isOrka();
    // Orka has one answer for a wrong host and a wrong kind. The classic variant reports a wrong
    // host as an unresolvable name (10), even though another account lives there, and a wrong kind
    // as failed authentication (5).
    if (!onThisHost || !rightKind) {
        if (mVariant.isOrka())
            *failure = refusal(5, {"@ERROR: unauthorized user"});
        else if (!onThisHost)
            *failure = refusal(10, {self + ": getaddrinfo: " + target.host() + " " + port +
                                    ": nodename nor servname provided, or not known"});
        else
            *failure = refusal(5, {"@ERROR: auth failed on module " + target.module()});
        return std::nullopt;
    }
    // The state is looked at after the password, so a run with a wrong one never learns that the
    // account is cancelled, expired or under maintenance.
    switch (account->state()) {
    case StandinAccount::State::Cancelled:
        *failure = refusal(5, {"@ERROR: account has been cancelled"});
        return std::nullopt;
    case StandinAccount::State::Expired:
        *failure = refusal(5, {"@ERROR: account has been expired"});
        return std::nullopt;
    case StandinAccount::State::Maintenance:
        *failure = refusal(5, {"@ERROR: account is under maintenance"});
        return std::nullopt;
    case StandinAccount::State::Active:
        break;
    }
    if (mVariant.isOrka()) {
        if (std::optional<ToolFailure> keyRefusal = keyFailure(*account, commandLine)) {
            *failure = *keyRefusal;
            return std::nullopt;
        }
    }
    if (target.escapesAccount()) {
        *failure =
            refusal(23, {mVariant.isOrka() ? "IOERROR [" + target.path() + "], : Permission denied (13)"
                                           : self + ": change_dir \"" + target.path() +
                                                 "\" (in tessary) failed: Permission denied (13)"});
        return std::nullopt;
    }
    return account;
}

// The key file holds the account's private key in clear text; a trailing line end is
// tolerated. An account on the default key must not be given one.
std::optional<ToolFailure> AccessCheck::keyFailure(const StandinAccount& account,
                                                   const ToolCommandLine& commandLine) const {
    const bool given = commandLine.hasValue("--pvt-key");
    if (!account.hasPrivateKey() && !given)
        return std::nullopt;
    // Stays false when the key is on one side only, when the file cannot be opened, or when the
    // texts differ; each of these ends in code 11.
    bool matches = false;
    if (account.hasPrivateKey() && given) {
        QFile file(commandLine.value("--pvt-key"));
        if (file.open(QIODevice::ReadOnly)) {
            QString key = QString::fromUtf8(file.read(64 * 1024));
            // All line ends at the tail go, so a file holding "abc\r\n" compares as "abc". Other
            // white space counts as part of the key.
            while (key.endsWith('\n') || key.endsWith('\r'))
                key.chop(1);
            matches = key == account.privateKey();
        }
    }
    if (matches)
        return std::nullopt;
    ToolFailure failure;
    failure.code = 11;
    failure.lines = {"@ERROR: encryption verification failed"};
    return failure;
}
