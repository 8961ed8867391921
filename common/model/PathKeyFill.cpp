/*
 * Chooses by form which values go into a path's places and in what order, leaving the replacement
 * itself to PathTemplate.
 */
#include "PathKeyFill.h"

#include "PathTemplate.h"

#include <QDir>

QString PathKeyFill::fill(Form form, const QString& value, const Values& values) {
    switch (form) {
    case Form::Console:
        return PathTemplate::fill(value, {values.console});
    case Form::Home:
        return PathTemplate::fill(value, {values.home});
    case Form::Account:
        return PathTemplate::fill(value, {values.account});
    case Form::ConsoleAccount:
        return PathTemplate::fill(value, {values.console, values.account});
    case Form::AccountStandardised:
        // Also folds "." and ".." parts and doubled slashes: "/a//b/../c" becomes "/a/c".
        return QDir::cleanPath(PathTemplate::fill(value, {values.account}));
    case Form::KeptPlaceholder:
        // Filling the place with the placeholder puts it back for a later fill.
        return PathTemplate::fill(value, {PathTemplate::kPlaceholder});
    case Form::HomeKept:
        return PathTemplate::fill(value, {values.home, PathTemplate::kPlaceholder});
    case Form::AccountKeptNumber:
        return PathTemplate::fill(value, {values.account, QStringLiteral("%d")});
    // Both forms return the value untouched.
    case Form::Plain:
    case Form::Empty:
        break;
    }
    return value;
}
