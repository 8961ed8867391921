#include "DeleteReplyPaths.h"

#include <gtest/gtest.h>

namespace {

using Path = DeleteReplyPaths::Path;

// Only what the user asked to delete, or what lies under it, is taken from the server's reply;
// the account's root and paths beside a requested one never are.
TEST(DeleteReplyPaths, OnlyRequestedPathsAndWhatLiesUnderThemAreTaken) {
    const struct {
        const char* name;
        QString reply;
        QStringList requested;
        QList<Path> taken;
    } cases[] = {
        {"a deleted file", "unlink: //Docs/a.txt\n", {"/Docs/a.txt"}, {{"/Docs/a.txt", true}}},
        {"a file under a deleted folder",
         "unlink: //Docs//sub//b.txt\n",
         {"/Docs/"},
         {{"/Docs/sub/b.txt", true}}},
        {"a report of the folder itself", "Successfully deleted: //Docs/\n", {"/Docs"}, {{"/Docs/", false}}},
        {"a path beside the requested one", "unlink: //Docs2/a.txt\n", {"/Docs"}, {}},
        {"the root", "unlink: //\nunlink: /\n", {"/Docs"}, {}},
        {"a requested root takes nothing", "unlink: //Docs/a.txt\n", {"/", ""}, {}},
        {"lines too short or of another kind",
         "unlink: \nSuccessfully deleted\nerror //Docs/a.txt\n",
         {"/Docs"},
         {}},
        {"several lines in order",
         "unlink: //Docs/a.txt\nunlink: //Other/x\nSuccessfully deleted: //Docs/b.txt\n",
         {"/Docs"},
         {{"/Docs/a.txt", true}, {"/Docs/b.txt", false}}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(DeleteReplyPaths::fromReply(each.reply, each.requested), each.taken) << each.name;
}

} // namespace
