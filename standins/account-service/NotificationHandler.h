#pragma once

#include "MailRecorder.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The mail and feedback endpoints. Nothing is mailed: each accepted post is recorded by the
// MailRecorder as a dictionary with
//   "path"         the endpoint ("/cgi-bin/Notify_email", ...)
//   "userAgent", "contentType"   the request's headers
//   "fields"       dictionary of the decoded fields (query and form body)
//   "text"         the plain-text body of a feedback report sent as such
//   "parts"        dictionary of the multipart parts' texts by name
// A notification needs "EMAIL" (addresses with "@", separated by ","), "SUBJECT" and "CONTENT",
// each percent-escaped ("%XX" is decoded; a "+" stays a "+"). A feedback report needs "EMAIL" and
// "SUBJECT" in its query or its form body, and some report text.
//
// An accepted report is answered with a line of text, or as "<storage>/feedback.plist" says under
// "Reply": "html" gives a web page and "empty" no body at all, as a service may answer.
class NotificationHandler {
public:
    explicit NotificationHandler(const StandinStorage& storage);

    ServiceReply notifyEmail(const ServiceRequest& request) const;
    ServiceReply notifyUnicode(const ServiceRequest& request) const;

private:
    ServiceReply feedbackAccepted() const;

    StandinStorage mStorage;
    MailRecorder mRecorder;
};
