/*
 * Builds rich-text snippets that look like links, with or without a target.
 */
#include "Hyperlink.h"

namespace Hyperlink {

QString hyperlinkFromString(const QString& text) {
    return "<span style=\"color:#0000ff; text-decoration:underline\">" + text.toHtmlEscaped() + "</span>";
}

QString hyperlinkFromStringWithURL(const QString& text, const QUrl& url) {
    // Percent-encoding makes the URL valid; HTML escaping then keeps an ampersand or quote from
    // breaking the attribute.
    return "<a href=\"" + url.toString(QUrl::FullyEncoded).toHtmlEscaped() +
           "\" style=\"color:#0000ff; text-decoration:underline\">" + text.toHtmlEscaped() + "</a>";
}

} // namespace Hyperlink
