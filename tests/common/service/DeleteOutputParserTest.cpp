/*
 * Checks which paths a delete may report as gone, read from the classic reply's "unlink" lines,
 * from a tool's output in bracket or attribute form, and from the tool's error lines. A parser is
 * built with the requested paths, and a reported path counts only if it is one of them or lies
 * below one. failureText stands apart: it is static, knows no request, and reduces error output to
 * the text worth showing.
 */
#include "DeleteOutputParser.h"

#include <gtest/gtest.h>

// A path reported gone leaves the local database: a reply must never take away a row the account
// still holds, whatever the server or the tool writes.
TEST(DeleteOutputParser, TheClassicReplyCountsOnlyRequestedPaths) {
    struct Case {
        const char* name;
        QByteArray reply;
        QStringList requested;
        QStringList deleted;
    };
    // The doubled slashes mark where the account's own path begins:
    // "/srv/acct/alice//Documents//old.txt" becomes "/Documents/old.txt". A requested folder
    // matches whole path components, so "/Documents" does not cover "/Documents2/x", and its
    // trailing slash makes no difference. A requested root or empty path covers nothing, rather
    // than everything.
    const Case cases[] = {
        {"a file",
         "unlink /srv/acct/alice//Documents//old.txt\n",
         {"/Documents/old.txt"},
         {"/Documents/old.txt"}},
        {"under a folder",
         "unlink /srv/acct/alice//Documents//a.txt\nunlink /srv/acct/alice//Documents//sub//b c.txt\n",
         {"/Documents/"},
         {"/Documents/a.txt", "/Documents/sub/b c.txt"}},
        {"an unrequested path", "unlink /srv/acct/alice//Pictures//x.jpg\n", {"/Documents"}, {}},
        {"a sibling sharing the prefix", "unlink /srv/acct/alice//Documents2//x\n", {"/Documents"}, {}},
        {"the root", "unlink //\nunlink /\n", {"/Documents"}, {}},
        {"a requested root", "unlink /srv/acct/alice//Documents\n", {"/", ""}, {}},
        {"a step out", "unlink /srv//Documents//..//Pictures\n", {"/Documents"}, {}},
        {"an html page",
         "<html><head><title>500</title></head>\n<body>unlink failed</body></html>\n",
         {"/Documents"},
         {}},
        {"an invalid account", "Invalid account.\n", {"/Documents"}, {}},
        {"tree refresh only", "Successfully deleted /srv/acct/alice//Documents\n", {"/Documents"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeleteOutputParser(c.requested).classicDeletedPaths(c.reply), c.deleted);
    }
}

TEST(DeleteOutputParser, SuccessfullyDeletedLinesOnlyRefreshTheTree) {
    const DeleteOutputParser parser({"/Documents"});
    const QByteArray reply = "Successfully deleted /srv/acct/alice//Documents//a\n"
                             "Successfully deleted /srv/acct/alice//Pictures\n"
                             "Successfully deleted\n";
    // Of the three lines, the second names an unrequested path and the third names none, so one
    // remains. The same reply must give no deleted paths, or a mere refresh would remove rows.
    EXPECT_EQ(parser.classicRefreshedPaths(reply), QStringList{"/Documents/a"});
    EXPECT_TRUE(parser.classicDeletedPaths(reply).isEmpty());
}

TEST(DeleteOutputParser, TheToolsOutputInEitherFormNamesTheDeletedItems) {
    // The session lines are what the callback receives; unknown is the number of statuses the
    // parser did not recognise.
    struct Case {
        const char* name;
        QByteArray output;
        QStringList deleted;
        QStringList sessionLines;
        int unknown;
    };
    // Session lines and deleted paths differ on purpose: an unrequested item is still logged as
    // "Deleted: ..." but never reported as deleted. Entities in the attribute form are decoded, so
    // "a&amp;b.txt" becomes "a&b.txt". After the summary line, nothing more is logged or counted.
    const Case cases[] = {
        {"bracket form",
         "[deleted][/Documents/a.txt]\n[deleted][/Documents/b c.txt]\n[completed][tot_items_deleted=2]\n",
         {"/Documents/a.txt", "/Documents/b c.txt"},
         {"Deleted: /Documents/a.txt", "Deleted: /Documents/b c.txt", "completed"},
         0},
        {"attribute form",
         "<item op=\"deleted\" fname=\"/Documents/a&amp;b.txt\"/>\n"
         "<summary op=\"completed\" tot_items_deleted=\"1\"/>\n",
         {"/Documents/a&b.txt"},
         {"Deleted: /Documents/a&b.txt", "completed"},
         0},
        {"the summary ends the report",
         "[completed][tot_items_deleted=0]\n[deleted][/Documents/late]\n",
         {},
         {"completed"},
         0},
        {"an unknown status is skipped and counted",
         "[failed][/Documents/a.txt]\n[deleted][/Documents/b]\n",
         {"/Documents/b"},
         {"failed", "Deleted: /Documents/b"},
         1},
        {"an unrequested item or the root",
         "[deleted][/Pictures/x.jpg]\n[deleted][/]\n[deleted][]\n",
         {},
         {"Deleted: /Pictures/x.jpg", "Deleted: /", "Deleted: "},
         0},
        {"other lines", "Connecting...\n\n<?xml\n", {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList sessionLines;
        // The callback fills a local list that is compared straight afterwards, so every line has
        // to be delivered before the call returns.
        const DeleteOutputParser::ToolReport report =
            DeleteOutputParser({"/Documents"})
                .toolDeletedPaths(c.output, [&sessionLines](const QString& line) { sessionLines << line; });
        EXPECT_EQ(report.deleted, c.deleted);
        EXPECT_EQ(sessionLines, c.sessionLines);
        EXPECT_EQ(report.unknownStatuses.size(), c.unknown);
    }
}

TEST(DeleteOutputParser, MissingItemsOnStandardErrorAreGoneOnlyWhenRequested) {
    // Only the first line meets both conditions, a requested path and the reason "No such file or
    // directory". The second was not requested, the third still exists but is not permitted, and
    // the fourth is the root.
    const QByteArray errors = "IOERROR [/Documents/a.txt] Reason: No such file or directory\n"
                              "IOERROR [/Pictures/b.txt] Reason: No such file or directory\n"
                              "IOERROR [/Documents/c.txt] Reason: Permission denied\n"
                              "IOERROR [/] Reason: No such file or directory\n";
    EXPECT_EQ(DeleteOutputParser({"/Documents"}).toolMissingPaths(errors), QStringList{"/Documents/a.txt"});
}

TEST(DeleteOutputParser, OnlyErrorLinesNamingNothingButThumbnailsAreDropped) {
    struct Case {
        QByteArray errors;
        QString failure;
    };
    // A line is dropped only if every path it names ends in _THINT or _THSML. "x_THINT.jpg" has
    // the mark in the middle and stays, as does a line naming both a picture and its thumbnail. A
    // line without such a path, like the maintenance notice, stays too, and the kept text loses
    // its final line break. An empty result means there is no failure to show.
    const Case cases[] = {
        {"", ""},
        {"IOERROR [/P/x.jpg_THINT] Reason: No such file or directory\n"
         "IOERROR [/P/x.jpg_THSML] Reason: No such file or directory\n",
         ""},
        {"Unable to delete /P/x.jpg_THINT\n", ""},
        {"IOERROR [/P/x.jpg_THINT] Reason: No such file or directory\nYour account is under maintenance.\n",
         "Your account is under maintenance."},
        {"IOERROR [/P/x.jpg] [/P/x.jpg_THINT] Reason: Permission denied\n",
         "IOERROR [/P/x.jpg] [/P/x.jpg_THINT] Reason: Permission denied"},
        {"IOERROR [/P/x_THINT.jpg] Reason: Permission denied\n",
         "IOERROR [/P/x_THINT.jpg] Reason: Permission denied"},
        {"Unable to perform the delete operation. Reason: Data upload is in progress for this account. Try "
         "later\n",
         "Unable to perform the delete operation. Reason: Data upload is in progress for this account. Try "
         "later"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteOutputParser::failureText(c.errors), c.failure) << c.errors.toStdString();
}
