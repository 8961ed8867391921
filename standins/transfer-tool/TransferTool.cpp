#include "TransferTool.h"

#include "AccessCheck.h"
#include "AccountUploadLock.h"
#include "ClassicDownload.h"
#include "ClassicEnumeration.h"
#include "ClassicLoginCheck.h"
#include "ClassicSizeRun.h"
#include "ClassicSyncListing.h"
#include "ClassicUpload.h"
#include "ControlFiles.h"
#include "DownloadHold.h"
#include "FileList.h"
#include "LyingUpload.h"
#include "OrkaAccountQuery.h"
#include "OrkaDelete.h"
#include "OrkaDownload.h"
#include "OrkaMoveBack.h"
#include "OrkaRename.h"
#include "OrkaSearch.h"
#include "OrkaUpload.h"
#include "OrkaVersionList.h"
#include "PrivateFolder.h"
#include "ProxyTunnel.h"
#include "StandinAccountStore.h"
#include "StopSignal.h"
#include "ToolFailure.h"
#include "ToolRunRecord.h"
#include "TransferFault.h"

#include <QFileInfo>

namespace {

constexpr qint64 kRsyncDaemonPort = 873;
// How long a run without "--timeout=" waits for its connection through a proxy.
constexpr qint64 kConnectionTimeoutSeconds = 60;

} // namespace

TransferTool::TransferTool(const QString& programName, const QStringList& arguments)
    : mVariant(ToolVariant::fromProgramName(programName)), mProgramName(programName), mArguments(arguments) {}

int TransferTool::fail(int code, const QStringList& lines) {
    for (const QString& line : ToolFailure::withTail(mVariant, code, lines).lines)
        mOutput.error(line);
    return code;
}

int TransferTool::run() {
    ToolRunRecord::record(StandinStorage::fromEnvironment(), mProgramName, mArguments);
    QString error;
    if (!mCommandLine.parse(mVariant, mArguments, &error))
        return fail(1, {error});
    if (!mProxy.parse(mCommandLine.value("--proxy"), &error))
        return fail(1, {mVariant.selfName() + ": " + error});
    if (mCommandLine.hasValue("--errlog-from") && !mOutput.openErrorLog(mCommandLine.value("--errlog-from")))
        return fail(11, {mVariant.selfName() + ": failed to open error log \"" +
                         mCommandLine.value("--errlog-from") + "\": Permission denied (13)"});
    const QStringList operands = mCommandLine.operands();
    const bool loginCheck = !mVariant.isOrka() && operands.size() == 1 &&
                            RemoteTarget::isRemote(operands.at(0)) && mCommandLine.count('n') > 0;
    // A search's listing of the whole account goes without the enumeration's "--stats".
    if (loginCheck && mCommandLine.count('r') > 0 && !mCommandLine.has("--stats"))
        return runClassicSearch();
    if (loginCheck)
        return runLoginCheck();
    if (operands.size() == 2 && !RemoteTarget::isRemote(operands.at(0)) &&
        RemoteTarget::isRemote(operands.at(1)))
        return runUpload();
    if (operands.size() == 2 && RemoteTarget::isRemote(operands.at(0)) &&
        !RemoteTarget::isRemote(operands.at(1)))
        return runDownload();
    if (mVariant.isOrka() && (mCommandLine.has("--delete-items") || mCommandLine.has("--deletefrom-trash")) &&
        operands.size() == 1 && RemoteTarget::isRemote(operands.at(0)))
        return runDelete();
    if (mVariant.isOrka() && mCommandLine.has("--version-info") && operands.size() == 1 &&
        RemoteTarget::isRemote(operands.at(0)))
        return runVersionList();
    if (mVariant.isOrka() && mCommandLine.has("--search") && operands.size() == 1 &&
        RemoteTarget::isRemote(operands.at(0)) && OrkaSearch::isPatternSearch(operands.at(0)))
        return runOrkaSearch();
    if (mVariant.isOrka() && (mCommandLine.has("--moveto-original") || mCommandLine.has("--rename")) &&
        operands.size() == 1 && RemoteTarget::isRemote(operands.at(0)))
        return runChangeBack();
    const bool query = mCommandLine.has("--auth-list2") || mCommandLine.has("--search") ||
                       mCommandLine.has("--calc-quota") || mCommandLine.has("--get-size") ||
                       mCommandLine.has("--trf-downrate") || mCommandLine.has("--trf-uprate");
    if (mVariant.isOrka() && query && operands.size() == 1 && RemoteTarget::isRemote(operands.at(0)))
        return runAccountQuery();
    return fail(1, {mVariant.selfName() + ": this combination of operands is not supported: " +
                    QString::number(operands.size()) + " operand(s)"});
}

