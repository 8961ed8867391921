#pragma once

#include "WMUser.h"

#include <QString>

// The web-management host of an account (brand B's URLs name it): derived from the server name
// the login details keep under the account's name, or, for an Orka account, from the text of
// "jspserver" in the account's folder.
class WMSiteHost {
public:
    // The fixed second-level name of the service's web domain.
    static inline const QString kWebDomain = QStringLiteral("norvaneweb");

    static QString serverNameOf(const WMUser& user);
    // "web" for a first label "www", or whose fourth character is "1" or "2", else "web" and the
    // label from its fourth character on; then the web domain and the server name's third label.
    // A first label shorter than four characters gives "web" and a trace line.
    static QString CGIScripServer(const QString& serverName);
};
