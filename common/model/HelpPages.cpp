/*
 * Maps each help page to its file for one of two brands, which differ in book folder, pages folder
 * and the name of one page. url() and all() both build on relativePath(), so the opened and the
 * listed paths agree.
 */
#include "HelpPages.h"

#include "HostPaths.h"

QString HelpPages::relativePath(Page page, bool brandA) {
    const QString book = brandA ? QStringLiteral("NorvaneHelp/") : QStringLiteral("TessaryHelp/");
    const QString pages = brandA ? QStringLiteral("html/") : QStringLiteral("pages/");
    switch (page) {
    case Page::Index:
        return book + QStringLiteral("index.html");
    case Page::Sync:
        return book + pages + QStringLiteral("sync.htm");
    case Page::Bandwidth:
        return book + pages + QStringLiteral("bandwidth.htm");
    case Page::VersionHistory:
        break;
    }
    // Only the version page, which leaves the switch by its break, has a file name that depends on
    // the brand.
    return book + pages + (brandA ? QStringLiteral("versioning.htm") : QStringLiteral("show_hide.htm"));
}

QUrl HelpPages::url(Page page, bool brandA) {
    return QUrl::fromLocalFile(HostPaths::resourcesFolder() + "/" + relativePath(page, brandA));
}

QStringList HelpPages::all(bool brandA) {
    QStringList paths;
    // A page added to the enum must be added here too.
    for (const Page page : {Page::Index, Page::Sync, Page::Bandwidth, Page::VersionHistory})
        paths << relativePath(page, brandA);
    return paths;
}
