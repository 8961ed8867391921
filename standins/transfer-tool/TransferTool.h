#pragma once

#include "AccessCheck.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"
#include "ToolProxy.h"
#include "ToolVariant.h"

#include <QStringList>

#include <functional>
#include <optional>

class RemoteTarget;
class StandinAccountStore;

// One run of the transfer-tool stand-in: reads the arguments for the variant the program
// was started as, decides the operation from the operands and options, lets the storage
// service's checks refuse what the real service refuses, and runs the operation.
//   classic, "-n" and one remote operand: the login check
//   classic or Orka, a local source and a remote target with "--files-from=": an upload,
//   unless the account's entry asks its transfers to fail (TransferFault); classic with "-j" or
//   "-J": the size run of engine one or two instead (ClassicSizeRun)
//   classic, a remote source and a local folder with "--files-from=": a download (the same
//   faults apply); with "-n" and "--ignore-existing" and no list: the sync listing
//   (ClassicSyncListing)
//   Orka, "--delete-items" and one remote operand: a delete of the listed account paths
//   Orka, "--moveto-original" or "--rename" and one remote operand: a move back from the trash
//   (OrkaMoveBack) or a rename (OrkaRename)
//   the delete, the move back and the rename are refused while a backup uploads to the account
//   (AccountUploadLock)
//   Orka, "--auth-list2", "--calc-quota", "--trf-downrate" or "--trf-uprate" and one remote
//   operand: a listing, the quota or a rate test (OrkaAccountQuery)
// Every run's argument vector is recorded in the storage folder (ToolRunRecord).
// A run given a web proxy ("--proxy=") opens its connection to the storage service through it
// (ProxyTunnel) before the service checks the account; a proxy that fails it ends the run there.
class TransferTool {
public:
    TransferTool(const QString& programName, const QStringList& arguments);

    // Returns the exit status.
    int run();

private:
    int fail(int code, const QStringList& lines);
    int runLoginCheck();
    int runUpload();
    int runDownload();
    int runSyncListing();
    int runDelete();
    int runChangeBack();
    int answerInsteadOfService(const StandinAccount& account);
    int refuseDuringUpload(const QString& operation);
    int runAccountQuery();
    int runVersionList();
    int runClassicSearch();
    int runOrkaSearch();
    std::optional<StandinStorage> reachRemote(const QString& operation, RemoteTarget* remote, int* code);
    std::optional<StandinStorage> reachStorage(RemoteTarget* remote, int* code);
    // What a request checked before it runs; the store holds the account's faults.
    struct Admitted {
        const RemoteTarget& target;
        const StandinStorage& storage;
        StandinAccountStore& store;
        const StandinAccount& account;
    };
    int onAdmittedAccount(AccessCheck::Access access, bool search,
                          const std::function<int(const Admitted&)>& request);
    bool passProxy(const RemoteTarget& target, const StandinStorage& storage, int* code);
    std::optional<StandinAccount> admit(StandinAccountStore& store, const RemoteTarget& target,
                                        AccessCheck::Access access, bool withFault, int* code);

    ToolVariant mVariant;
    QString mProgramName;
    QStringList mArguments;
    ToolCommandLine mCommandLine;
    ToolProxy mProxy;
    ToolOutput mOutput;
};
