/*
 * Decides from the typed text whether there is a rename to run, and builds the new path if so. The
 * constructor does all of it once; a request that is not a Rename keeps an empty new path.
 */
#include "RenameRequest.h"

const QString RenameRequest::kRefusedAlert =
    QStringLiteral("A name cannot contain \"/\" or line breaks, and cannot be \".\" or \"..\".");

namespace {

bool isName(const QString& name) {
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar refused : {QChar('/'), QChar(0), QChar('\n'), QChar('\r')})
        if (name.contains(refused))
            return false;
    return true;
}

QString lastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

// "/a/b/" gives "/a"; "/a", and a path without any slash, give "/".
QString parentFolder(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : trimmed.left(slash);
}

} // namespace

QString RenameRequest::limited(const QString& typed, bool* cut) {
    *cut = typed.size() > kMaximumLength;
    return *cut ? typed.left(kMaximumLength) : typed;
}

RenameRequest::RenameRequest(const QString& oldPath, const QString& typed)
    : mOldPath(oldPath), mName(typed.trimmed()) {
    // Tested before the name is checked, so an unchanged name stays Nothing even if isName would
    // refuse it.
    if (mName.isEmpty() || mName == lastComponent(oldPath))
        return;
    // The last component is empty for "/", so the root itself cannot be renamed.
    if (!isName(mName) || lastComponent(oldPath).isEmpty() || lastComponent(oldPath) == QLatin1String("/")) {
        mKind = Kind::Refused;
        return;
    }
    const QString parent = parentFolder(oldPath);
    mNewPath = parent == QLatin1String("/") ? "/" + mName : parent + "/" + mName;
    mKind = Kind::Rename;
}
