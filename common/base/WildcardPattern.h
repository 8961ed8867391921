#pragma once

#include <QList>
#include <QString>

// A typed search pattern, prepared once for the many names it is matched against: a search
// matches every hit of an answer that may hold hundreds of thousands. Matching is case-insensitive
// over the whole name ("*" any run, "?" one character, backslashes literal); a pattern without
// "*" or "?" matches anywhere in the name, and any pattern but "?" itself may be preceded by
// anything. A null pattern matches nothing.
class WildcardPattern {
public:
    explicit WildcardPattern(const QString& pattern);

    bool matches(const QString& text) const;

private:
    bool mNull;
    // Case-folded code points.
    QList<uint> mFolded;
};
