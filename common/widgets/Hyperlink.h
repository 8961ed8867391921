#pragma once

#include <QString>

// Texts styled as links in rich-text labels.
namespace Hyperlink {

// The text (escaped, so it is never read as markup) in blue with a single underline over its
// whole length; no link target.
QString hyperlinkFromString(const QString& text);

} // namespace Hyperlink
