/*
 * Feeds whole XML documents to WMGetCGIParsing and checks what comes out: the result code, the
 * request's attributes, the command, the parameters and the schedule values. The tests go through
 * one helper that parses first and then fetches the data. A good document gives result 1; a
 * refused one gives 0 with command, request details and parameters empty.
 */
#include "WMGetCGIParsing.h"

#include <gtest/gtest.h>

namespace {

// Parseresult does the parsing, so it is called before ParsedData. The result pointer may be left
// out by tests that look at the data alone.
WMGetCGIData parsed(const QByteArray& document, int* result = nullptr) {
    WMGetCGIParsing parsing(document);
    const int outcome = parsing.Parseresult();
    if (result)
        *result = outcome;
    return parsing.ParsedData();
}

TEST(WMGetCGIParsingDocument, TakesTheRequestCommandParametersInOrderAndTheSchedule) {
    int result = 0;
    const WMGetCGIData data =
        parsed("<REQUEST request_id=\"42\" kind=\"web\"><COMMAND>SET_SCHEDULEJOB</COMMAND><PARAM>b</PARAM>"
               "<PARAM>a &amp; c</PARAM><SCHEDULE><STATUS>1</STATUS><CUTOFFTIME>12:15:00 AM</CUTOFFTIME>"
               "<MAILIDS></MAILIDS><SCHSELDAY>135</SCHSELDAY><OTHER>x</OTHER></SCHEDULE></REQUEST>",
               &result);
    // The entity in the second PARAM arrives decoded as "a & c". MAILIDS is empty and OTHER is not
    // a schedule value that is kept, so neither gets an entry in mScheduleJob.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(data.mRequestDetails, (QMap<QString, QString>{{"request_id", "42"}, {"kind", "web"}}));
    EXPECT_EQ(data.mCommand, "SET_SCHEDULEJOB");
    EXPECT_EQ(data.mParameters, (QStringList{"b", "a & c"}));
    EXPECT_EQ(data.mScheduleJob,
              (QMap<QString, QString>{{"STATUS", "1"}, {"CUTOFFTIME", "12:15:00 AM"}, {"SCHSELDAY", "135"}}));
}

TEST(WMGetCGIParsingDocument, CollectsTextUnderTheElementOpenedLast) {
    const WMGetCGIData data = parsed("<REQUEST><COMMAND>dir</COMMAND><PARAM>x<B>y</B></PARAM>"
                                     "<STATUS>1</STATUS><PARAM/></REQUEST>");
    // Both PARAM elements still count: the one with a child and the self-closing one add an empty
    // string each, so later parameters would keep their positions.
    EXPECT_EQ(data.mParameters, (QStringList{"", ""})) << "the child's end takes the text along";
    EXPECT_TRUE(data.mScheduleJob.isEmpty()) << "schedule values count only inside a SCHEDULE";
}

// Each is refused whole: nothing of it is acted on.
TEST(WMGetCGIParsingDocument, RefusesWhatIsNoRequestDocument) {
    // 50 << 20 is 52428800 bytes of text, well-formed but refused for its size.
    const QByteArray big =
        "<REQUEST><COMMAND>dir</COMMAND><PARAM>" + QByteArray(50 << 20, 'x') + "</PARAM></REQUEST>";
    // Entity b stands for six copies of a, used in an attribute and in an element. The document is
    // well-formed, so the refusal comes from its entity declarations and not from broken XML.
    const QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a "
                                "\"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                "<REQUEST request_id=\"&b;\"><COMMAND>&b;</COMMAND></REQUEST>";
    for (const QByteArray& document :
         {QByteArray(), QByteArray("No service request from webmanager"), QByteArray("<REQUEST><COMMAND>dir"),
          QByteArray("<REQUEST><COMMAND>dir</PARAM></REQUEST>"), QByteArray("<REQUEST>&undefined;</REQUEST>"),
          QByteArray("<html><body>Error<br></body></html>"), entities, big}) {
        // Starts at -1 so that the expected 0 must come from the parser.
        int result = -1;
        const WMGetCGIData data = parsed(document, &result);
        // Only the first 80 bytes are printed, which keeps the huge document out of a failure
        // message.
        EXPECT_EQ(result, 0) << document.left(80).toStdString();
        EXPECT_TRUE(data.mCommand.isEmpty() && data.mRequestDetails.isEmpty() && data.mParameters.isEmpty());
    }
}

} // namespace
