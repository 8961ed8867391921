#pragma once

#include "MailRecorder.h"
#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The share sheet's endpoints.
//
// The contact list ("user" in the query) answers the account's "contactList" value as it is
// stored, addresses separated by ";"; a value beginning with "<" is served as a web page, as a
// service answers when something is wrong. An unknown user gets an empty list.
//
// A share posts its settings in the query and, in the body, one "resdetails" field per item:
// "<filename>N</filename><filepath>P</filepath><fileflag>F</fileflag>" with N and P escaped.
// A share whose user and password do not log in, or without a recipient or an item, is refused.
// Each accepted share is recorded under "<storage>/share/<n>.plist" as a dictionary with
//   "path"    the endpoint
//   "fields"  dictionary of the query's fields
//   "items"   list of dictionaries "filename", "filepath" and "fileflag"
// Values are read as the share page's form decoder reads them: a bare "+" is a blank, so a value
// sent without its escapes arrives changed, as it would at the service.
class ShareHandler {
public:
    explicit ShareHandler(const ServiceAccounts& accounts);

    ServiceReply contactList(const ServiceRequest& request) const;
    ServiceReply share(const ServiceRequest& request) const;

private:
    const ServiceAccounts& mAccounts;
    MailRecorder mRecorder;
};
