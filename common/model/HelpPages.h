#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The pages of the brand's help book that the programs open, relative to the resources folder:
// the book's front page (the monitor's Help, the application's own), the remote browser's sync
// page (the Help menu), the bandwidth page (the bandwidth controls' help button) and the version
// page (the version-history sheet's help button). The install puts down each brand's pages, and
// the packaging check reads this list, so that no link opens a page that is not there.
class HelpPages {
public:
    enum class Page { Index, Sync, Bandwidth, VersionHistory };

    // "NorvaneHelp/html/sync.htm", "TessaryHelp/pages/sync.htm", ...
    static QString relativePath(Page page, bool brandA);
    // The page of the installed resources folder, as a local file address.
    static QUrl url(Page page, bool brandA);
    static QStringList all(bool brandA);
};
