// The share sheet's rules and its request, without a window.
#include "ShareRequest.h"
#include "ContactListJob.h"
#include "ShareSheet.h"

#include "ShellWorld.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The smallest form that may be shared: a recipient and one file. The flag beside the path is true
// for a folder.
ShareRequest::Form formTo(const QString& to) {
    ShareRequest::Form form;
    form.to = to;
    form.items = {{"/Documents/report.txt", false}};
    return form;
}

// The query is taken still encoded, so that an encoded "&" or "#" inside a value cannot split it;
// decoding happens after the parts are separated.
QString decodedQueryValue(const QString& url, const QString& key) {
    return QUrlQuery(QUrl(url).query(QUrl::FullyEncoded)).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(ShareRequestTest, ThePasswordIsCutToEightWhileTyping) {
    const struct {
        const char* typed;
        const char* kept;
        bool cut;
    } cases[] = {{"", "", false},
                 {"abcd", "abcd", false},
                 {"abcdefgh", "abcdefgh", false},
                 {"abcdefghi", "abcdefgh", true}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so a call that leaves the flag unwritten
        // fails.
        bool cut = !c.cut;
        EXPECT_EQ(ShareRequest::passwordAsTyped(c.typed, &cut), c.kept) << c.typed;
        EXPECT_EQ(cut, c.cut) << c.typed;
    }
}

// An empty alert means the form may be shared. No password is accepted, but one that is given
// needs at least four characters: "abc" fails on length, "ab&+" is long enough and fails on its
// characters. A single bad address refuses the whole list.
TEST(ShareRequestTest, OnlyValidAddressesAndPasswordsMayShare) {
    const struct {
        const char* to;
        const char* password;
        QString alert;
    } cases[] = {
        {"bob@x.test", "", ""},
        {"bob@x.test", "abc", ShareRequest::kPasswordLengthAlert},
        {"bob@x.test", "a", ShareRequest::kPasswordLengthAlert},
        {"bob@x.test", "abcd", ""},
        {"bob@x.test", "aB3-._@8", ""},
        {"bob@x.test", "ab cd", ShareRequest::kPasswordCharactersAlert},
        {"bob@x.test", "ab&+", ShareRequest::kPasswordCharactersAlert},
        {"bob@x.test, a+tag@example.com", "", ""},
        {"bob@x.test, nobody", "", ShareRequest::kInvalidAddress},
        {"bob", "abcd", ShareRequest::kInvalidAddress},
    };
    for (const auto& c : cases) {
        ShareRequest::Form form = formTo(c.to);
        form.sharePassword = c.password;
        EXPECT_EQ(ShareRequest::refusal(form), c.alert) << c.to << " / " << c.password;
    }
}

TEST(ShareRequestTest, TheShareButtonNeedsARecipientAndAnItem) {
    // Splits into blanks, which do not count as recipients. A Cc address alone is enough, but not
    // without an item.
    ShareRequest::Form form = formTo(" , ");
    EXPECT_FALSE(ShareRequest::canShare(form));
    form.cc = "carol@y.test";
    EXPECT_TRUE(ShareRequest::canShare(form));
    form.items.clear();
    EXPECT_FALSE(ShareRequest::canShare(form));
}

TEST(ShareRequestTest, EveryQueryValueArrivesAsTyped) {
    ShareRequest::Form form = formTo(" a+tag@example.com ,bob@x.test");
    form.cc = "carol@y.test";
    // Longer than eight and with characters that refusal would reject. url does not apply those
    // rules, so this value tests the encoding alone.
    form.sharePassword = "s&h+a=r#e%";
    form.validDays = "30";
    form.downloads = "0";
    form.writeEnabled = true;
    form.imageGallery = true;
    // The fourth field is the Orka flag and the fifth the brand, as the test of the share page
    // sets them.
    const ShareRequest::Account account{"olga_x", "p&+#%w", "web.test:8443", true, true};
    const QString url = ShareRequest::url(account, form);
    EXPECT_TRUE(url.startsWith("https://web.test:8443/norvanee/tssjsp/NVORKAGenerateShareNew.jsp?username="))
        << url.toStdString();
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"username", "olga_x"},     {"password", "p&+#%w"}, {"sharepassword", "s&h+a=r#e%"},
        {"downloads", "0"},         {"writeenable", "1"},   {"newfile", "0"},
        {"imagegallery", "1"},      {"locking", "0"},       {"mailto", "a+tag@example.com,bob@x.test"},
        {"mailcc", "carol@y.test"}, {"validdays", "30"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(decodedQueryValue(url, e.key), e.value) << e.key;
    // Catches a parameter that is sent twice or is not in the table.
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItems().size(), qsizetype(std::size(expected)));
}

