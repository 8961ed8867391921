#pragma once

#include "WMCommand.h"

#include <QString>

// "GET_SESSIONLOGNAMES" lists the session logs of the user's runs; "GET_SESSIONLOG" sends one
// of them, a line per item. Only a plain name that the list holds is read, and only a regular
// file: a name that climbs out of the folder, or a link placed there, would otherwise send any
// file of the user to the site.
class WMSessionList : public WMCommand {
public:
    WMSessionList(const WMUser& user, const WMGetCGIData& data);

    QString PostXMLData() override;

    // The folder of the session logs.
    static QString sessionLogsFolder();

private:
    QString sessionLogNames() const;
    QString sessionLogItems() const;
    QString readableLog() const;

    const WMGetCGIData& mData;
};
