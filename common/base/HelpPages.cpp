/*
 * Builds a help page's address by joining the resources folder, the brand's book folder and the
 * shared file, then adding the topic's anchor as the fragment.
 */
#include "HelpPages.h"

#include "HostPaths.h"

const QList<HelpPages::Page> HelpPages::kAll{Page::Contents, Page::VersionHistory, Page::BandwidthTest,
                                             Page::Proxy};

QString HelpPages::file(Page) {
    return QStringLiteral("index.html");
}

QString HelpPages::anchor(Page page) {
    switch (page) {
    case Page::VersionHistory:
        return QStringLiteral("versions");
    case Page::BandwidthTest:
        return QStringLiteral("bandwidth");
    case Page::Proxy:
        return QStringLiteral("proxy");
    case Page::Contents:
        break;
    }
    // A null text makes setFragment leave out the "#" as well, so the contents open at the top of
    // the file.
    return QString();
}

QString HelpPages::book(bool brandA) {
    return brandA ? QStringLiteral("NorvaneHelp") : QStringLiteral("TessaryHelp");
}

QUrl HelpPages::url(Page page, bool brandA) {
    QUrl url = QUrl::fromLocalFile(HostPaths::resourcesFolder() + "/" + book(brandA) + "/" + file(page));
    url.setFragment(anchor(page));
    return url;
}