// The login check reads its errors from the output; a restore's enumeration ("-r") has them apart.
int TransferTool::runLoginCheck() {
    mOutput.setErrorsToStandardOutput(mCommandLine.count('r') == 0);
    RemoteTarget target;
    const StandinStorage storage = StandinStorage::fromEnvironment();
    ToolFailure failure;
    if (!target.parse(mCommandLine.operands().at(0))) {
        failure = ToolFailure::withTail(mVariant, 1, {"rsync: malformed remote operand"});
    } else if (!storage.isValid()) {
        failure = ToolFailure::withTail(
            mVariant, 10, {"rsync: failed to connect to " + target.host() + ": Connection refused (111)"});
    } else {
        const StandinAccountStore store(storage, StandinAccountStore::Reading::OncePerStore);
        const std::optional<StandinAccount> account =
            AccessCheck(mVariant, store).check(target, mCommandLine, AccessCheck::Access::Read, &failure);
        if (account) {
            // A new account has an empty root, not a missing one.
            PrivateFolder::ensure(storage.dataFolder(account->user()));
            store.writeRsyncSecrets();
            // "-r" tells a restore's enumeration from the login check.
            if (mCommandLine.count('r') > 0)
                return ClassicEnumeration(target, *account, storage, mOutput).run();
            return ClassicLoginCheck(mCommandLine, target, mOutput).run();
        }
    }
    for (const QString& line : failure.lines)
        mOutput.error(line);
    ClassicLoginCheck::reportExit(mOutput, failure.code);
    return failure.code;
}

int TransferTool::runUpload() {
    const QString self = mVariant.selfName();
    const QStringList operands = mCommandLine.operands();
    if (!mCommandLine.hasValue("--files-from"))
        return fail(1, {self + ": an upload needs --files-from"});
    const QString source = operands.at(0);
    FileList list;
    if (!list.read(mCommandLine.value("--files-from"), source))
        return fail(1, {self + ": failed to open files-from file " + mCommandLine.value("--files-from") +
                        ": No such file or directory"});
    if (!QFileInfo(source).isDir())
        return fail(23, {self + ": change_dir \"" + source + "\" failed: No such file or directory (2)"});
    RemoteTarget target;
    if (!target.parse(operands.at(1)))
        return fail(1, {self + ": malformed remote operand"});
    const StandinStorage storage = StandinStorage::fromEnvironment();
    if (!storage.isValid())
        return fail(10, {self + ": failed to connect to " + target.host() + ": Connection refused (111)"});
    int code = 0;
    if (!passProxy(target, storage, &code))
        return code;
    const bool sizeRun = !mVariant.isOrka() && (mCommandLine.count('j') > 0 || mCommandLine.count('J') > 0);
    if (sizeRun && mCommandLine.count('j') > 0 && mCommandLine.count('J') > 0)
        return fail(1, {self + ": -j and -J ask for the sizes of two engines at once"});
    StandinAccountStore store(storage, StandinAccountStore::Reading::OncePerStore);
    // A size run sends nothing, so a fault asked for the account's next transfer is left for it.
    const std::optional<StandinAccount> account =
        admit(store, target, AccessCheck::Access::Write, !sizeRun, &code);
    if (!account)
        return code;
    if (!PrivateFolder::ensure(storage.dataFolder(account->user())))
        return fail(11, {self + ": the account's storage cannot be written"});
    AccountUploadLock uploading(storage, account->user());
    if (!sizeRun && AccountUploadLock::isBackupTarget(target.path()) && !uploading.hold())
        return fail(11, {self + ": the account's upload cannot be marked"});
    if (!sizeRun && !account->lie().isEmpty())
        return LyingUpload(account->lie(), list, mVariant, mOutput).run();
    if (mVariant.isOrka())
        return OrkaUpload(mCommandLine, target, *account, storage, list, mOutput).run();
    store.writeRsyncSecrets();
    if (sizeRun)
        return ClassicSizeRun(mCommandLine, target, list, mProxy, mOutput).run();
    // The service makes a missing target folder for every upload into it, and one that another
    // upload has just made is no error. rsync's own making of it fails with "File exists" when two
    // uploads into a new folder (the two engines of a run into this computer's folder) start at
    // once, so the folder is made here first; where it cannot be, rsync reports why.
    PrivateFolder::ensure(storage.dataFolder(account->user()) + target.path());
    return ClassicUpload(mCommandLine, target, *account, list, mProxy, mOutput).run();
}

