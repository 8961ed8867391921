#pragma once

#include "StandinAccount.h"
#include "StandinStorage.h"

#include <functional>
#include <optional>

// Reads and changes the accounts table of the stand-in world ("accounts.plist", an XML
// property list). A change is made under a lock on "accounts.plist.lock" and re-reads the
// table just before it, so stand-ins that share the table never lose each other's changes.
// Every stand-in that lets a classic account log in through the rsync daemon calls
// writeRsyncSecrets() first, so the daemon's secrets always follow the table.
//
// A long-lived reader (the account service) reads the table afresh for every question. A
// short one (one run of the transfer tool) may read it once and answer every question of its
// run from that reading; its changes still re-read the table under the lock and keep what they
// wrote as the reading.
class StandinAccountStore {
public:
    enum class Reading { EveryTime, OncePerStore };

    explicit StandinAccountStore(const StandinStorage& storage, Reading reading = Reading::EveryTime);

    // The account of a storage user; nothing when the table has no usable entry for it.
    std::optional<StandinAccount> find(const QString& user) const;
    QList<StandinAccount> all() const;
    // Adds or replaces the account and creates its data folder.
    bool put(const StandinAccount& account, QString* error = nullptr);
    bool remove(const QString& user, QString* error = nullptr);
    // Changes the account as it is stored right now, under the table's lock; the table is
    // written only when the change returns true (the rsync daemon's secrets follow at the next
    // writeRsyncSecrets). False when the account is missing or the table could not be locked or
    // written.
    bool update(const QString& user, const std::function<bool(StandinAccount&)>& change,
                QString* error = nullptr);
    // Writes "user:password" of every classic account into the daemon's secrets file, and the
    // daemon's access rules (read-only for the accounts that ask for it, the module's own access
    // for everyone else) into its access file; each 0600, only when its contents change. The
    // daemon reads both afresh for every connection.
    bool writeRsyncSecrets(QString* error = nullptr) const;
    // The table's switch that drops the service's next n connections (kDropNextConnections, a
    // number): true, counting it down under the table's lock, while it is above 0.
    bool takeConnectionToDrop();

    // The table's switch that holds every reply of the service for that many seconds
    // (kReplyDelaySeconds, a number), as a slow network or an overloaded service would; 0 when off.
    int replyDelaySeconds() const;
    // The table's switch that spoils every reply of the service (kReplyFault): kFaultCut sends the
    // reply's headers and half its body and then closes the connection, kFaultHuge sends a body of
    // 50 MB; empty when off.
    QString replyFault() const;

    // Start with "." so that no storage user name can be a switch.
    static constexpr const char* kDropNextConnections = ".dropNextConnections";
    static constexpr const char* kReplyDelaySeconds = ".replyDelaySeconds";
    static constexpr const char* kReplyFault = ".replyFault";
    static constexpr const char* kFaultCut = "cut";
    static constexpr const char* kFaultHuge = "huge";

private:
    QVariantMap readTable() const;
    QVariantMap readTableNow() const;
    bool writeTable(const QVariantMap& table, QString* error);

    StandinStorage mStorage;
    Reading mReading;
    mutable std::optional<QVariantMap> mTable;
};
