/*
 * Feeds typed names, account settings and canned tool replies to the rename, delete and move-back
 * rules and compares the kind, arguments, alerts and item lists they give. A request or argument
 * list is what goes into a tool run; resultOf is what turns the run's output and error text into a
 * result. The tests keep two answers apart: whether the run failed, and which items the reply
 * proves were changed, since a failed run can still have changed some.
 */
#include "MoveBackJob.h"
#include "OrkaDeleteJob.h"
#include "RenameJob.h"
#include "RenameRequest.h"

#include <gtest/gtest.h>

// The rename sheet's text is a name, never a path: what would move the item elsewhere on the
// account is refused before any tool runs.
TEST(RenameRequest, TakesOnlyANameAndJoinsItBesideTheItem) {
    using K = RenameRequest::Kind;
    struct Case {
        QString oldPath;
        QString typed;
        K kind;
        QString newPath;
    };
    // The typed text is trimmed before it is judged, so "  b.jpg \n" renames while "b\nc", with
    // the line break inside, is refused. A folder's trailing slash is ignored when its parent is
    // found: /Pictures/folder/ with "new" becomes /Pictures/new. The root has no parent to hold a
    // new name and is refused. Blank text or the unchanged name is Nothing, a kind of its own, so
    // it is not treated as an error.
    const Case cases[] = {
        {"/Pictures/a.jpg", "b.jpg", K::Rename, "/Pictures/b.jpg"},
        {"/a.jpg", "b.jpg", K::Rename, "/b.jpg"},
        {"/Pictures/a.jpg", "  b.jpg \n", K::Rename, "/Pictures/b.jpg"},
        {"/Pictures/folder/", "new", K::Rename, "/Pictures/new"},
        {"/Pictures/a.jpg", "x/y", K::Refused, ""},
        {"/Pictures/a.jpg", "..", K::Refused, ""},
        {"/Pictures/a.jpg", ".", K::Refused, ""},
        {"/Pictures/a.jpg", QString("b") + QChar(0) + "c", K::Refused, ""},
        {"/Pictures/a.jpg", "b\nc", K::Refused, ""},
        {"/", "b", K::Refused, ""},
        {"/Pictures/a.jpg", "a.jpg", K::Nothing, ""},
        {"/Pictures/a.jpg", "   ", K::Nothing, ""},
    };
    for (const Case& c : cases) {
        const RenameRequest request(c.oldPath, c.typed);
        EXPECT_EQ(request.kind(), c.kind) << c.typed.toStdString();
        EXPECT_EQ(request.newPath(), c.newPath) << c.typed.toStdString();
    }
}

TEST(RenameRequest, ALongNameIsCutToTheLimit) {
    bool cut = false;
    // 300 letters are cut to 250 and cut is set.
    EXPECT_EQ(RenameRequest::limited(QString(300, 'n'), &cut), QString(250, 'n'));
    EXPECT_TRUE(cut);
    EXPECT_EQ(RenameRequest::limited(QString(250, 'n'), &cut), QString(250, 'n'));
    // The flag was still true from the first call, so this also shows that limited clears it when
    // a name of exactly 250 letters fits.
    EXPECT_FALSE(cut);
}

// The mode travels with each delete: only the trash view's modes delete from the trash.
TEST(OrkaDeleteJob, TheModeChoosesTheOptionAndTheSessionOperation) {
    RemoteAccount account;
    account.tool = {"tool", "u", "p", "host", "--port=443", "--proxy=", false};
    struct Case {
        OrkaDeleteJob::Mode mode;
        const char* option;
        int operation;
    };
    // Forever and EmptyTrash share one tool option; only the session operation, 10 against 8,
    // tells them apart.
    const Case cases[] = {{OrkaDeleteJob::Mode::ToTrash, "--delete-items", 4},
                          {OrkaDeleteJob::Mode::Forever, "--deletefrom-trash", 10},
                          {OrkaDeleteJob::Mode::EmptyTrash, "--deletefrom-trash", 8}};
    for (const Case& c : cases) {
        const QStringList arguments = OrkaDeleteJob::arguments(account, c.mode, "/l/DeleteFiles.txt", "");
        EXPECT_EQ(arguments.first(), c.option);
        // The filter is case sensitive, so DeleteFiles.txt in the list's path is not counted and
        // the one match is the mode's option. A second delete option in the same command would
        // make this 2.
        EXPECT_EQ(arguments.filter("delete").size(), 1);
        EXPECT_EQ(arguments.last(), "u@host::tessary/");
        EXPECT_FALSE(arguments.join(' ').contains("--pvt-key"));
        EXPECT_EQ(OrkaDeleteJob::sessionOperation(c.mode), c.operation);
    }
    EXPECT_TRUE(
        OrkaDeleteJob::arguments(account, OrkaDeleteJob::Mode::ToTrash, "/l", "/k").contains("--pvt-key=/k"));
}

