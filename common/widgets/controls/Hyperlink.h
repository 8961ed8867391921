#pragma once

#include <QString>
#include <QUrl>

// Texts styled as links in rich-text labels.
namespace Hyperlink {

// The text (escaped, so it is never read as markup) in blue with a single underline over its
// whole length; no link target.
QString hyperlinkFromString(const QString& text);
// The same text as a link to the URL (its absolute form), which a label that opens external links
// opens in the browser.
QString hyperlinkFromStringWithURL(const QString& text, const QUrl& url);

} // namespace Hyperlink
