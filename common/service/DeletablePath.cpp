/*
 * Checks the whole path for refused characters first, then its components for dots.
 */
#include "DeletablePath.h"

#include <QStringList>

bool DeletablePath::canDeleteFile(const QString& path, EqualsSign equals) {
    if (equals == EqualsSign::Refused && path.contains('='))
        return false;
    for (const QChar refused : {QChar(';'), QChar(0), QChar('\n'), QChar('\r')}) {
        if (path.contains(refused))
            return false;
    }
    bool named = false;
    // Empty parts are skipped, so "//" leaves named false and is refused, while "/a//b" passes.
    for (const QString& component : path.split('/', Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
        named = true;
    }
    return named;
}