TEST(OrkaDeleteJob, OnlyThumbnailErrorsArePassedOver) {
    // Both the item and the summary are reported as good here, so in the cases that use this reply
    // only the error text can decide the outcome.
    const QByteArray deleted = "<item op=\"deleted\" fname=\"/a.jpg\"/>\n<summary op=\"completed\" "
                               "tot_items_deleted=\"1\"/>\n";
    struct Case {
        const char* label;
        QByteArray output;
        QByteArray errors;
        bool failed;
        QString alert;
    };
    // Missing thumbnails, named by the _THINT and _THSML endings, are not the user's concern, so
    // errors about them leave the run a success. One IOERROR for any other path fails it, even
    // beside a thumbnail's and with a good reply. Maintenance and a running upload are recognised
    // in the error text and get their own alerts; an item status other than deleted gets the
    // general one.
    const Case cases[] = {
        {"clean", deleted, "", false, ""},
        {"thumbnails missing", deleted,
         "IOERROR [/a.jpg_THINT] Reason: No such file or directory\nIOERROR [/a.jpg_THSML] Reason: No such "
         "file",
         false, ""},
        {"thumbnail and item", deleted,
         "IOERROR [/a.jpg_THINT] Reason: x\nIOERROR [/b.txt] Reason: No such file or directory", true,
         OrkaDeleteJob::kFailureAlert},
        {"maintenance", "", "account is under maintenance", true, OrkaDeleteJob::kMaintenanceAlert},
        {"upload running", "",
         "Unable to perform the delete operation. Reason: Data upload is in progress for this account. Try "
         "later",
         true, OrkaDeleteJob::kUploadInProgressAlert},
        {"unknown status", "<item op=\"refused\" fname=\"/a.jpg\"/>\n", "", true,
         OrkaDeleteJob::kFailureAlert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AccountChangeResult result = OrkaDeleteJob::resultOf({"/a.jpg"}, c.output, c.errors);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.alert, c.alert);
    }
}

// A reply naming an item the user did not choose removes nothing of it, and the run is no success.
TEST(OrkaDeleteJob, AnUnrequestedItemInTheReplyIsNotReportedDeleted) {
    const QByteArray output =
        "<item op=\"deleted\" fname=\"/a.txt\"/>\n<item op=\"deleted\" fname=\"/Documents\"/>\n"
        "<item op=\"deleted\" fname=\"/\"/>\n<summary tot_items_deleted=\"3\"/>\n";
    const AccountChangeResult result = OrkaDeleteJob::resultOf({"/a.txt"}, output, "");
    // The requested item stays in the list although the run failed, because it is really gone.
    // /Documents and the root are left out, so a caller that drops the listed items from its view
    // keeps them.
    EXPECT_EQ(result.deleted, QStringList{"/a.txt"});
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.alert, OrkaDeleteJob::kFailureAlert);
}

// A reply that leaves a requested item unnamed, or is no reply of the tool at all (a proxy's
// page), fails; an image's thumbnails said deleted beside it are no strangers.
TEST(OrkaDeleteJob, AReplyThatDoesNotAnswerEveryItemFails) {
    struct Case {
        const char* label;
        QByteArray output;
        bool failed;
        QStringList deleted;
    };
    // The request is /D/ and /a.jpg. The folder counts as answered by a file under it, /D/x, or by
    // its own name without the slash, /D. Thumbnails are accepted but not listed as deleted. With
    // only /a.jpg named the run fails, yet /a.jpg is still listed.
    const Case cases[] = {
        {"a folder's files",
         "<item op=\"deleted\" fname=\"/D/x\"/>\n<item op=\"deleted\" fname=\"/a.jpg\"/>\n",
         false,
         {"/D/x", "/a.jpg"}},
        {"thumbnails beside",
         "<item op=\"deleted\" fname=\"/D\"/>\n<item op=\"deleted\" fname=\"/a.jpg\"/>\n"
         "<item op=\"deleted\" fname=\"/a.jpg_THINT\"/>\n<item op=\"deleted\" fname=\"/a.jpg_THSML\"/>\n",
         false,
         {"/D", "/a.jpg"}},
        {"one left unnamed", "<item op=\"deleted\" fname=\"/a.jpg\"/>\n", true, {"/a.jpg"}},
        {"a proxy's page",
         "<html><head><title>502 Bad Gateway</title></head>\n<body>/D</body></html>\n",
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AccountChangeResult result = OrkaDeleteJob::resultOf({"/D/", "/a.jpg"}, c.output, "");
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.deleted, c.deleted);
        EXPECT_EQ(result.alert, c.failed ? OrkaDeleteJob::kFailureAlert : QString());
    }
}

