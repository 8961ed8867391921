#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One storage user of the stand-in world, as kept in the storage folder's "accounts.plist":
// a dictionary of plain values, so that every stand-in and every test can read and write it.
// Keys this class knows (others are kept as they are, for the other stand-ins):
//   "password"          text; the storage password
//   "kind"              "classic" or "orka"
//   "state"             "active", "cancelled", "expired" or "maintenance"
//   "storageServer"     host name the tool's targets must name ("127.0.0.1" for local tests)
//   "quotaBytes"        integer; 0 means no limit
//   "privateKey"        text; absent or empty for an account on the default key
//   "protocolMismatch"  boolean; the server answers with a protocol version mismatch
//   "readOnly"          boolean; the rsync daemon serves the classic account's files read-only,
//                       as a storage that refuses writes
//   "linkRateKBps"      integer; the line speed of the simulated storage link in KiB/s
//                       (0: unlimited); throttle percentages are shares of it
//   "answerDelayMs"     integer; the Orka tool's key check, quota, listing, search and folder
//                       size ("--auth-list2", "--calc-quota", "--search", "--get-size", a
//                       listing) answer only this many milliseconds late, as a slow server does
//                       (absent: at once)
//   "deleteDelayMs"     integer; the Orka tool's delete and move back ("--delete-items",
//                       "--deletefrom-trash", "--moveto-original") waits this many milliseconds
//                       before each item, so that a test can stop the application in the middle
//                       of a change (absent: no wait)
//   "changeReply"       text; the Orka tool's delete and move back print it on standard output in
//                       place of their own answer, change nothing and end with status 0, as a
//                       proxy's error page or a faulty server answering in the service's stead
//                       (absent: the service's own answer)
// Keys of the account service (standins/account-service):
//   "serviceUser"       text; the brand-A account name mapped onto this storage user (absent:
//                       the account logs in with the storage user name itself)
//   "servicePassword"   text; the password of "serviceUser"
//   "acctype"           "NORVANE", "TSWIN" or "TSSYNC"; absent: "TSSYNC" for an Orka account,
//                       "NORVANE" for a classic one with a service user, "TSWIN" otherwise
//   "plan"              text, "Personal" when absent; "Business" marks a business account
//   "quotaUsedBytes"    integer; absent: the size of the stored files
//   "detailsUsedBytes"  integer; the used space an Orka account's details report while the
//                       service has not counted the stored files yet (absent: as the tool counts)
//   "mainServer"        host[:port] of the account's main web server ("server1"/"jspsrvr"; absent:
//                       the service's web host, which answers HTTPS and plain HTTP as a main
//                       server does)
//   "created"           "yyyy-MM-dd HH:mm:ss", UTC: when the account was made, as the user-status
//                       script tells it (absent: 2011-03-14 09:30:00, an account of the newer kind)
//   "quotaServer"       host[:port] of its quota and WebDAV server ("server5"/"orkawebsrvr")
//   "windowsUser"       boolean; an account of the other platform, refused as "windows_user"
//   "subAccount"        boolean; a sub-account of a business account
//   "subAccountRoot"    text; the account's root folder on the server, as the sub-account root
//                       script reports it (absent: "/home/<user>")
//   "snapshotsEnabled"  boolean; the nightly snapshot folders show in the root listing
//   "encryptionConfigured"  boolean, true when absent; false: the Orka key is not set up yet
//   "contactList"       text; the share sheet's contact list as the service answers it
// Keys of the web-management site (standins/webmanagement-site):
//   "webManagementDisabled" boolean; web management is switched off for the account
//   "webManagementHost"     text; the host a brand-B agent must put in front of the site's paths
//   "enumerationHostileNames"  boolean; a restore's enumeration ("-r -n", "--search") also
//                       answers "../../x", "/etc/passwd", "a\nb" and "."
// Keys a test sets to hold the tool:
//   "downloadHold"      text; a file's path: while it is there, a download waits before it
//                       looks at its local folder (DownloadHold)
// Keys a test sets to make transfers fail (TransferFault):
//   "fault"             text; the error text the account's next transfers fail with
//   "faultCount"        integer; how many transfers fail with it (absent: every one)
//   "faultExitCode"     integer; their exit status (absent: the one the text implies)
//   "faultOutput"       where the text goes: "errorFile" (only into the "--errlog-from" file),
//                       "none" (nowhere: only the exit status tells); absent: standard error
//                       and the error file
// Keys a test sets to make the transfer tool lie (LyingUpload):
//   "lie"               text; the account's uploads send nothing and report every file done with
//                       the records the lie names: "negativeSize", "offsetBeyondSize" or
//                       "recordAfterError" (absent: the tool tells the truth)
// Keys a test sets to make the service lie:
//   "quotaText"         text; the credential mapping and the recalculation answer it in place of
//                       the account's total (absent: the total)
class StandinAccount {
public:
    enum class Kind { Classic, Orka };
    enum class State { Active, Cancelled, Expired, Maintenance };

    StandinAccount() = default;
    StandinAccount(const QString& user, const QVariantMap& values);

    QString user() const { return mUser; }
    QVariantMap values() const { return mValues; }

    QString password() const;
    Kind kind() const;
    State state() const;
    QString storageServer() const;
    qint64 quotaBytes() const;
    QString privateKey() const;
    bool hasPrivateKey() const { return !privateKey().isEmpty(); }
    bool protocolMismatch() const;
    bool readOnly() const;
    qint64 linkRateKBps() const;
    qint64 answerDelayMs() const;
    qint64 deleteDelayMs() const;
    QString changeReply() const;

    QString serviceUser() const;
    QString servicePassword() const;
    QString accountType() const;
    QString plan() const;
    bool hasQuotaUsedBytes() const;
    qint64 quotaUsedBytes() const;
    std::optional<qint64> detailsUsedBytes() const;
    QString mainServer() const;
    QString quotaServer() const;
    bool windowsUser() const;
    bool subAccount() const;
    bool snapshotsEnabled() const;
    bool encryptionConfigured() const;
    QString fault() const;
    std::optional<qint64> faultCount() const;
    std::optional<int> faultExitCode() const;
    QString faultOutput() const;
    QString quotaText() const;
    QString lie() const;

    void setPassword(const QString& password);
    void setKind(Kind kind);
    void setState(State state);
    void setStorageServer(const QString& host);
    void setQuotaBytes(qint64 bytes);
    void setPrivateKey(const QString& key);
    void setProtocolMismatch(bool mismatch);
    void setLinkRateKBps(qint64 rate);
    // Sets or, with an empty text, removes a text value ("serviceUser", "plan", ...).
    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);
    void setQuotaUsedBytes(qint64 bytes);
    void setFaultCount(qint64 count);
    // Removes "fault", "faultCount", "faultExitCode" and "faultOutput": the account's transfers
    // work again.
    void clearFault();

private:
    QString mUser;
    QVariantMap mValues;
};
