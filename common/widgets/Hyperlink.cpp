/*
 * Builds a link-styled span, escaping the text so angle brackets stay literal.
 */
#include "Hyperlink.h"

namespace Hyperlink {

QString hyperlinkFromString(const QString& text) {
    return "<span style=\"color:#0000ff; text-decoration:underline\">" + text.toHtmlEscaped() + "</span>";
}

} // namespace Hyperlink
