/*
 * Turns the texts and flags of the key set-up into decisions, which the caller carries out; no
 * state is kept here. For a private key, confirm() runs the field checks before it weighs the
 * flags. serverText() joins its words with single blanks and serverWords() splits at them, so the
 * two must keep the same separator.
 */
#include "KeyChoice.h"

namespace {

constexpr qsizetype kShortestKey = 4;
constexpr qsizetype kLongestKey = 255;

bool isValidKey(const QString& key, const QString& confirmation) {
    return key.size() >= kShortestKey && key.size() <= kLongestKey && key == confirmation;
}

// The decision leaves encKeyConfigured false, whatever the state says; confirm() fills that in
// only for decisions it builds after the field checks.
KeyChoice::Decision alert(const QString& text) {
    KeyChoice::Decision decision;
    decision.step = KeyChoice::Step::Alert;
    decision.alert = text;
    return decision;
}

} // namespace

const QString KeyChoice::kConfiguredReply = QStringLiteral("YOUR ACCOUNT IS CONFIGURED SUCCESSFULLY");

std::optional<QString> KeyChoice::fieldProblem(const QString& key, const QString& confirmation) {
    if (key.isEmpty())
        return QStringLiteral("Enter private encryption key");
    if (confirmation.isEmpty())
        return QStringLiteral("Confirm private encryption key");
    // Compared before the lengths, so "abc" with "abd" is reported as a mismatch, not as too
    // short. From here on both texts are equal, and measuring one is enough.
    if (key != confirmation)
        return QStringLiteral("Encryption key and Confirm encryption key must be the same");
    if (key.size() < kShortestKey)
        return QStringLiteral("Encryption key must contain 4 or more characters");
    if (key.size() > kLongestKey)
        return QStringLiteral("Encryption key can contain upto 255 characters");
    return std::nullopt;
}

KeyChoice::Decision KeyChoice::confirm(const State& state, const QString& key, const QString& confirmation) {
    // With the default key chosen the fields are not read, so leftover text in them cannot block
    // the OK.
    if (state.selected != Option::Default) {
        if (const std::optional<QString> problem = fieldProblem(key, confirmation))
            return alert(*problem);
    }
    const bool configured = state.localServer || state.encKeyConfigured;
    Decision decision;
    decision.encKeyConfigured = configured;
    // Comes before the options are told apart: an account set neither here nor on the platform is
    // configured first, whichever key was chosen.
    if (!configured && !state.keySetOnPlatform) {
        decision.step = Step::Configure;
        return decision;
    }
    if (state.selected == Option::Custom) {
        // Not configured at this point means that keySetOnPlatform is true, or the step above
        // would have returned.
        if (state.defaultKeyAccount && !configured)
            decision.step = Step::RecordDefault;
        else if (isValidKey(key, confirmation))
            decision.step = Step::Succeed;
        else
            return alert(QStringLiteral("Enter valid encryption key"));
        return decision;
    }
    // Only the default option gets this far. Unlike the other refusals this one has a step of its
    // own, so the caller must show the text and also switch the selection.
    if (configured && !state.defaultKeyAccount) {
        decision.step = Step::SelectCustom;
        decision.alert =
            QStringLiteral("Failed to proceed with the default encryption.\nYou have already set private "
                           "encryption key for this account. Enter appropriate private encryption key to "
                           "proceed.");
        return decision;
    }
    decision.step = Step::Succeed;
    return decision;
}

QString KeyChoice::serverText(const ServerEntries& entries, const QString& storageServer) {
    QString first = entries.first.value_or(storageServer);
    // With storage server "s": no first entry gives "s s", even if a second is there; "a" alone
    // gives "a a"; "a" with an empty second gives "a s".
    QString second = entries.first ? entries.second.value_or(first) : storageServer;
    if (second.isEmpty())
        second = storageServer;
    // Both names go into one arg() call, so a "%2" inside the first is not filled in turn.
    return QString("%1 %2 server3 server4").arg(first, second);
}

std::optional<QStringList> KeyChoice::serverWords(const QString& text) {
    if (text.isEmpty() || text.contains(QLatin1String("username too long")))
        return std::nullopt;
    // Empty parts are kept: two blanks in a row yield an empty word and shift the later ones.
    return text.split(QLatin1Char(' '));
}

ServiceHosts::StorageServers KeyChoice::serversOfFirstWord(const ServiceHosts::StorageServers& session,
                                                           const QString& firstWord,
                                                           const QString& webServerName) {
    // Works on a copy; the session changes only if the caller stores what is returned.
    ServiceHosts::StorageServers servers =
        ServiceHosts::storageServersForMainHost(firstWord).value_or(session);
    // Has to follow the lookup, which may replace the quota server and would undo this name.
    if (!webServerName.isEmpty())
        servers.quota = webServerName;
    return servers;
}
