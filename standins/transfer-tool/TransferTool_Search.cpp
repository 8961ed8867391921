/*
 * Runs the two account searches, which take the account's fault in different ways. The classic one
 * leaves that to admit, which prints the fault and ends the run on a nonzero status; the Orka one
 * takes it inside the admitted request, since one kind of fault has to become a search answer.
 */
#include "TransferTool.h"

#include "ClassicSearchListing.h"
#include "OrkaSearch.h"
#include "PrivateFolder.h"
#include "StandinAccountStore.h"
#include "TransferFault.h"

int TransferTool::runClassicSearch() {
    RemoteTarget target;
    int code = 0;
    const std::optional<StandinStorage> reached = reachStorage(&target, &code);
    if (!reached)
        return code;
    const StandinStorage& storage = *reached;
    StandinAccountStore store(storage, StandinAccountStore::Reading::OncePerStore);
    const std::optional<StandinAccount> account =
        admit(store, target, AccessCheck::Access::Read, true, &code);
    if (!account)
        return code;
    // A new account has an empty root, not a missing one.
    PrivateFolder::ensure(storage.dataFolder(account->user()));
    store.writeRsyncSecrets();
    return ClassicSearchListing(mCommandLine, target, mOutput).run();
}

// The account's fault is the server's answer: "try later" comes as a line of the output, any
// other as the tool's error.
int TransferTool::runOrkaSearch() {
    // False keeps admit from taking the fault, which would use up its count before the code below
    // sees it.
    return onAdmittedAccount(AccessCheck::Access::Read, false, [&](const Admitted& admitted) {
        OrkaSearch search(mCommandLine, admitted.target, admitted.account, admitted.storage, mOutput);
        if (const std::optional<TransferFault> fault =
                TransferFault::take(admitted.store, admitted.account.user())) {
            const ToolFailure asked = fault->failure(mVariant);
            // Tested before the output and the exit status, so "try later" ends with 0 even where
            // the entry names another status.
            if (asked.lines.join('\n').contains(OrkaSearch::kTryLater, Qt::CaseInsensitive)) {
                search.answerTryLater();
                return 0;
            }
            if (fault->output() != TransferFault::Output::Nowhere) {
                for (const QString& line : asked.lines)
                    mOutput.error(line);
            }
            // With status 0 the lines were only a warning and the search still runs.
            if (asked.code != 0)
                return asked.code;
        }
        return search.run();
    });
}
