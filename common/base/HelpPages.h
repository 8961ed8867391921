#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The pages of the installed help book that the programs open. Each brand's book is the folder
// "<Brand>Help" of the resources folder; its one file, index.html, holds every topic as a section,
// and a page of a topic is that file at the section's anchor. The install's check reads every
// page named here for both brands, so a page the programs open is never one the install lacks.
class HelpPages {
public:
    enum class Page { Contents, VersionHistory, BandwidthTest, Proxy };
    static const QList<Page> kAll;

    // The book's folder in the resources folder: "NorvaneHelp" or "TessaryHelp".
    static QString book(bool brandA);
    // The file within the book ("index.html") and the anchor ("versions", empty for the contents).
    static QString file(Page page);
    static QString anchor(Page page);
    // The page under the installed resources folder, as the browser opens it.
    static QUrl url(Page page, bool brandA);
};
