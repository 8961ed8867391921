#pragma once

#include "FileList.h"
#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

// The Orka delete ("--delete-items"): every account path of the "--files-from" list is moved
// from the account into its trash ("<storage>/trash/<user>/<path>"); with
// "--deletefrom-trash" the listed paths are removed from the trash for good. Each item deleted
// is reported on standard output - "[deleted][<path>]" in the bracket form, or
// '<item op="deleted" fname="<path>"/>' with "--xml-output" - followed by one summary line
// holding "tot_items_deleted". A path that is not there is reported on standard error as
// "IOERROR [<path>] Reason: No such file or directory". The account's "deleteDelayMs" comes
// before each item; a stop during that wait ends the run there, as a killed tool would.
class OrkaDelete {
public:
    OrkaDelete(const ToolCommandLine& commandLine, const StandinAccount& account,
               const StandinStorage& storage, ToolOutput& output);

    // Returns the exit status.
    int run();

private:
    QString trashFolder() const;
    bool deleteItem(const QString& accountPath);
    void reportDeleted(const QString& accountPath);

    const ToolCommandLine& mCommandLine;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
    bool mXml = false;
    bool mFromTrash = false;
};
