#pragma once

#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

#include <QDateTime>

// The Orka tool's questions about an account, asked after the service has admitted the run
// (password, state, private key):
//   "--auth-list2": two header lines, then one entry per direct child of the target folder
//   ('<entry perm=".." size=".." file_ver="0" mod_time=".." fname="<name>"/>'); the login's key
//   check only reads whether the run was refused
//   "--calc-quota": '<quota quota_used="<bytes>" files_count="<n>"/>', the same sum the account
//   details report
//   "--get-size": '<size folder_size="<bytes>" files_count="<n>"/>' of the files under the
//   target folder
//   "--search": one '<item mod_time=".." size=".." file_ver="1" in_trash="0" fname="<path>"/>' per
//   file and folder below the target folder, the path from the account root, a folder's ending
//   in "/"; an account with "enumerationHostileNames" also gets names a server must never give.
//   A "fault" of the account ("failed to retrieve the information. try later") answers it first
//   "--trf-downrate", "--trf-uprate": after a few seconds of measuring (a stop ends them at
//   once, with nothing printed), one record of the account's link rate ("linkRateKBps") in
//   kilobytes per second: '<rate trf_type="download" trf_rate="512.00kB/s" FileTransferRate=".."/>'
// The key check and the quota answer late by the account's "answerDelayMs".

class OrkaAccountQuery {
public:
    OrkaAccountQuery(const ToolCommandLine& commandLine, const RemoteTarget& target,
                     const StandinAccount& account, const StandinStorage& storage, ToolOutput& output);

    // Returns the exit status.
    int run();

private:
    void listFolder();
    int searchFolder();
    void recordHit(const QString& path, qint64 size, const QDateTime& modified);
    int sizeFolder();
    int measureRate();

    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
};
