#pragma once

#include "RemoteTarget.h"
#include "StandinAccountStore.h"
#include "ToolCommandLine.h"
#include "ToolFailure.h"

#include <optional>

// What the storage service checks before it lets a run touch an account, in the order a
// connection meets them: the host, the protocol, the module, the password (read from the
// variant's own variable only: "RSYNC_PASSWORD" or "ORKA_PASSWORD"), the account's kind and
// state, the Orka encryption key, and the path. Each refusal carries the text the system
// classifies by.
class AccessCheck {
public:
    enum class Access { Read, Write };

    AccessCheck(const ToolVariant& variant, const StandinAccountStore& store);

    // The account when the run may go on; otherwise the failure to report.
    std::optional<StandinAccount> check(const RemoteTarget& target, const ToolCommandLine& commandLine,
                                        Access access, ToolFailure* failure) const;

private:
    bool hostIsKnown(const QString& host) const;
    std::optional<ToolFailure> keyFailure(const StandinAccount& account,
                                          const ToolCommandLine& commandLine) const;
    ToolFailure refusal(int code, const QStringList& lines) const;

    ToolVariant mVariant;
    const StandinAccountStore& mStore;
};