TEST(MoveBackJob, SuccessNeedsEveryItemMovedAndNoError) {
    // Builds a reply that agrees with itself: count item lines for /f0, /f1 and so on, then a
    // summary with the same total. The requested paths below are numbered the same way, so
    // moved(3) answers the first three of four.
    const auto moved = [](int count) {
        QByteArray output;
        for (int i = 0; i < count; ++i)
            output += QString("<item op=\"moved successfully\" fname=\"/f%1\"/>\n").arg(i).toUtf8();
        return output + QString("<summary tot_items_moved=\"%1\"/>\n<op_end/>\n").arg(count).toUtf8();
    };
    struct Case {
        const char* label;
        int requested;
        QByteArray output;
        QString error;
        bool failed;
        QString alert;
        int movedCount;
    };
    // Three of four moved is a failure that still lists the three. With a quota error the quota
    // alert takes the place of the general one, and the one moved item is kept. In "other status"
    // a refused line for /f0 comes before a moved line for the same path, and nothing is counted
    // as moved.
    const Case cases[] = {
        {"one", 1, moved(1), "", false, "Selected file have been moved to original location.", 1},
        {"two", 2, moved(2), "", false, "Selected files have been moved to original location.", 2},
        {"three of four", 4, moved(3), "", true, MoveBackJob::kFailureAlert, 3},
        {"quota", 2, moved(1), "rsync: some files could not be transferred due to quota over limit", true,
         MoveBackJob::kQuotaAlert, 1},
        {"maintenance", 1, "", "account is under maintenance", true, MoveBackJob::kMaintenanceAlert, 0},
        {"other status", 2, "<item op=\"refused\" fname=\"/f0\"/>\n" + moved(1), "", true,
         MoveBackJob::kFailureAlert, 0},
        {"a proxy's page", 1, "<html><body><h1>502 Bad Gateway</h1></body></html>\n", "", true,
         MoveBackJob::kFailureAlert, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList requested;
        for (int i = 0; i < c.requested; ++i)
            requested << QString("/f%1").arg(i);
        const AccountChangeResult result = MoveBackJob::resultOf(requested, c.output, c.error);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.alert, c.alert);
        EXPECT_EQ(result.moved.size(), c.movedCount);
        // Each item counted as moved has a session line of its own, so the log and the result
        // agree in failed runs too.
        EXPECT_EQ(result.sessionLines.filter("Moved to original location: ").size(), c.movedCount);
    }
    // A reply that says another item moved answers another request: the one asked for is not back.
    const AccountChangeResult stranger =
        MoveBackJob::resultOf({"/f0"}, "<item op=\"moved successfully\" fname=\"/elsewhere\"/>\n", "");
    EXPECT_TRUE(stranger.failed);
    EXPECT_TRUE(stranger.moved.isEmpty());
    EXPECT_EQ(stranger.alert, MoveBackJob::kFailureAlert);
}

TEST(RenameJob, ErrorsGiveTheirAlertsAndAFailure) {
    const RenameRequest request("/a.jpg", "b.jpg");
    struct Case {
        QString error;
        QString output;
        QString alert;
    };
    // The clash with an existing item is recognised in the error text or in the output, whichever
    // the tool used, and its alert names the new name, b.jpg, not the old one.
    const Case cases[] = {
        {"", "", ""},
        {"ERROR: new path already exists", "",
         "An older item named \"b.jpg\" already exists in this location."},
        {"", "new path already exists", "An older item named \"b.jpg\" already exists in this location."},
        {"Data upload is in progress", "", RenameJob::kUploadInProgressAlert},
        {"account is under maintenance", "", RenameJob::kMaintenanceAlert},
        {"something else", "", RenameJob::kFailureAlert},
    };
    for (const Case& c : cases) {
        const AccountChangeResult result = RenameJob::resultOf(request, c.error, c.output);
        EXPECT_EQ(result.alert, c.alert) << c.error.toStdString();
        // A rename has no partial outcome: it failed exactly when there is an alert to show.
        EXPECT_EQ(result.failed, !c.alert.isEmpty());
        EXPECT_EQ(result.sessionLines.size(), 1);
    }
    // Two matches, one option for the old path and one for the new.
    EXPECT_EQ(RenameJob::arguments(RemoteAccount{}, "/a.jpg", "/b.jpg", "").filter("-path=").size(), 2);
}