// The first brand uses one page for both account kinds; for the other brand the Orka flag chooses
// the page.
TEST(ShareRequestTest, TheSharePageFollowsTheBrandAndTheAccountKind) {
    const struct {
        bool brandA;
        bool orka;
        const char* path;
    } cases[] = {
        {true, true, "/norvanee/tssjsp/NVORKAGenerateShareNew.jsp"},
        {true, false, "/norvanee/tssjsp/NVORKAGenerateShareNew.jsp"},
        {false, true, "/ziroderi/tssjsp/TSSGenerateShareNew.jsp"},
        {false, false, "/ziroderi/jsp/TessaryGenerateShareNew.jsp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            QUrl(ShareRequest::url({"u", "p", "web.test", c.orka, c.brandA}, formTo("b@x.test"))).path(),
            c.path);
}

// Each item adds another "resdetails" field in the order of the form. The path is the parent
// folder with its closing "/", so "/a&b c.txt" gives the path "/" and the name "a&b c.txt", both
// percent-encoded. The flag is 0 for a folder and 1 for a file.
TEST(ShareRequestTest, TheBodyNamesEachItemWithItsFolderAndFlagInOrder) {
    ShareRequest::Form form = formTo("b@x.test");
    form.items = {{"/Documents/Sub", true}, {"/a&b c.txt", false}, {"/Documents/Sub/x_y.txt", false}};
    EXPECT_EQ(ShareRequest::body(form),
              "&resdetails=<filename>Sub</filename><filepath>%2FDocuments%2F</filepath><fileflag>0</fileflag>"
              "&resdetails=<filename>a%26b%20c.txt</filename><filepath>%2F</filepath><fileflag>1</fileflag>"
              "&resdetails=<filename>x_y.txt</filename><filepath>%2FDocuments%2FSub%2F</filepath>"
              "<fileflag>1</fileflag>");
}

TEST(ShareRequestTest, TheRequestIsAFormPost) {
    const SynchronousWrapper::Request request =
        ShareRequest::request({"u", "p", "web.test", true, true}, formTo("b@x.test"));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, ShareRequest::body(formTo("b@x.test")));
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded),
              ShareRequest::url({"u", "p", "web.test", true, true}, formTo("b@x.test")));
}

// The reply is split at semicolons and each trimmed piece must be an address as a whole. The web
// page yields nothing because its pieces carry tags and words around the addresses, and "@" or
// "bob@" lacks text on one side.
TEST(ShareRequestTest, ContactsAreTheTrimmedAddressesOfTheReply) {
    const struct {
        const char* name;
        QByteArray reply;
        QStringList contacts;
    } cases[] = {
        {"blanks and a piece without an address",
         "bob@x.test ; carol@y.test;none",
         {"bob@x.test", "carol@y.test"}},
        {"line ends around", "\n bob@x.test\r\n;\tcarol@y.test \n", {"bob@x.test", "carol@y.test"}},
        {"empty", "", {}},
        {"a web page", "<html><body>Please log in: help@x.test; admin@y.test</body></html>", {}},
        {"an at sign that is no address", "@;bob@;x@y.test", {"x@y.test"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactListJob::contactsOfReply(c.reply), c.contacts) << c.name;
}

// The last argument selects the brand's page. The user name is encoded, so "a+b" is sent as
// "a%2Bb" and its plus cannot be read as a space.
TEST(ShareRequestTest, TheContactListIsAskedOfTheBrandsPageForTheUser) {
    EXPECT_EQ(ContactListJob::url("web.test", "a+b", true),
              "https://web.test/norvanee/jsp/NorvaneGetContactList.jsp?user=a%2Bb");
    EXPECT_EQ(ContactListJob::url("web.test", "ann", false),
              "https://web.test/ziroderi/jsp/TessaryGetContactList.jsp?user=ann");
}

// The sheet's state follows the edits; a refused share stays in the sheet with its alert and sends
// nothing. The contact list goes to a closed port and brings no contacts.
TEST(ShareSheetTest, TheFormFollowsTheEditsAndARefusedShareSendsNothing) {
    appCoreTestApp();
    ShareSheet sheet;
    QSignalSpy alerts(&sheet, &ShareSheet::alertRequested);
    QSignalSpy closes(&sheet, &ShareSheet::closeRequested);
    sheet.open({"u", "p", "127.0.0.1:1", true, true}, {{"/Docs", true}, {"/a.txt", false}});
    EXPECT_EQ(sheet.state().location, "/Docs\n/a.txt");
    EXPECT_FALSE(sheet.state().shareEnabled);
    sheet.setCc("carol@y.test");
    EXPECT_TRUE(sheet.state().shareEnabled);
    // Switching writing on also switches uploading of new files on, and switching it off takes
    // that back.
    sheet.setWriteEnabled(true);
    EXPECT_TRUE(sheet.state().form.uploadNewFile);
    sheet.setWriteEnabled(false);
    EXPECT_FALSE(sheet.state().form.uploadNewFile);
    // The result tells whether the text was cut: nine characters are, while "abc" is taken as it
    // is and is refused later, by share.
    EXPECT_TRUE(sheet.setPassword("abcdefghi"));
    EXPECT_EQ(sheet.state().form.sharePassword, "abcdefgh");
    EXPECT_FALSE(sheet.setPassword("abc"));
    sheet.share();
    // The alert has to arrive within share itself, as no events are processed in between.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.at(0).at(0).toString(), ShareRequest::kPasswordLengthAlert);
    EXPECT_FALSE(sheet.state().sharing);
    EXPECT_TRUE(closes.isEmpty());
}

} // namespace