int TransferTool::runDownload() {
    if (!mVariant.isOrka() && !mCommandLine.hasValue("--files-from") &&
        mCommandLine.has("--ignore-existing") && mCommandLine.count('n') > 0)
        return runSyncListing();
    RemoteTarget source;
    int code = 0;
    const std::optional<StandinStorage> storage = reachRemote("download", &source, &code);
    if (!storage || !passProxy(source, *storage, &code))
        return code;
    StandinAccountStore store(*storage, StandinAccountStore::Reading::OncePerStore);
    const std::optional<StandinAccount> account =
        admit(store, source, AccessCheck::Access::Read, true, &code);
    if (!account)
        return code;
    if (!DownloadHold::waitUntilLetGo(*account, mCommandLine.value("--chk-cancel")))
        return fail(20, {});
    if (mVariant.isOrka())
        return OrkaDownload(mCommandLine, source, *account, *storage, mOutput).run();
    store.writeRsyncSecrets();
    return ClassicDownload(mCommandLine, source, mProxy, mOutput).run();
}

// The sync listing reads the account and writes nothing; a fault asked of the account's
// transfers applies to it.
int TransferTool::runSyncListing() {
    RemoteTarget source;
    int code = 0;
    const std::optional<StandinStorage> storage = reachStorage(&source, &code);
    if (!storage || !passProxy(source, *storage, &code))
        return code;
    StandinAccountStore store(*storage, StandinAccountStore::Reading::OncePerStore);
    if (!admit(store, source, AccessCheck::Access::Read, true, &code))
        return code;
    store.writeRsyncSecrets();
    return ClassicSyncListing(mCommandLine, source, mOutput).run();
}

int TransferTool::runDelete() {
    RemoteTarget target;
    int code = 0;
    const std::optional<StandinStorage> storage = reachRemote("delete", &target, &code);
    if (!storage || !passProxy(target, *storage, &code))
        return code;
    StandinAccountStore store(*storage, StandinAccountStore::Reading::OncePerStore);
    const std::optional<StandinAccount> account =
        admit(store, target, AccessCheck::Access::Write, false, &code);
    if (!account)
        return code;
    if (AccountUploadLock(*storage, account->user()).isHeld())
        return refuseDuringUpload("delete");
    if (!account->changeReply().isEmpty())
        return answerInsteadOfService(*account);
    return OrkaDelete(mCommandLine, *account, *storage, mOutput).run();
}

// The move back from the trash and the rename; the move back's errors also go into its "--e="
// file, and a fault asked of the account's transfers applies to the move back.
int TransferTool::runChangeBack() {
    const bool moveBack = mCommandLine.has("--moveto-original");
    if (moveBack && mCommandLine.hasValue("--e") && !mOutput.openErrorLog(mCommandLine.value("--e")))
        return fail(
            11, {mVariant.selfName() + ": failed to open error file \"" + mCommandLine.value("--e") + "\""});
    return onAdmittedAccount(AccessCheck::Access::Write, moveBack, [&](const Admitted& admitted) {
        if (AccountUploadLock(admitted.storage, admitted.account.user()).isHeld())
            return refuseDuringUpload(moveBack ? "'Move to original'" : "rename");
        if (moveBack && !admitted.account.changeReply().isEmpty())
            return answerInsteadOfService(admitted.account);
        if (moveBack)
            return OrkaMoveBack(mCommandLine, admitted.account, admitted.storage, mOutput).run();
        return OrkaRename(mCommandLine, admitted.account, admitted.storage, mOutput).run();
    });
}

// What answers a change of the account in the service's stead (a proxy's page), line by line on
// standard output; the account is left as it was.
int TransferTool::answerInsteadOfService(const StandinAccount& account) {
    for (const QString& line : account.changeReply().split('\n'))
        mOutput.record(line);
    return 0;
}

// The service's answer to a change of the account's items while a backup uploads to it.
int TransferTool::refuseDuringUpload(const QString& operation) {
    mOutput.error("Unable to perform the " + operation +
                  " operation. Reason: Data upload is in progress for this account. Try later");
    return 1;
}

int TransferTool::runAccountQuery() {
    return onAdmittedAccount(AccessCheck::Access::Read, mCommandLine.has("--search"),
                             [&](const Admitted& admitted) {
                                 return OrkaAccountQuery(mCommandLine, admitted.target, admitted.account,
                                                         admitted.storage, mOutput)
                                     .run();
                             });
}

