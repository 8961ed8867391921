#pragma once

#include <QString>
#include <QStringList>

// The configured paths that name one account user's files are formats whose "%@" places the
// programs fill: with the account user's name, the home folder or a kept placeholder. An account
// name comes from files other programs write, so before it enters a path it must be one plain
// folder name.
class PathTemplate {
public:
    static inline const QString kPlaceholder = QStringLiteral("%@");

    // Fills the places in order; places beyond the values stay as they are, values beyond the
    // places are dropped.
    static QString fill(const QString& format, const QStringList& values);
    // True for a name that can be one component of a path: not empty, not "." or "..", no "/"
    // and no NUL.
    static bool isPlainName(const QString& name);
};
