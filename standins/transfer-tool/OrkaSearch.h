#pragma once

#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

#include <QFileInfo>

// The Orka tool's search of an account: the last component of the remote path is a pattern, the
// folders before it limit the search ("u@s::tessary/report*", "u@s::tessary/Users/a/report",
// "u@s::tessary//*"). A pattern with "*" or "?" matches a whole name, one without them any name
// holding it; "--case" makes the match case-sensitive. "--trash" searches the account's trash,
// "<storage>/trash/<user>/", which a delete fills, instead of its files.
//
// The answer: two header lines, one '<hit perm=".." size=".." mod_time=".." file_ver=".."
// in_trash=".." fname="<account path>"/>' per matching file or folder (a folder's path ending in
// "/"), and a closing line, each ended by a line feed, so that a search without hits splits into
// exactly four parts at "\n". A file's "file_ver" counts its versions: the file itself and the
// earlier ones StoredVersions keeps, which are never hits of their own. The account's fault
// "failed to retrieve the information. try later" is answered as the real service does, as a line
// of the output.
class OrkaSearch {
public:
    OrkaSearch(const ToolCommandLine& commandLine, const RemoteTarget& target, const StandinAccount& account,
               const StandinStorage& storage, ToolOutput& output);

    // A search names a pattern; the restore's listing of everything below a folder ends with "/".
    static bool isPatternSearch(const QString& operand) { return !operand.endsWith('/'); }
    static const QString kTryLater;

    // Returns the exit status.
    int run();
    // The server asked to try later: the header, then that line.
    void answerTryLater();

private:
    bool matches(const QString& name) const;
    void recordHit(const QString& accountPath, const QFileInfo& entry, int versions);

    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
    QString mPattern;
    bool mTrash = false;
};