int TransferTool::runVersionList() {
    return onAdmittedAccount(AccessCheck::Access::Read, false, [&](const Admitted& admitted) {
        return OrkaVersionList(admitted.target, admitted.account, admitted.storage, mOutput).run();
    });
}

// Runs the request on the account the run's one remote operand names, once the operand, the
// storage service, the proxy and the account's password have passed; the exit code otherwise.
int TransferTool::onAdmittedAccount(AccessCheck::Access access, bool search,
                                    const std::function<int(const Admitted&)>& request) {
    RemoteTarget target;
    int code = 0;
    const std::optional<StandinStorage> storage = reachStorage(&target, &code);
    if (!storage || !passProxy(target, *storage, &code))
        return code;
    StandinAccountStore store(*storage, StandinAccountStore::Reading::OncePerStore);
    const std::optional<StandinAccount> account = admit(store, target, access, search, &code);
    if (!account)
        return code;
    return request(Admitted{target, *storage, store, *account});
}

// The list, the remote operand and the storage service that a download or a delete of a
// remote list needs; 0, or the exit code of the first that is missing.
std::optional<StandinStorage> TransferTool::reachRemote(const QString& operation, RemoteTarget* remote,
                                                        int* code) {
    const QString self = mVariant.selfName();
    if (!mCommandLine.hasValue("--files-from")) {
        *code = fail(1, {self + ": a " + operation + " needs --files-from"});
        return std::nullopt;
    }
    return reachStorage(remote, code);
}

// The storage service behind the run's one remote operand; nullopt with the exit code when the
// operand is malformed or the service cannot be reached.
std::optional<StandinStorage> TransferTool::reachStorage(RemoteTarget* remote, int* code) {
    const QString self = mVariant.selfName();
    if (!remote->parse(mCommandLine.operands().at(0))) {
        *code = fail(1, {self + ": malformed remote operand"});
        return std::nullopt;
    }
    StandinStorage storage = StandinStorage::fromEnvironment();
    if (!storage.isValid()) {
        *code = fail(10, {self + ": failed to connect to " + remote->host() + ": Connection refused (111)"});
        return std::nullopt;
    }
    return storage;
}

// The connection through the web proxy, when the run has one, to the service the target names: the
// rsync daemon on the "--port=" of a classic run, the storage service's own port for an Orka run
// (whose "--port=" names the real service's). The wait ends at the run's "--timeout=" or, without
// one, at the tool's connection time-out; a cancel or a stop ends it at once. False with the exit
// code when the run ends here.
bool TransferTool::passProxy(const RemoteTarget& target, const StandinStorage& storage, int* code) {
    if (!mProxy.isSet())
        return true;
    const quint16 port =
        mVariant.isOrka() ? storage.servicePort() : quint16(mCommandLine.number("--port", kRsyncDaemonPort));
    const qint64 timeout = mCommandLine.number("--timeout", 0);
    const ControlFiles control(mCommandLine.value("--chk-cancel"), QString());
    ProxyTunnel tunnel(mVariant, mProxy, int(timeout > 0 ? timeout : kConnectionTimeoutSeconds),
                       [&control] { return StopSignal::received() || control.cancelRequested(); });
    const std::optional<ToolFailure> failure = tunnel.reach(target.host(), port);
    if (!failure)
        return true;
    for (const QString& line : failure->lines)
        mOutput.error(line);
    *code = failure->code;
    return false;
}

// The service's checks of the account, then the fault its entry asks for (transfers only);
// nullopt with the exit code when the run ends there. An asked fault with exit code 0 only
// prints its lines and lets the transfer go on.
std::optional<StandinAccount> TransferTool::admit(StandinAccountStore& store, const RemoteTarget& target,
                                                  AccessCheck::Access access, bool withFault, int* code) {
    ToolFailure failure;
    std::optional<StandinAccount> account =
        AccessCheck(mVariant, store).check(target, mCommandLine, access, &failure);
    if (!account) {
        for (const QString& line : failure.lines)
            mOutput.error(line);
        *code = failure.code;
        return std::nullopt;
    }
    if (!withFault)
        return account;
    if (const std::optional<TransferFault> fault = TransferFault::take(store, account->user())) {
        const ToolFailure asked = fault->failure(mVariant);
        for (const QString& line : asked.lines) {
            if (fault->output() == TransferFault::Output::StandardErrorAndErrorFile)
                mOutput.error(line);
            else if (fault->output() == TransferFault::Output::ErrorFileOnly)
                mOutput.errorFileLine(line);
        }
        if (asked.code != 0) {
            *code = asked.code;
            return std::nullopt;
        }
    }
    return account;
}
